/*
 * Tests the device signing key from its creation in a secret store to the check of its signatures.
 * The shared round trip in exercise runs against an in-memory store and, when the environment asks
 * for it, a real secret service; verify rebuilds the public key from the exported point, so signer
 * and checker share nothing else. Other tests cover damaged entries, store failures, the
 * process-wide key cache, which has to be reset around its test, and the conversion of raw
 * signatures to DER.
 */
#include "platform/device_key/device_signer.h"

#include <gtest/gtest.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>

#include <cstdlib>
#include <string>

using namespace vh;
using namespace vh::platform;

namespace {

// Verifies a DER signature with OpenSSL from the exported point alone, as the server does.
bool verify(std::span<const uint8_t> point, std::span<const uint8_t> message, std::span<const uint8_t> der)
{
    // The builder gathers the curve name and the point, and OSSL_PARAM_BLD_to_param turns them
    // into the array that EVP_PKEY_fromdata reads. The length 0 given with the curve name makes
    // OpenSSL measure the string itself.
    OSSL_PARAM_BLD* bld = OSSL_PARAM_BLD_new();
    OSSL_PARAM_BLD_push_utf8_string(bld, OSSL_PKEY_PARAM_GROUP_NAME, "prime256v1", 0);
    OSSL_PARAM_BLD_push_octet_string(bld, OSSL_PKEY_PARAM_PUB_KEY, point.data(), point.size());
    OSSL_PARAM* params = OSSL_PARAM_BLD_to_param(bld);
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr);
    EVP_PKEY* key = nullptr;
    EVP_PKEY_fromdata_init(ctx);
    EVP_PKEY_fromdata(ctx, &key, EVP_PKEY_PUBLIC_KEY, params);
    EVP_MD_CTX* md = EVP_MD_CTX_new();
    // A point that OpenSSL rejects leaves key null, so the result is false without a verify call.
    // The comparison with 1 matters: a wrong signature gives 0 and other errors may give a
    // negative value, which would count as true in a plain test.
    bool ok = key && EVP_DigestVerifyInit(md, nullptr, EVP_sha256(), nullptr, key) == 1
        && EVP_DigestVerify(md, der.data(), der.size(), message.data(), message.size()) == 1;
    EVP_MD_CTX_free(md);
    EVP_PKEY_free(key);
    EVP_PKEY_CTX_free(ctx);
    OSSL_PARAM_free(params);
    OSSL_PARAM_BLD_free(bld);
    return ok;
}

// The span only borrows the characters, so the text behind it must outlive the call that uses it.
std::span<const uint8_t> bytes(std::string_view s)
{
    return { reinterpret_cast<const uint8_t*>(s.data()), s.size() };
}

// Takes one key through its life: absent, created, reopened, used and removed. A failed ASSERT
// leaves only this function, so the calling test still runs its own checks afterwards.
void exercise(SecretStore& store)
{
    (void)store.remove(device_key_service, device_key_name);
    // An absent key is a success that holds a null pointer, not an error, so both levels are
    // checked.
    auto none = open_device_signing_key(store);
    ASSERT_TRUE(none.has_value()) << none.error().to_string();
    EXPECT_EQ(*none, nullptr);

    auto created = load_or_create_device_signing_key(store);
    ASSERT_TRUE(created.has_value()) << created.error().to_string();
    auto point = (*created)->public_key();
    ASSERT_TRUE(point.has_value());
    // An uncompressed P-256 point is the marker byte 0x04 followed by two 32-byte coordinates: 1 +
    // 32 + 32 = 65.
    ASSERT_EQ(point->size(), 65u);
    EXPECT_EQ((*point)[0], 0x04);

    // A second open finds the same key, and its signatures verify under the exported point.
    auto reopened = load_or_create_device_signing_key(store);
    ASSERT_TRUE(reopened.has_value());
    EXPECT_EQ(*(*reopened)->public_key(), *point);
    for (std::string_view message : { std::string_view(""), std::string_view("line 1\nline 2") }) {
        auto der = (*reopened)->sign(bytes(message));
        ASSERT_TRUE(der.has_value());
        // 72 is the longest DER form: 2 header bytes plus two integers of 2 + 33 bytes each, where
        // the 33rd byte is a leading zero.
        EXPECT_LE(der->size(), 72u);
        EXPECT_TRUE(verify(*point, bytes(message), *der));
        EXPECT_FALSE(verify(*point, bytes("other"), *der));
    }
    // Removal has to succeed here, which also proves that the key was stored under this service
    // and name.
    EXPECT_TRUE(store.remove(device_key_service, device_key_name).has_value());
}

} // namespace

TEST(DeviceKey, CreatedOnceThenReopenedFromTheStore)
{
    MemorySecretStore store;
    exercise(store);
    EXPECT_EQ(store.size(), 0u);
}

