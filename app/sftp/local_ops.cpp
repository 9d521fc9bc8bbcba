/*
 * Carries out the file operations of a local pane through POSIX calls and std::filesystem,
 * returning failures as Result values. The single-step operations report the system's text alone
 * or the shared "already exists" error. copy_local_tree walks the source with a work stack and
 * hands each file to copy_file, which fills a temporary and renames it into place. A copy that
 * fails or is cancelled removes its unfinished temporary but leaves finished files and folders;
 * the `created` flag and the `written` log tell the caller about those.
 */
#include "app/sftp/local_ops.h"

#include "app/ssh/entries.h"
#include "base/unique_fd.h"
#include "vornhale_core/ssh/local_files.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fmt/format.h>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace vh::app {

namespace fs = std::filesystem;

namespace {

// Local copies move data in blocks of this size through one buffer.
constexpr size_t copy_block = 65536;

// The operating system's text alone: the pane's toast already names the operation.
Error os_error(int err) { return Error(std::strerror(err), err == ENOENT ? ErrorKind::NotFound : ErrorKind::Io, err); }

// Uses the text that rename_local compares against, so a name clash reads the same from create,
// rename and copy.
Error taken_error() { return Error(sftp_texts::already_exists, ErrorKind::InvalidInput); }

Result<void> cancelled_check(const core::CancelFlag& cancel)
{
    // An empty flag means the caller cannot cancel. Relaxed order is enough because no other data
    // is read on the strength of the flag.
    if (cancel && cancel->load(std::memory_order_relaxed))
        return fail(core::sftp_text::cancelled, ErrorKind::Cancelled);
    return ok();
}

using LocalId = std::pair<dev_t, ino_t>;

// One file: read from `source`, written to a hidden temporary beside `destination`, renamed when complete.
Result<void> copy_file(const std::string& source, const std::string& destination, std::vector<uint8_t>& buffer,
                       const core::CancelFlag& cancel, uint64_t& copied, uint64_t total,
                       const core::ProgressCallback& progress, struct stat& wrote)
{
    auto opened = core::open_regular_for_read(source);
    if (!opened.has_value())
        return std::move(opened).error();
    UniqueFd in(*opened);
    fs::path target(destination);
    std::error_code ec;
    if (target.has_parent_path())
        fs::create_directories(target.parent_path(), ec);
    if (ec)
        return fail(errno_error(target.parent_path().string(), ec.value()));
    // The temporary sits in the target's own folder because a rename cannot cross file systems.
    const std::string temp = (target.parent_path() / core::transfer_temp_name(target.filename().string())).string();
    // O_EXCL refuses a name that is already there. Until this open succeeds there is no temporary
    // to remove, so failures up to here skip discard.
    UniqueFd out(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (out.fd < 0)
        return fail(errno_error(destination, errno));
    // Every failure from here on must go through discard, or the temporary stays behind. Callers
    // build the error first, so errno is read before unlink can change it.
    auto discard = [&](Error error) -> Result<void> {
        ::unlink(temp.c_str());
        return fail(std::move(error));
    };
    for (;;) {
        // Checked once per block, so a cancel waits for at most one read and its writes.
        auto stop = cancelled_check(cancel);
        if (!stop.has_value())
            return discard(std::move(stop).error());
        ssize_t n = ::read(in.fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return discard(errno_error(source, errno));
        if (n == 0)
            break;
        // A write may take less than asked: if 40000 of 65536 bytes go out, the next round starts
        // at 40000 with 25536 left.
        for (ssize_t written = 0; written < n;) {
            ssize_t w = ::write(out.fd, buffer.data() + written, size_t(n - written));
            if (w < 0 && errno == EINTR)
                continue;
            // A write of zero bytes sets no errno and would repeat forever, so it is reported as
            // EIO.
            if (w <= 0)
                return discard(errno_error(destination, w < 0 ? errno : EIO));
            written += w;
        }
        // `copied` is the caller's sum over the whole tree, so progress does not restart with each
        // file.
        copied += uint64_t(n);
        if (progress && *progress)
            (*progress)(copied, total);
    }
    // Taken after the last write; the rename keeps device, inode, size and modification time, so
    // these values also describe the finished file.
    if (::fstat(out.fd, &wrote) != 0)
        return discard(errno_error(destination, errno));
    // Closed by hand because close can report a delayed write error, which must stop the rename.
    // The descriptor is cleared first so that `out` does not hold a closed number.
    int closing = out.fd;
    out.fd = -1;
    if (::close(closing) != 0)
        return discard(errno_error(destination, errno));
    auto renamed = core::rename_no_replace(temp, destination);
    if (!renamed.has_value())
        return discard(std::move(renamed).error());
    return ok();
}

} // namespace

Result<void> create_local_file(const std::string& path)
{
    // O_CREAT with O_EXCL tests for the name and creates it in one step, so an existing file is
    // never opened or emptied.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
        return fail(errno == EEXIST ? taken_error() : os_error(errno));
    ::close(fd);
    return ok();
}

Result<void> create_local_folder(const std::string& path)
{
    if (::mkdir(path.c_str(), 0777) != 0)
        return fail(errno == EEXIST ? taken_error() : os_error(errno));
    return ok();
}

Result<void> rename_local(const std::string& from, const std::string& to)
{
    auto renamed = core::rename_no_replace(from, to);
    // A name clash passes through unchanged; other errors are rebuilt from their native code to
    // carry the system's text alone.
    if (renamed.has_value() || renamed.error().message() == sftp_texts::already_exists)
        return renamed;
    return fail(os_error(int(renamed.error().native_code())));
}

Result<void> delete_local(const std::string& path)
{
    struct stat st {};
    // lstat looks at a link itself, so a link to a folder is unlinked below and the folder's
    // contents stay.
    if (::lstat(path.c_str(), &st) != 0)
        return fail(os_error(errno));
    if (S_ISDIR(st.st_mode)) {
        std::error_code ec;
        fs::remove_all(path, ec);
        if (ec)
            return fail(os_error(ec.value()));
        return ok();
    }
    if (::unlink(path.c_str()) != 0)
        return fail(os_error(errno));
    return ok();
}

Result<void> set_local_mode(const std::string& path, uint32_t mode)
{
    // The mask drops file type bits: 0100644 becomes 0644, while setuid, setgid and sticky bits
    // pass.
    if (::chmod(path.c_str(), mode_t(mode & 07777)) != 0)
        return fail(os_error(errno));
    return ok();
}

// Stops at the first failure. The last field counts the paths whose mode was already changed: a
// failure on the second of three gives 1. An owner change is refused only after the first path's
// mode is set, also giving 1.
std::optional<LocalPermissionFailure> apply_local_permissions(const std::vector<std::string>& paths, uint32_t mode,
                                                              bool changes_owner)
{
    for (size_t i = 0; i < paths.size(); ++i) {
        auto set = set_local_mode(paths[i], mode);
        if (!set.has_value())
            return LocalPermissionFailure { "Could not change permissions", set.error().message(), i };
        if (changes_owner)
            return LocalPermissionFailure { "Could not change owner", "Changing owner is not supported on this system.",
                                            i + 1 };
    }
    return std::nullopt;
}

Result<void> copy_local_tree(const std::string& source, const std::string& destination,
                             const core::CancelFlag& cancel, const core::ProgressCallback& progress,
                             const core::CreatedFlag& created, const core::LocalLog& written)
{
    auto made = [&](const std::string& path) {
        if (created && path == destination)
            created->store(true, std::memory_order_relaxed);
    };
    struct stat existing {};
    // lstat also finds a dangling link, so that name counts as taken too.
    if (::lstat(destination.c_str(), &existing) == 0)
        return fail(taken_error());
    // Copying "/a" to "/a/b" would make the walk find its own output.
    if (is_same_or_inside(destination, source))
        return fail(sftp_texts::into_itself, ErrorKind::InvalidInput);
    auto total = core::local_total_size(source, cancel);
    if (!total.has_value())
        return std::move(total).error();
    // Announces the total before any data moves; an empty file triggers no progress call in
    // copy_file.
    if (progress && *progress)
        (*progress)(0, *total);

    std::vector<uint8_t> buffer(copy_block);
    std::set<LocalId> visited;
    uint64_t copied = 0;
    // A folder is created before its entries are pushed, so each parent exists when its children
    // are popped.
    std::vector<std::pair<std::string, std::string>> work { { source, destination } };
    while (!work.empty()) {
        auto [from, to] = std::move(work.back());
        work.pop_back();
        auto stop = cancelled_check(cancel);
        if (!stop.has_value())
            return stop;
        struct stat st {};
        // stat follows links: a linked file is copied as its contents, a linked folder as a
        // folder, and a dangling link ends the copy with an error.
        if (::stat(from.c_str(), &st) != 0)
            return fail(errno_error(from, errno));
        if (!S_ISDIR(st.st_mode)) {
            struct stat wrote {};
            auto copied_file = copy_file(from, to, buffer, cancel, copied, *total, progress, wrote);
            if (!copied_file.has_value())
                return copied_file;
            // Reached only after the rename, so neither the flag nor the log mentions an
            // unfinished file.
            made(to);
            if (written) {
                std::lock_guard hold(written->lock);
                // The time is in nanoseconds: 5 s and 20 ns become 5000000020.
                written->files.push_back({ to, uint64_t(wrote.st_dev), uint64_t(wrote.st_ino), uint64_t(wrote.st_size),
                                           int64_t(wrote.st_mtim.tv_sec) * 1'000'000'000 + wrote.st_mtim.tv_nsec });
            }
            continue;
        }
        // Device and inode identify a folder whatever path led to it, which ends link cycles.
        if (!visited.insert({ st.st_dev, st.st_ino }).second)
            continue; // a link back into the tree
        if (::mkdir(to.c_str(), 0777) != 0)
            return fail(errno_error(to, errno));
        made(to);
        if (written) {
            std::lock_guard hold(written->lock);
            written->folders.push_back(to);
        }
        std::error_code ec;
        // Entries are only queued here, so the listing is closed before any subfolder is opened.
        // An error ends the loop and is checked after it, so a half-read folder does not pass as
        // complete.
        for (fs::directory_iterator it(from, ec), end; !ec && it != end; it.increment(ec))
            work.emplace_back(it->path().string(), join_path(to, it->path().filename().string()));
        if (ec)
            return fail(errno_error(from, ec.value()));
    }
    return ok();
}

} // namespace vh::app
