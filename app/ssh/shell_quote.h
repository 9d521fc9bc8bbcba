// Text that goes into remote command lines: every piece is one POSIX single-quoted word.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vh::app {

std::string shell_single_quote(std::string_view text);
// Each slash-separated segment quoted on its own, slashes kept, so "~/" can stay unquoted in front of it.
std::string shell_quote_path_segments(std::string_view path);
// Trimmed, and one pair of enclosing single or double quotes removed.
std::string unquote_value(std::string_view text);

// A name that came from a host or from a file name: usable only when it has no control characters.
bool is_plain_command_name(std::string_view name);

// Lists every executable on the remote PATH, plus the given names the login shell resolves. The names are
// quoted; names with control characters are left out.
std::string build_path_commands_script(std::span<const std::string> names);

} // namespace vh::app
