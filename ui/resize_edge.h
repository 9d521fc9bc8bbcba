// Which edge or corner of a window a press grabs for an interactive resize: presses within `edge` px of a side
// grab that side, near two sides the corner between them; a tiled side (flush against a screen edge or another
// tiled window) cannot be dragged, so it grabs nothing and its corners fall back to the other side.
#pragma once

#include "ui/geometry.h"
#include "ui/window.h"

#include <optional>

namespace vh::ui {

std::optional<ResizeEdge> resize_edge(Point position, Pixels edge, Size window, Tiling tiling);

} // namespace vh::ui
