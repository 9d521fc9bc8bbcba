// Selection outlines: a selection over several lines painted as one smooth shape with rounded corners (two when
// the first line's part lies wholly right of the second's), not as a stack of rectangles. The text area and the
// terminal view paint the returned paths in their selection colour.
#pragma once

#include "ui/paint.h"

#include <optional>
#include <span>
#include <vector>

namespace vh::primitives {

// The selected horizontal range of one visual line.
struct LineSpan {
    float start_x;
    float end_x;
};

// One closed outline around consecutive lines; none for no lines or a path the builder refuses.
std::optional<ui::Path> selection_path_for_lines(std::span<const LineSpan> spans, bool fill, float top,
                                                 float line_height, float radius);
// One or two outlines for a selection.
std::vector<ui::Path> selection_highlight_paths(std::span<const LineSpan> spans, bool fill, float top,
                                                float line_height, float radius);

} // namespace vh::primitives
