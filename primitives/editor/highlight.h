// Highlighting contract between the editor and a host highlighter, and the pure steps of the editor's highlighting:
// windows of highlighted text kept in a small cache, spans for the visible range, and the segments of one line
// cut at every span and decoration boundary.
#pragma once

#include "primitives/rope/rope.h"
#include "ui/color.h"

#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vh::primitives {

enum class HighlightKind : uint8_t {
    Keyword = 0,
    Type = 1,
    Function = 2,
    String = 3,
    Number = 4,
    Constant = 5,
    Comment = 6,
    Operator = 7,
    Punctuation = 8,
    Property = 9,
};

// A segment that no span covers carries this kind value, which no span has.
constexpr uint8_t no_highlight_kind = 10;

// Covers [start, end). Lists are in ascending order of start; among spans covering a position the last one decides.
struct HighlightSpan {
    uint64_t start = 0;
    uint64_t end = 0;
    HighlightKind kind = HighlightKind::Keyword;

    bool operator==(const HighlightSpan&) const = default;
};

// Supplied by the host (a tree-sitter highlighter for a language). Offsets are into the text it is given.
class Highlighter {
public:
    virtual ~Highlighter() = default;
    // The default highlights nothing.
    virtual std::vector<HighlightSpan> highlight(std::string_view text) const;
};

// The spans whose start is below `end` and whose end is above `start`, in order.
std::vector<HighlightSpan> spans_in_range(std::span<const HighlightSpan> spans, uint64_t start, uint64_t end);

struct HighlightWindow {
    std::vector<HighlightSpan> spans; // buffer offsets
    uint64_t start = 0;
    uint64_t end = 0;
};

// Highlighted windows of the current text, oldest first; emptied on every change of the text or the highlighter.
class HighlightCache {
public:
    static constexpr size_t max_windows = 16;
    static constexpr uint64_t margin = 8192;
    static constexpr uint64_t max_window = 65536;

    void clear() { m_windows.clear(); }
    size_t size() const { return m_windows.size(); }
    const std::deque<HighlightWindow>& windows() const { return m_windows; }

    // Spans for the visible byte range [start, end) from a cached window, or from a new window highlighted now.
    // `prefix` is text the highlighter sees ahead of a window that starts at 0.
    std::vector<HighlightSpan> visible_spans(const Rope& rope, const Highlighter& highlighter,
                                             const std::optional<std::string>& prefix, uint64_t start, uint64_t end);

private:
    std::deque<HighlightWindow> m_windows;
};

// An underline from the extension's decorations.
struct DecorationUnderline {
    std::optional<ui::Hsla> colour;
    float thickness = 1;
    bool wavy = false;

    // Colours compare bit for bit.
    bool operator==(const DecorationUnderline& other) const;
};

struct Decoration {
    uint64_t start = 0;
    uint64_t end = 0;
    std::optional<DecorationUnderline> underline;
};

struct LineSegment {
    uint64_t len = 0;
    std::optional<DecorationUnderline> underline;
    uint8_t kind = no_highlight_kind;

    bool operator==(const LineSegment&) const = default;
};

// Segments covering a line's shown text of `text_len` bytes starting at buffer offset `line_start`, cut at every span
// and decoration boundary and merged where kind and underline agree. An empty line gives one empty segment.
std::vector<LineSegment> line_segments(uint64_t text_len, uint64_t line_start, std::span<const HighlightSpan> spans,
                                       std::span<const Decoration> decorations);

} // namespace vh::primitives
