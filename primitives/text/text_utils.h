// Word steps over a text for the caret moves and word deletions: a run of white space is one step, a word is one
// step, and anything else (punctuation, symbols) steps by one character. Double clicks select word_range_at.
// Offsets are UTF-8 byte offsets on character boundaries; segmentation looks at a bounded window around them.
#pragma once

#include "primitives/text/byte_range.h"

#include <optional>
#include <string_view>

namespace vh::primitives {

// offset..b, the step forward from `offset`; nothing at or past the end.
std::optional<ByteRange> next_word_boundary(std::string_view text, size_t offset);
// a..offset, the step back to `offset`; nothing at 0.
std::optional<ByteRange> previous_word_boundary(std::string_view text, size_t offset);
// The segment a double click at `offset` selects.
ByteRange word_range_at(std::string_view text, size_t offset);

// Code point at a character boundary (U+FFFD for a broken sequence) and its byte length.
char32_t decode_at(std::string_view text, size_t offset, size_t* length);
// The character boundary at or before / after `offset`.
size_t floor_char_boundary(std::string_view text, size_t offset);
size_t ceil_char_boundary(std::string_view text, size_t offset);

} // namespace vh::primitives
