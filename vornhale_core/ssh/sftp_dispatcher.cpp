// GCC 12 reports the moved-from vectors inside Result<SftpResponse> as maybe uninitialised (a known false
// positive with std::variant at -O1 and above).
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include "vornhale_core/ssh/sftp_dispatcher.h"

#include "base/log.h"


#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <fmt/format.h>
#include <limits>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace vh::core {

namespace fs = std::filesystem;

namespace {

constexpr const char* log_target = "vornhale_core::sftp";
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

// Closes a file descriptor when the copy ends, whatever the path.
struct Fd {
    int fd = -1;
    explicit Fd(int f) : fd(f) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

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

Result<SftpResponse> remove_dir(SftpClient& client, const std::string& path)
{
    if (path.empty() || path == "/")
        return fail(sftp_text::cannot_delete_folder, ErrorKind::InvalidInput);
    std::vector<std::pair<std::string, bool>> stack { { path, false } };
    while (!stack.empty()) {
        auto [current, visited] = std::move(stack.back());
        stack.pop_back();
        if (visited) {
            auto removed = client.rmdir(current);
            if (!removed.has_value())
                return std::move(removed).error();
            continue;
        }
        stack.emplace_back(current, true);
        auto children = list_children(client, current);
        if (!children.has_value())
            return std::move(children).error();
        for (auto& child : *children) {
            auto child_path = remote_child_path(current, child.name);
            if (child.attrs.is_dir()) {
                stack.emplace_back(std::move(child_path), false);
            } else {
                auto removed = client.remove(child_path);
                if (!removed.has_value())
                    return std::move(removed).error();
            }
        }
    }
    return sftp::Done {};
}

Result<SftpResponse> read_file(SftpClient& client, const sftp::ReadFile& request)
{
    auto attrs = client.stat(request.path);
    if (!attrs.has_value())
        return std::move(attrs).error();
    if (attrs->is_dir())
        return fail(sftp_text::cannot_edit_folder, ErrorKind::InvalidInput);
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

Result<SftpResponse> write_file(SftpClient& client, const sftp::WriteFile& request)
{
    auto handle = client.open_file(request.path, sftp_write_create_truncate);
    if (!handle.has_value())
        return std::move(handle).error();
    size_t offset = 0;
    auto written = client.write_all(
        *handle, write_file_piece,
        [&](std::span<uint8_t> buffer) -> Result<size_t> {
            size_t n = std::min(buffer.size(), request.data.size() - offset);
            std::copy_n(request.data.begin() + static_cast<ptrdiff_t>(offset), n, buffer.begin());
            offset += n;
            return n;
        },
        [](uint64_t) {}, [] { return ok(); });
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

Result<uint64_t> local_tree_size(const fs::path& path, const CancelFlag& cancel, std::set<LocalId>& visited)
{
    auto stop = check_cancel(cancel);
    if (!stop.has_value())
        return std::move(stop).error();
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return fail(local_error(path.string(), errno));
    if (!S_ISDIR(st.st_mode))
        return uint64_t(st.st_size);
    if (!visited.insert({ st.st_dev, st.st_ino }).second)
        return uint64_t { 0 };
    std::error_code ec;
    uint64_t sum = 0;
    for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) {
        auto size = local_tree_size(it->path(), cancel, visited);
        if (!size.has_value())
            return size;
        sum += *size;
    }
    if (ec)
        return fail(local_error(path.string(), ec.value()));
    return sum;
}

Result<uint64_t> remote_tree_size(SftpClient& client, const std::string& path, const CancelFlag& cancel,
                                  std::set<std::string>& visited)
{
    auto stop = check_cancel(cancel);
    if (!stop.has_value())
        return std::move(stop).error();
    auto attrs = client.stat(path);
    if (!attrs.has_value())
        return std::move(attrs).error();
    if (!attrs->is_dir())
        return attrs->size.value_or(0);
    auto real = client.realpath(path);
    if (!real.has_value())
        return std::move(real).error();
    if (!visited.insert(*real).second)
        return uint64_t { 0 };
    auto children = list_children(client, path);
    if (!children.has_value())
        return std::move(children).error();
    uint64_t sum = 0;
    for (const auto& child : *children) {
        if (!is_safe_remote_name(child.name))
            return fail(fmt::format("{}: {}", sftp_text::invalid_remote_name, child.name), ErrorKind::InvalidInput);
        auto size = remote_tree_size(client, remote_child_path(path, child.name), cancel, visited);
        if (!size.has_value())
            return size;
        sum += *size;
    }
    return sum;
}

Result<SftpResponse> upload(SftpClient& client, const sftp::Upload& request)
{
    auto existing = client.stat(request.remote_path);
    if (existing.has_value())
        return fail(sftp_text::already_exists, ErrorKind::InvalidInput);
    if (existing.error().native_code() != int64_t(SftpStatus::NoSuchFile) || existing.error().kind() != ErrorKind::NotFound)
        return std::move(existing).error();

    std::set<LocalId> measured;
    auto total = local_tree_size(request.local_path, request.cancel, measured);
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
            std::error_code ec;
            for (fs::directory_iterator it(local, ec), end; !ec && it != end; it.increment(ec))
                stack.emplace_back(it->path(), join_remote_path(remote, it->path().filename().string()));
            if (ec)
                return fail(local_error(local.string(), ec.value()));
            continue;
        }
        Fd file(::open(local.c_str(), O_RDONLY | O_CLOEXEC));
        if (file.fd < 0)
            return fail(local_error(local.string(), errno));
        auto handle = client.open_file(remote, sftp_write_create_truncate);
        if (!handle.has_value())
            return std::move(handle).error();
        auto written = client.write_all(
            *handle, transfer_chunk,
            [&](std::span<uint8_t> buffer) -> Result<size_t> {
                for (;;) {
                    ssize_t n = ::read(file.fd, buffer.data(), buffer.size());
                    if (n >= 0)
                        return size_t(n);
                    if (errno != EINTR)
                        return fail(local_error(local.string(), errno));
                }
            },
            [&](uint64_t n) {
                progress.done += n;
                progress.report();
            },
            [&] { return check_cancel(request.cancel); });
        if (!written.has_value())
            return std::move(written).error();
        auto closed = client.close_handle(*handle);
        if (!closed.has_value())
            return std::move(closed).error();
    }
    return sftp::Done {};
}

Result<SftpResponse> download(SftpClient& client, const sftp::Download& request)
{
    struct stat existing {};
    if (::stat(request.local_path.c_str(), &existing) == 0)
        return fail(sftp_text::already_exists, ErrorKind::InvalidInput);

    std::set<std::string> measured;
    auto total = remote_tree_size(client, request.remote_path, request.cancel, measured);
    if (!total.has_value())
        return std::move(total).error();
    Progress progress { request.progress, 0, *total };
    progress.report();

    std::set<std::string> visited;
    std::vector<std::pair<std::string, fs::path>> stack { { request.remote_path, fs::path(request.local_path) } };
    while (!stack.empty()) {
        auto [remote, local] = std::move(stack.back());
        stack.pop_back();
        auto stop = check_cancel(request.cancel);
        if (!stop.has_value())
            return std::move(stop).error();
        auto attrs = client.stat(remote);
        if (!attrs.has_value())
            return std::move(attrs).error();
        if (attrs->is_dir()) {
            auto real = client.realpath(remote);
            if (!real.has_value())
                return std::move(real).error();
            if (!visited.insert(*real).second)
                continue; // a link back into the tree
            if (::mkdir(local.c_str(), 0777) != 0)
                return fail(local_error(local.string(), errno));
            auto children = list_children(client, remote);
            if (!children.has_value())
                return std::move(children).error();
            for (const auto& child : *children) {
                // The name is joined onto a local folder: it must not climb out of it.
                if (!is_safe_remote_name(child.name))
                    return fail(fmt::format("{}: {}", sftp_text::invalid_remote_name, child.name),
                                ErrorKind::InvalidInput);
                stack.emplace_back(remote_child_path(remote, child.name), local / child.name);
            }
            continue;
        }
        if (local.has_parent_path() && !local.parent_path().empty()) {
            std::error_code ec;
            fs::create_directories(local.parent_path(), ec);
            if (ec)
                return fail(local_error(local.parent_path().string(), ec.value()));
        }
        auto handle = client.open_file(remote, sftp_read_flag);
        if (!handle.has_value())
            return std::move(handle).error();
        Fd file(::open(local.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
        if (file.fd < 0) {
            auto error = local_error(local.string(), errno);
            (void)client.close_handle(*handle);
            return fail(std::move(error));
        }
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
            return std::move(read).error();
        auto closed = client.close_handle(*handle);
        if (!closed.has_value())
            return std::move(closed).error();
    }
    return sftp::Done {};
}

Result<SftpResponse> perform(SftpClient& client, const SftpRequest& request)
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
                auto renamed = client.rename(r.from, r.to);
                if (!renamed.has_value())
                    return std::move(renamed).error();
                return sftp::Done {};
            } else if constexpr (std::is_same_v<R, sftp::RemoveDir>) {
                return remove_dir(client, r.path);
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
                return write_file(client, r);
            } else {
                return set_attributes(client, r);
            }
        },
        request);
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

SftpReply run_sftp_request(SshConnection& connection, SftpSessionSlot& slot, SftpRequest request)
{
    if (!slot.client) {
        auto opened = SftpClient::open(connection);
        if (!opened.has_value())
            return std::move(opened).error();
        slot.client = std::move(*opened);
    }
    if (!slot.client)
        return fail(sftp_text::unavailable, ErrorKind::Closed);
    auto result = perform(*slot.client, request);
    if (!result.has_value()) {
        const auto& error = result.error();
        // A cancelled transfer may still have replies under way, and a dead channel answers nothing more:
        // either way the next request starts on a fresh channel.
        if (error.message() == sftp_text::cancelled || !slot.client->is_usable()) {
            log::debug(log_target, "dropping the SFTP channel after: {}", error.message());
            slot.client.reset();
        }
    }
    return result;
}

} // namespace vh::core
