// The account secrets kept in the system's secret store, never in the database: the device token (32 bytes, stored
// as a JSON array of numbers) and the account encryption key (hex text, stored as a JSON string). Entries belong to
// the service "com.quillmoor.vornhale"; users are "device_token:<id>" and "account_enc_key:<id>".
#pragma once

#include "base/result.h"
#include "base/uuid.h"
#include "platform/secret_store/secret_store.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vh::app {

inline constexpr std::string_view credential_service = "com.quillmoor.vornhale";

std::string device_token_user(const Uuid& account_id);     // "device_token:" + id
std::string account_enc_key_user(const Uuid& account_id);  // "account_enc_key:" + id

// A store failure (anything but a missing entry) reads "Vornhale couldn't access secure storage: " followed by the
// store's description; a stored text that does not parse is the JSON error.
Result<std::optional<std::array<uint8_t, 32>>> secure_storage_get_json(platform::SecretStore& store,
                                                                       std::string_view user);
Result<void> secure_storage_set_json(platform::SecretStore& store, std::string_view user,
                                     const std::array<uint8_t, 32>& value);
Result<std::optional<std::string>> secure_storage_get_string(platform::SecretStore& store, std::string_view user);
Result<void> secure_storage_set_string(platform::SecretStore& store, std::string_view user, std::string_view text);

// Removes the entry; a missing entry counts as removed.
Result<void> keyring_delete_entry(platform::SecretStore& store, std::string_view user);

} // namespace vh::app
