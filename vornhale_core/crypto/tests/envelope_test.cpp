#include "vornhale_core/crypto/envelope.h"
#include "vornhale_core/crypto/digest.h"
#include "vornhale_core/crypto/protected_string.h"
#include "vornhale_core/crypto/labels.h"

#include "test_hex.h"

#include <gtest/gtest.h>

using namespace vh;
using namespace vh::core;

namespace {

Key32 key_of(std::string_view hex)
{
    Key32 key {};
    auto bytes = unhex(hex);
    std::copy(bytes.begin(), bytes.end(), key.begin());
    return key;
}

Key32 test_key(uint8_t fill)
{
    Key32 key;
    key.fill(fill);
    return key;
}

std::string text_of(const Bytes& b)
{
    return std::string(b.begin(), b.end());
}

} // namespace

TEST(Envelope, AesGcmKnownAnswers)
{
    // Test cases 13, 14 and 16 of the GCM specification (AES-256), and one CAVP vector.
    struct Case {
        const char* name;
        const char* key;
        const char* nonce;
        const char* aad;
        const char* plaintext;
        const char* ciphertext_and_tag;
    };
    const Case cases[] = {
        { "tc13 empty", "0000000000000000000000000000000000000000000000000000000000000000", "000000000000000000000000",
          "", "", "530f8afbc74536b9a963b4f1c4cb738b" },
        { "tc14 one block", "0000000000000000000000000000000000000000000000000000000000000000",
          "000000000000000000000000", "", "00000000000000000000000000000000",
          "cea7403d4d606b6e074ec5d3baf39d18d0d1c8a799996bf0265b98b5d48ab919" },
        { "tc16 with aad", "feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308",
          "cafebabefacedbaddecaf888", "feedfacedeadbeeffeedfacedeadbeefabaddad2",
          "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a721c3c0c95956809532fcf0e2449a6b525b16aedf5aa0de657ba637b39",
          "522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa8cb08e48590dbb3da7b08b1056828838c5f61e6393ba7a0abcc9f662"
          "76fc6ece0f4e1768cddf8853bb2d551b" },
        { "cavp", "83688deb4af8007f9b713b47cfa6c73e35ea7a3aa4ecdb414dded03bf7a0fd3a", "0b459724904e010a46901cf3",
          "794a14ccd178c8ebfd1379dc704c5e208f9d8424", "33d893a2114ce06fc15d55e454cf90c3",
          "cc66bee423e3fcd4c0865715e95866960fb291bd3dba94a1dfd8b286cfb97ac5" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto key = key_of(c.key);
        auto nonce = unhex(c.nonce);
        auto aad = unhex(c.aad);
        auto pt = unhex(c.plaintext);
        auto sealed = detail::aes256_gcm_seal(key, std::span<const uint8_t, 12>(nonce.data(), 12), aad, pt);
        ASSERT_TRUE(sealed.has_value());
        EXPECT_EQ(to_hex(*sealed), c.ciphertext_and_tag);

        // The same bytes in an envelope open to the plaintext.
        Bytes envelope = { 'V', 'R', 'V', '1' };
        envelope.insert(envelope.end(), nonce.begin(), nonce.end());
        envelope.insert(envelope.end(), sealed->begin(), sealed->end());
        auto opened = open_blob_envelope(key, aad, envelope);
        ASSERT_TRUE(opened.has_value()) << opened.error().to_string();
        EXPECT_EQ(*opened, pt);
    }
}

TEST(Envelope, SealLayoutAndRoundTrip)
{
    auto key = test_key(7);
    auto ad = as_bytes("ad");
    for (size_t n : { 0, 1, 15, 16, 17, 1000 }) {
        SCOPED_TRACE(n);
        Bytes pt(n, 0x5a);
        auto env = seal_blob_envelope(key, ad, pt);
        ASSERT_TRUE(env.has_value());
        ASSERT_EQ(env->size(), n + 32);
        EXPECT_EQ(std::string(env->begin(), env->begin() + 4), "VRV1");
        auto opened = open_blob_envelope(key, ad, *env);
        ASSERT_TRUE(opened.has_value());
        EXPECT_EQ(*opened, pt);
    }
}

TEST(Envelope, FreshNonceEverySeal)
{
    auto key = test_key(1);
    auto pt = as_bytes("same plaintext");
    auto a = *seal_blob_envelope(key, {}, pt);
    auto b = *seal_blob_envelope(key, {}, pt);
    EXPECT_NE(Bytes(a.begin() + 4, a.begin() + 16), Bytes(b.begin() + 4, b.begin() + 16));
    EXPECT_NE(Bytes(a.begin() + 16, a.end()), Bytes(b.begin() + 16, b.end()));
}

TEST(Envelope, OpenErrorsByLength)
{
    auto key = test_key(3);
    struct Case {
        std::string envelope;
        std::string_view error;
    };
    const Case cases[] = {
        { "", unsupported_envelope_message },
        { "V", unsupported_envelope_message },
        { "VR", unsupported_envelope_message },
        { "VRV", unsupported_envelope_message },
        { "VRV2" + std::string(40, 'x'), unsupported_envelope_message },
        { "vrv1" + std::string(40, 'x'), unsupported_envelope_message },
        { "VRV1", envelope_too_short_message },
        { "VRV1" + std::string(11, 'x'), envelope_too_short_message },
        { "VRV1" + std::string(12, 'x'), decrypt_failure_message },
        { "VRV1" + std::string(27, 'x'), decrypt_failure_message },
        { "VRV1" + std::string(28, 'x'), decrypt_failure_message },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.envelope.size());
        auto r = open_blob_envelope(key, {}, as_bytes(c.envelope));
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().message(), c.error);
    }
    // Only the tag mismatch counts as a decrypt failure for the unlock flow.
    auto bad = open_blob_envelope(key, {}, as_bytes("VRV1" + std::string(28, 'x')));
    EXPECT_TRUE(is_blob_decrypt_failure(bad.error()));
    auto foreign = open_blob_envelope(key, {}, as_bytes("nope"));
    EXPECT_FALSE(is_blob_decrypt_failure(foreign.error()));
}

