/*
 * Sorts chars for the editor's word motions and pairs openers with closers, with ASCII decided by
 * direct comparison and other chars by the Unicode property lookups.
 */
#include "primitives/editor/char_class.h"

#include "ui/char_props.h"
#include "ui/unicode.h"

namespace vh::primitives {

bool is_whitespace(char32_t c)
{
    if (c < 0x80)
        return c == ' ' || (c >= 0x09 && c <= 0x0D);
    return ui::unicode::is_white_space(uint32_t(c));
}

bool is_word_char(char32_t c)
{
    if (c < 0x80)
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    return ui::unicode::is_alphabetic(uint32_t(c)) || ui::unicode::is_numeric(uint32_t(c));
}

std::optional<char32_t> bracket_closer(char32_t opener)
{
    switch (opener) {
    case '(':
        return U')';
    case '[':
        return U']';
    case '{':
        return U'}';
    case '\'':
    case '"':
    case '`':
        // A quote closes itself, so callers can't tell an opening quote from a closing one by this
        // result.
        return opener;
    default:
        return std::nullopt;
    }
}

} // namespace vh::primitives
