/*
 * Compares the message of each error constructor with its exact expected text in one table, then
 * checks that an NCrypt status is kept as the native code. A change of wording in the constructors
 * has to be made here too.
 */
#include "app/errors/app_errors.h"

#include <gtest/gtest.h>

#include <string>

using namespace vh;
using namespace vh::app;

TEST(AppErrors, FixedTexts)
{
    // The errors are built while the table is initialised; the loop only compares their messages.
    struct Case {
        std::string expected;
        Error error;
    };
    // Some rows cover edge cases. The secure storage row adds the context "read entry" and expects
    // only the inner message. Status 1 checks the zero padding, and 0xffffffff the upper end and
    // the capital digits. The row with two blanks as system text expects the number alone, without
    // parentheses.
    const Case cases[] = {
        { "invalid account encryption key length", invalid_account_key_length_error({ 1, 2, 3 }) },
        { "Vornhale couldn't access secure storage: no permission",
          secure_storage_error(Error("no permission").with_context("read entry")) },
        { "font registry lock poisoned", font_registry_poisoned_error() },
        { "load font family Hack Nerd Font: bundled font not found: fonts/hack/HackNerdFont-Bold.ttf",
          embedded_font_missing_error("Hack Nerd Font", "fonts/hack/HackNerdFont-Bold.ttf") },
        { "NCryptOpenStorageProvider failed: 0x80090016", ncrypt_open_provider_error(0x80090016) },
        { "NCryptOpenKey failed: Access denied. (0x80090010)", ncrypt_open_key_error(0x80090010, "Access denied.") },
        { "NCryptCreatePersistedKey failed: 0x00000001", ncrypt_create_persisted_key_error(1) },
        { "NCryptFinalizeKey failed: 0xFFFFFFFF", ncrypt_finalize_key_error(0xffffffff) },
        { "NCryptDeleteKey failed: 0x8009000F", ncrypt_delete_key_error(0x8009000f) },
        { "NCryptExportKey(size) failed: 0x80090029", ncrypt_export_key_size_error(0x80090029) },
        { "NCryptExportKey(data) failed: 0x80090029", ncrypt_export_key_data_error(0x80090029) },
        { "NCryptSignHash(size) failed: 0x80090027", ncrypt_sign_hash_size_error(0x80090027) },
        { "NCryptSignHash(data) failed: 0x80090027", ncrypt_sign_hash_data_error(0x80090027, "  ") },
        { "decrypted key is not 32 bytes", decrypted_key_length_error(std::vector<uint8_t>(31, 7)) },
        { "Enter a valid OpenSSH private key: unsupported cipher", invalid_private_key_error(Error("unsupported cipher")) },
    };
    for (const auto& c : cases) {
        // Names the row by its expected text when a comparison fails.
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(c.error.message(), c.expected);
    }
    // The table looks at messages only, so the number callers branch on is checked separately.
    EXPECT_EQ(ncrypt_open_key_error(0x80090010).native_code(), 0x80090010);
}
