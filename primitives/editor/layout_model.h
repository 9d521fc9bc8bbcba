// The code editor's layout arithmetic, apart from shaping and painting: which rows are laid out, the gutter width,
// each row's display text (cut at 1024 bytes) with its per-revision cache, hit testing a point to an offset with
// the closest-boundary rule, and the selection's rectangles per laid-out row.
#pragma once

#include "primitives/editor/buffer.h"
#include "primitives/editor/selection_shape.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vh::primitives {

// Fixed measures of the editor's text area, in logical pixels.
constexpr float text_inset = 4.0f;
constexpr float gutter_margin = 12.0f;
constexpr float min_selection_width = 4.0f;
constexpr float rounded_selection_overhang = 6.0f;
// Rows laid out beyond those that fit, and the longest display text shaped.
constexpr uint64_t extra_laid_out_rows = 4;
constexpr uint64_t display_text_cap = 1024;

// A laid-out row: its start offset, its display text's length and its glyphs' byte indices and x positions.
struct LaidOutRow {
    struct Glyph {
        uint64_t index = 0;
        float x = 0;
    };
    uint64_t start = 0;
    uint64_t len = 0;
    std::vector<Glyph> glyphs;
    float width = 0;

    // The x of the first glyph at or after byte `index`; the width when there is none.
    float x_for_index(uint64_t index) const;
    // The boundary nearest to x, ties to the earlier one; a one-char row splits at half its width.
    uint64_t closest_index_for_x(float x) const;
};

struct VisibleRows {
    uint64_t first = 0;
    uint64_t end = 0; // exclusive
};

VisibleRows visible_rows(float scroll_y, float line_height, float viewport_height, uint64_t row_count);
// Without line numbers there is no gutter, and the extension's extra width is not applied either.
float gutter_width(bool show_line_numbers, uint64_t row_count, float char_width, float extra_width);
// A single-line editor centres its row vertically.
float vertical_offset(bool single_line, float height, float line_height);
// Top of the first laid-out row.
float first_line_top(float origin_y, float vertical_offset, float scroll_y, float line_height);

// The row's content less its break, cut to at most 1024 bytes at a char boundary; never copies the rest of the row.
std::string display_text(const EditorBuffer& buffer, uint64_t row);

// Display texts of the rows of the last layout, for one revision of the text.
class LineTextCache {
public:
    // Drops everything from another revision, then every row outside [first, end).
    void retain(uint64_t revision, uint64_t first, uint64_t end);
    const std::string& text(const EditorBuffer& buffer, uint64_t row);
    size_t size() const { return m_texts.size(); }

private:
    std::optional<uint64_t> m_revision;
    std::map<uint64_t, std::string> m_texts;
};

// What the last paint measured, as the pointer handlers hold it.
struct LayoutSnapshot {
    float origin_x = 0;
    float origin_y = 0;
    float width = 0;
    float height = 0;
    uint64_t first_visible_row = 0;
    float line_height = 20;
    float gutter_width = 0;
    float vertical_offset = 0;
};

// Row under y counted from the first laid-out row.
uint64_t laid_out_row_at(const LayoutSnapshot& snapshot, float scroll_y, float y);
// The offset under a point; `row` is the laid-out row under it when there is one.
uint64_t offset_for_point(const EditorBuffer& buffer, const LayoutSnapshot& snapshot, const LaidOutRow* row,
                          float scroll_x, float scroll_y, float x, float y);

// The selection's span on each laid-out row it touches, at least 4 px wide; in rounded mode a row whose selection
// continues past its end reaches 6 px beyond its text.
std::vector<SelectionSpan> selection_spans(uint64_t selection_start, uint64_t selection_end,
                                           const std::vector<LaidOutRow>& rows, float text_left, float first_top,
                                           float line_height, bool rounded);

} // namespace vh::primitives
