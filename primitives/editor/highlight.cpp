#include "primitives/editor/highlight.h"

#include <algorithm>
#include <cstring>

namespace vh::primitives {

namespace {

uint64_t saturating_sub(uint64_t a, uint64_t b) { return a > b ? a - b : 0; }
uint64_t saturating_add(uint64_t a, uint64_t b) { return a + b < a ? UINT64_MAX : a + b; }

bool bitwise_equal(const ui::Hsla& a, const ui::Hsla& b) { return std::memcmp(&a, &b, sizeof(ui::Hsla)) == 0; }

} // namespace

std::vector<HighlightSpan> Highlighter::highlight(std::string_view) const { return {}; }

std::vector<HighlightSpan> spans_in_range(std::span<const HighlightSpan> spans, uint64_t start, uint64_t end)
{
    std::vector<HighlightSpan> out;
    for (const auto& s : spans) {
        if (s.start < end && s.end > start)
            out.push_back(s);
    }
    return out;
}

std::vector<HighlightSpan> HighlightCache::visible_spans(const Rope& rope, const Highlighter& highlighter,
                                                         const std::optional<std::string>& prefix, uint64_t start,
                                                         uint64_t end)
{
    uint64_t vs = rope.floor_char_boundary(start);
    uint64_t ve = std::max(vs, rope.floor_char_boundary(end));
    for (const auto& w : m_windows) {
        if (w.start <= vs && w.end >= ve)
            return spans_in_range(w.spans, vs, ve);
    }
    uint64_t len = rope.len_bytes();
    uint64_t ws = rope.floor_char_boundary(saturating_sub(vs, margin));
    uint64_t limit = std::min({ saturating_add(ws, max_window), len, saturating_add(ve, margin) });
    uint64_t we = std::max(rope.floor_char_boundary(limit), std::min(len, vs));

    std::string text = rope.slice(ws, we);
    uint64_t p = 0;
    if (ws == 0 && prefix) {
        p = prefix->size();
        text.insert(0, *prefix);
    }
    std::vector<HighlightSpan> kept;
    for (HighlightSpan s : highlighter.highlight(text)) {
        s.start = saturating_sub(s.start, p) + ws;
        s.end = saturating_sub(s.end, p) + ws;
        if (ws <= s.start && s.start < s.end && s.end <= we)
            kept.push_back(s);
    }
    std::vector<HighlightSpan> result = spans_in_range(kept, vs, ve);
    if (m_windows.size() >= max_windows)
        m_windows.pop_front();
    m_windows.push_back({ std::move(kept), ws, we });
    return result;
}

bool DecorationUnderline::operator==(const DecorationUnderline& other) const
{
    if (!(thickness == other.thickness) || wavy != other.wavy || colour.has_value() != other.colour.has_value())
        return false;
    return !colour || bitwise_equal(*colour, *other.colour);
}

std::vector<LineSegment> line_segments(uint64_t text_len, uint64_t line_start, std::span<const HighlightSpan> spans,
                                       std::span<const Decoration> decorations)
{
    uint64_t ls = line_start;
    uint64_t le = ls + text_len;
    // Spans starting before the line's end: a binary search on the ascending starts.
    auto past = std::partition_point(spans.begin(), spans.end(), [&](const HighlightSpan& s) { return s.start < le; });
    std::vector<HighlightSpan> line_spans;
    for (auto it = spans.begin(); it != past; ++it) {
        if (it->end > ls && it->start < le)
            line_spans.push_back(*it);
    }
    std::vector<const Decoration*> line_decorations;
    for (const auto& d : decorations) {
        if (d.end > ls && d.start < le)
            line_decorations.push_back(&d);
    }
    auto relative = [&](uint64_t x) { return std::min(saturating_sub(x, ls), text_len); };
    std::vector<uint64_t> cuts { 0, text_len };
    for (const auto& s : line_spans) {
        cuts.push_back(relative(s.start));
        cuts.push_back(relative(s.end));
    }
    for (const auto* d : line_decorations) {
        cuts.push_back(relative(d->start));
        cuts.push_back(relative(d->end));
    }
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());

    std::vector<LineSegment> segments;
    for (size_t i = 0; i + 1 < cuts.size(); ++i) {
        uint64_t pos = ls + cuts[i];
        uint8_t kind = no_highlight_kind;
        for (const auto& s : line_spans) {
            if (s.start <= pos && pos < s.end)
                kind = uint8_t(s.kind);
        }
        std::optional<DecorationUnderline> underline;
        for (const auto* d : line_decorations) {
            if (d->start <= pos && pos < d->end)
                underline = d->underline;
        }
        uint64_t len = cuts[i + 1] - cuts[i];
        if (!segments.empty() && segments.back().kind == kind && segments.back().underline == underline)
            segments.back().len += len;
        else
            segments.push_back({ len, underline, kind });
    }
    if (segments.empty())
        segments.push_back({ text_len, std::nullopt, no_highlight_kind });
    return segments;
}

} // namespace vh::primitives
