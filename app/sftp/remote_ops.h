// The blocking steps of a saved-host pane's operations, run on the background executor with a copy of the pane's
// session handle. Each returns success or the error text the pane shows; paths go to the server unchanged.
#pragma once

#include "app/ssh/entries.h"
#include "vornhale_core/ssh/session.h"

#include <string>
#include <vector>

namespace vh::app {

// A folder's entries (hostile names left out), or the error text.
Result<std::vector<SftpEntry>> sftp_call_for_path(const core::SshSessionHandle& session, const std::string& folder);
// The server's canonical form of ".", or "/" when that fails or is empty.
std::string resolve_remote_home(const core::SshSessionHandle& session);

// The protocol's plain rename: it never replaces an entry.
Result<void> remote_rename(const core::SshSessionHandle& session, const std::string& from, const std::string& to);
// A folder, or an empty file created exclusively: a taken name fails with "A file with that name already exists.".
Result<void> remote_create(const core::SshSessionHandle& session, const std::string& path, bool folder);

struct SftpItem {
    std::string path;
    bool is_folder = false;
};
// Every item in order; stops at the first failure.
Result<void> remote_delete(const core::SshSessionHandle& session, const std::vector<SftpItem>& items);

struct PermissionChange {
    uint32_t mode = 0;
    std::optional<uint32_t> owner_id {};
    std::optional<std::string> owner_name {};
    std::optional<uint32_t> group_id {};
    std::optional<std::string> group_name {};
};
// The (name, id) pairs of the owners (`groups` false) or groups seen in the entries, first name per id, sorted by
// name and then id: the permission dialog's choices.
std::vector<std::pair<std::string, uint32_t>> known_accounts(const std::vector<SftpEntry>& entries, bool groups);
// The mode the permission dialog starts from: the first selected entry's that has one (12 bits); a listing without
// modes gives 0644 when a file is among them and 0755 for folders alone, never 0000, which saving unchanged would set.
uint32_t permissions_initial_mode(const std::vector<const SftpEntry*>& selected);

// The mode (12 bits) and the ids the change carries, path by path; stops at the first failure.
Result<void> remote_set_permissions(const core::SshSessionHandle& session, const std::vector<std::string>& paths,
                                    const PermissionChange& change);

} // namespace vh::app
