/*
 * Traces a selection clockwise as one path. It starts just left of the top right corner, goes down
 * the right edge with a step wherever the line ends differ, crosses the bottom, and comes back up
 * the left edge. `selection_highlight_paths` decides first whether one outline can hold the
 * selection or the first line needs its own, then leaves the tracing to
 * `selection_path_for_lines`. Lines are stacked from `top` at a fixed `line_height`, so a span's
 * index alone gives its vertical place.
 */
#include "primitives/highlight/selection_highlight.h"

#include <algorithm>

namespace vh::primitives {

std::optional<ui::Path> selection_path_for_lines(std::span<const LineSpan> spans, bool fill, float top,
                                                 float line_height, float radius)
{
    size_t n = spans.size();
    if (n == 0)
        return std::nullopt;
    const float R = radius, H = line_height, T = top;
    bool round = R > 0;
    auto s = [&](size_t i) { return spans[i].start_x; };
    auto e = [&](size_t i) { return spans[i].end_x; };
    ui::PathBuilder b = fill ? ui::PathBuilder::fill() : ui::PathBuilder::stroke(1);

    // A corner is at most half the step it rounds wide, and always R high.
    float r0 = std::min((e(0) - s(0)) / 2, R);
    // Starting after the corner lets the last line of the path come back to this point. For a span
    // 10 to 50 with radius 4, r0 is min(20, 4) = 4 and the path starts at x = 46.
    b.move_to({ e(0) - r0, T });
    b.quadratic_to({ e(0), T }, { e(0), T + R });

    for (size_t i = 0; i < n; ++i) {
        float y = T + float(i + 1) * H;
        if (i + 1 < n) {
            float next = e(i + 1);
            // Equal ends need no corner, so the edge runs straight through the line boundary.
            if (next == e(i)) {
                b.line_to({ e(i), y });
            } else if (next > e(i)) {
                // Two corners share the step, so each takes at most half. A step of 6 with radius
                // 4 gives 3 each, and the curves meet in the middle instead of crossing.
                float r = std::min((next - e(i)) / 2, R);
                b.line_to({ e(i), y - R });
                if (round)
                    b.quadratic_to({ e(i), y }, { e(i) + r, y });
                b.line_to({ next - r, y });
                if (round)
                    b.quadratic_to({ next, y }, { next, y + R });
            } else {
                float r = std::min((e(i) - next) / 2, R);
                b.line_to({ e(i), y - R });
                if (round)
                    b.quadratic_to({ e(i), y }, { e(i) - r, y });
                b.line_to({ next + r, y });
                if (round)
                    b.quadratic_to({ next, y }, { next, y + R });
            }
        } else {
            float r = std::min((e(i) - s(i)) / 2, R);
            b.line_to({ e(i), y - R });
            if (round)
                b.quadratic_to({ e(i), y }, { e(i) - r, y });
            b.line_to({ s(i) + r, y });
            if (round)
                b.quadratic_to({ s(i), y }, { s(i), y - R });
        }
    }

    // Only the first and the last line's starts shape the left side.
    float last = s(n - 1);
    // The step lies at the bottom of the first line, whichever later line reaches further left.
    // With one span both starts are equal and the step is skipped.
    if (last < s(0)) {
        float y1 = T + H;
        float r = std::min((s(0) - last) / 2, R);
        b.line_to({ last, y1 + R });
        if (round)
            b.quadratic_to({ last, y1 }, { last + r, y1 });
        b.line_to({ s(0) - r, y1 });
        if (round)
            b.quadratic_to({ s(0), y1 }, { s(0), y1 - R });
    }
    b.line_to({ s(0), T + R });
    if (round)
        b.quadratic_to({ s(0), T }, { s(0) + r0, T });
    b.line_to({ e(0) - r0, T });

    auto path = std::move(b).build();
    if (!path.has_value())
        return std::nullopt;
    return std::move(path).value_or_abort("checked above");
}

std::vector<ui::Path> selection_highlight_paths(std::span<const LineSpan> spans, bool fill, float top,
                                                float line_height, float radius)
{
    std::vector<ui::Path> out;
    // Here a single outline would cross itself. With 200 to 300 above 0 to 150, the right edge
    // would step left to 150, past the first line's start at 200. Spans that just touch stay in
    // one outline.
    if (spans.size() >= 2 && spans[1].end_x < spans[0].start_x) {
        if (auto first = selection_path_for_lines(spans.first(1), fill, top, line_height, radius))
            out.push_back(std::move(*first));
        // The top moves down one line because the remaining spans count from index 0 again.
        if (auto rest = selection_path_for_lines(spans.subspan(1), fill, top + line_height, line_height, radius))
            out.push_back(std::move(*rest));
        return out;
    }
    if (auto all = selection_path_for_lines(spans, fill, top, line_height, radius))
        out.push_back(std::move(*all));
    return out;
}

} // namespace vh::primitives
