#include "ui/private/paint_scene.h"

#include "ui/private/paint_context.h"

namespace vh::ui::detail {

void PaintScene::begin(float scale, QSize device)
{
    m_ops.clear();
    m_parts.clear();
    m_states.clear();
    m_states.push_back({ QTransform::fromScale(scale, scale), QRect(QPoint(), device), 0 });
}

void PaintScene::draw(uint64_t key, QRectF reach, Replay replay)
{
    const State& s = m_states.back();
    // A pixel more on each side: antialiased edges reach into the pixels they only touch.
    const QRect bounds = s.transform.mapRect(reach).toAlignedRect().adjusted(-1, -1, 1, 1).intersected(s.clip);
    if (bounds.isEmpty())
        return;
    m_ops.push_back({ SceneKey(key).add(s.key).value(), bounds, true, std::move(replay) });
}

void PaintScene::draw_parts(QRectF reach, std::span<const ScenePart> parts, Replay replay)
{
    const State& s = m_states.back();
    const QRect bounds = s.transform.mapRect(reach).toAlignedRect().adjusted(-1, -1, 1, 1).intersected(s.clip);
    if (bounds.isEmpty())
        return;
    const auto first = uint32_t(m_parts.size());
    for (const ScenePart& part : parts) {
        const QRect b = s.transform.mapRect(part.reach).toAlignedRect().adjusted(-1, -1, 1, 1).intersected(bounds);
        // A part clipped away draws nothing in either frame.
        if (!b.isEmpty())
            m_parts.push_back({ SceneKey(part.key).add(s.key).value(), b });
    }
    m_ops.push_back({ 0, bounds, true, std::move(replay), first, uint32_t(m_parts.size()) });
}

void PaintScene::push(uint64_t key, std::optional<QRectF> clip, std::optional<QTransform> transform, Replay replay)
{
    State next = m_states.back();
    if (clip)
        next.clip = next.clip.intersected(next.transform.mapRect(*clip).toAlignedRect().adjusted(-1, -1, 1, 1));
    if (transform)
        next.transform = *transform;
    next.key = SceneKey(key).add(next.key).value();
    m_states.push_back(next);
    m_ops.push_back({ 0, QRect(), false, std::move(replay) });
}

void PaintScene::pop(Replay replay)
{
    if (m_states.size() > 1)
        m_states.pop_back();
    m_ops.push_back({ 0, QRect(), false, std::move(replay) });
}

void replay_scene(PaintContext& cx, std::vector<PaintScene::Op>& ops, const QRegion* damage)
{
    for (auto& op : ops)
        if (!op.draws || !damage || damage->intersects(op.bounds))
            op.replay(cx);
}

} // namespace vh::ui::detail
