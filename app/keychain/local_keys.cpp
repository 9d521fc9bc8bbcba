#include "app/keychain/local_keys.h"

#include "app/keychain/key_operations.h"
#include "platform/paths/paths.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace vh::app {
namespace {

// Files OpenSSH keeps in ~/.ssh that are never keys; exact, case-sensitive names.
constexpr std::array<std::string_view, 7> reserved_names = {
    "rc", "config", "environment", "known_hosts", "authorized_keys", "known_hosts.old", "authorized_keys2",
};

bool skipped_by_name(std::string_view name)
{
    return name.starts_with('.') || name.ends_with(".pub")
        || std::find(reserved_names.begin(), reserved_names.end(), name) != reserved_names.end();
}

// Length of the valid UTF-8 sequence at the start of `s`, or 0 when it is not one.
size_t utf8_sequence(std::string_view s)
{
    const auto b0 = static_cast<unsigned char>(s[0]);
    size_t length = 0;
    uint32_t cp = 0;
    if (b0 < 0x80)
        return 1;
    if ((b0 & 0xe0) == 0xc0) {
        length = 2;
        cp = b0 & 0x1f;
    } else if ((b0 & 0xf0) == 0xe0) {
        length = 3;
        cp = b0 & 0x0f;
    } else if ((b0 & 0xf8) == 0xf0) {
        length = 4;
        cp = b0 & 0x07;
    } else {
        return 0;
    }
    if (s.size() < length)
        return 0;
    for (size_t i = 1; i < length; ++i) {
        const auto b = static_cast<unsigned char>(s[i]);
        if ((b & 0xc0) != 0x80)
            return 0;
        cp = (cp << 6) | (b & 0x3f);
    }
    constexpr uint32_t min_for_length[] = { 0, 0, 0x80, 0x800, 0x10000 };
    if (cp < min_for_length[length] || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff))
        return 0;
    return length;
}

bool is_utf8(std::string_view s)
{
    while (!s.empty()) {
        const size_t n = utf8_sequence(s);
        if (n == 0)
            return false;
        s.remove_prefix(n);
    }
    return true;
}

std::string utf8_lossy(std::string_view s)
{
    std::string out;
    while (!s.empty()) {
        const size_t n = utf8_sequence(s);
        if (n == 0) {
            out += "\xEF\xBF\xBD";
            s.remove_prefix(1);
        } else {
            out += s.substr(0, n);
            s.remove_prefix(n);
        }
    }
    return out;
}

// Reads a regular file of at most `limit` bytes; non-blocking open so a FIFO that slipped in cannot hang the UI.
std::optional<std::string> read_small_file(const std::filesystem::path& path, uintmax_t limit)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    struct stat st {};
    std::optional<std::string> text;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && uintmax_t(st.st_size) <= limit) {
        std::string data;
        char buf[8192];
        ssize_t n = 0;
        while ((n = ::read(fd, buf, sizeof(buf))) > 0 && data.size() <= limit)
            data.append(buf, size_t(n));
        if (n == 0 && data.size() <= limit)
            text = std::move(data);
    }
    ::close(fd);
    return text;
}

Error read_dir_error(const std::filesystem::path& dir, const std::error_code& ec)
{
    return Error("Failed to read " + dir.string(), ErrorKind::Io, ec.value());
}

} // namespace

Result<std::filesystem::path> local_ssh_directory()
{
    auto home = platform::home_dir();
    if (!home)
        return fail("Failed to resolve the local home directory", ErrorKind::NotFound);
    return *home / ".ssh";
}

std::string display_local_path(const std::filesystem::path& path, const std::filesystem::path& home)
{
    if (home.empty())
        return path.string();
    auto p = path.begin();
    for (auto h = home.begin(); h != home.end(); ++h, ++p) {
        if (h->empty() && std::next(h) == home.end())
            break; // a trailing separator in the home path
        if (p == path.end() || *p != *h)
            return path.string();
    }
    std::filesystem::path rest;
    for (; p != path.end(); ++p)
        rest /= *p;
    return "~/" + rest.string();
}

std::string display_local_path(const std::filesystem::path& path)
{
    auto home = platform::home_dir();
    return display_local_path(path, home ? *home : std::filesystem::path());
}

// Text that calls itself a private key: OpenSSH's own, PEM ("RSA PRIVATE KEY", "EC PRIVATE KEY") or PKCS#8.
bool looks_like_private_key(std::string_view text)
{
    return text.find("-----BEGIN ") != std::string_view::npos && text.find("PRIVATE KEY-----") != std::string_view::npos;
}

