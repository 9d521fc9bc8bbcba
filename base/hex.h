// Hexadecimal digits, encoding and decoding shared by every library (digests, tokens, colours, escapes).
// Encoding is always lower-case; decoding takes either case.
#pragma once

#include "base/result.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vh {

// The value of one hexadecimal digit, or -1 when `c` is not one.
constexpr int hex_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Lower-case, high nibble first.
std::string to_hex(std::span<const uint8_t> bytes);
// Either case; an odd length or a non-hex character is an error.
Result<std::vector<uint8_t>> from_hex(std::string_view text);

} // namespace vh
