// The fixed labels of the vault's cryptography. They are part of the data format: every device and the server must
// use exactly these bytes, so they never change without a new format version.
#pragma once

#include <string_view>

namespace vh::core::labels {

// HKDF info of the account key derived from the password (3 bytes).
inline constexpr std::string_view account_key_info = "enc";

// Prefix of the associated data of a protected string; the purpose text follows it directly (22 bytes).
inline constexpr std::string_view protected_string = "vornhale-protected-v1:";

// Prefix of the associated data of a vault item blob: label, vault id, ":", item id (23 characters).
inline constexpr std::string_view vault_item = "vornhale-vault-item-v1:";

// First line of the canonical text of a device-signed API request (28 characters).
inline constexpr std::string_view signature_header = "vornhale-device-signature-v1";

static_assert(account_key_info.size() == 3);
static_assert(protected_string.size() == 22);
static_assert(vault_item.size() == 23);
static_assert(signature_header.size() == 28);

} // namespace vh::core::labels
