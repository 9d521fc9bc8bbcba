// Paints a window's frames into an image kept between them. Each frame is first recorded as a scene; the image is
// then painted again only where that scene differs from the last frame's, and whole after a change of size or
// scale, on the first frame, or when most of it changed.
#pragma once

#include "ui/private/frame_damage.h"
#include "ui/private/paint_scene.h"

#include <QImage>
#include <QRect>

#include <vector>

namespace vh::ui {
class Window;
}

namespace vh::ui::detail {

class FramePainter {
public:
    // Paints `window`'s frame into `image` (`scale` device pixels a window pixel) and returns the device pixels that
    // changed: none when nothing did, the whole image when it was painted whole. An image changed or replaced since
    // the last call is painted whole.
    std::vector<QRect> paint(Window& window, QImage& image, float scale);

private:
    PaintScene m_last, m_next;
    std::vector<SceneItem> m_last_items, m_next_items;
    bool m_valid { false };
    float m_scale { 0 };
    qint64 m_image_key { 0 };
};

} // namespace vh::ui::detail
