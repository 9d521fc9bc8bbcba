/*
 * Looks up the credentials a login choice refers to in lists the caller passes in; a key reference
 * and an identity that names a key both end in the same key lookup.
 */
#include "vornhale_core/ssh/credentials.h"

#include <fmt/format.h>

namespace vh::core {

Result<SshAuth> resolve_ssh_key_ref(std::span<const SshKeyRef> keys, std::string user,
                                    std::optional<SecretBytes> fallback_password, std::string_view key_id)
{
    for (const auto& key : keys) {
        // The first entry with this id wins, and moving the parameters inside the loop is fine
        // because the branch returns.
        if (key.id == key_id)
            return SshAuth(auth::Key { std::move(user), key.private_key, key.passphrase, std::move(fallback_password) });
    }
    return fail(fmt::format("SSH key reference {} was not found", key_id), ErrorKind::NotFound);
}

Result<SshAuth> resolve_ssh_identity(const SshAuthRef& ref, std::span<const SshIdentityRef> identities,
                                     std::span<const SshKeyRef> keys)
{
    if (auto* password = std::get_if<auth_ref::Password>(&ref))
        return SshAuth(auth::Password { password->user, password->password });
    if (auto* key = std::get_if<auth_ref::Key>(&ref))
        return resolve_ssh_key_ref(keys, key->user, std::nullopt, key->key_id);
    const auto& wanted = std::get<auth_ref::Identity>(ref).identity_id;
    for (const auto& identity : identities) {
        if (identity.id != wanted)
            continue;
        // The key goes first even when a password is stored too. If its id is not in the list of
        // keys, the result is NotFound, with no fall back to the password.
        if (identity.key_id)
            return resolve_ssh_key_ref(keys, identity.username, identity.password, *identity.key_id);
        if (identity.password)
            return SshAuth(auth::Password { identity.username, *identity.password });
        return fail(fmt::format("SSH identity {} has no password or key", wanted), ErrorKind::InvalidInput);
    }
    return fail(fmt::format("SSH identity reference {} was not found", wanted), ErrorKind::NotFound);
}

} // namespace vh::core
