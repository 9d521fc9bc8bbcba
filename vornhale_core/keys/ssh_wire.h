// The SSH binary encoding (RFC 4251, section 5) as OpenSSH key files use it: big-endian uint32, length-prefixed
// strings and mpints; and the Base64 of key files and public key lines. Internal to the key codec.
#pragma once

#include "base/base64.h"
#include "base/result.h"
#include "vornhale_core/keys/secret_bytes.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vh::core::wire {

// Reads from a buffer it does not own; every read checks the bounds and fails on truncated input.
class Reader {
public:
    explicit Reader(std::span<const uint8_t> data) : m_data(data) {}

    Result<uint32_t> u32();
    Result<std::span<const uint8_t>> bytes(size_t count);
    Result<std::span<const uint8_t>> string();
    Result<std::string> text(); // a string holding printable text, such as an algorithm name
    size_t remaining() const { return m_data.size() - m_pos; }
    std::span<const uint8_t> rest() const { return m_data.subspan(m_pos); }

private:
    std::span<const uint8_t> m_data;
    size_t m_pos { 0 };
};

// Writes into a wiping buffer, since most of what it writes is private key material.
class Writer {
public:
    void u32(uint32_t value);
    void bytes(std::span<const uint8_t> data);
    void string(std::span<const uint8_t> data);
    void string(std::string_view text);
    // An mpint from the unsigned big-endian magnitude (leading zeros allowed): minimal, with a zero byte in front
    // when the top bit is set.
    void mpint_unsigned(std::span<const uint8_t> magnitude);

    const SecretBytes& buffer() const { return m_out; }
    SecretBytes take() { return std::move(m_out); }
    std::vector<uint8_t> take_public();

private:
    SecretBytes m_out;
};

std::span<const uint8_t> as_bytes(std::string_view text);

Result<SecretBytes> base64_decode(std::string_view text);

} // namespace vh::core::wire
