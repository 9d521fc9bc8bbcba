/*
 * Reports file-system failures as error results, taking errno right after the failing call, before
 * another call can change it. The functions keep no state between calls. Only the size walk
 * carries some while it runs: a set of visited folders, handed down its recursion with the cancel
 * flag.
 */
#include "vornhale_core/ssh/local_files.h"

#include "base/uuid.h"
#include "vornhale_core/ssh/sftp_types.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fmt/format.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace vh::core {

namespace {

using LocalFileId = std::pair<dev_t, ino_t>;

Result<uint64_t> walk_total_size(const std::string& path, const CancelFlag& cancel, std::set<LocalFileId>& visited)
{
    // Checked at each file and folder, so a cancel is noticed inside a large tree; with a null
    // flag the walk cannot be cancelled.
    if (cancel && cancel->load(std::memory_order_relaxed))
        return fail(sftp_text::cancelled, ErrorKind::Cancelled);
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return fail(errno_error(path, errno));
    if (S_ISREG(st.st_mode))
        return uint64_t(st.st_size);
    if (!S_ISDIR(st.st_mode))
        return fail(fmt::format("{}: {}", path, sftp_text::not_file_or_folder), ErrorKind::InvalidInput);
    // stat follows links, so a link back to a parent folder would recurse again and again without
    // this set. Device and inode together identify a folder under any path; a repeat adds 0.
    if (!visited.insert({ st.st_dev, st.st_ino }).second)
        return uint64_t { 0 };
    std::error_code ec;
    uint64_t sum = 0;
    for (std::filesystem::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) {
        auto size = walk_total_size(it->path().string(), cancel, visited);
        if (!size.has_value())
            return size;
        sum += *size;
    }
    // A failed open or increment leaves the loop through ec, so this check keeps a partial sum
    // from being returned.
    if (ec)
        return fail(errno_error(path, ec.value()));
    return sum;
}

} // namespace

Result<uint64_t> local_total_size(const std::string& path, const CancelFlag& cancel)
{
    std::set<LocalFileId> visited;
    return walk_total_size(path, cancel, visited);
}

std::string transfer_temp_name(std::string_view final_name)
{
    constexpr std::string_view alphabet = "abcdefghijklmnopqrstuvwxyz0123456789";
    constexpr size_t max_name = 255;
    std::array<uint8_t, 6> random {};
    random_bytes(random);
    std::string suffix = ".";
    for (uint8_t r : random)
        suffix += alphabet[r % alphabet.size()];
    suffix += ".part";
    // The suffix takes 12 bytes and the leading dot 1, which leaves 242 for the name: a 250-byte
    // name loses its last 8, and the result is exactly 255.
    std::string_view base = final_name.substr(0, max_name - 1 - suffix.size());
    return "." + std::string(base) + suffix;
}

Result<void> rename_no_replace(const std::string& from, const std::string& to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return ok();
    int err = errno;
    if (err == EEXIST)
        return fail(sftp_text::already_exists, ErrorKind::InvalidInput);
    // Only these three errors lead on to the hard link; others, such as a missing source, fail
    // here.
    if (err != EINVAL && err != ENOSYS && err != ENOTSUP)
        return fail(errno_error(from, err));
    // A file system without the flag: a hard link never replaces either (files only), then the old name goes.
    if (::link(from.c_str(), to.c_str()) != 0) {
        err = errno;
        if (err == EEXIST)
            return fail(sftp_text::already_exists, ErrorKind::InvalidInput);
        return fail(errno_error(from, err));
    }
    if (::unlink(from.c_str()) != 0)
        return fail(errno_error(from, errno));
    return ok();
}

Result<int> open_regular_for_read(const std::string& path)
{
    // Non-blocking, so that opening a FIFO returns at once instead of waiting for a writer.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return fail(errno_error(path, errno));
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        int err = errno;
        ::close(fd);
        return fail(errno_error(path, err));
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return fail(fmt::format("{}: {}", path, sftp_text::not_file_or_folder), ErrorKind::InvalidInput);
    }
    // Non-blocking mode was needed only for the open, so it is cleared before the caller takes
    // over the descriptor.
    int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        (void)::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

} // namespace vh::core
