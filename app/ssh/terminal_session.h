// Starting an SSH terminal tab's session and an SFTP pane's session: the engine configuration, the terminal
// back end, and the threads that carry the session's events to the terminal and the view.
#pragma once

#include "app/ssh/autocomplete.h"
#include "app/ssh/discovery.h"
#include "terminal_ui/completion/sidecar_protocol.h"
#include "terminal_ui/runtime/runtime.h"

#include <thread>

namespace vh::app {

core::SshSessionConfig build_ssh_session_config(std::string host, uint16_t port, core::SshAuth auth,
                                                std::vector<core::KnownHostEntry> known_hosts);

// A fresh random v4 UUID as 36 lower-case characters.
std::string new_session_key();

// Pixels from cell size times cells, truncated and saturated to 32 bits (negative gives 0).
uint32_t pixel_extent(float cell, uint16_t cells);

struct TerminalSessionRequest {
    std::string host;
    uint16_t port = 22;
    core::SshAuth auth;
    std::vector<core::KnownHostEntry> known_hosts;
    term_ui::TerminalSize size;
    bool remote_autocomplete_enabled = true;
    bool companion_prompts_disabled = false;
    std::vector<std::string> candidate_commands;
    // The terminal the session's output goes to.
    term::Config terminal_config;
    term_ui::TerminalColorConfig colors;
    std::optional<term_ui::WakeSender> wake;
    PreparationTimeouts timeouts;
    OsReleaseParser parse_os = parse_os_release_name;
};

class SshTerminalBackend : public term_ui::TerminalBackend {
public:
    SshTerminalBackend(Sender<core::SshCommand> commands, Sender<RemoteExecJob> jobs,
                       std::shared_ptr<RemoteShellContext> context);

    void write(std::vector<uint8_t> bytes) override;
    void resize(term_ui::TerminalSize size) override;
    void shutdown() override;
    std::optional<uint32_t> process_id() const override { return std::nullopt; }
    bool is_remote() const override { return true; }
    std::optional<std::string> working_directory() const override;

    term_ui::AutocompleteContext completion_context() const override;
    // Runs the sidecar's host commands over the session. The executor may outlive the back end: it then
    // answers "disconnected" at once, so the helper thread that serves the jobs can end with the tab.
    term_ui::AutocompleteExecutor command_executor() const override { return m_executor; }

private:
    mutable Sender<core::SshCommand> m_commands;
    std::shared_ptr<RemoteCommandExecutor> m_remote; // the only strong owner of the job channel's sender
    std::shared_ptr<RemoteShellContext> m_context;
    term_ui::AutocompleteExecutor m_executor;
};

struct SshTerminalSession {
    core::SshSessionHandle handle;
    std::shared_ptr<RemoteShellContext> context;
    term_ui::TerminalRuntime runtime;
    std::thread helper;
    std::thread bridge;
};

// Announces Connecting, starts the engine, the helper and the bridge threads; returns at once. The view keeps the
// senders of both answer channels.
SshTerminalSession start_terminal_session(TerminalSessionRequest request, ViewUpdates updates,
                                          Receiver<uint8_t> host_key_answers, Receiver<uint8_t> companion_decisions);

struct BridgeInputs {
    core::SshSessionHandle handle;
    ViewUpdates updates;
    Receiver<uint8_t> host_key_answers;
    term_ui::RemoteOutput output;
    term_ui::RuntimeEventProxy proxy;
    std::shared_ptr<RemoteShellContext> context;
    std::vector<std::string> candidate_commands;
    OsReleaseParser parse_os = parse_os_release_name;
};
void ssh_bridge_thread_main(BridgeInputs inputs);

// SFTP panes.
namespace sftp_event {
// `host_key`: the key this session's server proved (trusted, or accepted when asked).
struct Connected { core::KnownHostEntry host_key; };
struct Failed { std::string message; };
struct Closed {};
struct HostKeyPrompt { core::SshHostKeyPrompt request; };
} // namespace sftp_event
using SftpSessionEvent
    = std::variant<sftp_event::Connected, sftp_event::Failed, sftp_event::Closed, sftp_event::HostKeyPrompt>;

struct SftpSession {
    core::SshSessionHandle handle;
    Receiver<SftpSessionEvent> statuses;
    Sender<uint8_t> host_key_answers;
};

SftpSession start_sftp_session(std::string host, uint16_t port, core::SshAuth auth,
                               std::vector<core::KnownHostEntry> known_hosts);
void sftp_bridge_thread_main(core::SshSessionHandle handle, Sender<SftpSessionEvent> statuses,
                             Receiver<uint8_t> host_key_answers);

inline constexpr std::string_view passphrase_required_text = "SSH key passphrase is required";

} // namespace vh::app
