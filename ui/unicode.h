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
// Full (not simple) lower case: "İ" becomes "i̇".
std::string to_lower(std::string_view utf8);
bool is_white_space(uint32_t code_point);

} // namespace vh::ui::unicode
