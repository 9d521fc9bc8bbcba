/*
 * Derives one-time codes from a shared secret and checks submitted ones. Time becomes a step
 * counter, the counter goes through HMAC-SHA-1, and the digest is cut down to a decimal code.
 * Verification recomputes codes through the same path for up to three steps, so both directions
 * agree when given the same options.
 */
#include "vornhale_core/opaque/totp.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <sodium.h>

#include <array>

namespace vh::core::opaque {

namespace {

// Codes longer than this would not fit the 31-bit value HOTP truncates to.
constexpr uint32_t max_digits = 9;

uint32_t hotp_value(std::span<const uint8_t> secret, uint64_t counter)
{
    // The counter goes in big-endian, so counter 1 is seven zero bytes and then 01; another byte
    // order would give codes that authenticator apps do not show.
    std::array<uint8_t, 8> message {};
    for (size_t i = 0; i < message.size(); ++i)
        message[i] = static_cast<uint8_t>(counter >> (8 * (7 - i)));
    std::array<uint8_t, 20> mac {};
    unsigned int len = 0;
    HMAC(EVP_sha1(), secret.data(), static_cast<int>(secret.size()), message.data(), message.size(), mac.data(), &len);
    // Dynamic truncation (RFC 4226, section 5.3).
    const size_t offset = mac[19] & 0x0f;
    // The offset is 0 to 15, so the last byte read is at most mac[18], inside the 20-byte digest.
    // The 0x7f mask keeps the value below 2^31.
    const uint32_t value = (uint32_t(mac[offset] & 0x7f) << 24) | (uint32_t(mac[offset + 1]) << 16)
        | (uint32_t(mac[offset + 2]) << 8) | uint32_t(mac[offset + 3]);
    sodium_memzero(mac.data(), mac.size());
    return value;
}

std::string format_code(uint32_t value, uint32_t digits)
{
    std::string out(digits, '0');
    for (size_t i = digits; i-- > 0;) {
        out[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    return out;
}

// Keeps 10^digits within uint32_t: 10^9 fits, 10^10 would wrap. A request for 0 digits gives 1,
// and for 12 gives 9.
uint32_t clamp_digits(uint32_t digits) { return digits < 1 ? 1 : (digits > max_digits ? max_digits : digits); }

} // namespace

std::vector<uint8_t> generate_totp_secret()
{
    std::vector<uint8_t> secret(totp_secret_size);
    check(RAND_bytes(secret.data(), static_cast<int>(secret.size())) == 1, "the system random generator works");
    return secret;
}

std::string totp_code(std::span<const uint8_t> secret, uint64_t unix_time, const TotpOptions& options)
{
    check(options.step_seconds > 0, "a TOTP step is at least one second");
    const uint32_t digits = clamp_digits(options.digits);
    const uint64_t counter = unix_time < options.t0 ? 0 : (unix_time - options.t0) / options.step_seconds;
    uint32_t modulus = 1;
    for (uint32_t i = 0; i < digits; ++i)
        modulus *= 10;
    return format_code(hotp_value(secret, counter) % modulus, digits);
}

std::optional<uint64_t> verify_totp(std::span<const uint8_t> secret, std::string_view code, uint64_t unix_time,
                                    const TotpOptions& options)
{
    check(options.step_seconds > 0, "a TOTP step is at least one second");
    const uint32_t digits = clamp_digits(options.digits);
    if (code.size() != digits)
        return std::nullopt;
    for (char c : code)
        if (c < '0' || c > '9')
            return std::nullopt;
    if (unix_time < options.t0)
        return std::nullopt;
    const uint64_t current = (unix_time - options.t0) / options.step_seconds;
    // Every candidate is compared, in constant time, so timing does not tell which step matched.
    std::optional<uint64_t> match;
    for (int delta = -1; delta <= 1; ++delta) {
        if (delta < 0 && current == 0)
            continue;
        // Casting -1 to uint64_t gives 2^64 - 1, and the addition wraps to current - 1. Step 0 has
        // no predecessor, hence the skip above.
        const uint64_t step = current + static_cast<uint64_t>(static_cast<int64_t>(delta));
        const std::string expected = totp_code(secret, options.t0 + step * options.step_seconds, options);
        // Both texts are digits long here, which sodium_memcmp relies on. It stands before the
        // match test so that it also runs after a match; if two steps share a code, the earliest
        // is reported.
        if (sodium_memcmp(expected.data(), code.data(), digits) == 0 && !match)
            match = step;
    }
    return match;
}

} // namespace vh::core::opaque
