// The file operations of a pane that shows this computer, and the local copy of a transfer. Nothing here replaces
// an existing entry: creating and renaming refuse a taken name even when the pane's listing is stale.
#pragma once

#include "base/result.h"
#include "vornhale_core/ssh/sftp_types.h"

#include <optional>
#include <string>
#include <vector>

namespace vh::app {

// An empty file, created exclusively.
Result<void> create_local_file(const std::string& path);
// One folder (not its parents).
Result<void> create_local_folder(const std::string& path);
// Renames or moves without replacing an entry at `to`.
Result<void> rename_local(const std::string& from, const std::string& to);
// A folder goes with everything inside it (links are removed, never followed); anything else as one entry.
Result<void> delete_local(const std::string& path);
// The mode's 12 permission bits.
Result<void> set_local_mode(const std::string& path, uint32_t mode);

// A permission change on this computer, path by path: the mode is applied; a change of owner or group is refused
// ("Changing owner is not supported on this system.") after that path's mode. The failure's title comes along.
struct LocalPermissionFailure {
    const char* title; // "Could not change permissions" or "Could not change owner"
    std::string message;
    size_t applied = 0; // paths whose mode was set before the failure
};
std::optional<LocalPermissionFailure> apply_local_permissions(const std::vector<std::string>& paths, uint32_t mode,
                                                              bool changes_owner);

// Copies a file or a folder's tree to `destination`, which must not exist and must not lie inside `source`. Each
// file is written under a hidden temporary name and renamed when complete; a failure or cancel removes the
// temporary, while complete files of a failed folder copy stay. `created` is set once `destination` itself is
// made (the folder, or the file under its final name); `written` gets each folder made and file written.
Result<void> copy_local_tree(const std::string& source, const std::string& destination,
                             const core::CancelFlag& cancel, const core::ProgressCallback& progress,
                             const core::CreatedFlag& created = nullptr, const core::LocalLog& written = nullptr);

} // namespace vh::app
