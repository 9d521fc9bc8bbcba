/*
 * Reads a file into text and writes text back, with POSIX calls on this computer or a blocking
 * SFTP request when a session is given. Both reads end in text_from_bytes, so the same content
 * rules hold wherever the file lives. A local save tries write_by_replacing first and goes on to
 * write_in_place only on nullopt; an error from the replacement goes straight to the caller.
 */
#include "app/sftp_editor/file_io.h"

#include "app/ssh/entries.h"
#include "base/unique_fd.h"
#include "base/utf8.h"
#include "vornhale_core/ssh/sftp_types.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vh::app {
namespace {

Error os_error(int err) { return Error(std::strerror(err), err == ENOENT ? ErrorKind::NotFound : ErrorKind::Io, err); }

// write may take fewer bytes than offered, so the view shrinks by what was taken: 10 bytes with 4
// written leave 6 for the next round. Empty data succeeds without a write.
Result<void> write_all(int fd, std::string_view data)
{
    while (!data.empty()) {
        ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return fail(os_error(errno));
        }
        data.remove_prefix(static_cast<size_t>(n));
    }
    return ok();
}

Result<std::string> read_local(const std::string& path)
{
    // Non-blocking, so opening a FIFO returns at once and is refused by its type below.
    UniqueFd file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (file.fd < 0)
        return fail(os_error(errno));
    // The checks use the open descriptor, not the path, so they describe the very file that is
    // read below.
    struct stat st {};
    if (::fstat(file.fd, &st) != 0)
        return fail(os_error(errno));
    if (S_ISDIR(st.st_mode))
        return fail(core::sftp_text::cannot_edit_folder, ErrorKind::InvalidInput);
    if (!S_ISREG(st.st_mode))
        return fail(editor_text::not_regular, ErrorKind::InvalidInput);
    if (static_cast<uint64_t>(st.st_size) > editor_file_limit)
        return fail(core::sftp_text::too_large_to_edit, ErrorKind::InvalidInput);
    // The size may change while reading: at most one byte past the limit is read.
    std::string bytes;
    // The spare byte lets the end of the file show without growing: a 10-byte file gets 11 bytes
    // of room, the first read fills 10 and the next returns 0.
    bytes.resize(static_cast<size_t>(st.st_size) + 1);
    size_t filled = 0;
    for (;;) {
        if (filled == bytes.size()) {
            if (bytes.size() > editor_file_limit)
                return fail(core::sftp_text::too_large_to_edit, ErrorKind::InvalidInput);
            // Reached when the file yields more than fstat reported. Growth stops at the limit
            // plus one, and a full buffer of that size proves the file too large: 11 bytes grow to
            // 22, 10,000,000 to 16,777,217.
            bytes.resize(std::min<size_t>(bytes.size() * 2, editor_file_limit + 1));
        }
        ssize_t n = ::read(file.fd, bytes.data() + filled, bytes.size() - filled);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return fail(os_error(errno));
        }
        if (n == 0)
            break;
        filled += static_cast<size_t>(n);
    }
    bytes.resize(filled);
    return bytes;
}

Result<void> write_in_place(const std::string& path, std::string_view text)
{
    // O_TRUNC drops the old content before the first write, which is why this is only the
    // fallback. The umask narrows 0666, and the mode matters only when the file is created.
    UniqueFd file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666));
    if (file.fd < 0)
        return fail(os_error(errno));
    auto written = write_all(file.fd, text);
    if (!written.has_value())
        return written;
    // close can report a write error that was held back, so its result counts. Setting the
    // descriptor to -1 keeps it from being closed twice.
    if (::close(file.fd) != 0) {
        file.fd = -1;
        return fail(os_error(errno));
    }
    file.fd = -1;
    return ok();
}