TEST(Envelope, AnyChangeFailsToOpen)
{
    auto key = test_key(9);
    auto ad = as_bytes("vault:item");
    auto env = *seal_blob_envelope(key, ad, as_bytes("secret payload"));
    // One changed byte in the nonce, the ciphertext or the tag.
    for (size_t at : { size_t(4), size_t(15), size_t(16), env.size() - 17, env.size() - 16, env.size() - 1 }) {
        SCOPED_TRACE(at);
        auto changed = env;
        changed[at] ^= 0x01;
        auto r = open_blob_envelope(key, ad, changed);
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().message(), decrypt_failure_message);
    }
    auto other_key = test_key(10);
    EXPECT_FALSE(open_blob_envelope(other_key, ad, env).has_value());
    EXPECT_FALSE(open_blob_envelope(key, as_bytes("vault:iten"), env).has_value());
    EXPECT_FALSE(open_blob_envelope(key, {}, env).has_value());
    auto truncated = Bytes(env.begin(), env.end() - 1);
    EXPECT_EQ(open_blob_envelope(key, ad, truncated).error().message(), decrypt_failure_message);
}

TEST(ProtectedString, PurposeBindsTheValue)
{
    auto key = test_key(4);
    auto sealed = *seal_protected_string(key, "vault key", as_bytes("k"));
    EXPECT_EQ(sealed.size(), 33u);
    EXPECT_EQ(text_of(*open_protected_string(key, "vault key", sealed)), "k");
    for (std::string_view other : { "Vault key", "vault key ", "vault ke", "" }) {
        SCOPED_TRACE(other);
        auto r = open_protected_string(key, other, sealed);
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().message(), decrypt_failure_message);
    }
    EXPECT_FALSE(open_protected_string(test_key(5), "vault key", sealed).has_value());

    // The associated data is exactly the label followed by the purpose.
    std::string ad = std::string(labels::protected_string) + "vault key";
    EXPECT_TRUE(open_blob_envelope(key, as_bytes(ad), sealed).has_value());
    EXPECT_FALSE(open_blob_envelope(key, as_bytes("vault key"), sealed).has_value());
}

TEST(ProtectedString, EmptyPurposeAndPlaintext)
{
    auto key = test_key(6);
    auto sealed = *seal_protected_string(key, "", {});
    EXPECT_EQ(sealed.size(), 32u);
    EXPECT_TRUE(open_protected_string(key, "", sealed)->empty());
    EXPECT_TRUE(open_blob_envelope(key, as_bytes(labels::protected_string), sealed).has_value());
    EXPECT_EQ(open_protected_string(key, "", as_bytes("VRV1")).error().message(), envelope_too_short_message);
}
