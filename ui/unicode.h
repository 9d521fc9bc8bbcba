// Unicode helpers on ICU: grapheme and word (UAX #29) boundaries, full lower-casing, White_Space.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vh::ui::unicode {

// Byte offsets where graphemes start, plus the end.
std::vector<size_t> grapheme_boundaries(std::string_view utf8);
// Byte offsets of UAX #29 word boundaries, including 0 and the end.
std::vector<size_t> word_boundaries(std::string_view utf8);

// Queries around one offset for editors: they segment a bounded window of the text around the offset (cut where a
// boundary is certain), so their cost does not grow with the text.
// The start of the first grapheme after `offset` (the text length when none); the start of the last grapheme before
// it (0 when none).
size_t next_grapheme_boundary(std::string_view utf8, size_t offset);
size_t previous_grapheme_boundary(std::string_view utf8, size_t offset);

struct WordSegment {
    size_t start { 0 };
    size_t end { 0 };
    bool is_word { false }; // holds a letter, digit, kana or ideograph (not white space, punctuation or symbols)
};
// The UAX #29 segment [start, end) holding `offset`; at or past the end, the last segment. Empty text: {0, 0}.
WordSegment word_segment_at(std::string_view utf8, size_t offset);

// UTF-16 code units of UTF-8 text, as input methods count positions.
size_t utf16_length(std::string_view utf8);

// Full (not simple) lower case: "İ" becomes "i̇".
std::string to_lower(std::string_view utf8);
bool is_white_space(uint32_t code_point);

} // namespace vh::ui::unicode
