/*
 * Checks how secrets are named, encoded and read back, using an in-memory store. Some tests write
 * through the secure_storage functions and then look at the raw text with store.get, which pins
 * the stored JSON as well as the round trip. Others place raw text with store.set and check what
 * the readers accept and how they word a refusal. The last test makes the store itself fail and
 * expects an error from reading, writing and deleting.
 */
#include "app/storage/credential_store.h"

#include <gtest/gtest.h>

using namespace vh;
using namespace vh::app;
using vh::platform::MemorySecretStore;

TEST(CredentialStore, UserNames)
{
    // The id is parsed from upper case and expected in lower case, so an entry's name does not
    // depend on how its id was written.
    auto id = *Uuid::parse("0190A1B2-C3D4-7E5F-8A9B-0C1D2E3F4A5B");
    EXPECT_EQ(device_token_user(id), "device_token:0190a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a5b");
    EXPECT_EQ(account_enc_key_user(id), "account_enc_key:0190a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a5b");
}

TEST(CredentialStore, RoundTripsAndEncodings)
{
    MemorySecretStore store;
    std::array<uint8_t, 32> token {};
    // The values run from 0 to 31 * 8 = 248: all fit in a byte and all differ, so a lost or
    // swapped element would show.
    for (size_t i = 0; i < token.size(); ++i)
        token[i] = static_cast<uint8_t>(i * 8);
    auto user = device_token_user(Uuid::new_v7());
    // The star unwraps the Result: a missing entry is a success that holds nullopt, not an error.
    EXPECT_EQ(*secure_storage_get_json(store, user), std::nullopt);
    ASSERT_TRUE(secure_storage_set_json(store, user, token).has_value());
    EXPECT_EQ(*store.get(credential_service, user),
              "[0,8,16,24,32,40,48,56,64,72,80,88,96,104,112,120,128,136,144,152,160,168,176,184,192,200,208,216,"
              "224,232,240,248]");
    EXPECT_EQ(*secure_storage_get_json(store, user), token);

    std::string text = "key with \"quotes\"\nand\\ line breaks";
    auto key_user = account_enc_key_user(Uuid::new_v7());
    ASSERT_TRUE(secure_storage_set_string(store, key_user, text).has_value());
    EXPECT_EQ(*store.get(credential_service, key_user), R"("key with \"quotes\"\nand\\ line breaks")");
    EXPECT_EQ(*secure_storage_get_string(store, key_user), text);

    ASSERT_TRUE(keyring_delete_entry(store, key_user).has_value());
    EXPECT_EQ(*secure_storage_get_string(store, key_user), std::nullopt);
    // Deleting an entry that is already gone succeeds too.
    EXPECT_TRUE(keyring_delete_entry(store, key_user).has_value());
}

namespace {

// Builds a JSON array of one repeated number: numbers(3, 7) gives "[7,7,7]".
std::string numbers(int count, int value = 1)
{
    std::string out = "[";
    for (int i = 0; i < count; ++i)
        out += (i ? "," : "") + std::to_string(value);
    return out + "]";
}

} // namespace

TEST(CredentialStore, StoredValuesAsRead)
{
    struct Case {
        const char* name;
        std::string stored;
        const char* error; // empty: reads
    };
    const Case cases[] = {
        { "32 numbers", numbers(32, 255), "" },
        { "trailing white space", numbers(32) + " \r\n\t", "" },
        { "31 numbers", numbers(31), "invalid length 31, expected an array of length 32" },
        { "33 numbers", numbers(33), "invalid length 33, expected an array of length 32" },
        { "number above 255", numbers(32, 256), "invalid value: integer `256`, expected u8" },
        { "a string", "\"abc\"", "invalid type: string, expected a sequence" },
        { "trailing text", numbers(32) + " x", "*" },
    };
    MemorySecretStore store;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(store.set(credential_service, "u", c.stored).has_value());
        auto r = secure_storage_get_json(store, "u");
        if (std::string_view(c.error).empty()) {
            EXPECT_TRUE(r.has_value()) << r.error().to_string();
            continue;
        }
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().kind(), ErrorKind::Parse);
        // A star accepts any wording, but the error kind has been checked above either way.
        if (std::string_view(c.error) != "*") {
            EXPECT_EQ(r.error().message(), c.error);
        }
    }
    // The string reader also allows white space after the value.
    ASSERT_TRUE(store.set(credential_service, "s", "\"x\" \r\n\t").has_value());
    EXPECT_EQ(*secure_storage_get_string(store, "s"), "x");
    ASSERT_TRUE(store.set(credential_service, "s", "[1]").has_value());
    EXPECT_EQ(secure_storage_get_string(store, "s").error().message(), "invalid type: sequence, expected a string");
}

TEST(CredentialStore, StoreFailureIsNotMissing)
{
    MemorySecretStore store;
    store.fail_with("The collection is locked");
    auto r = secure_storage_get_string(store, "u");
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message(), "Vornhale couldn't access secure storage: The collection is locked");
    EXPECT_EQ(secure_storage_set_json(store, "u", {}).error().message(),
              "Vornhale couldn't access secure storage: The collection is locked");
    // Unlike deleting a missing entry, deleting from a store that fails is an error.
    EXPECT_FALSE(keyring_delete_entry(store, "u").has_value());
}
