#include "app/ssh/host_auth.h"

namespace vh::app {

Result<core::SshAuth> resolve_host_auth(const SshHost& host, std::span<const VaultEntry<SshIdentity>> identities,
                                        std::span<const VaultEntry<SshKey>> keys)
{
    core::SshAuthRef ref = std::visit(
        [](const auto& a) -> core::SshAuthRef {
            using A = std::decay_t<decltype(a)>;
            if constexpr (std::is_same_v<A, SshHostAuth::Password>)
                return core::auth_ref::Password { a.username, a.password };
            else if constexpr (std::is_same_v<A, SshHostAuth::Key>)
                return core::auth_ref::Key { a.username, a.key_id.to_string() };
            else
                return core::auth_ref::Identity { a.identity_id.to_string() };
        },
        host.auth.value);
    std::vector<core::SshIdentityRef> identity_refs;
    identity_refs.reserve(identities.size());
    for (const auto& entry : identities) {
        const auto& i = entry.record;
        identity_refs.push_back({ entry.id.to_string(), i.username, i.password,
                                  i.key_id ? std::optional(i.key_id->to_string()) : std::nullopt });
    }
    std::vector<core::SshKeyRef> key_refs;
    key_refs.reserve(keys.size());
    for (const auto& entry : keys)
        key_refs.push_back({ entry.id.to_string(), entry.record.private_key, entry.record.passphrase });
    return core::resolve_ssh_identity(ref, identity_refs, key_refs);
}

std::string host_auth_summary_label(const SshIdentity& identity, std::span<const VaultEntry<SshKey>> keys)
{
    bool has_key = identity.key_id && std::any_of(keys.begin(), keys.end(), [&](const auto& k) {
                       return k.id == *identity.key_id;
                   });
    if (has_key)
        return identity.password ? "Key + password" : "Key only";
    return identity.password ? "Password only" : "No auth configured";
}

std::vector<core::KnownHostEntry> known_host_entries(std::span<const VaultEntry<SshKnownHost>> known_hosts,
                                                     std::string_view hostname, uint16_t port)
{
    std::vector<core::KnownHostEntry> out;
    for (const auto& entry : known_hosts)
        if (entry.record.hostname == hostname && entry.record.port == port)
            out.push_back({ entry.record.hostname, entry.record.key_type, entry.record.fingerprint, entry.record.port });
    return out;
}

} // namespace vh::app
