// The local file-system steps that transfers and the browser's file operations share: hidden temporary names for
// files being written, a rename that never replaces an entry, and opening only regular files for reading.
#pragma once

#include "base/result.h"
#include "vornhale_core/ssh/sftp_types.h"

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

// The bytes of a file, or of every file below a folder (links followed, each folder counted once). The first
// failure ends the walk with its text, "cancelled" once `cancel` is set; never a partial sum.
Result<uint64_t> local_total_size(const std::string& path, const CancelFlag& cancel);

} // namespace vh::core
