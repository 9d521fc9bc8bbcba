// Time-based one-time passwords (RFC 6238 over HOTP, RFC 4226) for the second sign-in step: HMAC-SHA-1, 6 digits,
// 30-second steps from the Unix epoch. The server holds the secret and checks codes; the device never computes one.
#pragma once

#include "base/result.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vh::core::opaque {

struct TotpOptions {
    uint32_t digits = 6;         // what authenticator apps show
    uint64_t step_seconds = 30;  // RFC 6238's default step
    uint64_t t0 = 0;             // the Unix epoch
};

inline constexpr size_t totp_secret_size = 20; // 160 bits, the size RFC 4226 recommends

std::vector<uint8_t> generate_totp_secret();

// The code for `unix_time`, zero-padded to `digits`.
std::string totp_code(std::span<const uint8_t> secret, uint64_t unix_time, const TotpOptions& options = {});

// Accepts the code of the current step or of one step before or after (clock drift). Returns the matching time step,
// so the caller can refuse a code whose step was already used; nothing for a wrong or malformed code.
std::optional<uint64_t> verify_totp(std::span<const uint8_t> secret, std::string_view code, uint64_t unix_time,
                                    const TotpOptions& options = {});

} // namespace vh::core::opaque
