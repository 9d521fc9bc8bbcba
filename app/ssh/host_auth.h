// A saved host's credentials, resolved through its key or identity reference, and the known-host entries the
// engine checks its server key against.
#pragma once

#include "app/vault/vault_items.h"
#include "vornhale_core/ssh/credentials.h"

#include <span>

namespace vh::app {

// The reason comes back to the caller, which shows it (nothing is logged or opened here).
Result<core::SshAuth> resolve_host_auth(const SshHost& host, std::span<const VaultEntry<SshIdentity>> identities,
                                        std::span<const VaultEntry<SshKey>> keys);

// "Key + password", "Key only", "Password only" or "No auth configured".
std::string host_auth_summary_label(const SshIdentity& identity, std::span<const VaultEntry<SshKey>> keys);

// RSA host keys go by three names ("ssh-rsa" in known_hosts files, "rsa-sha2-256" and "rsa-sha2-512" for its
// signature algorithms) but are one key: they compare equal and are stored as the engine names them.
std::string canonical_host_key_type(std::string_view key_type);
bool host_key_types_match(std::string_view a, std::string_view b);
// The key type as people read it: an RSA key is "ssh-rsa" whichever signature name it was stored under.
std::string host_key_type_label(std::string_view key_type);

// The saved known hosts for this exact host name and port, in vault order, key types in their canonical form.
std::vector<core::KnownHostEntry> known_host_entries(std::span<const VaultEntry<SshKnownHost>> known_hosts,
                                                     std::string_view hostname, uint16_t port);

} // namespace vh::app
