// Where a vertical scrollbar's track and thumb lie for a bar of given bounds, and which offset a press or a drag
// at a pointer position asks for. Pure functions: the element calls them in prepaint and again in paint.
#pragma once

#include "primitives/scroll/scrollbar_style.h"
#include "ui/geometry.h"

#include <optional>

namespace vh::primitives {

struct ThumbGeometry {
    ui::Bounds track;
    ui::Bounds thumb;
};

// Nothing when there is nothing to scroll or no room for a thumb.
std::optional<ThumbGeometry> scrollbar_thumb_bounds(ui::Bounds bar, const ScrollMetrics& metrics,
                                                    const VerticalScrollbarStyle& style);

// The offset that puts the thumb's top `thumb_top` pixels below the track's top (clamped to the travel).
float scrollbar_offset_for_thumb_top(const ThumbGeometry& geometry, const ScrollMetrics& metrics, float thumb_top);

} // namespace vh::primitives
