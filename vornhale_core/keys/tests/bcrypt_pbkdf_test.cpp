#include "vornhale_core/keys/bcrypt_pbkdf.h"
#include "base/hex.h"
#include "vornhale_core/keys/blowfish.h"
#include "vornhale_core/keys/ssh_wire.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vh::core {
namespace {

std::vector<uint8_t> unhex(std::string_view text)
{
    return vh::from_hex(text).value_or_abort("test vectors are valid hex");
}

TEST(Blowfish, EncryptsThePublishedVectors)
{
    // Eric Young's Blowfish test set (ECB, 64-bit key).
    struct Case {
        const char* key;
        const char* plain;
        const char* cipher;
    } cases[] = {
        { "0000000000000000", "0000000000000000", "4ef997456198dd78" },
        { "ffffffffffffffff", "ffffffffffffffff", "51866fd5b85ecb8a" },
        { "3000000000000000", "1000000000000001", "7d856f9a613063f2" },
        { "0123456789abcdef", "1111111111111111", "61f9c3802281b096" },
        { "fedcba9876543210", "0123456789abcdef", "0aceab0fc6a0a28d" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        Blowfish bf;
        bf.set_key(unhex(c.key));
        const auto plain = unhex(c.plain);
        uint32_t l = (uint32_t(plain[0]) << 24) | (uint32_t(plain[1]) << 16) | (uint32_t(plain[2]) << 8) | plain[3];
        uint32_t r = (uint32_t(plain[4]) << 24) | (uint32_t(plain[5]) << 16) | (uint32_t(plain[6]) << 8) | plain[7];
        bf.encrypt(l, r);
        const std::vector<uint8_t> out { uint8_t(l >> 24), uint8_t(l >> 16), uint8_t(l >> 8), uint8_t(l),
                                         uint8_t(r >> 24), uint8_t(r >> 16), uint8_t(r >> 8), uint8_t(r) };
        EXPECT_EQ(to_hex(out), c.cipher);
    }
}

TEST(BcryptPbkdf, MatchesOpenBsdVectors)
{
    struct Case {
        std::string password;
        std::string salt;
        uint32_t rounds;
        const char* expected;
    } cases[] = {
        { "password", "salt", 4, "5bbf0cc293587f1c3635555c27796598d47e579071bf427e9d8fbe842aba34d9" },
        { "password", std::string("\0", 1), 4, "c12b566235eee04c212598970a579a67" },
        { std::string("\0", 1), "salt", 4, "6051be18c2f4f82cbf0efee5471b4bb9" },
        { std::string("password\0", 9), std::string("salt\0", 5), 4,
          "7410e44cf4fa07bfaac8a928b1727fac001375e7bf7384370f48efd121743050" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        auto key = bcrypt_pbkdf(c.password, wire::as_bytes(c.salt), c.rounds, std::string_view(c.expected).size() / 2);
        ASSERT_TRUE(key.has_value()) << key.error().to_string();
        EXPECT_EQ(to_hex(key->bytes()), c.expected);
    }
}

TEST(BcryptPbkdf, RejectsBadParameters)
{
    const std::string salt = "salt";
    EXPECT_FALSE(bcrypt_pbkdf("pw", wire::as_bytes(salt), 0, 32).has_value());
    EXPECT_FALSE(bcrypt_pbkdf("pw", {}, 16, 32).has_value());
    EXPECT_FALSE(bcrypt_pbkdf("pw", wire::as_bytes(salt), 16, 0).has_value());
    EXPECT_FALSE(bcrypt_pbkdf("pw", wire::as_bytes(salt), 16, 1025).has_value());
}

// Key files decode into secret memory.
TEST(Base64, SecretDecodeRoundTripsEveryLengthAndRejectsJunk)
{
    std::vector<uint8_t> data;
    for (int n = 0; n < 10; ++n) {
        SCOPED_TRACE(n);
        auto text = vh::base64_encode(data);
        auto back = wire::base64_decode(text);
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(std::vector<uint8_t>(back->bytes().begin(), back->bytes().end()), data);
        data.push_back(uint8_t(0xf0 + n));
    }
    auto unpadded = wire::base64_decode("Zm9vYg");
    ASSERT_TRUE(unpadded.has_value());
    EXPECT_EQ(unpadded->size(), 4u);
    for (const char* bad : { "Zm9v!g==", "Z", "Zm9vY===", "Zm=vYg==" }) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(wire::base64_decode(bad).has_value());
    }
}

} // namespace
} // namespace vh::core
