// Writing one code point as UTF-8, checking UTF-8 text, and the small text rules on it (trimming, lower case,
// cutting with "..."): the one encoder and validator every library uses.
#pragma once

#include <string>
#include <string_view>

namespace vh {

// Appends `c` as UTF-8; a surrogate or a value past U+10FFFF is written as U+FFFD, so the result is always valid.
void append_utf8(std::string& out, char32_t c);
// The UTF-8 bytes of one code point, by the same rule.
std::string utf8_of(char32_t c);
// Whether the bytes are well-formed UTF-8: no overlong forms, surrogates, values past U+10FFFF or cut-short
// sequences.
bool is_valid_utf8(std::string_view bytes);

// `s` (valid UTF-8) without Unicode white space at either end.
std::string_view trim_unicode(std::string_view s);
// `s` in Unicode simple lower case, one scalar value at a time ("ÄDA" gives "äda"), as searches and sign-in
// identifiers compare text; bytes that are not valid UTF-8 are kept as they are.
std::string lower_unicode(std::string_view s);

// The text unchanged when it has at most `limit` characters (Unicode scalar values), else its first `limit`
// characters followed by "..." (names in confirmations and prompts, tab titles).
std::string truncate_with_ellipsis(std::string_view text, size_t limit);

} // namespace vh
