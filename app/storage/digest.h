// SHA-256, hexadecimal and base64 helpers for the storage records (migration checksums, known_hosts fingerprints).
#pragma once

#include "base/hex.h"
#include "base/result.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vh::app {

std::array<uint8_t, 32> sha256(std::span<const uint8_t> data);

// Hexadecimal lives in base; kept reachable as app::to_hex / app::from_hex.
using vh::from_hex;
using vh::to_hex;

// Standard alphabet (RFC 4648 section 4). Decoding takes the text with its padding, as OpenSSH writes it, or
// without any; anything else (white space, other characters, bad padding, non-zero trailing bits) fails.
Result<std::vector<uint8_t>> base64_decode(std::string_view text);
std::string base64_encode(std::span<const uint8_t> bytes, bool pad = true);

} // namespace vh::app