TEST(DeviceKey, DamagedEntryAndStoreFailureAreErrors)
{
    MemorySecretStore store;
    // An entry that exists but holds no key must give an error from both functions; taken for an
    // absent key, it would be replaced by a new one.
    ASSERT_TRUE(store.set(device_key_service, device_key_name, "not a key").has_value());
    EXPECT_FALSE(open_device_signing_key(store).has_value());
    EXPECT_FALSE(load_or_create_device_signing_key(store).has_value());
    EXPECT_EQ(*store.get(device_key_service, device_key_name), "not a key"); // never overwritten

    MemorySecretStore broken;
    broken.fail_with("bus gone");
    // The store's own message has to come through unchanged, so the caller can report the real
    // cause.
    auto r = load_or_create_device_signing_key(broken);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message(), "bus gone");
}

TEST(DeviceKey, CacheRemembersOutcomeButNotErrors)
{
    // The cache outlives a single test, so it is cleared before the first lookup and again at the
    // end.
    reset_device_signing_key_cache();
    MemorySecretStore store;
    store.fail_with("locked");
    EXPECT_FALSE(cached_device_signing_key(store).has_value());
    // Turns the failure off. The next lookup asks the store again, because the earlier error was
    // not remembered.
    store.fail_with(std::nullopt);
    auto none = cached_device_signing_key(store);
    ASSERT_TRUE(none.has_value());
    EXPECT_EQ(*none, nullptr);
    // The remembered "none" stays even after a key appears, until the creator sets it.
    auto made = load_or_create_device_signing_key(store);
    ASSERT_TRUE(made.has_value());
    EXPECT_EQ(*cached_device_signing_key(store), nullptr);
    set_cached_device_signing_key(*made);
    // Compares the pointers, so the cache must hand out the very object it was given and not
    // another one loaded from the store.
    EXPECT_EQ(*cached_device_signing_key(store), *made);
    reset_device_signing_key_cache();
}

TEST(DeviceKey, DerEncodingOfRawSignatures)
{
    // Big-endian 32-byte form of the number 1, the smallest valid component.
    std::vector<uint8_t> one(32, 0);
    one[31] = 1;
    // The top bit of 0x80 is set, so DER needs a zero byte in front to keep the integer positive.
    std::vector<uint8_t> high(32, 0x80);
    std::vector<uint8_t> order = { 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF,
                                   0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xBC, 0xE6, 0xFA, 0xAD, 0xA7, 0x17,
                                   0x9E, 0x84, 0xF3, 0xB9, 0xCA, 0xC2, 0xFC, 0x63, 0x25, 0x51 };
    // Joins r and s into the raw 64-byte form. The first argument is taken by value, so the
    // vectors shared by several cases stay unchanged.
    auto cat = [](std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> raw;
        std::vector<uint8_t> der; // empty: an error
        // Null when the case expects success; the loop picks its branch by this field, not by an
        // empty der.
        const char* error;
    };
    // 0x26 is the length of the content, 38: 2 + 33 bytes for the padded r and 3 for s. 0x21 is
    // 33, the 32 value bytes plus the zero.
    std::vector<uint8_t> high_der = { 0x30, 0x26, 0x02, 0x21, 0x00 };
    high_der.insert(high_der.end(), high.begin(), high.end());
    high_der.insert(high_der.end(), { 0x02, 0x01, 0x01 });
    // Valid components lie between 1 and n - 1, so zero and n itself are the nearest values
    // outside.
    std::vector<Case> cases = {
        { "minimal", cat(one, one), { 0x30, 0x06, 0x02, 0x01, 0x01, 0x02, 0x01, 0x01 }, nullptr },
        { "high bit padded", cat(high, one), high_der, nullptr },
        { "r zero", cat(std::vector<uint8_t>(32, 0), one), {}, "device signing signature components are invalid" },
        { "s equals n", cat(one, order), {}, "device signing signature components are invalid" },
        { "63 bytes", std::vector<uint8_t>(63, 1), {}, "device signing signature has invalid length" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = der_encode_signature(c.raw);
        if (c.error) {
            ASSERT_FALSE(r.has_value());
            EXPECT_EQ(r.error().message(), c.error);
        } else {
            ASSERT_TRUE(r.has_value());
            EXPECT_EQ(*r, c.der);
        }
    }
}

// Runs under with_keyring.sh (its own ctest entry); skipped when started directly.
TEST(DeviceKeySecretService, KeyLivesInTheRealSecretService)
{
    if (!std::getenv("VH_SECRET_SERVICE_TEST"))
        GTEST_SKIP() << "needs the private keyring of with_keyring.sh";
    auto store = make_secret_service_store();
    exercise(*store);
}
