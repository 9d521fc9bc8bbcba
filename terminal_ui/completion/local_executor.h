// The executor that runs the commands a completion spec asks for on this machine, for a local terminal: each
// request on a thread of its own, answered once on a channel.
#pragma once

#include "base/channel.h"
#include "terminal_ui/completion/completion_types.h"
#include "terminal_ui/completion/sidecar_protocol.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

namespace vh::term_ui {


struct LocalExecutorOptions {
    std::optional<std::filesystem::path> start_directory {}; // the terminal's start folder; default working folder
    std::chrono::milliseconds default_timeout { 5000 };   // when the request names none
    size_t output_cap { 4 * 1024 * 1024 };                // bytes kept per stream; the rest is read and dropped
};

// Blocking: runs the request to its end or its time limit. Every failure is an answer with status 1.
TerminalAutocompleteExecResponse run_local_command(const TerminalAutocompleteExecRequest& request,
                                                   const LocalExecutorOptions& options);

AutocompleteExecutor make_local_executor(LocalExecutorOptions options);

} // namespace vh::term_ui
