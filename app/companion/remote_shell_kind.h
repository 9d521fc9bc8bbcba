// The kind of a remote host's login shell, one byte. The companion scripts know bash, zsh and fish and treat every
// value above fish alike; the shell probe also tells a POSIX sh and PowerShell apart, and names the kind in its log.
#pragma once

#include <cstdint>

namespace vh::app {

enum class RemoteShellKind : uint8_t { Bash = 0, Zsh = 1, Fish = 2, Other = 3, Posix = 4, PowerShell = 5, Unknown = Other };

} // namespace vh::app
