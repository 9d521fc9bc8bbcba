// What the key installation's remote command reports back: the marker it prints on success, or the failure the user
// is shown. Read apart from the connection, since a host may print anything.
#pragma once

#include "app/ssh/remote_shell.h"

namespace vh::app {

enum class KeyInstallStatus : uint8_t { Installed = 0, AlreadyPresent = 1 };

inline constexpr std::string_view key_installed_marker = "__VORNHALE_INSTALL_STATUS_INSTALLED__";
inline constexpr std::string_view key_already_present_marker = "__VORNHALE_INSTALL_STATUS_ALREADY_PRESENT__";

// The marker alone (blanks around it allowed) on standard output of a successful command; anything else fails with
// the text shown to the user.
Result<KeyInstallStatus> read_key_install_reply(const ExecText& text);

} // namespace vh::app
