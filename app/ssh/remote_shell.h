// What one SSH tab knows about its remote shell, shared by the session's threads and its terminal back end, and
// the updates an SSH tab's view receives from them.
#pragma once

#include "base/channel.h"
#include "vornhale_core/ssh/session.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

namespace vh::app {

// One command's result for completion, probing or installation. Local failures (time-out, unsupported shell,
// engine error) are results with status 1 and the reason in stderr.
struct ExecText {
    std::string stdout_text;
    std::string stderr_text;
    int32_t status = 0;
    bool operator==(const ExecText&) const = default;
};

inline constexpr std::string_view missing_exit_status_text = "remote command ended without an exit status";

// UTF-8 with invalid sequences replaced. A command that ended without an exit status failed: status 1.
ExecText exec_output_to_text(const core::ExecOutput& output);
ExecText exec_failure(std::string stderr_text);

enum class ShellKind : uint8_t { Bash = 0, Zsh, Posix, Fish, PowerShell, Unknown };
std::string_view shell_kind_name(ShellKind kind);

struct LoginShell {
    std::string path;
    ShellKind kind = ShellKind::Unknown;
};
LoginShell resolve_login_shell(std::string_view output);

// The names a PATH listing prints, one a line: names with control characters left out, sorted, each once.
std::vector<std::string> remote_command_names(std::string_view listing);

struct ExecCacheEntry {
    ExecText result;
    std::chrono::steady_clock::time_point stored_at;
};

class RemoteShellContext {
public:
    struct Snapshot {
        std::optional<std::vector<std::string>> commands;
        std::optional<std::string> cwd;
        std::map<std::string, std::string> env;
        bool generators_supported = false;
    };

    bool claim_discovery();
    void release_discovery();
    bool generators_enabled() const;
    void set_remote_commands(std::vector<std::string> commands);
    void apply_probe_line(std::string_view line);
    // The directory probe's output: each trimmed line through apply_probe_line.
    void apply_probe_output(std::string_view output);
    // The login shell's findings: SHELL in the environment and whether generators may run.
    void set_login_shell(const LoginShell& shell);

    std::optional<std::string> cwd() const;
    Snapshot snapshot() const;

    // Results of completion commands by their full command line; kept briefly (see remote_exec.h).
    std::mutex cache_mutex;
    std::unordered_map<std::string, ExecCacheEntry> cache;

private:
    mutable std::mutex m_mutex;
    std::optional<std::vector<std::string>> m_commands;
    std::optional<std::string> m_cwd;
    std::map<std::string, std::string> m_env;
    bool m_generators_supported = false;
    bool m_probe_in_flight = false;
};

// Updates of an SSH tab's view, sent on one channel per tab.
namespace ssh_state {
struct Connecting {};
struct Authenticated {};
struct AutocompleteChecking {};
struct AutocompleteInstalling {};
struct AutocompleteUpdating { std::string installed_version; };
struct AutocompleteReady {};
struct AutocompleteUnavailable {};
struct CompanionInstallOffer { std::string required_version; };
struct CompanionInstallFailed { std::string error; std::string required_version; };
struct CompanionUpdateFailed {
    std::string error;
    std::string required_version;
    std::optional<std::string> installed_version;
};
struct HostKeyPrompt { core::SshHostKeyPrompt prompt; };
struct Connected {};
struct Failed { std::string text; };
struct HostMetadataDetected { std::optional<std::string> os; std::optional<std::string> icon; };
} // namespace ssh_state

using SshConnectionState
    = std::variant<ssh_state::Connecting, ssh_state::Authenticated, ssh_state::AutocompleteChecking,
                   ssh_state::AutocompleteInstalling, ssh_state::AutocompleteUpdating, ssh_state::AutocompleteReady,
                   ssh_state::AutocompleteUnavailable, ssh_state::CompanionInstallOffer,
                   ssh_state::CompanionInstallFailed, ssh_state::CompanionUpdateFailed, ssh_state::HostKeyPrompt,
                   ssh_state::Connected, ssh_state::Failed, ssh_state::HostMetadataDetected>;

// The view's side of a tab: where its updates go and where it answers the two questions (one byte each:
// host key 0 accept once, 1 accept and save, 2 reject; companion 0 install, 1 not now, 2 never for this host).
// A closed answer channel counts as reject / not now.
using ViewUpdates = Sender<SshConnectionState>;

inline constexpr const char* session_log_target = "vornhale::components::ssh::session";

} // namespace vh::app
