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

Result<SecretBytes> base64_decode(std::string_view text)
{
    // Decoded straight into the secret buffer, so no plain copy of a key is left behind.
    SecretBytes out(base64_decoded_size(text));
    if (auto done = base64_decode_into(text, std::span(out.data(), out.size()), { .canonical = false }); !done)
        return std::move(done).error();
    return out;
}

} // namespace vh::core::wire
