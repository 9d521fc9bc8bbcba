/*
 * Converts bytes to hex text and back, two digits to a byte; decoding stops at the first bad pair
 * and returns no partial result.
 */
#include "base/hex.h"

namespace vh {

std::string to_hex(std::span<const uint8_t> bytes)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (uint8_t b : bytes) {
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 0xf]);
    }
    return out;
}

Result<std::vector<uint8_t>> from_hex(std::string_view text)
{
    if (text.size() % 2 != 0)
        return fail("odd number of hex digits", ErrorKind::Parse);
    std::vector<uint8_t> out;
    out.reserve(text.size() / 2);
    for (size_t i = 0; i < text.size(); i += 2) {
        int hi = hex_value(text[i]);
        // The even length checked above keeps i + 1 in range.
        int lo = hex_value(text[i + 1]);
        if (hi < 0 || lo < 0)
            return fail("invalid hex digit", ErrorKind::Parse);
        // The high digit comes first: "4a" gives 4 << 4 | 10 = 74.
        out.push_back(static_cast<uint8_t>(hi << 4 | lo));
    }
    return out;
}

} // namespace vh
