/*
 * Turns bytes into base64 text and back, regrouping bits between eight-bit bytes and six-bit
 * digits. base64_decode sizes its buffer with base64_decoded_size and hands it to
 * base64_decode_into, which settles length and padding before it reads a digit. Both sizes come
 * from the same unpadded text, so the buffer check holds on that path.
 */
#include "base/base64.h"

#include "base/check.h"

#include <fmt/format.h>

namespace vh {

namespace {

constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int value_of(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

// The text without its padding (at most two '=').
std::string_view unpadded(std::string_view text)
{
    // A third '=' stays in the text, where value_of gives -1 for it.
    for (int i = 0; i < 2 && !text.empty() && text.back() == '='; ++i)
        text.remove_suffix(1);
    return text;
}

// Four digits give three bytes, and a tail of two or three gives one or two: 7 digits make 3 + 2 =
// 5 bytes.
size_t decoded_size(size_t digits) { return digits / 4 * 3 + (digits % 4 == 0 ? 0 : digits % 4 - 1); }

} // namespace

std::string base64_encode(std::span<const uint8_t> bytes, bool pad)
{
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        uint32_t v = uint32_t(bytes[i]) << 16 | uint32_t(bytes[i + 1]) << 8 | bytes[i + 2];
        for (int shift = 18; shift >= 0; shift -= 6)
            out += alphabet[(v >> shift) & 63];
    }
    if (size_t rest = bytes.size() - i; rest > 0) {
        // A missing second byte counts as zero, so the single byte 0x41 becomes "QQ", or "QQ=="
        // when padded.
        uint32_t v = uint32_t(bytes[i]) << 16 | (rest == 2 ? uint32_t(bytes[i + 1]) << 8 : 0);
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        if (rest == 2)
            out += alphabet[(v >> 6) & 63];
        if (pad)
            out.append(3 - rest, '=');
    }
    return out;
}

size_t base64_decoded_size(std::string_view text) { return decoded_size(unpadded(text).size()); }

Result<void> base64_decode_into(std::string_view text, std::span<uint8_t> out, Base64Rules rules)
{
    std::string_view digits = unpadded(text);
    size_t padding = text.size() - digits.size();
    // A lone last digit carries six bits, too few for a byte.
    if ((rules.padding_required && text.size() % 4 != 0) || digits.size() % 4 == 1)
        return fail(fmt::format("invalid base64 length {}", text.size()), ErrorKind::Parse);
    if (padding != 0 && padding != (4 - digits.size() % 4) % 4)
        return fail("invalid base64 padding", ErrorKind::Parse);
    check(out.size() == decoded_size(digits.size()), "base64 output buffer of the wrong size");
    size_t o = 0;
    uint32_t acc = 0;
    int bits = 0;
    for (size_t i = 0; i < digits.size(); ++i) {
        int v = value_of(digits[i]);
        if (v < 0)
            return fail(fmt::format("invalid base64 character at offset {}", i), ErrorKind::Parse);
        acc = (acc << 6) | uint32_t(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out[o++] = uint8_t(acc >> bits);
            // Drops the bits already written, so after the loop acc holds just the unused ones.
            acc &= (1u << bits) - 1;
        }
    }
    // "QQ" and "QR" both decode to 0x41, but "QR" leaves 0001 over and fails here.
    if (rules.canonical && acc != 0)
        return fail("invalid base64: unused bits are not zero", ErrorKind::Parse);
    return ok();
}

Result<std::vector<uint8_t>> base64_decode(std::string_view text, Base64Rules rules)
{
    std::vector<uint8_t> out(base64_decoded_size(text));
    if (auto done = base64_decode_into(text, out, rules); !done)
        return std::move(done).error();
    return out;
}

} // namespace vh
