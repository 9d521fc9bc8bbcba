/*
 * Cuts a bounded slice of a field's text around the selection, takes the marked text out of it and
 * re-expresses cursor and anchor relative to what remains. surrounding_offset makes the same
 * conversion for field positions, working from the start and marked range stored in the result.
 */
#include "ui/surrounding_text.h"

#include "ui/input_handler.h"
#include "ui/unicode.h"

#include <algorithm>

namespace vh::ui {

namespace {

// The byte offset of UTF-16 position `u` in `s` (the end when past it).
size_t byte_of_utf16(std::string_view s, size_t u)
{
    size_t b = 0, n = 0;
    while (b < s.size() && n < u) {
        auto c = static_cast<unsigned char>(s[b]);
        size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        // A four-byte sequence is a surrogate pair in UTF-16, so it counts as two units; a `u`
        // between the halves lands after the whole character.
        n += len == 4 ? 2 : 1;
        b += len;
    }
    return std::min(b, s.size());
}

} // namespace

std::optional<SurroundingText> surrounding_text(InputHandler& handler, Window& window, App& app)
{
    if (handler.is_masked())
        return std::nullopt;
    auto sel = handler.selected_text_range(window, app);
    auto marked = handler.marked_text_range(window, app);
    size_t cursor = sel ? (sel->reversed ? sel->range.start : sel->range.end) : 0;
    size_t anchor = sel ? (sel->reversed ? sel->range.end : sel->range.start) : 0;
    size_t lo = std::min(cursor, anchor), hi = std::max(cursor, anchor);
    if (marked) {
        lo = std::min(lo, marked->start);
        hi = std::max(hi, marked->end);
    }
    Utf16Range asked { lo > surrounding_text_reach ? lo - surrounding_text_reach : 0, hi + surrounding_text_reach };
    Utf16Range got = asked;
    auto text = handler.text_for_range(asked, &got, window, app);
    if (!text)
        return std::nullopt;
    size_t base = got.start;
    // Measured before `text` is moved into `out`, because local() clamps to it.
    size_t total = unicode::utf16_length(*text);
    auto local = [&](size_t p) { return std::min(p > base ? p - base : 0, total); };
    SurroundingText out { std::move(*text), local(cursor), local(anchor), base };
    if (marked) {
        size_t ms = local(marked->start), me = std::max(ms, local(marked->end));
        size_t bs = byte_of_utf16(out.text, ms), be = byte_of_utf16(out.text, me);
        out.text.erase(bs, be - bs);
        out.marked_at = ms;
        out.marked_length = me - ms;
        // Recomputed only now: surrounding_offset needs the shortened text and both marked fields
        // in place.
        out.cursor = surrounding_offset(out, cursor);
        out.anchor = surrounding_offset(out, anchor);
    }
    return out;
}

size_t surrounding_offset(const SurroundingText& around, size_t field_position)
{
    size_t total = unicode::utf16_length(around.text) + around.marked_length;
    size_t p = std::min(field_position > around.start ? field_position - around.start : 0, total);
    size_t marked_end = around.marked_at + around.marked_length;
    // With "abXYcd" and XY marked (2 to 4), position 5 becomes 3, while 3, inside the mark,
    // becomes 2.
    return p >= marked_end ? p - around.marked_length : std::min(p, around.marked_at);
}

} // namespace vh::ui
