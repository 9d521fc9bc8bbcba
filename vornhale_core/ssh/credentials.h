// Turns the saved library of identities and keys into the credentials a session starts with.
#pragma once

#include "vornhale_core/ssh/session.h"

#include <span>

namespace vh::core {

namespace auth_ref {
struct Password { std::string user; SecretBytes password; };
struct Key { std::string user; std::string key_id; };
struct Identity { std::string identity_id; };
} // namespace auth_ref
using SshAuthRef = std::variant<auth_ref::Password, auth_ref::Key, auth_ref::Identity>;

struct SshIdentityRef {
    std::string id;
    std::string username;
    std::optional<SecretBytes> password;
    std::optional<std::string> key_id;
};

struct SshKeyRef {
    std::string id;
    SecretBytes private_key;
    std::optional<SecretBytes> passphrase;
};

// An identity's password never decrypts its key: it is only tried as a password after the key is refused.
Result<SshAuth> resolve_ssh_identity(const SshAuthRef& ref, std::span<const SshIdentityRef> identities,
                                     std::span<const SshKeyRef> keys);

Result<SshAuth> resolve_ssh_key_ref(std::span<const SshKeyRef> keys, std::string user,
                                    std::optional<SecretBytes> fallback_password, std::string_view key_id);

} // namespace vh::core
