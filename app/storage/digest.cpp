#include "app/storage/digest.h"

#include <openssl/evp.h>

namespace vh::app {

std::array<uint8_t, 32> sha256(std::span<const uint8_t> data)
{
    std::array<uint8_t, 32> out {};
    unsigned int size = 0;
    bool done = EVP_Digest(data.data(), data.size(), out.data(), &size, EVP_sha256(), nullptr) == 1;
    check(done && size == out.size(), "OpenSSL SHA-256 failed");
    return out;
}

namespace {

constexpr std::string_view b64_alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int b64_value(char c)
{
    auto pos = b64_alphabet.find(c);
    return pos == std::string_view::npos ? -1 : static_cast<int>(pos);
}

} // namespace

Result<std::vector<uint8_t>> base64_decode(std::string_view text)
{
    size_t padding = 0;
    while (!text.empty() && text.back() == '=' && padding < 2) {
        text.remove_suffix(1);
        ++padding;
    }
    size_t tail = text.size() % 4;
    if (tail == 1)
        return fail("invalid base64 length", ErrorKind::Parse);
    if (padding != 0 && padding != (4 - tail) % 4)
        return fail("invalid base64 padding", ErrorKind::Parse);
    std::vector<uint8_t> out;
    out.reserve(text.size() * 3 / 4);
    uint32_t acc = 0;
    int bits = 0;
    for (char c : text) {
        int v = b64_value(c);
        if (v < 0)
            return fail("invalid base64 character", ErrorKind::Parse);
        acc = (acc << 6) | static_cast<uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<uint8_t>(acc >> bits));
            acc &= (1u << bits) - 1;
        }
    }
    if (acc != 0) // leftover bits must be zero in canonical base64
        return fail("invalid base64 trailing bits", ErrorKind::Parse);
    return out;
}

std::string base64_encode(std::span<const uint8_t> bytes, bool pad)
{
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        uint32_t v = uint32_t(bytes[i]) << 16 | uint32_t(bytes[i + 1]) << 8 | bytes[i + 2];
        for (int s = 18; s >= 0; s -= 6)
            out.push_back(b64_alphabet[(v >> s) & 63]);
    }
    size_t rest = bytes.size() - i;
    if (rest > 0) {
        uint32_t v = uint32_t(bytes[i]) << 16 | (rest == 2 ? uint32_t(bytes[i + 1]) << 8 : 0);
        out.push_back(b64_alphabet[(v >> 18) & 63]);
        out.push_back(b64_alphabet[(v >> 12) & 63]);
        if (rest == 2)
            out.push_back(b64_alphabet[(v >> 6) & 63]);
        if (pad)
            out.append(rest == 2 ? 1 : 2, '=');
    }
    return out;
}

} // namespace vh::app
