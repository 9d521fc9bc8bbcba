/*
 * Decodes UTF-8 and finds the character and word boundaries that caret moves and deletions step
 * to. The word functions first consume white space, and ask for a word segment only if there was
 * none. Invalid bytes decode as U+FFFD, one byte at a time, so scans keep advancing.
 */
#include "primitives/text/text_utils.h"

#include "ui/unicode.h"

#include <algorithm>

namespace vh::primitives {

namespace {

bool is_continuation(std::string_view s, size_t i) { return i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80; }

// The code point ending at `offset` (before it) and where it starts.
char32_t decode_before(std::string_view text, size_t offset, size_t* start)
{
    // `offset` must be above 0, or the subtraction wraps.
    size_t s = offset - 1;
    while (s > 0 && is_continuation(text, s))
        --s;
    *start = s;
    size_t len = 0;
    return decode_at(text, s, &len);
}

} // namespace

char32_t decode_at(std::string_view s, size_t i, size_t* length)
{
    auto b = [&](size_t k) { return k < s.size() ? static_cast<unsigned char>(s[k]) : 0u; };
    unsigned c = b(i);
    size_t n = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    // A sequence cut off by the end of the text shrinks to one byte, which case 1 turns into
    // U+FFFD, as it does a stray continuation byte.
    if (i + n > s.size())
        n = 1;
    for (size_t k = 1; k < n; ++k)
        if ((b(i + k) & 0xC0) != 0x80) {
            *length = 1;
            return 0xFFFD;
        }
    *length = n;
    switch (n) {
    case 1: return c < 0x80 ? char32_t(c) : char32_t(0xFFFD);
    // The bytes C3 A9 give (3 << 6) | 0x29 = 0xE9.
    case 2: return char32_t(((c & 0x1F) << 6) | (b(i + 1) & 0x3F));
    case 3: return char32_t(((c & 0x0F) << 12) | ((b(i + 1) & 0x3F) << 6) | (b(i + 2) & 0x3F));
    default: return char32_t(((c & 0x07) << 18) | ((b(i + 1) & 0x3F) << 12) | ((b(i + 2) & 0x3F) << 6) | (b(i + 3) & 0x3F));
    }
}

size_t floor_char_boundary(std::string_view s, size_t i)
{
    i = std::min(i, s.size());
    while (i > 0 && is_continuation(s, i))
        --i;
    return i;
}

size_t ceil_char_boundary(std::string_view s, size_t i)
{
    i = std::min(i, s.size());
    while (i < s.size() && is_continuation(s, i))
        ++i;
    return i;
}

std::optional<ByteRange> next_word_boundary(std::string_view text, size_t o)
{
    if (o >= text.size())
        return std::nullopt;
    size_t b = o;
    while (b < text.size()) {
        size_t len = 1;
        char32_t c = decode_at(text, b, &len);
        if (!ui::unicode::is_white_space(c))
            break;
        b += len;
    }
    // White space is a step of its own: "  foo" from 0 yields 0..2, not the word as well.
    if (b > o)
        return ByteRange { o, b };
    auto seg = ui::unicode::word_segment_at(text, o);
    // The max guarantees a step of at least one character, even if the segment ends at or before
    // o.
    return ByteRange { o, std::max(seg.end, ceil_char_boundary(text, o + 1)) };
}

std::optional<ByteRange> previous_word_boundary(std::string_view text, size_t o)
{
    o = std::min(o, text.size());
    if (o == 0)
        return std::nullopt;
    size_t b = o;
    while (b > 0) {
        size_t start = 0;
        char32_t c = decode_before(text, b, &start);
        if (!ui::unicode::is_white_space(c))
            break;
        b = start;
    }
    if (b < o)
        return ByteRange { b, o };
    // The segment holding the character just before o: a word there gives its start.
    auto seg = ui::unicode::word_segment_at(text, floor_char_boundary(text, o - 1));
    // Only the part before o is taken, so from 3 inside the word "hello" the step is 0..3.
    // Anything but a word steps back one grapheme.
    if (seg.is_word && seg.start < o && o <= seg.end)
        return ByteRange { seg.start, o };
    return ByteRange { ui::unicode::previous_grapheme_boundary(text, o), o };
}

ByteRange word_range_at(std::string_view text, size_t o)
{
    if (text.empty())
        return {};
    o = std::min(o, text.size());
    // Unlike the step functions, this returns the whole segment, including the part before o.
    auto seg = ui::unicode::word_segment_at(text, o);
    return { seg.start, seg.end };
}

} // namespace vh::primitives
