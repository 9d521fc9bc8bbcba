// The painter a frame paints through, with its clip and layer stacks.
#pragma once

#include "ui/window.h"

#include <QImage>
#include <QPainter>

#include <vector>

namespace vh::ui::detail {

struct PaintLayer {
    QImage image;
    std::unique_ptr<QPainter> painter;
    float opacity;
    QPoint device_origin;
};

struct PaintContext {
    QPainter* painter { nullptr }; // the current target (a layer's painter while one is open)
    QPainter* base { nullptr };
    float scale { 1 };
    QSize device_size;
    std::vector<Bounds> masks;
    std::vector<std::unique_ptr<PaintLayer>> layers;
};

} // namespace vh::ui::detail
