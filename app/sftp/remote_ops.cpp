/*
 * Carries out a host pane's file operations as blocking SFTP requests, and works out the account
 * choices and starting mode for the permissions dialog. Paths pass through path_to_forward_slashes
 * before they are sent, and each reply is unwrapped into the expected response or an error. The
 * requests block until the server answers, so they belong on a background thread with a copied
 * session handle.
 */
#include "app/sftp/remote_ops.h"

#include <algorithm>

namespace vh::app {

namespace {

// Reduces a reply that carries no data to success or its error, so the operations below can return
// it directly.
Result<void> done_or_error(core::SftpReply reply)
{
    auto done = core::expect_response<core::sftp::Done>(std::move(reply));
    if (!done.has_value())
        return std::move(done).error();
    return ok();
}

} // namespace

std::vector<std::pair<std::string, uint32_t>> known_accounts(const std::vector<SftpEntry>& entries, bool groups)
{
    std::vector<std::pair<std::string, uint32_t>> accounts;
    for (const auto& e : entries) {
        auto id = groups ? e.group_id : e.owner_id;
        if (!id)
            continue;
        // Accounts are told apart by id alone: after (alice, 1000), an entry with id 1000 and no
        // name adds nothing.
        bool seen = std::any_of(accounts.begin(), accounts.end(), [&](const auto& a) { return a.second == *id; });
        if (!seen)
            accounts.emplace_back((groups ? e.group_name : e.owner_name).value_or(""), *id);
    }
    std::sort(accounts.begin(), accounts.end());
    return accounts;
}

uint32_t permissions_initial_mode(const std::vector<const SftpEntry*>& selected)
{
    for (const SftpEntry* e : selected)
        if (e->mode)
            return *e->mode & 07777;
    // Reached when no selected entry has a mode. For an empty selection all_of is true, which
    // gives 0755.
    const bool folders_only = std::all_of(selected.begin(), selected.end(), [](const SftpEntry* e) { return e->is_folder; });
    return folders_only ? 0755 : 0644;
}

Result<std::vector<SftpEntry>> sftp_call_for_path(const core::SshSessionHandle& session, const std::string& folder)
{
    auto listed = core::expect_response<core::sftp::Entries>(
        core::sftp_request_blocking(session, core::sftp::ListDir { path_to_forward_slashes(folder) }));
    if (!listed.has_value())
        return std::move(listed).error();
    return entries_from_listing(std::move(listed->entries), folder);
}

std::string resolve_remote_home(const core::SshSessionHandle& session)
{
    auto home = core::expect_response<core::sftp::Path>(core::sftp_request_blocking(session, core::sftp::Canonicalize { "." }));
    if (!home.has_value() || home->path.empty())
        return "/";
    return std::move(home->path);
}

Result<void> remote_rename(const core::SshSessionHandle& session, const std::string& from, const std::string& to)
{
    return done_or_error(core::sftp_request_blocking(
        session, core::sftp::Rename { path_to_forward_slashes(from), path_to_forward_slashes(to) }));
}

Result<void> remote_create(const core::SshSessionHandle& session, const std::string& path, bool folder)
{
    auto remote = path_to_forward_slashes(path);
    if (folder)
        return done_or_error(core::sftp_request_blocking(session, core::sftp::CreateDir { remote }));
    // No content, and `true` for exclusive creation, so a file already there is not emptied.
    return done_or_error(core::sftp_request_blocking(session, core::sftp::WriteFile { remote, {}, true }));
}

Result<void> remote_delete(const core::SshSessionHandle& session, const std::vector<SftpItem>& items)
{
    for (const auto& item : items) {
        auto path = path_to_forward_slashes(item.path);
        // A failure leaves the items before it deleted: if the second of three fails, the first is
        // gone and the third is untouched.
        auto removed = done_or_error(core::sftp_request_blocking(
            session, item.is_folder ? core::SftpRequest(core::sftp::RemoveDir { path })
                                    : core::SftpRequest(core::sftp::RemoveFile { path })));
        if (!removed.has_value())
            return removed;
    }
    return ok();
}

Result<void> remote_set_permissions(const core::SshSessionHandle& session, const std::vector<std::string>& paths,
                                    const PermissionChange& change)
{
    for (const auto& path : paths) {
        // The mask drops file type bits, so 0100644 is sent as 0644; an id left unset is passed on
        // as unset.
        auto set = done_or_error(core::sftp_request_blocking(
            session, core::sftp::SetAttributes { path_to_forward_slashes(path), change.mode & 07777, change.owner_id,
                                                 change.group_id }));
        if (!set.has_value())
            return set;
    }
    return ok();
}

} // namespace vh::app
