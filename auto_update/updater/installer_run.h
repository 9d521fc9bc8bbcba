// Running the verified installer silently. On this platform the installer is a self-extracting release archive: a
// shell script that unpacks its payload over the program's folder (VORNHALE_INSTALL_DIR in its environment).
#pragma once

#include "auto_update/updater/types.h"
#include "base/result.h"

#include <filesystem>
#include <optional>

namespace vh::update {

Result<void> run_installer(const AutoUpdaterConfig& config, const std::filesystem::path& installer);

// The running program's executable, from /proc/self/exe.
std::optional<std::filesystem::path> current_executable();

// Ends nothing: starts `program` without arguments once process `wait_pid` has exited (the helper gets the pid in
// VORNHALE_RESTART_PID). Used by the application's restart.
Result<void> start_after_exit(const std::filesystem::path& program, int wait_pid);

} // namespace vh::update
