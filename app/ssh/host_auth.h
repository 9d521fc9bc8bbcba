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

// The saved known hosts for this exact host name and port, in vault order.
std::vector<core::KnownHostEntry> known_host_entries(std::span<const VaultEntry<SshKnownHost>> known_hosts,
                                                     std::string_view hostname, uint16_t port);

} // namespace vh::app
