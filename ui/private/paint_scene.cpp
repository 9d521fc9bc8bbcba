/*
 * Records one frame's calls into m_ops while a stack of states tracks the transform, device-pixel
 * clip and combined key they run under. A frame goes begin(), the recording calls, then end();
 * until end() the previous frame's calls stay in the m_last vectors, where take_group() can move a
 * group from them into the new frame. replay_scene() then runs the recorded calls in order against
 * a painter.
 */
#include "ui/private/paint_scene.h"

#include "ui/private/paint_context.h"

namespace vh::ui::detail {

void PaintScene::begin(float scale, QSize device, PaintScene* last)
{
    // Comes before the swaps: `last` must receive empty vectors, and leftovers from an earlier
    // frame must not survive.
    clear();
    m_states.clear();
    m_states.push_back({ QTransform::fromScale(scale, scale), QRect(QPoint(), device), 0 });
    if (!last || last == this)
        return;
    // Swapped rather than moved, so that both scenes keep their vectors' memory from frame to frame.
    std::swap(m_last_ops, last->m_ops);
    std::swap(m_last_parts, last->m_parts);
    std::swap(m_last_groups, last->m_groups);
    last->clear();
    // emplace keeps the first index when two groups share a key, so the later duplicate is
    // recorded afresh.
    for (uint32_t i = 0; i < m_last_groups.size(); ++i)
        m_last_by_key.emplace(m_last_groups[i].key, i);
}

void PaintScene::end()
{
    m_last_ops.clear();
    m_last_parts.clear();
    m_last_groups.clear();
    m_last_by_key.clear();
}

void PaintScene::clear()
{
    m_ops.clear();
    m_parts.clear();
    m_groups.clear();
    m_group_depth = 0;
    end();
}

void PaintScene::draw(uint64_t key, QRectF reach, Replay replay)
{
    // At scale 2 a reach of (10, 10, 5x5) becomes (20, 20, 10x10) in device pixels, then (19, 19,
    // 12x12) with the margin, before the clip cuts it.
    const State& s = m_states.back();
    // A pixel more on each side: antialiased edges reach into the pixels they only touch.
    const QRect bounds = s.transform.mapRect(reach).toAlignedRect().adjusted(-1, -1, 1, 1).intersected(s.clip);
    if (bounds.isEmpty())
        return;
    // Mixing in the state's key makes the same drawing under another clip or opacity compare as
    // different.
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
    // The clip is mapped through the transform still in force, so this must precede the assignment
    // of the new one.
    if (clip)
        next.clip = next.clip.intersected(next.transform.mapRect(*clip).toAlignedRect().adjusted(-1, -1, 1, 1));
    if (transform)
        next.transform = *transform;
    // Chained onto the enclosing key, so a change in an outer push alters the key of every call
    // nested below it.
    next.key = SceneKey(key).add(next.key).value();
    m_states.push_back(next);
    m_ops.push_back({ 0, QRect(), false, std::move(replay) });
}

void PaintScene::pop(Replay replay)
{
    // The bottom state from begin() is never popped, as draw() and push() read back() unchecked.
    if (m_states.size() > 1)
        m_states.pop_back();
    m_ops.push_back({ 0, QRect(), false, std::move(replay) });
}

void PaintScene::begin_group(uint64_t key)
{
    if (m_group_depth++ > 0)
        return;
    m_open = { key, m_states.back(), uint32_t(m_ops.size()), 0, uint32_t(m_parts.size()), 0 };
    m_open_states = m_states.size();
}

void PaintScene::end_group()
{
    if (m_group_depth == 0 || --m_group_depth > 0)
        return;
    // A group that leaves a clip, transform or layer open would change the calls after it: not one to take over.
    if (m_states.size() != m_open_states || !(m_states.back() == m_open.state))
        return;
    m_open.end_op = uint32_t(m_ops.size());
    m_open.end_part = uint32_t(m_parts.size());
    m_groups.push_back(m_open);
}

bool PaintScene::take_group(uint64_t key)
{
    if (m_group_depth > 0)
        return false;
    const auto it = m_last_by_key.find(key);
    if (it == m_last_by_key.end())
        return false;
    Group& last = m_last_groups[it->second];
    // Its device pixels and keys hold the clip, transform and state it was recorded under.
    if (last.taken || !(last.state == m_states.back()))
        return false;
    // The replays are moved out below, so a second take would get emptied calls. The copy is reset
    // to untaken for the following frame.
    last.taken = true;
    Group now = last;
    now.taken = false;
    now.first_op = uint32_t(m_ops.size());
    now.first_part = uint32_t(m_parts.size());
    // Part indices are rebased: if the group's parts began at 40 and now begin at 25, the shift is
    // -15 and a call's [42, 45) becomes [27, 30).
    const int64_t shift = int64_t(now.first_part) - int64_t(last.first_part);
    for (uint32_t i = last.first_op; i < last.end_op; ++i) {
        Op& op = m_last_ops[i];
        m_ops.push_back({ op.key, op.bounds, op.draws, std::move(op.replay) });
        if (op.first_part != op.end_part) {
            m_ops.back().first_part = uint32_t(op.first_part + shift);
            m_ops.back().end_part = uint32_t(op.end_part + shift);
        }
    }
    m_parts.insert(m_parts.end(), m_last_parts.begin() + last.first_part, m_last_parts.begin() + last.end_part);
    now.end_op = uint32_t(m_ops.size());
    now.end_part = uint32_t(m_parts.size());
    m_groups.push_back(now);
    return true;
}

void replay_scene(PaintContext& cx, std::vector<PaintScene::Op>& ops, const QRegion* damage)
{
    // Calls that don't draw run regardless of damage, since skipping a push or pop would leave the
    // painter in the wrong state for later calls.
    for (auto& op : ops)
        if (!op.draws || !damage || damage->intersects(op.bounds))
            op.replay(cx);
}

} // namespace vh::ui::detail
