// ASCII white space as C's isspace sees it in the "C" locale (space, tab, line feed, carriage return, form feed,
// vertical tab), without depending on the process locale. Text formats that define white space otherwise keep
// their own rule.
#pragma once

#include <string_view>

namespace vh {

constexpr bool is_ascii_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

constexpr std::string_view trim_ascii_space(std::string_view s)
{
    while (!s.empty() && is_ascii_space(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && is_ascii_space(s.back()))
        s.remove_suffix(1);
    return s;
}

} // namespace vh
