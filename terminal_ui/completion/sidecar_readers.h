// The shared parts of one sidecar process and the two threads that read its output: the stdout reader routes
// replies to waiting requests and runs the sidecar's exec requests; the stderr reader copies diagnostics into the
// debug log.
#pragma once

#include "base/channel.h"
#include "base/result.h"
#include "terminal_ui/completion/local_executor.h"
#include "terminal_ui/completion/sidecar_protocol.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <variant>

namespace vh::term_ui {

inline constexpr std::string_view fig_log_target = "vornhale::services::fig_autocomplete";

using SidecarOutcome = std::variant<TerminalAutocompleteResponse, std::string>;

struct PendingSidecarRequest {
    std::string backend; // "local" or "ssh", for log texts
    Sender<SidecarOutcome> reply;
    AutocompleteExecutor executor;
};

// Shared by the request path and the stdout reader (which outlives the process record).
struct SidecarPending {
    std::mutex lock;
    std::map<uint64_t, PendingSidecarRequest> entries;
};

struct SidecarStdin {
    std::mutex lock;
    int fd { -1 };
    ~SidecarStdin();
    // Writes the whole line under the lock; a closed pipe is an error, never a signal.
    Result<void> write_line(std::string_view line);
};

void remove_pending_sidecar_request(SidecarPending& pending, uint64_t id);
void fail_pending_sidecar_requests(SidecarPending& pending, std::string_view message);

void fig_sidecar_stdout_thread(int fd, std::shared_ptr<SidecarStdin> stdin_pipe,
                               std::shared_ptr<SidecarPending> pending, std::shared_ptr<std::atomic<bool>> stopped);
void fig_sidecar_stderr_thread(int fd);

// Writes all of `data`, with SIGPIPE held back on this thread so a dead reader gives EPIPE instead.
Result<void> write_all_no_sigpipe(int fd, std::string_view data);

} // namespace vh::term_ui
