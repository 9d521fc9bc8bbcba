// GCC 12 reports the moved-from vectors inside Result<SftpResponse> as maybe uninitialised (a known false
// positive with std::variant at -O1 and above).
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include "vornhale_core/ssh/sftp_dispatcher.h"

#include "base/log.h"
#include "base/unique_fd.h"
#include "vornhale_core/ssh/local_files.h"

#include <cerrno>
#include <fcntl.h>
#include <cstdlib>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <limits>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace vh::core {

namespace fs = std::filesystem;

namespace {

constexpr const char* dispatcher_log_target = "vornhale_core::sftp";
// The editor reads in small pieces so that an oversized file is never read much past its limit.
constexpr uint32_t read_file_piece = 8192;
constexpr uint32_t write_file_piece = 32768;
// Transfer requests: OpenSSH's sftp keeps 64 of 32 KiB in flight; larger requests within the server's limits cost
// fewer round trips for the same window.
constexpr uint32_t transfer_chunk = 64 * 1024;

Error cancelled_error() { return Error(sftp_text::cancelled, ErrorKind::Cancelled); }

Result<void> check_cancel(const CancelFlag& cancel)
{
    if (cancel && cancel->load(std::memory_order_relaxed))
        return fail(cancelled_error());
    return ok();
}

Error local_error(const std::string& path, int err) { return errno_error(path, err); }

SftpEntry to_entry(SftpName name)
{
    SftpEntry entry;
    entry.permissions = name.attrs.permissions;
    entry.is_dir = name.attrs.is_dir();
    entry.size = entry.is_dir ? std::nullopt : name.attrs.size;
    if (name.attrs.mtime)
        entry.modified = uint64_t(*name.attrs.mtime);
    entry.uid = name.attrs.uid;
    entry.gid = name.attrs.gid;
    // Version 3 carries owner and group names only inside the "ls -l" long name.
    std::vector<std::string_view> fields;
    std::string_view rest = name.longname;
    while (!rest.empty() && fields.size() < 5) {
        auto start = rest.find_first_not_of(' ');
        if (start == std::string_view::npos)
            break;
        rest.remove_prefix(start);
        auto end = rest.find(' ');
        fields.push_back(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view {} : rest.substr(end);
    }
    if (fields.size() >= 5 && fields[0].size() == 10) {
        entry.owner = std::string(fields[2]);
        entry.group = std::string(fields[3]);
    }
    entry.name = std::move(name.name);
    return entry;
}

// Lists a remote folder without "." and "..".
Result<std::vector<SftpName>> list_children(SftpClient& client, const std::string& path)
{
    auto names = client.read_dir(path);
    if (!names.has_value())
        return names;
    std::erase_if(*names, [](const SftpName& n) { return n.name == "." || n.name == ".."; });
    return names;
}

// The walks over remote trees are iterative and hold only the listings of the folders on the current path, so a
// server serving an endless or enormous tree meets these caps instead of exhausting the stack or memory. The depth
// is OpenSSH's own limit for recursive transfers (MAX_DIR_DEPTH in sftp-client.c).
constexpr size_t max_walk_depth = 64;
constexpr size_t max_walk_entries = 1'000'000;
constexpr size_t max_walk_bytes = size_t { 256 } << 20; // names, long names and resolved folder paths

class WalkBudget {
public:
    static Result<void> check_depth(size_t depth)
    {
        if (depth >= max_walk_depth)
            return fail(sftp_text::tree_too_deep, ErrorKind::InvalidInput);
        return ok();
    }

    // Lists the folder `depth` levels below the walk's start, counting what the listing holds.
    Result<std::vector<SftpName>> list(SftpClient& client, const std::string& path, size_t depth)
    {
        auto deep = check_depth(depth);
        if (!deep.has_value())
            return std::move(deep).error();
        auto children = list_children(client, path);
        if (!children.has_value())
            return children;
        m_entries += children->size();
        for (const auto& child : *children)
            m_bytes += child.name.size() + child.longname.size();
        auto within = check();
        if (!within.has_value())
            return std::move(within).error();
        return children;
    }

    // Text the walk keeps besides listings (the resolved paths of visited folders).
    Result<void> hold(size_t bytes)
    {
        m_bytes += bytes;
        return check();
    }

private:
    Result<void> check() const
    {
        if (m_entries > max_walk_entries || m_bytes > max_walk_bytes)
            return fail(sftp_text::tree_too_many_entries, ErrorKind::InvalidInput);
        return ok();
    }

    size_t m_entries = 0;
    size_t m_bytes = 0;
};

Result<SftpResponse> remove_dir(SftpClient& client, const std::string& path)
{
    if (path.empty() || path == "/")
        return fail(sftp_text::cannot_delete_folder, ErrorKind::InvalidInput);
    // A folder whose files are gone and whose sub-folders (by name) still wait; removed when none is left.
    struct Frame {
        std::string path;
        std::vector<std::string> folders;
    };
    std::vector<Frame> frames;
    WalkBudget budget;
    auto enter = [&](std::string folder) -> Result<void> {
        auto children = budget.list(client, folder, frames.size());
        if (!children.has_value())
            return std::move(children).error();
        Frame frame { std::move(folder), {} };
        for (auto& child : *children) {
            if (child.attrs.is_dir()) {
                frame.folders.push_back(std::move(child.name));
                continue;
            }
            auto removed = client.remove(remote_child_path(frame.path, child.name));
            if (!removed.has_value())
                return removed;
        }
        frames.push_back(std::move(frame));
        return ok();
    };
    auto entered = enter(path);
    if (!entered.has_value())
        return std::move(entered).error();
    while (!frames.empty()) {
        Frame& top = frames.back();
        if (top.folders.empty()) {
            auto removed = client.rmdir(top.path);
            if (!removed.has_value())
                return std::move(removed).error();
            frames.pop_back();
            continue;
        }
        // Last listed first, as a last-in, first-out stack of the listed folders would take them.
        std::string child = remote_child_path(top.path, top.folders.back());
        top.folders.pop_back();
        entered = enter(std::move(child));
        if (!entered.has_value())
            return std::move(entered).error();
    }
    return sftp::Done {};
}

// A failed exclusive create: the taken name gets its own text (version 3 servers answer a plain failure).
Error create_error(SftpClient& client, const std::string& path, Error error)
{
    if (client.is_usable() && client.stat(path).has_value())
        return Error(sftp_text::already_exists, ErrorKind::InvalidInput);
    return error;
}

// How far the writes into a temporary got: `confirmed` bytes answered by the server, `sent` bytes put on the wire.
struct WrittenSpan {
    uint64_t confirmed = 0;
    uint64_t sent = 0;
};

Result<void> write_bytes(SftpClient& client, const std::string& handle, const Bytes& data, WrittenSpan* span = nullptr)
{
    size_t offset = 0;
    WrittenSpan ignored;
    WrittenSpan& written = span ? *span : ignored;
    return client.write_all(
        handle, write_file_piece,
        [&](std::span<uint8_t> buffer) -> Result<size_t> {
            size_t n = std::min(buffer.size(), data.size() - offset);
            std::copy_n(data.begin() + static_cast<ptrdiff_t>(offset), n, buffer.begin());
            offset += n;
            written.sent += n;
            return n;
        },
        [&](uint64_t n) { written.confirmed += n; }, [] { return ok(); });
}

Result<SftpResponse> write_file(SftpClient& client, const sftp::WriteFile& request)
{
    auto handle = client.open_file(request.path,
                                   request.exclusive ? sftp_write_create_exclusive : sftp_write_create_truncate);
    if (!handle.has_value()) {
        if (request.exclusive)
            return fail(create_error(client, request.path, std::move(handle).error()));
        return std::move(handle).error();
    }
    auto written = write_bytes(client, *handle, request.data);
    if (!written.has_value())
        return std::move(written).error();
    auto closed = client.close_handle(*handle);
    if (!closed.has_value())
        return std::move(closed).error();
    return sftp::Done {};
}

Result<SftpResponse> set_attributes(SftpClient& client, const sftp::SetAttributes& request)
{
    SftpAttrs attrs;
    attrs.permissions = request.permissions;
    attrs.uid = request.uid;
    attrs.gid = request.gid;
    // Version 3 sends owner and group only as a pair: fill the missing one from the current attributes.
    if (attrs.uid.has_value() != attrs.gid.has_value()) {
        auto current = client.stat(request.path);
        if (!current.has_value())
            return std::move(current).error();
        if (!attrs.uid)
            attrs.uid = current->uid;
        if (!attrs.gid)
            attrs.gid = current->gid;
    }
    auto set = client.setstat(request.path, attrs);
    if (!set.has_value())
        return std::move(set).error();
    return sftp::Done {};
}

// ---- transfers ----

struct Progress {
    ProgressCallback callback;
    uint64_t done = 0;
    uint64_t total = 0;
    void report() const
    {
        if (callback && *callback)
            (*callback)(done, total);
    }
};

using LocalId = std::pair<dev_t, ino_t>;

Error not_file_or_folder(const std::string& path)
{
    return Error(fmt::format("{}: {}", path, sftp_text::not_file_or_folder), ErrorKind::InvalidInput);
}

// A remote entry that is neither a file nor a folder (a FIFO, a device, a socket) is never opened. Entries
// without a type (servers that send bare permission bits) are taken as files.
Result<void> check_remote_kind(const SftpAttrs& attrs, const std::string& path)
{
    if (!attrs.permissions)
        return ok();
    uint32_t type = *attrs.permissions & 0170000;
    if (type == 0 || type == 0100000 || type == 0040000)
        return ok();
    return fail(not_file_or_folder(path));
}

Result<SftpResponse> read_file(SftpClient& client, const sftp::ReadFile& request)
{
    auto attrs = client.stat(request.path);
    if (!attrs.has_value())
        return std::move(attrs).error();
    if (attrs->is_dir())
        return fail(sftp_text::cannot_edit_folder, ErrorKind::InvalidInput);
    // A FIFO or a device would keep the server's read waiting or never end.
    auto kind = check_remote_kind(*attrs, request.path);
    if (!kind.has_value())
        return std::move(kind).error();
    if (attrs->size && *attrs->size > request.max_bytes)
        return fail(sftp_text::too_large_to_edit, ErrorKind::InvalidInput);
    auto handle = client.open_file(request.path, sftp_read_flag);
    if (!handle.has_value())
        return std::move(handle).error();
    Bytes bytes;
    if (attrs->size)
        bytes.reserve(static_cast<size_t>(*attrs->size));
    uint64_t limit = request.max_bytes == std::numeric_limits<uint64_t>::max() ? request.max_bytes
                                                                                : request.max_bytes + 1;
    auto read = client.read_all(
        *handle, read_file_piece, limit,
        [&](std::span<const uint8_t> data) -> Result<void> {
            bytes.insert(bytes.end(), data.begin(), data.end());
            return ok();
        },
        [] { return ok(); });
    if (!read.has_value())
        return std::move(read).error();
    auto closed = client.close_handle(*handle);
    if (!closed.has_value())
        return std::move(closed).error();
    if (bytes.size() > request.max_bytes)
        return fail(sftp_text::too_large_to_edit, ErrorKind::InvalidInput);
    return sftp::FileBytes { std::move(bytes) };
}

// The folder and the name of a remote path ("" as folder for a bare name).
std::pair<std::string, std::string> split_remote(const std::string& path)
{
    auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return { std::string(), path };
    return { slash == 0 ? std::string("/") : path.substr(0, slash), path.substr(slash + 1) };
}

// Removes a remote temporary file after a failed or cancelled upload or save. What cannot be removed (a dead
// channel, one cut off inside a request, a refused removal) keeps its hidden temporary name, never the final one, and goes to `stranded` so the
// requester can remove it on a later session, with what identifies it: what the server reports of it when it can
// still be asked, else the size the writes can have left.
void discard_remote_temp(SftpClient& client, const std::string* handle, const std::string& temp,
                         const StrandedSink& stranded, WrittenSpan written)
{
    SftpClient::CleanUp cleaning(client);
    bool removed = false;
    StrandedFile left { temp, written.confirmed, std::max(written.confirmed, written.sent), std::nullopt };
    if (client.is_usable()) {
        if (handle)
            (void)client.close_handle(*handle);
        if (client.is_usable()) {
            auto gone = client.remove(temp);
            removed = gone.has_value() || gone.error().kind() == ErrorKind::NotFound;
            if (!removed && client.is_usable()) {
                auto attrs = client.stat(temp);
                if (attrs.has_value() && attrs->size && !attrs->is_dir()) {
                    left.size_min = left.size_max = *attrs->size;
                    left.modified = attrs->mtime;
                }
            }
        }
    }
    if (removed)
        return;
    log::warn(dispatcher_log_target, "could not remove the temporary {} on the server", temp);
    if (stranded && *stranded)
        (*stranded)(left);
}

// A temporary whose creation got no answer because the channel died: the server may have made it before (empty),
// so it is remembered for a later session (which forgets it when it is not there).
void discard_if_maybe_made(SftpClient& client, const std::string& temp, const StrandedSink& stranded)
{
    if (!client.is_usable())
        discard_remote_temp(client, nullptr, temp, stranded, {});
}

// The file written whole to a hidden temporary beside it and put in its place in one step, so that a failure
// half-way (a full disk, a dropped connection) leaves the file as it was. Where replacing is impossible or would
// change the file, it is written in place as before.
Result<SftpResponse> replace_file(SftpClient& client, const sftp::WriteFile& request)
{
    auto write_in_place = [&]() { return write_file(client, sftp::WriteFile { request.path, request.data }); };
    if (!client.has_posix_rename()) {
        static std::once_flag logged;
        std::call_once(logged, [] { log::info(dispatcher_log_target, "the server has no posix-rename; files are saved in place"); });
        return write_in_place();
    }
    // Through a link the temporary goes beside its target, so the link stays a link. A missing file (or a path
    // the server cannot resolve) is left to the plain write and its own error.
    auto target = client.realpath(request.path);
    if (!target.has_value())
        return write_in_place();
    auto original = client.stat(*target);
    if (!original.has_value() || !original->permissions || (*original->permissions & 0170000) != 0100000)
        return write_in_place();
    auto [folder, name] = split_remote(*target);
    if (name.empty())
        return write_in_place();
    const std::string temp = remote_child_path(folder, transfer_temp_name(name));
    // Created with the file's own mode (the server's umask may narrow it; the exact mode is set before the
    // rename), never the server's default: a broken save must not leave the new text readable to more people.
    const uint32_t file_mode = *original->permissions & 07777;
    auto handle = client.open_file(temp, sftp_write_create_exclusive, file_mode);
    if (!handle.has_value()) {
        // A folder we may not write into still holds a file we may write.
        if (handle.error().native_code() == int64_t(SftpStatus::PermissionDenied) && client.is_usable())
            return write_in_place();
        discard_if_maybe_made(client, temp, request.stranded);
        return std::move(handle).error();
    }
    WrittenSpan span;
    auto written = write_bytes(client, *handle, request.data, &span);
    if (!written.has_value()) {
        discard_remote_temp(client, &*handle, temp, request.stranded, span);
        return std::move(written).error();
    }
    auto failed = [&](Error error) -> Result<SftpResponse> {
        discard_remote_temp(client, nullptr, temp, request.stranded, span);
        return fail(std::move(error));
    };
    auto closed = client.close_handle(*handle);
    if (!closed.has_value())
        return failed(std::move(closed).error());
    // The temporary belongs to us: over a file of another owner or group it would hand the file over.
    auto made = client.stat(temp);
    if (!made.has_value())
        return failed(std::move(made).error());
    if (made->uid != original->uid || made->gid != original->gid) {
        discard_remote_temp(client, nullptr, temp, request.stranded, span);
        return write_in_place();
    }
    SftpAttrs mode;
    mode.permissions = file_mode;
    auto moded = client.setstat(temp, mode);
    if (!moded.has_value())
        return failed(std::move(moded).error());
    auto replaced = client.posix_rename(temp, *target);
    if (!replaced.has_value())
        return failed(std::move(replaced).error());
    return sftp::Done {};
}

Result<uint64_t> remote_tree_size(SftpClient& client, const std::string& path, const CancelFlag& cancel)
{
    struct Frame {
        std::string path;
        std::vector<SftpName> children;
        size_t next = 0;
    };
    std::vector<Frame> frames;
    std::set<std::string> visited;
    WalkBudget budget;
    uint64_t sum = 0;
    // Adds a file's size, or enters a folder not seen before (links are followed, so a folder can come back).
    auto visit = [&](std::string current) -> Result<void> {
        auto stop = check_cancel(cancel);
        if (!stop.has_value())
            return stop;
        auto attrs = client.stat(current);
        if (!attrs.has_value())
            return std::move(attrs).error();
        if (!attrs->is_dir()) {
            auto kind = check_remote_kind(*attrs, current);
            if (!kind.has_value())
                return kind;
            sum += attrs->size.value_or(0);
            return ok();
        }
        auto real = client.realpath(current);
        if (!real.has_value())
            return std::move(real).error();
        if (visited.contains(*real))
            return ok();
        auto held = budget.hold(real->size());
        if (!held.has_value())
            return held;
        visited.insert(std::move(*real));
        auto children = budget.list(client, current, frames.size());
        if (!children.has_value())
            return std::move(children).error();
        frames.push_back(Frame { std::move(current), std::move(*children) });
        return ok();
    };
    auto visited_root = visit(path);
    if (!visited_root.has_value())
        return std::move(visited_root).error();
    while (!frames.empty()) {
        Frame& top = frames.back();
        if (top.next == top.children.size()) {
            frames.pop_back();
            continue;
        }
        const SftpName& child = top.children[top.next++];
        if (!is_safe_remote_name(child.name))
            return fail(fmt::format("{}: {}", sftp_text::invalid_remote_name, child.name), ErrorKind::InvalidInput);
        auto done = visit(remote_child_path(top.path, child.name));
        if (!done.has_value())
            return std::move(done).error();
    }
    return sum;
}

// Copies one local regular file to a hidden temporary beside the remote target, renamed to the target's name only
// once every byte is confirmed and the handle is closed. The protocol's plain rename never replaces an entry.
// `span` says how far the writes got; `modified` is the server's time of the written file, when it tells it.
Result<void> upload_file(SftpClient& client, const fs::path& local, const std::string& remote,
                         const sftp::Upload& request, Progress& progress, WrittenSpan& span,
                         std::optional<uint32_t>& modified)
{
    auto opened = open_regular_for_read(local.string());
    if (!opened.has_value())
        return std::move(opened).error();
    UniqueFd file(*opened);
    auto [folder, name] = split_remote(remote);
    if (name.empty())
        return fail(sftp_text::invalid_remote_name, ErrorKind::InvalidInput);
    const std::string temp = remote_child_path(folder, transfer_temp_name(name));
    auto handle = client.open_file(temp, sftp_write_create_exclusive);
    if (!handle.has_value()) {
        discard_if_maybe_made(client, temp, request.stranded);
        return std::move(handle).error();
    }
    auto written = client.write_all(
        *handle, transfer_chunk,
        [&](std::span<uint8_t> buffer) -> Result<size_t> {
            for (;;) {
                ssize_t n = ::read(file.fd, buffer.data(), buffer.size());
                if (n >= 0) {
                    span.sent += uint64_t(n);
                    return size_t(n);
                }
                if (errno != EINTR)
                    return fail(local_error(local.string(), errno));
            }
        },
        [&](uint64_t n) {
            span.confirmed += n;
            progress.done += n;
            progress.report();
        },
        [&] { return check_cancel(request.cancel); });
    if (!written.has_value()) {
        discard_remote_temp(client, &*handle, temp, request.stranded, span);
        return written;
    }
    auto closed = client.close_handle(*handle);
    if (!closed.has_value()) {
        discard_remote_temp(client, nullptr, temp, request.stranded, span);
        return closed;
    }
    // Read from the hidden temporary, which nobody else writes; the rename keeps the time.
    if (request.written) {
        if (auto attrs = client.stat(temp); attrs.has_value())
            modified = attrs->mtime;
    }
    auto renamed = client.rename(temp, remote);
    if (!renamed.has_value()) {
        discard_remote_temp(client, nullptr, temp, request.stranded, span);
        SftpClient::CleanUp cleaning(client);
        if (!client.is_usable())
            return renamed;
        return fail(create_error(client, remote, std::move(renamed).error()));
    }
    return ok();
}

void mark_created(const CreatedFlag& created)
{
    if (created)
        created->store(true, std::memory_order_relaxed);
}

Result<SftpResponse> upload(SftpClient& client, const sftp::Upload& request)
{
    auto existing = client.stat(request.remote_path);
    if (existing.has_value())
        return fail(sftp_text::already_exists, ErrorKind::InvalidInput);
    if (existing.error().native_code() != int64_t(SftpStatus::NoSuchFile) || existing.error().kind() != ErrorKind::NotFound)
        return std::move(existing).error();

    auto total = local_total_size(request.local_path, request.cancel);
    if (!total.has_value())
        return std::move(total).error();
    Progress progress { request.progress, 0, *total };
    progress.report();

    std::set<LocalId> visited;
    std::vector<std::pair<fs::path, std::string>> stack { { fs::path(request.local_path), request.remote_path } };
    while (!stack.empty()) {
        auto [local, remote] = std::move(stack.back());
        stack.pop_back();
        auto stop = check_cancel(request.cancel);
        if (!stop.has_value())
            return std::move(stop).error();
        struct stat st {};
        if (::stat(local.c_str(), &st) != 0)
            return fail(local_error(local.string(), errno));
        if (S_ISDIR(st.st_mode)) {
            if (!visited.insert({ st.st_dev, st.st_ino }).second)
                continue; // a link back into the tree
            auto made = client.mkdir(remote);
            if (!made.has_value())
                return std::move(made).error();
            if (remote == request.remote_path)
                mark_created(request.created);
            if (request.written) {
                std::lock_guard hold(request.written->lock);
                request.written->folders.push_back(remote);
            }
            std::error_code ec;
            for (fs::directory_iterator it(local, ec), end; !ec && it != end; it.increment(ec))
                stack.emplace_back(it->path(), join_remote_path(remote, it->path().filename().string()));
            if (ec)
                return fail(local_error(local.string(), ec.value()));
            continue;
        }
        WrittenSpan span;
        std::optional<uint32_t> modified;
        auto copied = upload_file(client, local, remote, request, progress, span, modified);
        if (!copied.has_value())
            return std::move(copied).error();
        if (remote == request.remote_path)
            mark_created(request.created);
        if (request.written) {
            auto [folder, name] = split_remote(remote);
            std::lock_guard hold(request.written->lock);
            request.written->files.push_back({ std::string(folder), std::string(name), span.confirmed, modified });
        }
    }
    return sftp::Done {};
}

// The mode a plain create gives a file: 0666 less the umask. It is read from /proc because umask() can only be
// read by setting it, which would race with other threads creating files.
mode_t default_file_mode()
{
    static const mode_t mode = [] {
        mode_t mask = 022;
        std::ifstream status("/proc/self/status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.starts_with("Umask:")) {
                mask = mode_t(std::strtoul(line.c_str() + 6, nullptr, 8));
                break;
            }
        }
        return mode_t(0666 & ~mask);
    }();
    return mode;
}

// Copies one remote file into a hidden temporary beside the local target, created exclusively and without following
// a link (0600 while incomplete), then renamed to the target's name without replacing anything. A failure or a
// cancel removes the temporary.
Result<void> download_file(SftpClient& client, const std::string& remote, const fs::path& local,
                           const sftp::Download& request, Progress& progress)
{
    if (local.has_parent_path() && !local.parent_path().empty()) {
        std::error_code ec;
        fs::create_directories(local.parent_path(), ec);
        if (ec)
            return fail(local_error(local.parent_path().string(), ec.value()));
    }
    struct stat existing {};
    if (::lstat(local.c_str(), &existing) == 0)
        return fail(S_ISLNK(existing.st_mode) ? sftp_text::target_is_link : sftp_text::already_exists,
                    ErrorKind::InvalidInput);
    auto handle = client.open_file(remote, sftp_read_flag);
    if (!handle.has_value())
        return std::move(handle).error();
    fs::path temp;
    int fd = -1;
    // A clash with another temporary of the same name is next to impossible; a few tries settle it.
    for (int attempt = 0; attempt < 4 && fd < 0; ++attempt) {
        temp = local.parent_path() / transfer_temp_name(local.filename().string());
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        auto error = local_error(temp.string(), errno);
        SftpClient::CleanUp cleaning(client);
        if (client.is_usable())
            (void)client.close_handle(*handle);
        return fail(std::move(error));
    }
    UniqueFd file(fd);
    auto discard = [&](Error error) -> Result<void> {
        ::unlink(temp.c_str());
        // After a cancel the channel is dropped anyway: a server that stopped answering must not hold the session
        // for the handle's close.
        SftpClient::CleanUp cleaning(client);
        if (client.is_usable() && error.message() != sftp_text::cancelled)
            (void)client.close_handle(*handle);
        return fail(std::move(error));
    };
    auto read = client.read_all(
        *handle, transfer_chunk, std::numeric_limits<uint64_t>::max(),
        [&](std::span<const uint8_t> data) -> Result<void> {
            while (!data.empty()) {
                ssize_t n = ::write(file.fd, data.data(), data.size());
                if (n < 0 && errno == EINTR)
                    continue;
                if (n < 0)
                    return fail(local_error(local.string(), errno));
                if (n == 0)
                    return fail(local_error(local.string(), EIO));
                progress.done += uint64_t(n);
                data = data.subspan(size_t(n));
            }
            progress.report();
            return ok();
        },
        [&] { return check_cancel(request.cancel); });
    if (!read.has_value())
        return discard(std::move(read).error());
    if (::fchmod(file.fd, default_file_mode()) != 0)
        return discard(local_error(local.string(), errno));
    struct stat wrote {};
    if (::fstat(file.fd, &wrote) != 0)
        return discard(local_error(local.string(), errno));
    int closing = file.fd;
    file.fd = -1;
    if (::close(closing) != 0)
        return discard(local_error(local.string(), errno));
    auto closed = client.close_handle(*handle);
    if (!closed.has_value()) {
        ::unlink(temp.c_str());
        return closed;
    }
    auto renamed = rename_no_replace(temp.string(), local.string());
    if (!renamed.has_value()) {
        ::unlink(temp.c_str());
        return renamed;
    }
    if (local == fs::path(request.local_path))
        mark_created(request.created);
    if (request.written) {
        std::lock_guard hold(request.written->lock);
        request.written->files.push_back({ local.string(), uint64_t(wrote.st_dev), uint64_t(wrote.st_ino),
                                           uint64_t(wrote.st_size),
                                           int64_t(wrote.st_mtim.tv_sec) * 1'000'000'000 + wrote.st_mtim.tv_nsec });
    }
    return ok();
}

Result<SftpResponse> download(SftpClient& client, const sftp::Download& request)
{
    // lstat: a dangling link at the target must count as taken too.
    struct stat existing {};
    if (::lstat(request.local_path.c_str(), &existing) == 0)
        return fail(S_ISLNK(existing.st_mode) ? sftp_text::target_is_link : sftp_text::already_exists,
                    ErrorKind::InvalidInput);

    auto total = remote_tree_size(client, request.remote_path, request.cancel);
    if (!total.has_value())
        return std::move(total).error();
    Progress progress { request.progress, 0, *total };
    progress.report();

    // A folder being copied: its listing and how many of its entries (from the end) are still to copy.
    struct Frame {
        std::string remote;
        fs::path local;
        std::vector<SftpName> children;
        size_t left = 0;
    };
    std::vector<Frame> frames;
    std::set<std::string> visited;
    WalkBudget budget;
    auto copy = [&](std::string remote, fs::path local) -> Result<void> {
        auto stop = check_cancel(request.cancel);
        if (!stop.has_value())
            return stop;
        auto attrs = client.stat(remote);
        if (!attrs.has_value())
            return std::move(attrs).error();
        if (!attrs->is_dir()) {
            auto kind = check_remote_kind(*attrs, remote);
            if (!kind.has_value())
                return kind;
            return download_file(client, remote, local, request, progress);
        }
        auto real = client.realpath(remote);
        if (!real.has_value())
            return std::move(real).error();
        if (visited.contains(*real))
            return ok(); // a link back into the tree
        auto held = budget.hold(real->size());
        if (!held.has_value())
            return held;
        visited.insert(std::move(*real));
        auto deep = WalkBudget::check_depth(frames.size());
        if (!deep.has_value())
            return deep;
        if (::mkdir(local.c_str(), 0777) != 0)
            return fail(local_error(local.string(), errno));
        if (local == fs::path(request.local_path))
            mark_created(request.created);
        if (request.written) {
            std::lock_guard hold(request.written->lock);
            request.written->folders.push_back(local.string());
        }
        auto children = budget.list(client, remote, frames.size());
        if (!children.has_value())
            return std::move(children).error();
        // The names are joined onto a local folder: none may climb out of it.
        for (const auto& child : *children) {
            if (!is_safe_remote_name(child.name))
                return fail(fmt::format("{}: {}", sftp_text::invalid_remote_name, child.name),
                            ErrorKind::InvalidInput);
        }
        size_t count = children->size();
        frames.push_back(Frame { std::move(remote), std::move(local), std::move(*children), count });
        return ok();
    };
    auto copied = copy(request.remote_path, fs::path(request.local_path));
    if (!copied.has_value())
        return std::move(copied).error();
    while (!frames.empty()) {
        Frame& top = frames.back();
        if (top.left == 0) {
            frames.pop_back();
            continue;
        }
        // Last listed first, as a last-in, first-out stack of the listed entries would take them.
        const SftpName& child = top.children[--top.left];
        copied = copy(remote_child_path(top.remote, child.name), top.local / child.name);
        if (!copied.has_value())
            return std::move(copied).error();
    }
    return sftp::Done {};
}

} // namespace

std::string remote_child_path(std::string_view parent, std::string_view name)
{
    if (parent.empty())
        return std::string(name);
    if (parent.ends_with('/'))
        return std::string(parent) + std::string(name);
    return std::string(parent) + "/" + std::string(name);
}

std::string join_remote_path(std::string_view parent, std::string_view name)
{
    if (parent.empty() || parent == "/")
        return "/" + std::string(name);
    return remote_child_path(parent, name);
}

bool is_safe_remote_name(std::string_view name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos
        && name.find('\0') == std::string_view::npos;
}

SftpReply perform_sftp_request(SftpClient& client, const SftpRequest& request)
{
    return std::visit(
        [&](const auto& r) -> Result<SftpResponse> {
            using R = std::decay_t<decltype(r)>;
            if constexpr (std::is_same_v<R, sftp::ListDir>) {
                auto names = list_children(client, r.path);
                if (!names.has_value())
                    return std::move(names).error();
                sftp::Entries entries;
                entries.entries.reserve(names->size());
                for (auto& name : *names)
                    entries.entries.push_back(to_entry(std::move(name)));
                return entries;
            } else if constexpr (std::is_same_v<R, sftp::CreateDir>) {
                auto made = client.mkdir(r.path);
                if (!made.has_value())
                    return std::move(made).error();
                return sftp::Done {};
            } else if constexpr (std::is_same_v<R, sftp::Rename>) {
                auto renamed = r.replace ? client.posix_rename(r.from, r.to) : client.rename(r.from, r.to);
                if (!renamed.has_value())
                    return std::move(renamed).error();
                return sftp::Done {};
            } else if constexpr (std::is_same_v<R, sftp::RemoveDir>) {
                if (r.recursive)
                    return remove_dir(client, r.path);
                if (r.path.empty() || r.path == "/")
                    return fail(sftp_text::cannot_delete_folder, ErrorKind::InvalidInput);
                auto removed = client.rmdir(r.path);
                if (!removed.has_value())
                    return std::move(removed).error();
                return sftp::Done {};
            } else if constexpr (std::is_same_v<R, sftp::RemoveFile>) {
                auto removed = client.remove(r.path);
                if (!removed.has_value())
                    return std::move(removed).error();
                return sftp::Done {};
            } else if constexpr (std::is_same_v<R, sftp::Canonicalize>) {
                auto path = client.realpath(r.path);
                if (!path.has_value())
                    return std::move(path).error();
                return sftp::Path { std::move(*path) };
            } else if constexpr (std::is_same_v<R, sftp::Upload>) {
                return upload(client, r);
            } else if constexpr (std::is_same_v<R, sftp::Download>) {
                return download(client, r);
            } else if constexpr (std::is_same_v<R, sftp::ReadFile>) {
                return read_file(client, r);
            } else if constexpr (std::is_same_v<R, sftp::WriteFile>) {
                return r.replace ? replace_file(client, r) : write_file(client, r);
            } else {
                return set_attributes(client, r);
            }
        },
        request);
}

bool is_transfer(const SftpRequest& request)
{
    return std::holds_alternative<sftp::Upload>(request) || std::holds_alternative<sftp::Download>(request);
}

SftpReply run_sftp_request(SshConnection& connection, SftpSessionSlot& slot, SftpRequest request,
                           SftpClient::IdleHook serve_others)
{
    if (!slot.client) {
        auto opened = SftpClient::open(connection, slot.reply_timeout);
        if (!opened.has_value())
            return std::move(opened).error();
        slot.client = std::move(*opened);
    }
    if (!slot.client)
        return fail(sftp_text::unavailable, ErrorKind::Closed);
    if (serve_others)
        slot.client->set_idle_hook(std::move(serve_others));
    auto result = perform_sftp_request(*slot.client, request);
    if (slot.client)
        (void)slot.client->take_idle_hook();
    if (!result.has_value()) {
        const auto& error = result.error();
        // A cancelled transfer may still have replies under way, a dead or silent channel answers nothing more,
        // and one cut off inside a request takes nothing more: the next request starts on a fresh channel.
        if (error.message() == sftp_text::cancelled || !slot.client->is_usable()) {
            log::debug(dispatcher_log_target, "dropping the SFTP channel after: {}", error.message());
            slot.client.reset();
        }
    }
    return result;
}

} // namespace vh::core
