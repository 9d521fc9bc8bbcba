// SHA-256, HMAC-SHA256 and HKDF-SHA256 (RFC 5869) on OpenSSL.
#pragma once

#include "base/hex.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vh::core {

using Sha256Digest = std::array<uint8_t, 32>;

inline std::span<const uint8_t> as_bytes(std::string_view text)
{
    return { reinterpret_cast<const uint8_t*>(text.data()), text.size() };
}

Sha256Digest sha256(std::span<const uint8_t> data);

// 64 lower-case hexadecimal characters, high nibble first.
std::string sha256_hex(std::span<const uint8_t> data);
// Hexadecimal lives in base; kept reachable as core::to_hex.
using vh::to_hex;

Sha256Digest hmac_sha256(std::span<const uint8_t> key, std::span<const uint8_t> data);

// Extract-then-expand. An empty salt means HashLen zero bytes, as RFC 5869 says. `length` is at most 255 * 32.
std::vector<uint8_t> hkdf_sha256(std::span<const uint8_t> ikm, std::span<const uint8_t> salt,
                                 std::span<const uint8_t> info, size_t length);

} // namespace vh::core