Result<std::vector<LocalKeyCandidate>> find_local_ssh_keys(const std::filesystem::path& ssh_dir,
                                                           std::vector<LocalKeySkipped>* skipped)
{
    std::vector<LocalKeyCandidate> candidates;
    struct stat dir_st {};
    if (::stat(ssh_dir.c_str(), &dir_st) != 0)
        return candidates; // no folder, nothing to import

    std::error_code ec;
    std::filesystem::directory_iterator it(ssh_dir, ec);
    if (ec)
        return read_dir_error(ssh_dir, ec);
    std::set<std::string> fingerprints;
    // A failed step leaves the iterator at its end, so the error is read after the loop, not in it.
    for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
        const auto& entry = *it;
        const std::string raw_name = entry.path().filename().string();
        if (skipped_by_name(raw_name))
            continue;

        // Only plain files: links and folders are skipped as asked, and FIFOs, sockets and devices cannot be keys.
        std::error_code st_ec;
        const auto own = entry.symlink_status(st_ec);
        if (st_ec || own.type() != std::filesystem::file_type::regular)
            continue;
        const auto size = entry.file_size(st_ec);
        if (st_ec || size > max_local_key_file_size)
            continue;

        auto text = read_small_file(entry.path(), max_local_key_file_size);
        if (!text || !is_utf8(*text))
            continue;
        auto inspection = inspect_private_key(*text);
        if (!inspection) {
            if (skipped && looks_like_private_key(*text))
                skipped->push_back({ utf8_lossy(raw_name), inspection.error().message() });
            continue;
        }
        if (inspection->fingerprint.empty())
            continue;
        if (!fingerprints.insert(inspection->fingerprint).second)
            continue; // a copy of a key met earlier in the listing

        const std::string file_name = utf8_lossy(raw_name);
        candidates.push_back(LocalKeyCandidate {
            .file_name = file_name,
            .key = SshKey { .name = file_name,
                            .key_type = inspection->key_type,
                            .private_key = std::move(*text),
                            .public_key = std::move(inspection->public_key),
                            .passphrase = std::nullopt,
                            .fingerprint = std::move(inspection->fingerprint),
                            .is_encrypted = inspection->is_encrypted },
        });
    }
    if (ec)
        return read_dir_error(ssh_dir, ec);
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const LocalKeyCandidate& a, const LocalKeyCandidate& b) { return a.file_name < b.file_name; });
    if (skipped) {
        std::stable_sort(skipped->begin(), skipped->end(),
                         [](const LocalKeySkipped& a, const LocalKeySkipped& b) { return a.file_name < b.file_name; });
    }
    return candidates;
}

KeychainNotice skipped_keys_notice(const std::vector<LocalKeySkipped>& skipped)
{
    std::string message;
    for (const auto& s : skipped) {
        if (!message.empty())
            message += "; ";
        message += s.file_name + " (" + s.reason + ")";
    }
    return { NoticeKind::Warning, "Some SSH keys were skipped", std::move(message) };
}

std::vector<LocalKeyCandidate> drop_known_keys(std::vector<LocalKeyCandidate> candidates,
                                               std::span<const SshKey> vault_keys)
{
    std::set<std::string_view> known;
    for (const auto& key : vault_keys) {
        if (!key.fingerprint.empty())
            known.insert(key.fingerprint);
    }
    std::erase_if(candidates, [&](const LocalKeyCandidate& c) { return known.contains(c.key.fingerprint); });
    return candidates;
}

void scan_local_ssh_keys(LocalKeyScanView& view, std::span<const SshKey> vault_keys)
{
    auto fail_notice = [&](const Error& error) {
        view.show_notice({ NoticeKind::Error, "SSH key import failed", error.message() });
    };
    auto dir = local_ssh_directory();
    if (!dir)
        return fail_notice(dir.error());
    std::vector<LocalKeySkipped> skipped;
    auto found = find_local_ssh_keys(*dir, &skipped);
    if (!found)
        return fail_notice(found.error());
    // Whatever else the scan finds, the key files it cannot take are named with their reason.
    if (!skipped.empty())
        view.show_notice(skipped_keys_notice(skipped));
    if (found->empty()) {
        view.show_notice({ NoticeKind::Warning, "Nothing to import",
                           "No OpenSSH private keys found in " + display_local_path(*dir) + "." });
        return;
    }
    auto fresh = drop_known_keys(std::move(*found), vault_keys);
    if (fresh.empty()) {
        view.show_notice(
            { NoticeKind::Information, "Nothing new to import", "All local SSH keys already exist in your keychain." });
        return;
    }
    view.open_import_dialog(std::move(fresh));
}

} // namespace vh::app
