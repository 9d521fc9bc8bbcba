// Small constructors for the application's rarely taken failure paths, each with its fixed English text, kept out
// of line so the callers' common paths stay short. Inputs handed in for the message (rejected key bytes, a
// platform error) are consumed; key bytes are wiped before release.
#pragma once

#include "base/error.h"

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace vh::app {

Error invalid_account_key_length_error(std::vector<uint8_t> decoded);
// "Vornhale couldn't access secure storage: " + the store's own description (the innermost message).
Error secure_storage_error(Error platform_error);
Error font_registry_poisoned_error();
Error embedded_font_missing_error(std::string_view family, std::string_view path);

// The platform's status display: "<system text> (0x80090016)", or the hexadecimal form alone when the system has
// no text for the code.
std::string windows_status_display(uint32_t status, std::string_view system_text = {});

// The device signing key's key-storage failures: "<Function> failed: " + the status display.
Error ncrypt_open_provider_error(uint32_t status, std::string_view system_text = {});
Error ncrypt_open_key_error(uint32_t status, std::string_view system_text = {});
Error ncrypt_create_persisted_key_error(uint32_t status, std::string_view system_text = {});
Error ncrypt_finalize_key_error(uint32_t status, std::string_view system_text = {});
Error ncrypt_delete_key_error(uint32_t status, std::string_view system_text = {});
Error ncrypt_export_key_size_error(uint32_t status, std::string_view system_text = {});
Error ncrypt_export_key_data_error(uint32_t status, std::string_view system_text = {});
Error ncrypt_sign_hash_size_error(uint32_t status, std::string_view system_text = {});
Error ncrypt_sign_hash_data_error(uint32_t status, std::string_view system_text = {});

// NTE_BAD_KEYSET: opening the key found none, which is not an error.
inline constexpr uint32_t nte_bad_keyset = 0x80090016;

Error decrypted_key_length_error(std::vector<uint8_t> decrypted);
// "Enter a valid OpenSSH private key: " + the parser's message.
Error invalid_private_key_error(Error parser_error);

} // namespace vh::app
