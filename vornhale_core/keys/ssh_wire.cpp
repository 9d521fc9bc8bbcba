#include "vornhale_core/keys/ssh_wire.h"

#include <array>

namespace vh::core::wire {

Result<uint32_t> Reader::u32()
{
    auto b = bytes(4);
    if (!b)
        return std::move(b).error();
    const auto& v = *b;
    return (uint32_t(v[0]) << 24) | (uint32_t(v[1]) << 16) | (uint32_t(v[2]) << 8) | uint32_t(v[3]);
}

Result<std::span<const uint8_t>> Reader::bytes(size_t count)
{
    if (count > remaining())
        return fail("unexpected end of key data", ErrorKind::Parse);
    auto out = m_data.subspan(m_pos, count);
    m_pos += count;
    return out;
}

Result<std::span<const uint8_t>> Reader::string()
{
    auto length = u32();
    if (!length)
        return std::move(length).error();
    return bytes(*length);
}

Result<std::string> Reader::text()
{
    auto s = string();
    if (!s)
        return std::move(s).error();
    std::string out(s->begin(), s->end());
    for (unsigned char c : out) {
        if (c < 0x20 || c > 0x7e)
            return fail("invalid name in key data", ErrorKind::Parse);
    }
    return out;
}

void Writer::u32(uint32_t value)
{
    const std::array<uint8_t, 4> b { uint8_t(value >> 24), uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value) };
    m_out.append(b);
}

void Writer::bytes(std::span<const uint8_t> data) { m_out.append(data); }

void Writer::string(std::span<const uint8_t> data)
{
    u32(uint32_t(data.size()));
    m_out.append(data);
}

void Writer::string(std::string_view text) { string(as_bytes(text)); }

void Writer::mpint_unsigned(std::span<const uint8_t> magnitude)
{
    while (!magnitude.empty() && magnitude.front() == 0)
        magnitude = magnitude.subspan(1);
    const bool pad = !magnitude.empty() && (magnitude.front() & 0x80) != 0;
    u32(uint32_t(magnitude.size() + (pad ? 1 : 0)));
    if (pad) {
        const uint8_t zero = 0;
        m_out.append(std::span(&zero, 1));
    }
    m_out.append(magnitude);
}

std::vector<uint8_t> Writer::take_public()
{
    std::vector<uint8_t> out(m_out.data(), m_out.data() + m_out.size());
    m_out.clear();
    return out;
}

std::span<const uint8_t> as_bytes(std::string_view text)
{
    return { reinterpret_cast<const uint8_t*>(text.data()), text.size() };
}

namespace {

constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int decode_char(char c)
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

} // namespace

std::string base64_encode(std::span<const uint8_t> data)
{
    std::string out;
    out.reserve((data.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= data.size(); i += 3) {
        const uint32_t v = (uint32_t(data[i]) << 16) | (uint32_t(data[i + 1]) << 8) | data[i + 2];
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += alphabet[(v >> 6) & 63];
        out += alphabet[v & 63];
    }
    if (const size_t left = data.size() - i; left > 0) {
        const uint32_t v = (uint32_t(data[i]) << 16) | (left == 2 ? uint32_t(data[i + 1]) << 8 : 0);
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += left == 2 ? alphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::string base64_encode_unpadded(std::span<const uint8_t> data)
{
    auto out = base64_encode(data);
    while (!out.empty() && out.back() == '=')
        out.pop_back();
    return out;
}

Result<SecretBytes> base64_decode(std::string_view text)
{
    size_t end = text.size();
    size_t padding = 0;
    while (end > 0 && text[end - 1] == '=' && padding < 2) {
        --end;
        ++padding;
    }
    if (padding > 0 && (end + padding) % 4 != 0)
        return fail("invalid Base64 padding", ErrorKind::Parse);
    if (end % 4 == 1)
        return fail("invalid Base64 length", ErrorKind::Parse);
    SecretBytes out((end / 4) * 3 + (end % 4 == 0 ? 0 : end % 4 - 1));
    size_t o = 0;
    uint32_t acc = 0;
    int bits = 0;
    for (size_t i = 0; i < end; ++i) {
        const int v = decode_char(text[i]);
        if (v < 0)
            return fail("invalid Base64 character", ErrorKind::Parse);
        acc = (acc << 6) | uint32_t(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.data()[o++] = uint8_t(acc >> bits);
        }
    }
    acc = 0;
    return out;
}

} // namespace vh::core::wire
