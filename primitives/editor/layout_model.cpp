/*
 * Turns scroll offsets and measured sizes into row ranges, x positions, byte offsets and selection
 * spans. Painting and hit testing have to agree on one split of the scroll offset: whole rows
 * choose the first laid-out row, and the remainder shifts that row up. Glyph indices and row
 * lengths are bytes counted from the row's start, so the start is added or subtracted wherever
 * buffer offsets are involved.
 */
#include "primitives/editor/layout_model.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vh::primitives {

// Relies on glyphs in ascending index order; an index inside a multi-byte char gives the x of the
// glyph after it.
float LaidOutRow::x_for_index(uint64_t index) const
{
    for (const auto& g : glyphs) {
        if (g.index >= index)
            return g.x;
    }
    return width;
}

uint64_t LaidOutRow::closest_index_for_x(float x) const
{
    uint64_t prev_index = 0;
    float prev_x = 0;
    for (const auto& g : glyphs) {
        // With glyphs at 0, 10 and 20, x = 14 stops at 20; 20 - 14 = 6 is not less than 14 - 10 =
        // 4, so the glyph at 10 wins.
        if (g.x >= x)
            return (g.x - x) < (x - prev_x) ? g.index : prev_index;
        prev_index = g.index;
        prev_x = g.x;
    }
    if (len == 1)
        return x > width * 0.5f ? 1 : 0;
    return len;
}

VisibleRows visible_rows(float scroll_y, float line_height, float viewport_height, uint64_t row_count)
{
    // At least one row, so that row_count - 1 below cannot wrap.
    row_count = std::max<uint64_t>(row_count, 1);
    uint64_t first = 0;
    uint64_t fitting = 0;
    if (line_height > 0) {
        // Scroll 50, line height 20 and viewport 100 over 100 rows give first 2 and fitting 5,
        // hence rows [2, 11) with the extra four.
        first = uint64_t(std::max(std::floor(scroll_y / line_height), 0.0f));
        fitting = uint64_t(std::max(std::ceil(viewport_height / line_height), 0.0f));
    }
    first = std::min(first, row_count - 1);
    return { first, std::min(row_count, first + fitting + extra_laid_out_rows) };
}

float gutter_width(bool show_line_numbers, uint64_t row_count, float char_width, float extra_width)
{
    if (!show_line_numbers)
        return 0;
    uint64_t digits = 1;
    for (uint64_t n = std::max<uint64_t>(row_count, 1); n >= 10; n /= 10)
        ++digits;
    return extra_width + gutter_margin + float(digits) * char_width + gutter_margin;
}

float vertical_offset(bool single_line, float height, float line_height)
{
    return single_line ? std::max((height - line_height) * 0.5f, 0.0f) : 0.0f;
}

float first_line_top(float origin_y, float v, float scroll_y, float line_height)
{
    // Scroll 50 at line height 20 hides two whole rows and 10 px of the third, so the first
    // laid-out row starts 10 px above the text area.
    return origin_y + v - (line_height > 0 ? std::fmod(scroll_y, line_height) : 0.0f);
}

std::string display_text(const EditorBuffer& buffer, uint64_t row)
{
    uint64_t start = buffer.rope.row_to_byte(row);
    uint64_t end = std::min(buffer.row_content_end(row), start + display_text_cap);
    // A char that straddles the cap is left out whole.
    return buffer.rope.slice(start, end);
}

void LineTextCache::retain(uint64_t revision, uint64_t first, uint64_t end)
{
    if (m_revision != revision) {
        m_texts.clear();
        m_revision = revision;
    }
    std::erase_if(m_texts, [&](const auto& entry) { return entry.first < first || entry.first >= end; });
}

// The revision is not checked here, so retain must run first after an edit. The reference lasts
// until retain drops the row, since map nodes do not move when others are added.
const std::string& LineTextCache::text(const EditorBuffer& buffer, uint64_t row)
{
    auto it = m_texts.find(row);
    if (it == m_texts.end())
        it = m_texts.emplace(row, display_text(buffer, row)).first;
    return it->second;
}

uint64_t laid_out_row_at(const LayoutSnapshot& s, float scroll_y, float y)
{
    // Written as a negation so that NaN is caught as well as zero and negative heights.
    if (!(s.line_height > 0))
        return 0;
    // The remainder puts back the hidden part of the first row: scroll 50, height 20 and y 15 px
    // below the top give (10 + 15) / 20, row 1.
    float row = std::floor((std::fmod(scroll_y, s.line_height) + (y - s.origin_y - s.vertical_offset)) / s.line_height);
    return row > 0 ? uint64_t(row) : 0;
}

uint64_t offset_for_point(const EditorBuffer& buffer, const LayoutSnapshot& s, const LaidOutRow* row, float scroll_x,
                          float scroll_y, float x, float y)
{
    uint64_t target = s.first_visible_row + laid_out_row_at(s, scroll_y, y);
    if (target >= buffer.rope.row_count())
        return buffer.len();
    uint64_t column = row ? row->closest_index_for_x(scroll_x + (x - s.origin_x - s.gutter_width) - text_inset) : 0;
    constexpr uint64_t u32_max = std::numeric_limits<uint32_t>::max();
    return buffer.offset_for_position(uint32_t(std::min(target, u32_max)), uint32_t(std::min(column, u32_max)));
}

std::vector<SelectionSpan> selection_spans(uint64_t s, uint64_t e, const std::vector<LaidOutRow>& rows, float base,
                                           float first_top, float line_height, bool rounded)
{
    std::vector<SelectionSpan> spans;
    float ext = rounded ? rounded_selection_overhang : 0.0f;
    for (size_t i = 0; i < rows.size(); ++i) {
        const LaidOutRow& r = rows[i];
        uint64_t ls = r.start;
        uint64_t n = r.len;
        uint64_t le = ls + n;
        // A selection starting exactly at the row's end still touches it through the line break,
        // while one ending at the row's start does not.
        if (!(ls < e && s <= le))
            continue;
        uint64_t a = s > ls ? s - ls : 0;
        uint64_t b = std::min(e - ls, n);
        float start_x = base + r.x_for_index(std::min(a, n));
        float end_x;
        if (le < e)
            end_x = base + r.x_for_index(n) + ext;
        else if (a < b)
            end_x = base + r.x_for_index(b);
        else
            end_x = start_x + min_selection_width;
        // Keeps a selected empty row visible, where both edges have the same x.
        end_x = std::max(end_x, start_x + min_selection_width);
        spans.push_back({ start_x, end_x, first_top + line_height * float(i) });
    }
    return spans;
}

} // namespace vh::primitives
