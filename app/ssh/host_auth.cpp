#include "app/ssh/host_auth.h"

namespace vh::app {

namespace {

std::optional<core::SecretBytes> secret_copy(const std::optional<SecretString>& text)
{
    if (!text)
        return std::nullopt;
    return core::SecretBytes::from_text(*text);
}

} // namespace

Result<core::SshAuth> resolve_host_auth(const SshHost& host, std::span<const VaultEntry<SshIdentity>> identities,
                                        std::span<const VaultEntry<SshKey>> keys)
{
    core::SshAuthRef ref = std::visit(
        [](const auto& a) -> core::SshAuthRef {
            using A = std::decay_t<decltype(a)>;
            if constexpr (std::is_same_v<A, SshHostAuth::Password>)
                return core::auth_ref::Password { a.username, core::SecretBytes::from_text(a.password) };
            else if constexpr (std::is_same_v<A, SshHostAuth::Key>)
                return core::auth_ref::Key { a.username, a.key_id.to_string() };
            else
                return core::auth_ref::Identity { a.identity_id.to_string() };
        },
        host.auth.value);
    // Only the identity and key this host refers to are copied out of the library, into buffers that wipe themselves:
    // the other hosts' secrets have no business in this session's memory.
    std::vector<core::SshIdentityRef> identity_refs;
    std::optional<std::string> wanted_key;
    if (auto* key = std::get_if<core::auth_ref::Key>(&ref))
        wanted_key = key->key_id;
    if (auto* identity = std::get_if<core::auth_ref::Identity>(&ref)) {
        for (const auto& entry : identities) {
            if (entry.id.to_string() != identity->identity_id)
                continue;
            const auto& i = entry.record;
            identity_refs.push_back({ entry.id.to_string(), i.username, secret_copy(i.password),
                                      i.key_id ? std::optional(i.key_id->to_string()) : std::nullopt });
            wanted_key = identity_refs.back().key_id;
            break;
        }
    }
    std::vector<core::SshKeyRef> key_refs;
    for (const auto& entry : keys) {
        if (wanted_key && entry.id.to_string() == *wanted_key) {
            key_refs.push_back({ entry.id.to_string(), core::SecretBytes::from_text(entry.record.private_key),
                                 secret_copy(entry.record.passphrase) });
            break;
        }
    }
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

std::string canonical_host_key_type(std::string_view key_type)
{
    if (key_type == "ssh-rsa" || key_type == "rsa-sha2-256" || key_type == "rsa-sha2-512")
        return "rsa-sha2-512";
    return std::string(key_type);
}

std::string host_key_type_label(std::string_view key_type)
{
    return canonical_host_key_type(key_type) == "rsa-sha2-512" ? std::string("ssh-rsa") : std::string(key_type);
}

bool host_key_types_match(std::string_view a, std::string_view b)
{
    return canonical_host_key_type(a) == canonical_host_key_type(b);
}

std::vector<core::KnownHostEntry> known_host_entries(std::span<const VaultEntry<SshKnownHost>> known_hosts,
                                                     std::string_view hostname, uint16_t port)
{
    std::vector<core::KnownHostEntry> out;
    for (const auto& entry : known_hosts)
        if (entry.record.hostname == hostname && entry.record.port == port)
            out.push_back({ entry.record.hostname, canonical_host_key_type(entry.record.key_type), entry.record.fingerprint,
                           entry.record.port });
    return out;
}

} // namespace vh::app
