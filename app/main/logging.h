// File logging of the program: one file per run, "Vornhale.log" in the logs folder, the previous run's kept as
// "Vornhale.log.old". The filter comes from VORNHALE_LOG (default "vornhale=info,terminal_ui=info,warn") and the
// colouring of standard-error output from VORNHALE_LOG_STYLE ("always", "never", else automatic).
#pragma once

#include "base/log.h"
#include "base/result.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vh::app {

inline constexpr std::string_view default_log_filter = "vornhale=info,terminal_ui=info,warn";
inline constexpr std::string_view log_filter_env = "VORNHALE_LOG";
inline constexpr std::string_view log_style_env = "VORNHALE_LOG_STYLE";

// "<data dir>/logs" (not created). Fails with kind NotFound and "could not resolve app data directory".
Result<std::filesystem::path> logs_dir();

enum class LogStyle : uint8_t { Auto, Always, Never };
LogStyle parse_log_style(const char* value); // "always", "never"; anything else (or null) is Auto

// "[2026-05-01T09:30:00Z INFO  vornhale::main] message\n"; continuation lines are indented by four blanks.
// With `colour`, the level name carries an ANSI colour (used for terminals only, never for the file).
std::string format_log_line(std::chrono::system_clock::time_point time, log::Level level, std::string_view target,
                            std::string_view message, bool colour = false);

// Moves the last run's log to ".old" (deleting the one before it) and opens a new, empty "Vornhale.log".
// Returns the open file descriptor.
Result<int> rotate_and_open_log(const std::filesystem::path& dir);

// Installs the process-wide logger, once; a second call fails with
// "attempted to set a logger after the logging system was already initialized".
Result<void> install_logger(int fd, bool colour);

// Sets up logging as the program starts; never fails (every failure falls back to standard error, with a note
// there).
void init_logging();

} // namespace vh::app
