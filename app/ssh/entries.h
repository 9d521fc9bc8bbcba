// The browser's view of listed files: the entry record with its size and date texts, the conversion of an engine
// listing (which keeps hostile names out), and the path rules of the panes (join, components, remapping after a
// rename, breadcrumbs, the local home folder). Paths are POSIX byte strings; "/" is the only separator.
#pragma once

#include "vornhale_core/ssh/sftp_types.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vh::app {

struct SftpEntry {
    std::string name;     // for display: control characters and invalid UTF-8 replaced by U+FFFD
    std::string name_key; // `name` in lower case, for ordering and filtering
    std::string path;     // the folder joined with the exact name bytes the listing gave; operations use this
    bool is_folder = false;
    std::optional<uint64_t> size;     // files only
    std::optional<uint64_t> modified; // seconds since 1970
    std::string size_text;
    std::string modified_text;
    std::optional<uint32_t> mode;
    std::optional<uint32_t> owner_id;
    std::optional<uint32_t> group_id;
    std::optional<std::string> owner_name;
    std::optional<std::string> group_name;
};

// An entry from a name (exact bytes), its path and what is known of it; the texts are built here.
SftpEntry make_entry(std::string_view raw_name, std::string path, bool is_folder, std::optional<uint64_t> size,
                     std::optional<uint64_t> modified);

// "--" for a folder; "999 B"; "1.00 KB", "10.0 KB", "100 KB" ... up to "TB".
std::string size_text(bool is_folder, std::optional<uint64_t> size);
// Local time as "3/7/24, 9:05 PM"; empty when missing or out of range.
std::string modified_text(std::optional<uint64_t> seconds);
// The name as shown: C0 and C1 controls, DEL and bytes that are not UTF-8 become U+FFFD.
std::string display_name(std::string_view raw);
// Unicode lower case of UTF-8 text (anything else passes unchanged).
std::string lower_case(std::string_view text);

// One entry per listed name, in listing order. Names that would leave the folder or cannot name an entry in it
// ("", ".", "..", a "/" or a NUL inside) are left out and counted in the log: rename, delete and download act on
// the paths built here.
std::vector<SftpEntry> entries_from_listing(std::vector<core::SftpEntry> listing, std::string_view folder);

// Linux paths need no conversion for the server: a backslash is a name character.
std::string path_to_forward_slashes(std::string_view path);
std::string join_path(std::string_view folder, std::string_view name);
// The last component, or none for "/", "" or a path ending in "..".
std::optional<std::string> final_name(std::string_view path);
// The path with its last component replaced by `name`.
std::string with_final_name(std::string_view path, std::string_view name);
// Components compared, not text: repeated and trailing separators and inner "." do not count.
bool same_path(std::string_view a, std::string_view b);
// `path` equals `folder` or lies below it.
bool is_same_or_inside(std::string_view path, std::string_view folder);
// The key after `from` was renamed to `to`: `from` itself becomes `to`, anything below it moves along.
std::string remap_path_after_rename(std::string_view key, std::string_view from, std::string_view to);
// (label, path) per component; the root adds no pair; an empty result becomes the whole path once.
std::vector<std::pair<std::string, std::string>> path_breadcrumbs(std::string_view path);
// $HOME, else the passwd entry's folder, else "/".
std::string local_home_dir_or_drive_root();

// "New File", else "New File 2", "New File 3" ... : the first not among `taken` (exact, case-sensitive).
std::string unique_new_name(std::string_view base, const std::vector<std::string>& taken);

// The inline rename's check of a typed name against the old one.
enum class NameVerdict { Unchanged, Invalid, Ok };
struct CheckedName {
    NameVerdict verdict;
    std::string name; // trimmed
};
CheckedName check_new_name(std::string_view typed, std::string_view old_name);

namespace sftp_texts {
inline constexpr const char* enter_valid_name = "Enter a valid name.";
inline constexpr const char* already_exists = "A file with that name already exists.";
inline constexpr const char* into_itself = "Could not copy into itself.";
inline constexpr const char* session_disconnected = "The remote session is disconnected.";
inline constexpr const char* disconnected_from_host = "Disconnected from host";
} // namespace sftp_texts

} // namespace vh::app
