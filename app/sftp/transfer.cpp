#include "app/sftp/transfer.h"

#include "app/sftp/local_ops.h"
#include "app/ssh/entries.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace vh::app {

namespace fs = std::filesystem;

namespace {

uint64_t saturating_add(uint64_t a, uint64_t b)
{
    return b > std::numeric_limits<uint64_t>::max() - a ? std::numeric_limits<uint64_t>::max() : a + b;
}

Result<void> expect_done(Result<core::SftpResponse> reply)
{
    auto done = core::expect_response<core::sftp::Done>(std::move(reply));
    if (!done.has_value())
        return std::move(done).error();
    return ok();
}

core::ProgressCallback store_into(const std::shared_ptr<TransferProgress>& progress)
{
    return std::make_shared<std::function<void(uint64_t, uint64_t)>>([progress](uint64_t done, uint64_t total) {
        progress->bytes_done.store(done, std::memory_order_relaxed);
        progress->bytes_total.store(total, std::memory_order_relaxed);
    });
}

// A host-to-host copy whose target is taken fails before the first byte leaves the source host.
Result<void> check_remote_target_free(const core::SshSessionHandle& target, const std::string& destination)
{
    auto name = final_name(destination);
    if (!name)
        return ok();
    auto listing = core::expect_response<core::sftp::Entries>(
        core::sftp_request_blocking(target, core::sftp::ListDir { folder_holding(destination, *name) }));
    if (!listing.has_value())
        return std::move(listing).error();
    for (const auto& entry : listing->entries) {
        if (entry.name == *name)
            return fail(core::sftp_text::already_exists, ErrorKind::InvalidInput);
    }
    return ok();
}

// What a transfer made, as the engine (or the local copy) reports it: its destination, and each folder and file.
// The temporaries an upload reported it could not remove, passed on to the host's record. A range without a time
// (the channel died with writes unanswered) is read back once the upload returned, through a fresh channel where
// the session still has one, so the record holds the file's exact size and time.
struct NotedStranded {
    std::mutex lock;
    std::vector<core::StrandedFile> files;
    // What the read-back found of each, by path: there (its size now exact) or gone. Unread ones are missing.
    std::map<std::string, bool> found;
};

// Noted also without a sink: the outcome names what was left.
core::StrandedSink noting_stranded(const core::StrandedSink& sink, const std::shared_ptr<NotedStranded>& noted)
{
    return std::make_shared<std::function<void(const core::StrandedFile&)>>([sink, noted](const core::StrandedFile& file) {
        if (sink && *sink)
            (*sink)(file);
        std::lock_guard hold(noted->lock);
        noted->files.push_back(file);
    });
}

// Also without a sink, for the note: which of the temporaries are still there.
void read_back_stranded(const core::SshSessionHandle& session, const core::StrandedSink& sink, NotedStranded& noted)
{
    std::vector<core::StrandedFile> files;
    {
        std::lock_guard hold(noted.lock);
        files = noted.files;
    }
    for (auto file : files) {
        auto name = final_name(file.path);
        if (!name)
            continue;
        // Read by the engine itself after its removal was refused: there, and exact.
        if (file.modified && file.size_min == file.size_max) {
            std::lock_guard hold(noted.lock);
            noted.found[file.path] = true;
            continue;
        }
        auto listing = core::expect_response<core::sftp::Entries>(
            core::sftp_request_blocking(session, core::sftp::ListDir { folder_holding(file.path, *name) }));
        if (!listing.has_value())
            continue;
        auto entry = std::find_if(listing->entries.begin(), listing->entries.end(),
                                  [&](const core::SftpEntry& e) { return e.name == *name; });
        if (entry == listing->entries.end()) {
            std::lock_guard hold(noted.lock);
            noted.found[file.path] = false;
            continue;
        }
        if (!entry->size || !entry->modified || !entry->permissions || (*entry->permissions & 0170000) != 0100000
            || *entry->size < file.size_min || *entry->size > file.size_max)
            continue;
        file.size_min = file.size_max = *entry->size;
        file.modified = uint32_t(*entry->modified);
        {
            std::lock_guard hold(noted.lock);
            noted.found[file.path] = true;
            for (auto& kept : noted.files)
                if (kept.path == file.path)
                    kept = file;
        }
        if (sink && *sink)
            (*sink)(file);
    }
}

// A host-to-host copy's staging folder stays until its clean-up has compared what it uploaded with it.
struct Made {
    core::CreatedFlag created = std::make_shared<std::atomic<bool>>(false);
    core::UploadLog written = std::make_shared<core::UploadWritten>();
    core::LocalLog on_this_computer = std::make_shared<core::LocalWritten>();
    std::string staging;
    std::string staged; // the local file or folder the second leg uploads
    std::shared_ptr<NotedStranded> stranded = std::make_shared<NotedStranded>();
};

Result<void> remote_to_remote(const route::RemoteToRemote& r, const SftpTransfer& transfer,
                              const std::shared_ptr<TransferProgress>& progress, Made& made)
{
    auto destination = path_to_forward_slashes(transfer.destination);
    auto free = check_remote_target_free(r.target, destination);
    if (!free.has_value())
        return free;
    auto staging = make_staging_folder();
    if (!staging.has_value())
        return std::move(staging).error();
    auto name = final_name(transfer.source).value_or("item");
    auto staged = join_path(*staging, name);
    made.staging = *staging;
    made.staged = staged;
    // The first leg fills the bar's first half, the second leg its second half.
    auto first_total = std::make_shared<std::atomic<uint64_t>>(0);
    auto first = std::make_shared<std::function<void(uint64_t, uint64_t)>>(
        [progress, first_total](uint64_t done, uint64_t total) {
            first_total->store(total, std::memory_order_relaxed);
            progress->bytes_done.store(done, std::memory_order_relaxed);
            progress->bytes_total.store(saturating_add(total, total), std::memory_order_relaxed);
        });
    Result<void> result = expect_done(core::sftp_request_blocking(
        r.source, core::sftp::Download { path_to_forward_slashes(transfer.source), staged, transfer.cancel_flag, first }));
    if (result.has_value()) {
        auto second = std::make_shared<std::function<void(uint64_t, uint64_t)>>(
            [progress, first_total](uint64_t done, uint64_t) {
                uint64_t total = first_total->load(std::memory_order_relaxed);
                progress->bytes_done.store(saturating_add(total, done), std::memory_order_relaxed);
                progress->bytes_total.store(saturating_add(total, total), std::memory_order_relaxed);
            });
        result = expect_done(core::sftp_request_blocking(
            r.target, core::sftp::Upload { staged, destination, transfer.cancel_flag, second, made.created,
                                           noting_stranded(r.stranded, made.stranded), made.written }));
        if (!result.has_value())
            read_back_stranded(r.target, r.stranded, *made.stranded);
    }
    return result;
}

// `made.created` is set once the transfer has made its destination.
Result<void> run_one(const SftpTransfer& transfer, const std::shared_ptr<TransferProgress>& progress, Made& made)
{
    const auto& created = made.created;
    return std::visit(
        [&](const auto& r) -> Result<void> {
            using R = std::decay_t<decltype(r)>;
            if constexpr (std::is_same_v<R, route::Upload>) {
                auto sent = expect_done(core::sftp_request_blocking(
                    r.target, core::sftp::Upload { transfer.source, path_to_forward_slashes(transfer.destination),
                                                   transfer.cancel_flag, store_into(progress), created,
                                                   noting_stranded(r.stranded, made.stranded), made.written }));
                if (!sent.has_value())
                    read_back_stranded(r.target, r.stranded, *made.stranded);
                return sent;
            } else if constexpr (std::is_same_v<R, route::Download>) {
                return expect_done(core::sftp_request_blocking(
                    r.source, core::sftp::Download { path_to_forward_slashes(transfer.source), transfer.destination,
                                                     transfer.cancel_flag, store_into(progress), created,
                                                     made.on_this_computer }));
            } else if constexpr (std::is_same_v<R, route::Local>) {
                return copy_local_tree(transfer.source, transfer.destination, transfer.cancel_flag,
                                       store_into(progress), created, made.on_this_computer);
            } else {
                return remote_to_remote(r, transfer, progress, made);
            }
        },
        transfer.route);
}

std::string remote_child(const std::string& folder, const std::string& name)
{
    return folder.ends_with('/') ? folder + name : folder + "/" + name;
}

// Changed: the source no longer has the size that was sent, so its bytes cannot vouch for the remote file.
enum class Ours { Yes, No, Unsure, Changed };

// The most one clean-up reads back to compare with what was sent, over all its files: a cancel of a large folder
// must not download it again. A file beyond what is left stays, in doubt.
constexpr uint64_t read_back_limit = uint64_t { 16 } << 20;

// Whether the remote file holds exactly the bytes of the local one it was uploaded from. Another client's file of
// the same size written in the same second passes the size and time check; only its bytes tell it apart. What
// cannot be read back (too large, an error) leaves it in doubt. A source that no longer has the size sent has
// changed whatever the server holds: it is told so, and nothing of it is read or counted against the budget.
Ours same_bytes(const core::SshSessionHandle& session, const std::string& remote, const std::string& local, uint64_t size,
                uint64_t& read_back_left)
{
    struct stat st {};
    if (::stat(local.c_str(), &st) != 0)
        return Ours::Unsure;
    if (!S_ISREG(st.st_mode) || uint64_t(st.st_size) != size)
        return Ours::Changed;
    if (size > read_back_left)
        return Ours::Unsure;
    read_back_left -= size;
    auto read = core::expect_response<core::sftp::FileBytes>(
        core::sftp_request_blocking(session, core::sftp::ReadFile { remote, size }));
    if (!read.has_value())
        return read.error().kind() == ErrorKind::NotFound ? Ours::No : Ours::Unsure;
    // One byte more than was sent tells a source that grew since, without reading the rest of it.
    std::ifstream in(local, std::ios::binary);
    if (!in.is_open())
        return Ours::Unsure;
    std::string sent(size + 1, '\0');
    in.read(sent.data(), std::streamsize(sent.size()));
    if (in.bad())
        return Ours::Unsure;
    sent.resize(size_t(in.gcount()));
    if (sent.size() != size)
        return Ours::Changed;
    return read->bytes.size() == sent.size() && std::equal(read->bytes.begin(), read->bytes.end(), sent.begin(),
                                                              [](uint8_t a, char b) { return a == uint8_t(b); })
        ? Ours::Yes
        : Ours::No;
}

// Still the file the upload wrote from `local`: a regular file of the size it wrote, of the time it had once
// written when the server told it, and of the same bytes.
Ours still_uploaded(const core::SshSessionHandle& session, const core::SftpEntry& entry,
                    const core::UploadWritten::File& file, const std::string& remote, const std::string& local,
                    uint64_t& read_back_left)
{
    bool regular = entry.permissions && (*entry.permissions & 0170000) == 0100000;
    if (!regular || entry.size != file.size)
        return Ours::No;
    if (file.modified && entry.modified != uint64_t(*file.modified))
        return Ours::No;
    return same_bytes(session, remote, local, file.size, read_back_left);
}

// The local file a remote path of the upload came from: `remote` lies at or under `destination`, which came from
// `source`.
std::string source_of(const std::string& remote, const std::string& destination, const std::string& source)
{
    if (remote.size() <= destination.size())
        return source;
    return join_path(source, remote.substr(destination.size() + (destination.ends_with('/') ? 0 : 1)));
}

LeftFile left_file(const core::UploadWritten::File& file) { return LeftFile { file.folder, file.name, file.size }; }

// Of a cancelled file upload, removes the file it wrote while it is still that file; one another client put in
// its place stays.
std::optional<CancelLeftover> remove_uploaded_file(const core::SshSessionHandle& session, const std::string& destination,
                                                   const std::string& source, core::UploadWritten& written)
{
    std::optional<core::UploadWritten::File> file;
    {
        std::lock_guard hold(written.lock);
        if (!written.files.empty())
            file = written.files.front();
    }
    if (!file)
        return CancelLeftover { destination, std::nullopt, true };
    auto listing = core::expect_response<core::sftp::Entries>(
        core::sftp_request_blocking(session, core::sftp::ListDir { file->folder.empty() ? "." : file->folder }));
    if (!listing.has_value()) {
        if (listing.error().kind() == ErrorKind::NotFound)
            return std::nullopt;
        return CancelLeftover { .destination = destination, .error = listing.error().message(),
                                 .files_left = { left_file(*file) } };
    }
    auto entry = std::find_if(listing->entries.begin(), listing->entries.end(),
                              [&](const core::SftpEntry& e) { return e.name == file->name; });
    if (entry == listing->entries.end())
        return std::nullopt;
    uint64_t read_back_left = read_back_limit;
    switch (still_uploaded(session, *entry, *file, destination, source, read_back_left)) {
    case Ours::No:
        return CancelLeftover { destination, std::nullopt, true };
    case Ours::Unsure:
        return CancelLeftover { destination, std::nullopt, true, false, true };
    case Ours::Changed:
        return CancelLeftover { destination, std::nullopt, true, false, false, true };
    case Ours::Yes:
        break;
    }
    auto removed = core::sftp_request_blocking(session, core::sftp::RemoveFile { destination });
    if (!removed.has_value() && removed.error().kind() != ErrorKind::NotFound)
        return CancelLeftover { .destination = destination, .error = removed.error().message(),
                                 .files_left = { left_file(*file) } };
    return std::nullopt;
}

// Of a cancelled folder upload, removes the files it wrote while each is still the file it wrote, then each folder
// it made, deepest first, once nothing else is in it. Whatever others put there stays, and so do the folders
// holding it.
std::optional<CancelLeftover> remove_uploaded_tree(const core::SshSessionHandle& session, const std::string& destination,
                                                   const std::string& source, core::UploadWritten& written)
{
    std::vector<std::string> folders;
    std::map<std::string, std::map<std::string, core::UploadWritten::File>> files; // folder -> name -> file
    {
        std::lock_guard hold(written.lock);
        folders = written.folders;
        for (const auto& file : written.files)
            files[file.folder][file.name] = file;
    }
    bool kept = false;
    bool unsure = false;
    bool changed = false;
    uint64_t read_back_left = read_back_limit;
    // What is still there when the clean-up fails half-way: every file it wrote but those gone since.
    auto remaining = files;
    auto gone = [&](const core::UploadWritten::File& file) { remaining[file.folder].erase(file.name); };
    auto failed = [&](std::string error) {
        CancelLeftover left { destination, std::move(error) };
        for (const auto& [folder, named] : remaining)
            for (const auto& [name, file] : named)
                left.files_left.push_back(left_file(file));
        return left;
    };
    for (auto folder = folders.rbegin(); folder != folders.rend(); ++folder) {
        auto listing = core::expect_response<core::sftp::Entries>(
            core::sftp_request_blocking(session, core::sftp::ListDir { *folder }));
        if (!listing.has_value()) {
            if (listing.error().kind() == ErrorKind::NotFound) {
                for (const auto& [name, file] : files[*folder])
                    gone(file);
                continue;
            }
            return failed(listing.error().message());
        }
        const auto& ours = files[*folder];
        bool others = false;
        // Files of ours missing from the listing are gone already; those seen count until removed.
        for (const auto& [name, file] : ours)
            if (std::none_of(listing->entries.begin(), listing->entries.end(),
                             [&](const core::SftpEntry& e) { return e.name == name; }))
                gone(file);
        for (const auto& entry : listing->entries) {
            auto mine = ours.find(entry.name);
            auto path = remote_child(*folder, entry.name);
            Ours verdict = mine == ours.end()
                ? Ours::No
                : still_uploaded(session, entry, mine->second, path, source_of(path, destination, source), read_back_left);
            if (verdict != Ours::Yes) {
                others = true;
                unsure = unsure || verdict == Ours::Unsure;
                changed = changed || verdict == Ours::Changed;
                if (verdict == Ours::No && mine != ours.end())
                    gone(mine->second); // another's file in its place now
                continue;
            }
            auto removed = core::sftp_request_blocking(session, core::sftp::RemoveFile { path });
            if (!removed.has_value() && removed.error().kind() != ErrorKind::NotFound)
                return failed(removed.error().message());
            gone(mine->second);
        }
        if (others) {
            kept = true;
            continue;
        }
        auto removed = core::sftp_request_blocking(session, core::sftp::RemoveDir { *folder, false });
        if (!removed.has_value() && removed.error().kind() != ErrorKind::NotFound) {
            // Someone put something in it since the listing, or the server refused: it stays either way.
            if (core::sftp_request_blocking(session, core::sftp::ListDir { *folder }).has_value())
                kept = true;
            else
                return failed(removed.error().message());
        }
    }
    if (kept)
        return CancelLeftover { destination, std::nullopt, false, false, unsure, changed };
    return std::nullopt;
}

// Still the file the download or copy wrote: the same inode, of the size and time it had once written.
bool still_written_here(const core::LocalWritten::File& file)
{
    struct stat st {};
    return ::lstat(file.path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && uint64_t(st.st_dev) == file.device
           && uint64_t(st.st_ino) == file.inode && uint64_t(st.st_size) == file.size
           && int64_t(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec == file.modified_ns;
}

// Of a cancelled download or local copy, removes the files it wrote while each is still the file it wrote, then the folders it
// made, deepest first, once empty. A file that was there before, or that another program put in the place of one
// it wrote, stays, and so do the folders holding what others put there.
std::optional<CancelLeftover> remove_written_here(const std::string& destination, bool is_folder,
                                                core::LocalWritten& written)
{
    std::vector<std::string> folders;
    std::vector<core::LocalWritten::File> files;
    {
        std::lock_guard hold(written.lock);
        folders = written.folders;
        files = written.files;
    }
    bool kept = false;
    struct stat st {};
    for (const auto& file : files) {
        if (!still_written_here(file)) {
            kept = kept || ::lstat(file.path.c_str(), &st) == 0;
            continue;
        }
        if (::unlink(file.path.c_str()) != 0 && errno != ENOENT)
            return CancelLeftover { destination, std::string(std::strerror(errno)) };
    }
    for (auto folder = folders.rbegin(); folder != folders.rend(); ++folder) {
        if (::rmdir(folder->c_str()) == 0 || errno == ENOENT)
            continue;
        if (errno != ENOTEMPTY && errno != EEXIST)
            return CancelLeftover { destination, std::string(std::strerror(errno)) };
        kept = true;
    }
    if (kept)
        return CancelLeftover { destination, std::nullopt, !is_folder };
    return std::nullopt;
}

// Removes what a cancelled transfer made at its destination (called only once it made it).
std::optional<CancelLeftover> clean_up_cancelled(const SftpTransfer& transfer, const Made& made)
{
    const core::SshSessionHandle* remote = nullptr;
    std::string source = transfer.source;
    if (auto* up = std::get_if<route::Upload>(&transfer.route)) {
        remote = &up->target;
    } else if (auto* both = std::get_if<route::RemoteToRemote>(&transfer.route)) {
        remote = &both->target;
        source = made.staged;
    }
    if (remote) {
        auto path = path_to_forward_slashes(transfer.destination);
        if (transfer.is_folder)
            return remove_uploaded_tree(*remote, path, source, *made.written);
        return remove_uploaded_file(*remote, path, source, *made.written);
    }
    return remove_written_here(transfer.destination, transfer.is_folder, *made.on_this_computer);
}

// The size the local source of an upload's temporary has now: the transfer's own source for a file, else the file
// at the same place under the source folder whose name the temporary carries (".name.x1y2z3.part"); none when it
// cannot be told (a name cut to fit, no such file).
std::optional<uint64_t> source_size_of(const std::string& folder, const std::string& temporary,
                                       const SftpTransfer& transfer, const std::string& source)
{
    std::string local = source;
    if (transfer.is_folder) {
        constexpr size_t suffix = 12; // ".x1y2z3.part"
        constexpr size_t longest = 255; // the engine cuts the name to fit
        if (temporary.size() <= 1 + suffix || temporary.size() >= longest || !temporary.starts_with('.')
            || !temporary.ends_with(".part"))
            return std::nullopt;
        auto remote = remote_child(folder, temporary.substr(1, temporary.size() - 1 - suffix));
        local = source_of(remote, path_to_forward_slashes(transfer.destination), source);
    }
    struct stat st {};
    if (::stat(local.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return uint64_t(st.st_size);
}

// The temporaries the upload could not remove, without those the read-back found gone. One it could not look at
// is surely there only while its writes stopped short of the source's size: the upload never asked for its rename
// then, and it had been made, since something was written to it.
std::vector<LeftFile> temporaries_left(NotedStranded& noted, const SftpTransfer& transfer, const std::string& source)
{
    std::lock_guard hold(noted.lock);
    std::vector<LeftFile> left;
    for (const auto& file : noted.files) {
        auto found = noted.found.find(file.path);
        if (found != noted.found.end() && !found->second)
            continue;
        auto name = final_name(file.path).value_or(file.path);
        LeftFile temporary { folder_holding(file.path, name), name, file.size_max, true };
        if (found == noted.found.end()) {
            auto whole = source_size_of(temporary.folder, name, transfer, source);
            temporary.may_be_gone = file.size_max == 0 || !whole || file.size_min >= *whole;
        }
        left.push_back(std::move(temporary));
    }
    return left;
}

void remove_staging(const Made& made)
{
    if (made.staging.empty())
        return;
    std::error_code ec;
    fs::remove_all(made.staging, ec);
}

const char* title_of(const TransferRoute& route)
{
    if (std::holds_alternative<route::Upload>(route))
        return transfer_titles::upload;
    if (std::holds_alternative<route::Download>(route))
        return transfer_titles::download;
    return transfer_titles::copy;
}

} // namespace

Result<std::string> make_staging_folder()
{
    const char* tmp = std::getenv("TMPDIR");
    std::string base = tmp && *tmp ? tmp : "/tmp";
    // mkdtemp fills the six X with letters and digits and creates the folder 0700.
    std::string pattern = join_path(base, ".tmpXXXXXX");
    if (!::mkdtemp(pattern.data()))
        return fail(Error(std::strerror(errno), ErrorKind::Io, errno));
    return pattern;
}

TransferBatchOutcome run_transfer_batch(std::vector<SftpTransfer> transfers,
                                        const std::shared_ptr<TransferProgress>& progress)
{
    TransferBatchOutcome outcome;
    for (auto& transfer : transfers) {
        auto cancelled = [&] { return transfer.cancel_flag && transfer.cancel_flag->load(std::memory_order_relaxed); };
        if (cancelled())
            continue;
        Made made;
        auto result = run_one(transfer, progress, made);
        bool uploaded = !std::holds_alternative<route::Download>(transfer.route)
            && !std::holds_alternative<route::Local>(transfer.route);
        if (cancelled()) {
            // Only what this transfer made goes: a clash, a refused link or a cancel before the target was made
            // leaves the entry that was there. An upload the server acknowledged whole is finished: by then
            // another client may have put its own file in its place, so nothing is removed.
            std::optional<CancelLeftover> left;
            if (uploaded && result.has_value())
                left = CancelLeftover { transfer.destination, std::nullopt, false, true };
            else if (made.created->load(std::memory_order_relaxed))
                left = clean_up_cancelled(transfer, made);
            // The temporaries it could not remove are said too, also of a file that never took its name.
            auto temporaries = temporaries_left(
                *made.stranded, transfer,
                std::holds_alternative<route::RemoteToRemote>(transfer.route) ? made.staged : transfer.source);
            if (!temporaries.empty()) {
                if (!left) {
                    left = CancelLeftover { transfer.destination };
                    left->temporaries_only = true;
                }
                left->files_left.insert(left->files_left.end(), temporaries.begin(), temporaries.end());
            }
            if (left)
                outcome.left_after_cancel.push_back(std::move(*left));
            outcome.sides_to_refresh.insert(transfer.target_side);
            progress->bytes_done.store(0, std::memory_order_relaxed);
            progress->bytes_total.store(0, std::memory_order_relaxed);
            remove_staging(made);
            continue;
        }
        remove_staging(made);
        progress->completed_items.fetch_add(1, std::memory_order_relaxed);
        progress->bytes_done.store(0, std::memory_order_relaxed);
        progress->bytes_total.store(0, std::memory_order_relaxed);
        if (result.has_value()) {
            outcome.finished.push_back(transfer.destination);
            outcome.sides_to_refresh.insert(transfer.target_side);
            if (std::holds_alternative<route::Upload>(transfer.route))
                ++outcome.uploads;
            else if (std::holds_alternative<route::Download>(transfer.route))
                ++outcome.downloads;
            else
                ++outcome.copies;
        } else if (!outcome.failure_message) {
            outcome.failure_title = title_of(transfer.route);
            outcome.failure_message = result.error().message();
        }
    }
    return outcome;
}

namespace {

// "a", "a and b", "a, b and c".
std::string listed_names(const std::vector<std::string>& names)
{
    std::string text;
    for (size_t i = 0; i < names.size(); ++i)
        text += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
    return text;
}

// Why one cancelled transfer's destination was kept; empty when only temporaries were left.
std::string kept_reason(const CancelLeftover& left, const std::string& name)
{
    if (left.finished)
        return name + " was kept: it had been transferred whole before the cancel.";
    if (left.temporaries_only)
        return {};
    if (left.source_changed && left.replaced_file)
        return name + " was kept: its source changed while it was sent.";
    if (left.unsure && left.replaced_file)
        return name + " was kept: it could not be told from another file of the same size and time.";
    if (left.source_changed && left.unsure)
        return name + " was kept: some of its files changed while they were sent, and others could not be told from"
            " files of the same size and time.";
    if (left.source_changed)
        return name + " was kept: some of its files changed while they were sent.";
    if (left.unsure)
        return name + " was kept: its files could not be told from others' of the same size and time.";
    if (left.replaced_file)
        return name + " was kept: it is not the file the cancelled transfer wrote.";
    return name + " was kept: it holds files the cancelled transfer did not write.";
}

} // namespace

std::string left_files_text(const std::vector<LeftFile>& files)
{
    std::vector<std::pair<std::string, std::vector<std::string>>> by_folder;
    for (const auto& file : files) {
        auto it = std::find_if(by_folder.begin(), by_folder.end(), [&](const auto& f) { return f.first == file.folder; });
        if (it == by_folder.end())
            it = by_folder.insert(by_folder.end(), { file.folder, {} });
        it->second.push_back((file.temporary && !file.may_be_gone ? "the partly sent " : "") + display_name(file.name));
    }
    std::string text;
    for (const auto& [folder, names] : by_folder)
        text += (text.empty() ? "" : "; ") + listed_names(names) + " in " + display_name(folder);
    return text;
}

std::vector<LeftFile> surely_left(const std::vector<LeftFile>& files)
{
    std::vector<LeftFile> sure;
    std::copy_if(files.begin(), files.end(), std::back_inserter(sure), [](const LeftFile& f) { return !f.may_be_gone; });
    return sure;
}

std::string maybe_left_sentence(const std::string& name, const std::vector<LeftFile>& files, bool after_another,
                                const std::string& where)
{
    std::vector<LeftFile> maybe;
    std::copy_if(files.begin(), files.end(), std::back_inserter(maybe), [](const LeftFile& f) { return f.may_be_gone; });
    if (maybe.empty())
        return {};
    return (after_another ? "It may also have left " : name + " may have left ") + left_files_text(maybe) + where + ".";
}

std::string folder_holding(const std::string& path, const std::string& name)
{
    std::string folder = path.substr(0, path.size() - name.size());
    while (folder.size() > 1 && folder.ends_with('/'))
        folder.pop_back();
    return folder.empty() ? std::string(".") : folder;
}

uint64_t left_bytes(const std::vector<LeftFile>& files)
{
    uint64_t bytes = 0;
    for (const auto& file : files)
        bytes = saturating_add(bytes, file.size);
    return bytes;
}

std::string cancel_leftover_message(const std::vector<CancelLeftover>& left)
{
    if (left.empty())
        return {};
    auto failed = std::find_if(left.begin(), left.end(), [](const CancelLeftover& l) { return l.error.has_value(); });
    if (left.size() == 1) {
        const CancelLeftover& one = left.front();
        auto name = final_name(one.destination).value_or(one.destination);
        if (failed != left.end())
            return "Could not remove everything the cancelled transfer wrote to " + name + ": " + *failed->error;
        std::string text = kept_reason(one, name);
        auto sure = surely_left(one.files_left);
        if (!sure.empty())
            text += (text.empty() ? name + " left " : " It also left ") + left_files_text(sure) + ".";
        auto maybe = maybe_left_sentence(name, one.files_left, !text.empty());
        if (!maybe.empty())
            text += (text.empty() ? "" : " ") + maybe;
        return text;
    }
    if (failed != left.end())
        return "Could not remove everything the cancelled transfers wrote: " + *failed->error;
    if (std::all_of(left.begin(), left.end(), [](const CancelLeftover& l) { return l.finished; }))
        return std::to_string(left.size()) + " items were kept: they had been transferred whole before the cancel.";
    // Kept for another reason than another's files, each says its own.
    bool others_only = std::all_of(left.begin(), left.end(), [](const CancelLeftover& l) {
        return !l.finished && !l.unsure && !l.source_changed && !l.temporaries_only && l.files_left.empty();
    });
    if (!others_only) {
        std::string text;
        for (const auto& l : left)
            text += (text.empty() ? "" : " ") + cancel_leftover_message({ l });
        return text;
    }
    bool files = std::any_of(left.begin(), left.end(), [](const CancelLeftover& l) { return l.replaced_file; });
    if (files)
        return std::to_string(left.size()) + " items were kept: they are or hold files the cancelled transfers did not write.";
    return std::to_string(left.size()) + " folders were kept: they hold files the cancelled transfers did not write.";
}

bool can_place_into(const std::string& source, const std::string& folder)
{
    auto name = final_name(source);
    if (!name)
        return false;
    return !is_same_or_inside(join_path(folder, *name), source);
}

TransferPlan plan_transfers(const std::vector<PlanInput>& inputs, PaneIndex target_side,
                            const std::string& target_folder, const TransferRoute& route, bool check_into_itself)
{
    TransferPlan plan;
    for (const auto& input : inputs) {
        auto name = final_name(input.path);
        if (!name)
            continue;
        auto destination = join_path(target_folder, *name);
        if (check_into_itself && is_same_or_inside(destination, input.path)) {
            plan.refused_into_itself = true;
            continue;
        }
        plan.transfers.push_back(SftpTransfer { input.path, std::move(destination), route, target_side,
                                                input.is_folder, nullptr });
    }
    return plan;
}

} // namespace vh::app
