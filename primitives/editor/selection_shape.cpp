/*
 * Traces rounded outlines around selected rows. Spans are first split into runs, because a row
 * lying wholly to the right of the next one cannot share an outline with it; each run can then be
 * traced as one path. The path goes down the right edges, across the bottom and back up the left
 * edges, with a pair of opposite corners wherever neighbouring rows differ in width.
 */
#include "primitives/editor/selection_shape.h"

#include <algorithm>
#include <bit>
#include <cstdint>

namespace vh::primitives {

namespace {

// Horizontal radius of a step of width w.
float radius(float w) { return std::min(w * 0.5f, selection_corner); }

// Compares bits, so the slightest difference counts as a step and 0.0 differs from -0.0.
bool same_x(float a, float b) { return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b); }

class Outline {
public:
    void move(float x, float y) { steps.push_back({ PathStep::Kind::MoveTo, x, y }); }
    void line(float x, float y) { steps.push_back({ PathStep::Kind::LineTo, x, y }); }
    void curve(float x, float y, float cx, float cy) { steps.push_back({ PathStep::Kind::CurveTo, x, y, cx, cy }); }
    std::vector<PathStep> steps;
};

} // namespace

std::vector<PathStep> selection_outline(std::span<const SelectionSpan> spans, float line_height)
{
    Outline o;
    if (spans.empty())
        return {};
    const float c = selection_corner;
    const SelectionSpan& first = spans.front();
    // Half the width at most, so the two corners of a narrow row meet without crossing: width 8
    // gives radius 4, width 100 gives 6.
    float r0 = radius(first.end_x - first.start_x);
    o.move(first.end_x - r0, first.top);
    o.curve(first.end_x, first.top + c, first.end_x, first.top);

    size_t n = spans.size();
    for (size_t i = 0; i < n; ++i) {
        float g = spans[i].end_x;
        float h = spans[i].top + line_height;
        if (i + 1 == n) {
            float r = radius(spans[i].end_x - spans[i].start_x);
            o.line(g, h - c);
            o.curve(g - r, h, g, h);
            o.line(spans[i].start_x + r, h);
            o.curve(spans[i].start_x, h - c, spans[i].start_x, h);
            break;
        }
        float m = spans[i + 1].end_x;
        if (same_x(m, g)) {
            o.line(g, h);
        } else if (m > g) {
            float u = radius(m - g);
            o.line(g, h - c);
            o.curve(g + u, h, g, h);
            o.line(m - u, h);
            o.curve(m, h + c, m, h);
        } else {
            float u = radius(g - m);
            o.line(g, h - c);
            o.curve(g - u, h, g, h);
            o.line(m + u, h);
            o.curve(m, h + c, m, h);
        }
    }
    // Stops at 1, which keeps i - 1 valid and the unsigned counter from wrapping; a single row
    // skips the loop. Here m is the left edge of the lower row and l that of the row above.
    for (size_t i = n - 1; i >= 1; --i) {
        float m = spans[i].start_x;
        float l = spans[i - 1].start_x;
        float top = spans[i].top;
        if (same_x(m, l)) {
            o.line(l, top);
        } else if (m < l) {
            float w = radius(l - m);
            o.line(m, top + c);
            o.curve(m + w, top, m, top);
            o.line(l - w, top);
            o.curve(l, top - c, l, top);
        } else {
            float w = radius(m - l);
            o.line(m, top + c);
            o.curve(m - w, top, m, top);
            o.line(l + w, top);
            o.curve(l, top - c, l, top);
        }
    }
    o.line(first.start_x, first.top + c);
    o.curve(first.start_x + r0, first.top, first.start_x, first.top);
    o.line(first.end_x - r0, first.top);
    // The explicit move is needed because a member of a local object is not moved out implicitly
    // on return.
    return std::move(o.steps);
}

std::vector<std::pair<size_t, size_t>> selection_runs(std::span<const SelectionSpan> spans)
{
    std::vector<std::pair<size_t, size_t>> runs;
    size_t n = spans.size();
    for (size_t i = 0; i < n; ++i) {
        // A first row at 50..80 above one at 0..20 gives runs [0, 1) and [1, n). Edges that just
        // touch count as overlapping and stay in one run.
        if (i + 1 < n && spans[i].start_x > spans[i + 1].end_x) {
            runs.emplace_back(i, i + 1);
            continue;
        }
        runs.emplace_back(i, n);
        break;
    }
    return runs;
}

} // namespace vh::primitives
