// The outline of a rounded selection: one closed path per run of consecutive selected rows, rounded wherever it turns.
// Built as a list of path steps that the element replays into the UI framework's path builder.
#pragma once

#include <cstddef>
#include <span>
#include <utility>
#include <vector>

namespace vh::primitives {

// One selected row: the left and right edge of its selected text and the row's top, in window coordinates.
struct SelectionSpan {
    float start_x = 0;
    float end_x = 0;
    float top = 0;
};

struct PathStep {
    enum class Kind { MoveTo, LineTo, CurveTo } kind = Kind::MoveTo;
    float x = 0;
    float y = 0;
    // The control point of a quadratic curve.
    float control_x = 0;
    float control_y = 0;

    bool operator==(const PathStep&) const = default;
};

// Vertical extent of every corner, and the most a corner reaches sideways.
constexpr float selection_corner = 6.0f;

// The closed outline of spans on consecutive rows (at least one), top to bottom.
std::vector<PathStep> selection_outline(std::span<const SelectionSpan> spans, float line_height);
// How the rows split into outlines, as [begin, end) index ranges: a row that does not overlap the next one
// horizontally stands alone; the first that does starts one run with all the rest.
std::vector<std::pair<size_t, size_t>> selection_runs(std::span<const SelectionSpan> spans);

} // namespace vh::primitives
