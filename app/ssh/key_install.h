// One command over an SSH connection of its own (never asking the user anything), and the installation of a
// saved key's public half into a host's authorized_keys on top of it.
#pragma once

#include "app/ssh/key_install_reply.h"
#include "app/ssh/remote_shell.h"
#include "app/vault/vault_store.h"

#include <functional>
#include <span>

namespace vh::app {

// Connects, accepts only a server key among the configuration's known hosts, authenticates, runs the command
// with `input` on standard input and disconnects. Fails after `timeout`.
Result<core::ExecOutput> exec_on_new_connection(core::SshSessionConfig config, std::string command, std::string input,
                                                std::chrono::milliseconds timeout);

inline constexpr std::chrono::milliseconds key_install_timeout { 15'000 };

// One OpenSSH public key line: a key type, a Base64 blob and an optional comment without control characters.
Result<void> validate_public_key_line(std::string_view line);

// The one-line script that appends the key to authorized_keys unless it is there; the key, a validated line, is a
// single-quoted word of it.
std::string build_key_install_script(std::string_view public_key);
// The script as one single-quoted word for a login shell, run with empty input (a login profile may read stdin).
std::string key_install_command(std::string_view public_key);

Error key_install_timeout_error(std::chrono::milliseconds timeout = key_install_timeout);

struct KeyInstallLists {
    std::span<const VaultEntry<SshHost>> hosts;
    std::span<const VaultEntry<SshIdentity>> identities;
    std::span<const VaultEntry<SshKey>> keys;
    std::span<const VaultEntry<SshKnownHost>> known_hosts;
};

// Blocks the calling thread (a background one) for up to `timeout`.
Result<KeyInstallStatus> install_public_key_blocking(const Uuid& host_id, const Uuid& key_id,
                                                     std::optional<core::SecretBytes> passphrase, KeyInstallLists lists,
                                                     std::chrono::milliseconds timeout = key_install_timeout);

struct InstallSummary {
    std::string title;
    std::string body;
    bool success = true;
    bool operator==(const InstallSummary&) const = default;
};
InstallSummary install_results_summary(uint64_t installed, uint64_t already_present, uint64_t failed,
                                       uint64_t switched);

using VaultItemWriter = std::function<Result<void>(std::vector<VaultItemWrite>&)>;
// Moves the listed hosts (password logins and logins with another key) to the installed key, in one write.
uint64_t switch_hosts_to_installed_key(std::span<const VaultEntry<SshHost>> hosts, std::span<const Uuid> host_ids,
                                       const Uuid& key_id, const VaultItemWriter& write);
uint64_t switch_hosts_to_installed_key(std::span<const VaultEntry<SshHost>> hosts, std::span<const Uuid> host_ids,
                                       const Uuid& key_id, VaultContext& context);

} // namespace vh::app
