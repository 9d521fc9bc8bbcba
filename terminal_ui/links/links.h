// Decides whether the word under a column of one logical terminal line is a link and what it opens: web
// addresses by their text, file paths only when they exist on this machine (turned into file URLs, cached
// process-wide), and the last check before a link is handed to the system opener.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vh::term_ui {

struct TerminalLink {
    std::string target;  // the URL to open
    size_t start_column; // inclusive columns of the link in the row, after trimming
    size_t end_column;
};

// Process-wide limit of the path link cache; repeated hovers over one word stay off the file system.
inline constexpr size_t PATH_LINK_CACHE_LIMIT = 128;

std::optional<TerminalLink> find_terminal_links(const std::vector<char32_t>& row, size_t column,
                                                std::optional<std::string_view> working_directory);

// "a.rs:12:5" gives "a.rs"; "a.rs:x" and "a.rs:" stay as they are.
std::string strip_line_column_suffix(std::string_view text);

bool is_bare_web_address(std::string_view text);

// A "file://" URL of the canonical path when the candidate (relative ones joined to the working directory)
// exists on this machine. Relative candidates without a working directory give nothing.
std::optional<std::string> resolve_path_link(std::string_view candidate,
                                             std::optional<std::string_view> working_directory);

// Where a link from program output may be opened ("Open Link", ctrl-click): http and https URLs always; a
// file URL only in a local tab and only when it names an existing local path (a remote tab's paths are not
// this machine's). Anything else (other schemes, control characters) gives nothing.
std::optional<std::string> link_open_target(std::string_view target, bool remote_tab);

} // namespace vh::term_ui
