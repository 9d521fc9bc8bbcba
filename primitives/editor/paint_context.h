// What the editor's text element hands to the extension's paint hooks: the laid-out rows and the geometry of this
// frame.
#pragma once

#include "ui/geometry.h"
#include "ui/text_system.h"

#include <cstdint>
#include <span>

namespace vh::ui {
class Window;
}

namespace vh::primitives {

struct EditorPaintContext {
    std::span<const uint64_t> line_starts;
    std::span<const uint64_t> line_lengths;
    std::span<const ui::ShapedLine> lines;
    ui::Window& window;
    ui::Bounds bounds;
    ui::Bounds text_bounds;
    ui::Bounds gutter_bounds;
    float extra_gutter_width = 0;
    uint64_t first_visible_line = 0;
    float line_height = 0;
    float first_line_top = 0;
    float text_left = 0;
    float scroll_x = 0;
    float scroll_y = 0;
};

} // namespace vh::primitives