// nullopt: replacing is impossible or would change the file, so the caller writes in place. Otherwise the result
// of the replacement, which leaves the original untouched on failure.
std::optional<Result<void>> write_by_replacing(const std::string& path, std::string_view text)
{
    char resolved[PATH_MAX];
    if (!::realpath(path.c_str(), resolved))
        return std::nullopt; // missing: created in place
    std::string target(resolved);
    struct stat st {};
    // Renaming puts a new inode under this name: other hard links would keep the old content, and
    // another user's file would become ours.
    if (::lstat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1 || st.st_uid != ::geteuid())
        return std::nullopt;
    auto slash = target.rfind('/');
    // realpath gives an absolute path, so a slash is found: /srv/a.txt leads to
    // /srv/.a.txt.vhsave-XXXXXX and /a.txt to /.a.txt.vhsave-XXXXXX. Sharing the folder lets
    // rename swap the file in one step.
    std::string folder = slash == 0 ? "/" : target.substr(0, slash);
    std::string temp = folder + (folder == "/" ? "" : "/") + "." + target.substr(slash + 1) + ".vhsave-XXXXXX";
    UniqueFd file(::mkostemp(temp.data(), O_CLOEXEC));
    if (file.fd < 0)
        return std::nullopt; // folder not writable
    auto give_up = [&] {
        ::unlink(temp.c_str());
        return std::nullopt;
    };
    // mkostemp creates the file as 0600, so without this a 0644 file would become unreadable to
    // group and others.
    if (::fchmod(file.fd, st.st_mode & 07777) != 0)
        return give_up();
    struct stat made {};
    if (::fstat(file.fd, &made) != 0)
        return give_up();
    if (made.st_gid != st.st_gid && ::fchown(file.fd, static_cast<uid_t>(-1), st.st_gid) != 0)
        return give_up(); // the group could not be kept
    // From here a write failure is returned rather than nullopt: on a full disk, writing in place
    // would truncate the original and then fail as well.
    auto written = write_all(file.fd, text);
    // The data has to reach the disk before the rename, or a crash could leave the name on an
    // incomplete file.
    if (written.has_value() && ::fsync(file.fd) != 0)
        written = fail(os_error(errno));
    int closed = ::close(file.fd);
    file.fd = -1;
    if (written.has_value() && closed != 0)
        written = fail(os_error(errno));
    if (!written.has_value()) {
        ::unlink(temp.c_str());
        return written;
    }
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        ::unlink(temp.c_str());
        return std::nullopt;
    }
    return ok();
}

} // namespace

Result<std::string> text_from_bytes(std::string bytes)
{
    // NUL is valid UTF-8, so the check below would let it through.
    if (bytes.find('\0') != std::string::npos)
        return fail(editor_text::binary, ErrorKind::InvalidInput);
    if (!is_valid_utf8(bytes))
        return fail(editor_text::not_utf8, ErrorKind::InvalidInput);
    return bytes;
}

Result<std::string> open_file_for_edit(const std::optional<core::SshSessionHandle>& session, const std::string& path)
{
    if (!session) {
        auto bytes = read_local(path);
        if (!bytes.has_value())
            return std::move(bytes).error();
        return text_from_bytes(std::move(*bytes));
    }
    auto reply = core::expect_response<core::sftp::FileBytes>(core::sftp_request_blocking(
        *session, core::sftp::ReadFile { path_to_forward_slashes(path), editor_file_limit }));
    if (!reply.has_value()) {
        // The engine names a FIFO or a device with its path; the window says it as a local refusal does.
        std::string_view message = reply.error().message();
        if (reply.error().kind() == ErrorKind::InvalidInput && message.ends_with(core::sftp_text::not_file_or_folder))
            return fail(editor_text::not_regular, ErrorKind::InvalidInput);
        return std::move(reply).error();
    }
    return text_from_bytes(std::string(reply->bytes.begin(), reply->bytes.end()));
}

Result<void> save_file_contents(const std::string& path, std::string_view text,
                                const std::optional<core::SshSessionHandle>& session,
                                const core::StrandedSink& stranded)
{
    if (!session) {
        if (auto replaced = write_by_replacing(path, text))
            return std::move(*replaced);
        return write_in_place(path, text);
    }
    auto reply = core::expect_response<core::sftp::Done>(core::sftp_request_blocking(
        *session, core::sftp::WriteFile { path_to_forward_slashes(path), core::Bytes(text.begin(), text.end()), false,
                                          true, stranded }));
    if (!reply.has_value())
        return std::move(reply).error();
    return ok();
}

} // namespace vh::app
