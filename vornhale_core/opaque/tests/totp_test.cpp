/*
 * Checks code generation against the published RFC values, and verification against clock drift,
 * malformed codes, a different secret and the start of time. The tests share one fixed secret and
 * pass the time in as a number, so the system clock plays no part.
 */
#include "vornhale_core/opaque/totp.h"

#include "vornhale_core/opaque/tests/test_hex.h"

#include <gtest/gtest.h>

namespace vh::core::opaque {
namespace {

const auto rfc_secret = testing::text_bytes("12345678901234567890");

TEST(Totp, Rfc6238Sha1Vectors)
{
    // RFC 6238, appendix B (the SHA-1 rows), eight digits; the six-digit code is the same value mod 10^6.
    struct Case {
        uint64_t time;
        const char* code;
    };
    const Case cases[] = {
        { 59, "94287082" },         { 1111111109, "07081804" }, { 1111111111, "14050471" },
        { 1234567890, "89005924" }, { 2000000000, "69279037" }, { 20000000000, "65353130" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        EXPECT_EQ(totp_code(rfc_secret, c.time, { .digits = 8 }), c.code);
        // Dropping the first two of eight digits gives the value mod 10^6: 94287082 becomes
        // 287082, and leading zeros stay.
        EXPECT_EQ(totp_code(rfc_secret, c.time), std::string(c.code).substr(2));
    }
}

TEST(Totp, Rfc4226HotpValuesThroughOneSecondSteps)
{
    const char* expected[] = { "755224", "287082", "359152", "969429", "338314",
                               "254676", "287922", "162583", "399871", "520489" };
    for (uint64_t counter = 0; counter < 10; ++counter) {
        SCOPED_TRACE(counter);
        // With one-second steps from t0 = 0 the time equals the HOTP counter, so time 7 gives the
        // code for counter 7.
        EXPECT_EQ(totp_code(rfc_secret, counter, { .step_seconds = 1 }), expected[counter]);
    }
}

TEST(Totp, VerifyAcceptsOneStepOfDriftAndReportsTheStep)
{
    // 37037037 * 30 = 1111111110, so this is one second into the step. Adding 30 moves to step
    // 37037038, where the code is found one step back.
    const uint64_t now = 1111111111; // step 37037037
    const std::string code = totp_code(rfc_secret, now);
    struct Case {
        const char* name;
        uint64_t server_time;
        std::optional<uint64_t> step;
    };
    const Case cases[] = {
        { "same step", now, 37037037 },
        { "server one step ahead", now + 30, 37037037 },
        { "server one step behind", now - 30, 37037037 },
        { "two steps ahead", now + 60, std::nullopt },
        { "two steps behind", now - 60, std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(verify_totp(rfc_secret, code, c.server_time), c.step);
    }
}

TEST(Totp, VerifyRejectsMalformedCodesAndOtherSecrets)
{
    const uint64_t now = 1234567890;
    const std::string code = totp_code(rfc_secret, now);
    // The entry with a leading blank has the right length and fails the digit test. Full-width
    // digits take three bytes apiece in UTF-8, so six of them are 18 bytes and fail on length.
    const char* malformed[] = { "", "12345", "1234567", "12a456", " 12345", "１２３４５６" };
    for (const char* m : malformed) {
        SCOPED_TRACE(m);
        EXPECT_FALSE(verify_totp(rfc_secret, m, now).has_value());
    }
    const auto other = generate_totp_secret();
    EXPECT_EQ(other.size(), totp_secret_size);
    EXPECT_FALSE(verify_totp(other, code, now).has_value());
    EXPECT_TRUE(verify_totp(rfc_secret, code, now).has_value());
}

TEST(Totp, VerifyAtTheEpochHasNoEarlierStep)
{
    const std::string code = totp_code(rfc_secret, 0);
    EXPECT_EQ(verify_totp(rfc_secret, code, 0), std::optional<uint64_t>(0));
    // At 30 seconds the current step is 1, and step 0 still matches as its earlier neighbour. A
    // result of 0 is a match, so callers must test has_value and not the number.
    EXPECT_EQ(verify_totp(rfc_secret, code, 30), std::optional<uint64_t>(0));
}

} // namespace
} // namespace vh::core::opaque
