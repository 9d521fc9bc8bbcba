/*
 * Derives the account key from a password and KDF settings, seals a fixed text under it as the
 * verification blob, and builds the label that ties a locally sealed vault key to its vault.
 */
#include "app/accounts/key_material.h"

#include "vornhale_core/crypto/digest.h"
#include "vornhale_core/crypto/protected_string.h"

#include <openssl/crypto.h>

namespace vh::app {

std::string local_vault_key_label(const Uuid& vault_id)
{
    return std::string(account_labels::local_vault_key_prefix) + vault_id.to_string();
}

LoginKeyMaterial::~LoginKeyMaterial()
{
    // A plain memset on a dying object may be optimised away; this call is not. Moving an array
    // copies it, so a moved-from object still holds the key and needs this wipe too.
    OPENSSL_cleanse(account_key.data(), account_key.size());
}

Result<LoginKeyMaterial> derive_login_key_material(std::string_view password, const std::array<uint8_t, 32>& salt,
                                                   uint32_t memory, uint32_t iterations, uint32_t parallelism)
{
    core::KdfParams params { std::vector<uint8_t>(salt.begin(), salt.end()), memory, iterations, parallelism };
    auto key = core::derive_keys(core::as_bytes(password), params);
    if (!key)
        return std::move(key).error();
    LoginKeyMaterial out;
    out.kdf_salt = salt;
    out.kdf_memory = memory;
    out.kdf_iterations = iterations;
    out.kdf_parallelism = parallelism;
    out.account_key = *key;
    // `out` has its own copy by now. If sealing fails below, the early return destroys `out`, and
    // its destructor wipes that copy.
    OPENSSL_cleanse(key->data(), key->size());
    auto blob = core::seal_protected_string(out.account_key, account_labels::unlock_verification,
                                            core::as_bytes(account_labels::verification_plaintext));
    if (!blob)
        return std::move(blob).error();
    out.verification_blob = std::move(*blob);
    return out;
}

} // namespace vh::app
