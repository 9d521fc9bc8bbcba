// Remote commands for completion and probing: the command line built from a completion request, the exec over a
// running session with a time-out and a short-lived cache, the exec on the connection before the shell starts,
// and the helper thread's loop that serves one tab's requests one at a time.
#pragma once

#include "app/ssh/remote_shell.h"

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vh::core {
class SshConnection;
}

namespace vh::app {

struct TerminalAutocompleteExecRequest {
    std::string command;
    std::vector<std::string> args;
    std::optional<std::string> cwd;
    std::optional<std::map<std::string, std::optional<std::string>>> env;
    std::optional<uint64_t> timeout; // milliseconds
};

struct RemoteExecJob {
    TerminalAutocompleteExecRequest request;
    Sender<ExecText> reply;
};

inline constexpr uint64_t remote_exec_default_timeout_ms = 5000;
inline constexpr std::chrono::milliseconds exec_cache_lifetime { 750 };
// Output kept for completion is cut here, so a runaway generator cannot fill memory.
inline constexpr size_t completion_output_cap = 1024 * 1024;
inline constexpr std::string_view generators_unsupported_text = "autocomplete generators unsupported for remote shell";

std::string build_remote_exec_command(const TerminalAutocompleteExecRequest& request);

ExecText run_remote_exec(const core::SshSessionHandle& handle, const std::string& command);
// The cache is consulted and filled only when `cache` is given.
ExecText run_exec_with_timeout(const core::SshSessionHandle& handle, const std::string& command, uint64_t timeout_ms,
                               RemoteShellContext* cache);

// On the session's connection before the shell starts (session thread only). With a time-out the command is
// abandoned when it fires and the result is status 1 with `timeout_text` + the milliseconds + "ms".
ExecText run_remote_exec_on_connection(core::SshConnection& connection, const std::string& command,
                                       const std::string& input,
                                       std::optional<std::chrono::milliseconds> timeout = std::nullopt,
                                       std::string_view timeout_text = {});

// The same with the engine's raw output; nothing when `deadline` passed first.
std::optional<Result<core::ExecOutput>> run_on_connection_until(core::SshConnection& connection,
                                                               const std::string& command, const std::string& input,
                                                               std::optional<std::chrono::steady_clock::time_point> deadline);

// Cuts text to at most `cap` bytes on a UTF-8 character boundary.
void cap_utf8(std::string& text, size_t cap);

// Returns when every sender of the job channel is gone.
void serve_remote_exec_requests(core::SshSessionHandle handle, std::shared_ptr<RemoteShellContext> context,
                                Receiver<RemoteExecJob> jobs);

// What completion holds to run generator commands on the tab's host.
class RemoteCommandExecutor {
public:
    explicit RemoteCommandExecutor(Sender<RemoteExecJob> jobs) : m_jobs(std::move(jobs)) {}
    // Blocks until the helper thread answers; a closed session answers status 1.
    ExecText execute(TerminalAutocompleteExecRequest request);

private:
    Sender<RemoteExecJob> m_jobs;
};

} // namespace vh::app
