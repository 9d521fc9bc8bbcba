// Small text, path and environment helpers of the terminal library: percent-decoding of file-URL paths, the home
// folder, start-folder resolution, log shortening, the shell name, and the UTF-8 and white-space helpers the
// grid and link code share. None of them fails: an unusable value gives nothing and the caller falls back.
#pragma once

#include "base/utf8.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vh::term_ui {

// "%" and two hex digits become that byte; when the result is not valid UTF-8 the input is returned unchanged.
std::string percent_decode(std::string_view text);

// $HOME when set and not blank (used unchanged).
std::optional<std::filesystem::path> home_dir();

// Trimmed text; "~", "~/..." expand to the home folder; the result names an existing folder (not a symlink).
std::optional<std::filesystem::path> resolve_directory(std::optional<std::string_view> text);

// The requested folder, else the home folder (unless skipped), else the current folder.
std::optional<std::filesystem::path> resolve_start_directory(std::optional<std::string_view> requested,
                                                             bool skip_home_directory);

// The resolved folder as text, else the trimmed text itself; nothing for blank text.
std::optional<std::string> resolve_directory_text(std::optional<std::string_view> text);

// Trimmed, and cut to 200 characters plus "..." when longer.
std::string truncate_for_log(std::string_view text);

// The last path component of SHELL ("/bin/bash" gives "bash").
std::optional<std::string> shell_from_env(const std::map<std::string, std::string>& env);

// Unicode White_Space.
bool is_white_space(char32_t c);
// Trims Unicode white space from both ends.
std::string_view trim(std::string_view text);

// The Unicode scalar values of the text; invalid bytes become U+FFFD.
std::vector<char32_t> chars_vec(std::string_view text);
std::string to_utf8(const std::vector<char32_t>& chars);

} // namespace vh::term_ui
