#include "ui/rect_fill.h"

#include "ui/private/paint_context.h"
#include "ui/private/window_state.h"
#include "ui/window.h"

#include <algorithm>

#include <QColor>
#include <QPainter>

namespace vh::ui {

namespace {

void paint_rect_fills_now(QPainter& p, std::span<const RectFill> rects)
{
    Hsla last_color{ -1, -1, -1, -1 };
    QColor qc;
    for (const auto& r : rects) {
        if (r.bounds.is_empty() || r.color.is_transparent())
            continue;
        if (!(r.color == last_color)) {
            const Rgba c = r.color.to_rgba();
            qc = QColor::fromRgbF(std::clamp(c.r, 0.0f, 1.0f), std::clamp(c.g, 0.0f, 1.0f), std::clamp(c.b, 0.0f, 1.0f),
                                  std::clamp(c.a, 0.0f, 1.0f));
            last_color = r.color;
        }
        p.fillRect(QRectF(r.bounds.origin.x, r.bounds.origin.y, r.bounds.size.width, r.bounds.size.height), qc);
    }
}

} // namespace

void paint_rect_fills(Window& window, std::span<const RectFill> rects)
{
    auto* cx = window.state().paint;
    if (!cx)
        return;
    if (!cx->scene) {
        paint_rect_fills_now(*cx->painter, rects);
        return;
    }
    detail::SceneKey key(detail::SceneCall::RectFills);
    QRectF reach;
    std::vector<RectFill> kept;
    kept.reserve(rects.size());
    for (const auto& r : rects) {
        if (r.bounds.is_empty() || r.color.is_transparent())
            continue;
        key.add(r.bounds).add(r.color);
        reach = reach.united(QRectF(r.bounds.origin.x, r.bounds.origin.y, r.bounds.size.width, r.bounds.size.height));
        kept.push_back(r);
    }
    if (kept.empty())
        return;
    cx->scene->draw(key.value(), reach,
                    [kept = std::move(kept)](detail::PaintContext& c) { paint_rect_fills_now(*c.painter, kept); });
}

} // namespace vh::ui
