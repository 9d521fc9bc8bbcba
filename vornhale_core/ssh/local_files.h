// The local file-system steps that transfers and the browser's file operations share: hidden temporary names for
// files being written, a rename that never replaces an entry, and opening only regular files for reading.
#pragma once

#include "base/result.h"

#include <string>
#include <string_view>

namespace vh::core {

// A hidden name for a file being written beside `final_name`: "." + name + "." + six letters or digits + ".part",
// cut to fit the usual 255-byte name limit. A file appears under its final name only once it is complete.
std::string transfer_temp_name(std::string_view final_name);

// Renames `from` to `to` only when `to` does not exist (renameat2 with RENAME_NOREPLACE; a hard link on file
// systems without it). A taken name fails with "A file with that name already exists.".
Result<void> rename_no_replace(const std::string& from, const std::string& to);

// Opens a regular file (links followed) for reading; anything else fails with "<path>: not a regular file or
// folder" without blocking, so a FIFO or a device never reaches a read.
Result<int> open_regular_for_read(const std::string& path);

} // namespace vh::core
