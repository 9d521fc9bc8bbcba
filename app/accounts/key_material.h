// What the sign-in, sign-up and password-reset flows derive on the device and hand on: the account key, the KDF
// parameters and the unlock verification blob; the fixed labels that bind each sealed value to its purpose; and the
// OPAQUE configuration of accounts.
#pragma once

#include "vornhale_core/crypto/envelope.h"
#include "vornhale_core/crypto/kdf.h"
#include "base/uuid.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vh::app {

namespace account_labels {
inline constexpr std::string_view verification_plaintext = "vornhale-unlock-ok";
inline constexpr std::string_view unlock_verification = "unlock-verification";
inline constexpr std::string_view account_vault_key = "account-vault-key";
inline constexpr std::string_view local_vault_key_prefix = "local-vault-key:";
inline constexpr std::string_view vault_name = "vault-name";
static_assert(verification_plaintext.size() == 18);
static_assert(unlock_verification.size() == 19);
static_assert(account_vault_key.size() == 17);
static_assert(local_vault_key_prefix.size() == 16);
static_assert(vault_name.size() == 10);
} // namespace account_labels

// Prefix + the vault id in lower-case hyphenated form (52 bytes).
std::string local_vault_key_label(const Uuid& vault_id);

struct LoginKeyMaterial {
    std::array<uint8_t, 32> kdf_salt {};
    uint32_t kdf_memory = 0;
    uint32_t kdf_iterations = 0;
    uint32_t kdf_parallelism = 0;
    std::vector<uint8_t> verification_blob;
    core::Key32 account_key {};

    LoginKeyMaterial() = default;
    LoginKeyMaterial(LoginKeyMaterial&&) noexcept = default;
    LoginKeyMaterial& operator=(LoginKeyMaterial&&) noexcept = default;
    ~LoginKeyMaterial();
};

// derive_keys with the given parameters, then the verification blob under the key.
Result<LoginKeyMaterial> derive_login_key_material(std::string_view password, const std::array<uint8_t, 32>& salt,
                                                   uint32_t memory, uint32_t iterations, uint32_t parallelism);

} // namespace vh::app
