// Writing one code point as UTF-8: the one encoder every library uses.
#pragma once

#include <string>

namespace vh {

// Appends `c` as UTF-8; a surrogate or a value past U+10FFFF is written as U+FFFD, so the result is always valid.
void append_utf8(std::string& out, char32_t c);
// The UTF-8 bytes of one code point, by the same rule.
std::string utf8_of(char32_t c);

} // namespace vh
