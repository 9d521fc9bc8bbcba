// The painter a frame paints through, with its clip and layer stacks.
#pragma once

#include "ui/private/paint_scene.h"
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

struct PaintMask {
    Bounds bounds;
    bool rounded; // clipped by a path, not only a rectangle
};

// A frame is first recorded into a scene (`scene` set, no painter), then the scene is replayed into the painter.
struct PaintContext {
    QPainter* painter { nullptr }; // the current target (a layer's painter while one is open)
    QPainter* base { nullptr };
    PaintScene* scene { nullptr };
    // While replaying only part of a frame: the device pixels repainted, outside which nothing may change.
    const QRegion* damage { nullptr };
    float scale { 1 };
    QSize device_size;
    std::vector<PaintMask> masks;
    int rounded_masks { 0 };
    // Transforms open: masks are then in other coordinates than what is painted.
    int transforms { 0 };
    std::vector<std::unique_ptr<PaintLayer>> layers;
    std::vector<qreal> opacities; // the painter's opacity before each open opacity change

    // Whether something painted at `b` (window coordinates, before any transform) can show: false only when it lies
    // wholly outside the current mask, with a margin for the clip's rounding to whole device pixels.
    bool may_show(Bounds b) const
    {
        return transforms > 0 || masks.empty() || !paint_shortcuts_on() || b.intersects(masks.back().bounds.inset(-2));
    }
    static bool paint_shortcuts_on();

    // A drawing call: recorded with what it draws (`key`) and where it may touch (`reach`), or made at once.
    template<typename F>
    void draw(const SceneKey& key, QRectF reach, F&& paint)
    {
        if (scene)
            scene->draw(key.value(), reach, std::forward<F>(paint));
        else
            paint(*this);
    }
};

// Off, everything is painted the general way: nothing is skipped outside the mask and every quad fills its path
// (tests compare the two).
void set_paint_shortcuts(bool on);

// Multiplies the opacity of what is drawn until the matching pop.
void push_paint_opacity(PaintContext& cx, float opacity);
void pop_paint_opacity(PaintContext& cx);

} // namespace vh::ui::detail
