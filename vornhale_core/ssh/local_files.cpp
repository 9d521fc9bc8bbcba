#include "vornhale_core/ssh/local_files.h"

#include "base/uuid.h"
#include "vornhale_core/ssh/sftp_types.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vh::core {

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
    int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        (void)::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

} // namespace vh::core
