#include "vornhale_core/crypto/digest.h"

#include "test_hex.h"

#include <gtest/gtest.h>

using namespace vh::core;

TEST(Digest, Sha256KnownAnswers)
{
    EXPECT_EQ(sha256_hex(as_bytes("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(sha256_hex({}), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(sha256_hex(as_bytes("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
}

TEST(Digest, HmacSha256Rfc4231)
{
    // Test case 2 of RFC 4231.
    auto mac = hmac_sha256(as_bytes("Jefe"), as_bytes("what do ya want for nothing?"));
    EXPECT_EQ(to_hex(mac), "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
}

TEST(Digest, HkdfRfc5869)
{
    struct Case {
        const char* name;
        std::string ikm, salt, info;
        size_t length;
        const char* okm;
    };
    const Case cases[] = {
        { "basic", std::string(44, '0'), "000102030405060708090a0b0c", "f0f1f2f3f4f5f6f7f8f9", 42,
          "3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf34007208d5b887185865" },
        { "no salt, no info", std::string(44, '0'), "", "", 42,
          "8da4e775a563c18f715f802a063c5a31b8a11f5c5ee1879ec3454e5f3c738d2d9d201395faa4b61a96c8" },
    };
    for (auto c : cases) {
        SCOPED_TRACE(c.name);
        for (size_t i = 1; i < c.ikm.size(); i += 2)
            c.ikm[i] = 'b'; // 22 bytes of 0x0b
        auto okm = hkdf_sha256(unhex(c.ikm), unhex(c.salt), unhex(c.info), c.length);
        EXPECT_EQ(to_hex(okm), c.okm);
    }
}
