// Starting a local shell tab: the engine state, the shell on a pseudo-terminal with the terminal's environment,
// the local back end through which the view writes, resizes and closes, and the "PTY reader" thread that runs
// the event loop. The shell learns from its environment whether shell integration is on.
#pragma once

#include "base/result.h"
#include "platform/pty/pty.h"
#include "terminal_ui/runtime/runtime.h"

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vh::term_ui {

// What a local terminal's start reads of the terminal configuration.
struct TerminalConfig {
    std::string term = "xterm-256color";     // TERM of the child; blank falls back to this value
    std::optional<std::string> shell_program; // else $SHELL, the passwd entry, /bin/sh
    std::optional<std::string> color_term = "truecolor"; // COLORTERM; blank sets none
    bool skip_home_directory = false;          // start in the current folder rather than home
    size_t scrollback_lines = 2000;            // history lines kept by the engine
    bool block_cursor = true;                  // else a beam
    TerminalColorConfig colors;                // kept for colour-query replies
};

struct ShellIntegrationOptions {
    std::string tab_title_prefix; // blank gives "vornhale:tab:"
    bool enabled = false;
};

struct LocalShellRequest {
    TerminalSize size;
    std::optional<WakeSender> wake;
    TerminalConfig config;
    std::optional<std::string> start_directory;
    std::optional<ShellIntegrationOptions> shell_integration;
    std::optional<std::string> command; // a one-off command run by /bin/sh -c instead of the shell
};

using Environment = std::vector<std::pair<std::string, std::string>>;

// The child to start, worked out from the request and the process environment.
struct LocalShellPlan {
    std::string program;
    std::vector<std::string> arguments;
    Environment environment; // complete
    std::optional<std::filesystem::path> start_directory;
};

term::Config build_engine_config(size_t scrollback_lines, bool block_cursor);

LocalShellPlan plan_local_shell(const LocalShellRequest& request, const Environment& process_environment);

// The environment of this process, values byte for byte (valid UTF-8 or not).
Environment process_environment();

// Starts the shell and its event loop. The error is the pseudo-terminal's (the shell could not be started).
Result<TerminalRuntime> start_local_shell(LocalShellRequest request);

} // namespace vh::term_ui
