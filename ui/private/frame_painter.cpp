#include "ui/private/frame_painter.h"

#include "ui/private/paint_context.h"

#include <QPainter>

#include <cmath>

namespace vh::ui::detail {

namespace {

void collect_items(const PaintScene& scene, std::vector<SceneItem>& items)
{
    items.clear();
    const auto& parts = scene.parts();
    for (const auto& op : scene.ops()) {
        if (!op.draws)
            continue;
        if (op.first_part == op.end_part) {
            items.push_back({ op.key, { op.bounds.x(), op.bounds.y(), op.bounds.width(), op.bounds.height() } });
            continue;
        }
        for (uint32_t i = op.first_part; i < op.end_part; ++i) {
            const QRect& b = parts[i].bounds;
            items.push_back({ parts[i].key, { b.x(), b.y(), b.width(), b.height() } });
        }
    }
}

} // namespace

std::vector<QRect> FramePainter::paint(Window& window, QImage& image, float scale)
{
    const QRect all(QPoint(), image.size());
    // The last frame's groups that this one draws the same are taken over from its scene, not recorded again.
    m_next.begin(scale, image.size(), &m_last);
    {
        PaintContext record;
        record.scene = &m_next;
        record.scale = scale;
        record.device_size = image.size();
        window.paint_frame(record);
    }
    m_next.end();
    collect_items(m_next, m_next_items);

    // A fractional scale is painted whole: a window pixel's edge would fall inside a device pixel.
    const int step = int(std::lround(scale));
    bool whole = !m_valid || m_scale != scale || image.cacheKey() != m_image_key || step < 1 || float(step) != scale;
    std::vector<QRect> rects;
    if (!whole) {
        long long area = 0;
        for (const DamageRect& d : scene_damage(m_last_items, m_next_items)) {
            // Whole window pixels, so that the clip in window coordinates covers exactly these device pixels.
            const int x0 = d.x / step * step, y0 = d.y / step * step;
            const int x1 = (d.x + d.width + step - 1) / step * step, y1 = (d.y + d.height + step - 1) / step * step;
            const QRect r = QRect(QPoint(x0, y0), QPoint(x1 - 1, y1 - 1)).intersected(all);
            if (r.isEmpty())
                continue;
            area += (long long)r.width() * r.height();
            rects.push_back(r);
        }
        // Most of the window: one clear and one pass are cheaper than a clip of many parts.
        if (area * 2 > (long long)all.width() * all.height())
            whole = true;
    }
    if (whole)
        rects.assign(1, all);
    if (!rects.empty() && !all.isEmpty()) {
        QRegion device, logical;
        for (const QRect& r : rects) {
            device += r;
            logical += QRect(r.x() / step, r.y() / step, r.width() / step, r.height() / step);
        }
        image.setDevicePixelRatio(1);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(scale, scale);
        if (!whole)
            painter.setClipRegion(logical);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(QRectF(0, 0, all.width() / scale, all.height() / scale), Qt::transparent);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        PaintContext cx;
        cx.painter = cx.base = &painter;
        cx.scale = scale;
        cx.device_size = image.size();
        cx.damage = whole ? nullptr : &device;
        replay_scene(cx, m_next.ops(), cx.damage);
    }
    std::swap(m_last, m_next);
    std::swap(m_last_items, m_next_items);
    m_next.clear();
    m_valid = true;
    m_scale = scale;
    m_image_key = image.cacheKey();
    return rects;
}

} // namespace vh::ui::detail
