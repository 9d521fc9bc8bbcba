/*
 * Converts bytes to padded base64 and back, both ways through a 24-bit group: three bytes on one
 * side, four 6-bit digits on the other. Decoding gives nothing on the first bad group, while empty
 * text decodes to an empty string.
 */
#include "term_engine/base64.h"

#include <array>
#include <cstdint>

namespace vh::term {

namespace {
constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<int8_t, 256> make_reverse()
{
    std::array<int8_t, 256> r{};
    // Marks every byte outside the alphabet as -1, including '='.
    r.fill(-1);
    for (int i = 0; i < 64; ++i)
        r[uint8_t(alphabet[i])] = int8_t(i);
    return r;
}
constexpr auto reverse = make_reverse();
} // namespace

std::string base64_encode(std::string_view data)
{
    std::string out;
    out.reserve((data.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= data.size(); i += 3) {
        uint32_t v = uint32_t(uint8_t(data[i])) << 16 | uint32_t(uint8_t(data[i + 1])) << 8 | uint8_t(data[i + 2]);
        out += alphabet[v >> 18];
        out += alphabet[(v >> 12) & 63];
        out += alphabet[(v >> 6) & 63];
        out += alphabet[v & 63];
    }
    // One byte left, "M" (0x4d), gives digits 19 and 16 and so "TQ==".
    if (size_t rest = data.size() - i; rest > 0) {
        uint32_t v = uint32_t(uint8_t(data[i])) << 16 | (rest == 2 ? uint32_t(uint8_t(data[i + 1])) << 8 : 0);
        out += alphabet[v >> 18];
        out += alphabet[(v >> 12) & 63];
        out += rest == 2 ? alphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::optional<std::string> base64_decode(std::string_view text)
{
    if (text.size() % 4 != 0)
        return std::nullopt;
    std::string out;
    out.reserve(text.size() / 4 * 3);
    for (size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        int pad = 0;
        uint32_t v = 0;
        for (size_t k = 0; k < 4; ++k) {
            char ch = text[i + k];
            // Padding counts only in the last two places of the final group; elsewhere '=' falls
            // through to the table and is refused.
            if (ch == '=' && last && k >= 2) {
                ++pad;
                v <<= 6;
                continue;
            }
            int8_t d = reverse[uint8_t(ch)];
            // The pad test refuses a digit after padding, as in "TQ=Q".
            if (d < 0 || pad > 0)
                return std::nullopt;
            v = v << 6 | uint32_t(d);
        }
        out += char(v >> 16);
        if (pad < 2)
            out += char((v >> 8) & 0xff);
        if (pad < 1)
            out += char(v & 0xff);
    }
    return out;
}

} // namespace vh::term
