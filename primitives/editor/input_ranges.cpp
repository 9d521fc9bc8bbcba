/*
 * Answers in UTF-16 units from a buffer that works in byte offsets: incoming ranges are converted
 * to bytes, looked up there and converted back on the way out. The two geometric answers are
 * inverse at row level, share the layout model's vertical offset and look at no glyph positions.
 */
#include "primitives/editor/input_ranges.h"

#include "primitives/editor/layout_model.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vh::primitives {

ui::TextSelection selected_utf16_range(const EditorBuffer& b)
{
    ByteRange sel = b.selection();
    return { { size_t(b.offset_to_utf16(sel.start)), size_t(b.offset_to_utf16(sel.end)) }, b.head < b.anchor };
}

std::optional<ui::Utf16Range> marked_utf16_range(const EditorBuffer& b)
{
    if (!b.marked_range)
        return std::nullopt;
    return ui::Utf16Range { size_t(b.offset_to_utf16(b.marked_range->start)), size_t(b.offset_to_utf16(b.marked_range->end)) };
}

std::string text_for_utf16_range(const EditorBuffer& b, ui::Utf16Range range, ui::Utf16Range* adjusted)
{
    uint64_t start = b.offset_from_utf16(range.start);
    // Raising the end to the start turns a reversed range into an empty one, e.g. bytes 5..3 are
    // read as 5..5.
    uint64_t end = std::max(start, b.offset_from_utf16(range.end));
    if (adjusted)
        *adjusted = { size_t(b.offset_to_utf16(start)), size_t(b.offset_to_utf16(end)) };
    return b.rope.slice(start, end);
}

ui::Bounds bounds_for_utf16_range(const EditorBuffer& b, ui::Utf16Range range, const InputGeometry& g)
{
    uint64_t row = b.position_for_offset(b.offset_from_utf16(range.start)).row;
    float v = vertical_offset(g.single_line, g.bounds.size.height, g.line_height);
    return { { g.bounds.origin.x + g.gutter_width + text_inset,
               g.bounds.origin.y + v + g.line_height * float(row) - g.scroll_y },
             { 2, g.line_height } };
}

size_t utf16_index_for_point(const EditorBuffer& b, ui::Point point, const InputGeometry& g)
{
    float v = vertical_offset(g.single_line, g.bounds.size.height, g.line_height);
    float line = g.line_height > 0 ? std::floor((point.y - g.bounds.origin.y - v + g.scroll_y) / g.line_height) : 0;
    // Tested before the cast, because converting a negative float to an unsigned type is
    // undefined; a point above the text gives row 0.
    uint64_t row = line > 0 ? uint64_t(line) : 0;
    constexpr uint64_t u32_max = std::numeric_limits<uint32_t>::max();
    // Capped first, so a huge row cannot wrap to a small one when narrowed.
    return size_t(b.offset_to_utf16(b.offset_for_position(uint32_t(std::min(row, u32_max)), 0)));
}

} // namespace vh::primitives
