// Starting a program with piped standard streams, for the sidecar and for commands the sidecar asks for. The
// program runs directly (no shell): the argument list reaches it exactly as given.
#pragma once

#include "base/result.h"

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace vh::term_ui {

struct ChildSpec {
    std::filesystem::path program; // a path, or a bare name looked up through `search_path`
    std::vector<std::string> args;
    std::optional<std::filesystem::path> cwd; // nothing: the program's own
    // The child's complete environment as NAME=VALUE entries; nothing: the program's own.
    std::optional<std::vector<std::string>> environment;
    std::optional<std::string> search_path; // PATH for a bare program name; nothing: the program's PATH
    bool pipe_stdin { false };              // false: standard input is /dev/null
};

struct Child {
    pid_t pid { -1 };
    int stdin_fd { -1 }; // -1 unless piped
    int stdout_fd { -1 };
    int stderr_fd { -1 };
};

// A bare name (no "/") is searched in the search path's folders for an executable regular file; a name that is
// found nowhere fails with "program not found".
Result<Child> start_child(const ChildSpec& spec);

// The folders of a search path (":"-separated), in order. Empty entries are dropped: they would mean the current
// folder, which completion never searches.
std::vector<std::string> search_path_folders(std::string_view path_value);

// The program's environment as NAME=VALUE entries, with `changes` applied (nothing removes the variable).
std::vector<std::string> environment_with(const std::map<std::string, std::optional<std::string>>& changes);

// Non-blocking: the exit status once the child has ended (reaping it), nothing while it runs.
Result<std::optional<int>> try_wait_child(pid_t pid);

// Ends a child within a bounded time: SIGTERM, a short grace, then SIGKILL. A child that still cannot be reaped
// is handed to a detached reaper instead of blocking the caller.
void stop_child(pid_t pid, std::chrono::milliseconds grace);

// The exit code of a wait status: the code of a normal exit, 128 + the signal of a killed child.
int exit_code_of(int wait_status);

} // namespace vh::term_ui
