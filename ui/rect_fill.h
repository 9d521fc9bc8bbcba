// Batched solid rectangle fills, for views that paint many plain boxes a frame (the terminal grid's cell
// backgrounds and block glyphs): no rounded-corner path per box, one colour change per run of equal colours.
#pragma once

#include <span>

#include "ui/color.h"
#include "ui/geometry.h"

namespace vh::ui {

class Window;

struct RectFill {
    Bounds bounds;
    Hsla color;
};

// Fills each rectangle in order (later ones over earlier ones); empty and transparent ones are skipped. Does
// nothing outside a paint.
void paint_rect_fills(Window& window, std::span<const RectFill> rects);

} // namespace vh::ui
