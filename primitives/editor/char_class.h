// Char classes of the editor's word rules: whitespace (Unicode White_Space, line breaks included), word chars
// (Alphabetic or Numeric, and '_') and everything else as punctuation.
#pragma once

#include <optional>

namespace vh::primitives {

bool is_whitespace(char32_t c);
bool is_word_char(char32_t c);
// The char that closes a bracket or quote pair opened by `opener`, if it opens one.
std::optional<char32_t> bracket_closer(char32_t opener);

} // namespace vh::primitives
