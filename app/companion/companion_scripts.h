// The shell companion that we install on remote hosts so that their bash, zsh and fish sessions report prompt,
// command and working-directory marks: the probe, install and uninstall scripts (run by the SSH side with
// `sh -lc` and `sh -s`) and the readers of their output. Scripts are plain UTF-8 with LF line ends.
#pragma once

#include "app/companion/remote_shell_kind.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vh::app {

// The application's version, as its HTTP user agent carries it, and the companion protocol.
inline constexpr std::string_view companion_version = "0.1.3";
inline constexpr uint32_t companion_protocol = 1;

struct CompanionProbe {
    std::optional<std::string> version;
    std::optional<uint32_t> protocol;
    bool healthy { false };
};

enum class CompanionInstallOutcome : uint8_t { Installed = 0, Uninstalled = 1, Unreported = 2 };

std::string build_companion_probe_script(RemoteShellKind kind);
std::string build_companion_install_script(RemoteShellKind kind);
std::string build_companion_uninstall_script(bool machine);

// Appends `cat > PATH <<'DELIM'`, the content with LF line ends (ending in one), and the delimiter line.
void write_heredoc_file(std::string& script, std::string_view path_expression, std::string_view delimiter,
                        std::string_view content);

// Present only when the host reports the companion as installed.
std::optional<CompanionProbe> parse_companion_probe_output(std::string_view output);
CompanionInstallOutcome parse_companion_install_output(std::string_view output);

// The errors the SSH side shows for the two unsuccessful outcomes.
inline constexpr std::string_view companion_unreported_message =
    "The server did not report whether the shell companion was installed";
inline constexpr std::string_view companion_uninstalled_message =
    "Remote companion installer reported uninstall status";

} // namespace vh::app
