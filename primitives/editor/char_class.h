// Char classes of the editor's word rules: whitespace (Unicode White_Space, line breaks included), word chars
// (Alphabetic or Numeric, and '_') and everything else as punctuation.
#pragma once

namespace vh::primitives {

bool is_whitespace(char32_t c);
bool is_word_char(char32_t c);

} // namespace vh::primitives
