/*
 * Writes an SSH key into a folder as a private file and a matching .pub file, and words the result
 * for the user. export_key_files derives the file name from the key's name, looks at what already
 * stands at the two paths, and then writes, restores a missing public file, or hands back
 * KeyReplaceNeeded. In that last case nothing has been written: the caller asks with
 * replace_prompt and calls again with allow_replace set. export_notice turns either call's result
 * into a toast. The file system is the only state between calls, so each call checks it afresh.
 */
#include "app/keychain/key_export.h"

#include "app/keychain/key_operations.h"
#include "base/log.h"
#include "platform/paths/paths.h"

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vh::app {
namespace {

// Counts the stem alone. The ".pub" ending is added later, so a public file name can reach 68
// characters.
constexpr size_t max_stem_length = 64;

// Names that already have a meaning in an OpenSSH folder. They are compared with the finished
// lower-case stem as a whole: a key called "Config" becomes "config" and gets the fallback name,
// while "config2" is kept. The array size has to change together with the list.
constexpr std::array<std::string_view, 7> reserved_stems = {
    "rc", "config", "environment", "known_hosts", "authorized_keys", "known_hosts.old", "authorized_keys2",
};

// An empty string counts as blank too, because the search finds nothing in it.
bool is_blank(std::string_view s) { return s.find_first_not_of(" \t\r\n\f\v") == std::string_view::npos; }

// Follows links, so a link is present only when its target can be reached. Every stat failure
// reads as absent.
bool path_exists(const std::filesystem::path& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// Leaves an existing folder as it is, mode included; only a folder made here gets the private
// mode.
Result<void> ensure_folder(const std::filesystem::path& dir)
{
    if (path_exists(dir))
        return ok();
    // A new .ssh folder is private, as OpenSSH expects.
    if (auto made = platform::create_private_dir(dir); !made)
        return Error("Failed to create " + dir.string(), ErrorKind::Io, made.error().native_code());
    return ok();
}

// The private file goes first, so a failure there leaves no public file without its partner. If
// the public write fails, the private file stays; a later export that recognises its fingerprint
// then finds just the .pub missing and adds it.
Result<void> write_pair(const SshKey& key, const std::string& public_text, const KeyExportPaths& paths)
{
    if (auto made = ensure_folder(paths.private_path.parent_path()); !made)
        return made;
    if (auto written = write_key_file(paths.private_path, key.private_key, KeyFileAccess::Private); !written)
        return written;
    return write_key_file(paths.public_path, public_text, KeyFileAccess::Public);
}

// Reads a regular file only; the non-blocking open keeps a FIFO of that name from hanging the UI thread.
std::optional<std::string> read_text(const std::filesystem::path& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    struct stat st {};
    std::optional<std::string> text;
    // Checks the opened descriptor rather than the path, so the file that was checked is the file
    // that is read.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        std::string data;
        char buf[8192];
        ssize_t n = 0;
        while ((n = ::read(fd, buf, sizeof(buf))) > 0)
            data.append(buf, size_t(n));
        // A final 0 is the end of the file. A read error ends the loop with -1 and gives nullopt,
        // so a partly read key is not passed on as a whole one.
        if (n == 0)
            text = std::move(data);
    }
    ::close(fd);
    return text;
}

} // namespace

// "My Key (Work)" first becomes "my_key_work_" and is then trimmed to "my_key_work". An underscore
// in the name is treated like any other replaced character, so "a__b" gives "a_b".
std::string key_file_stem(std::string_view name, SshKeyType type)
{
    std::string stem;
    bool in_run = false;
    for (char ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.') {
            stem += char(c);
            in_run = false;
        } else if (c >= 'A' && c <= 'Z') {
            stem += char(c - 'A' + 'a');
            in_run = false;
        } else if (!in_run) {
            stem += '_'; // one underscore per run, a multi-byte character included
            in_run = true;
        }
    }
    // Dropping leading full stops avoids hidden files and the names "." and "..". A slash has
    // already become an underscore, so "../keys" turns into ".._keys" and then "keys", which stays
    // inside the folder.
    const auto first = stem.find_first_not_of("_.");
    stem = first == std::string::npos ? std::string() : stem.substr(first, stem.find_last_not_of("_.") - first + 1);
    stem.resize(std::min(stem.size(), max_stem_length));
    // Checked after the cut, on the exact name that would be used. Keys of one type that end here
    // share the same fallback name, and the second of them meets the first one's file in
    // export_key_files.
    if (stem.empty() || std::find(reserved_stems.begin(), reserved_stems.end(), stem) != reserved_stems.end())
        return type == SshKeyType::Ed25519 ? "vornhale_ed25519" : "vornhale_rsa";
    return stem;
}

Result<void> write_key_file(const std::filesystem::path& path, std::string_view text, KeyFileAccess access)
{
    auto write_error = [&](int err) { return Error("Failed to write " + path.string(), ErrorKind::Io, err); };
    std::string data(text);
    if (data.empty() || data.back() != '\n')
        data += '\n';
    // write may take only part of the data, so the loop goes on from the bytes already done. An
    // interrupted call is repeated without advancing, and a result of 0 is reported as EIO because
    // repeating it could loop for ever.
    auto write_all = [&](int fd) -> Result<void> {
        size_t done = 0;
        while (done < data.size()) {
            const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return write_error(n < 0 ? errno : EIO);
            done += size_t(n);
        }
        return ok();
    };

    if (access == KeyFileAccess::Public) {
        // Non-blocking so a FIFO in the way fails instead of hanging; it changes nothing for regular files.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK, 0644);
        if (fd < 0)
            return write_error(errno);
        auto written = write_all(fd);
        // close runs whether or not the write worked, but its error counts only after a good
        // write, so the first failure is the one reported.
        if (::close(fd) != 0 && written)
            return write_error(errno);
        return written;
    }

    // A private key is written whole into a new owner-only file beside the target and then renamed over it: no
    // moment where others could read it, no half-written key, and a link or hard link in the way is replaced
    // rather than written through. Anything but a file or a link in the way (a FIFO, a folder) is an error.
    struct stat st {};
    // lstat looks at the link itself rather than its target. A path with nothing there fails the
    // call and goes on to the write.
    if (::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode))
        return write_error(S_ISDIR(st.st_mode) ? EISDIR : EEXIST);
    // The temporary file sits in the target's folder because rename cannot cross file systems. For
    // "work" the template is ".work.XXXXXX"; mkostemp overwrites the X characters in place, so
    // temp afterwards holds the real name that rename and unlink need.
    std::string temp = (path.parent_path() / ("." + path.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC); // mode 0600
    if (fd < 0)
        return write_error(errno);
    auto written = write_all(fd);
    // The data is flushed before the rename, so that after a crash the final name does not point
    // at contents that never reached the disk.
    if (written && ::fsync(fd) != 0)
        written = write_error(errno);
    if (::close(fd) != 0 && written)
        written = write_error(errno);
    if (written && ::rename(temp.c_str(), path.c_str()) != 0)
        written = write_error(errno);
    // The rename is the last step, so after any failure the target is still what it was and only
    // the temporary file has to go.
    if (!written)
        ::unlink(temp.c_str());
    return written;
}

Result<KeyExportOutcome> export_key_files(const std::filesystem::path& ssh_dir, const SshKey& key, bool allow_replace)
{
    if (is_blank(key.private_key))
        return fail("This SSH key does not include a private key", ErrorKind::InvalidInput);
    std::string public_text = key.public_key;
    // A record without a public key gets one derived from its private key. This works for a
    // protected key as well, since inspection needs no passphrase.
    if (is_blank(public_text)) {
        auto inspection = inspect_private_key(key.private_key);
        if (!inspection)
            return std::move(inspection).error();
        public_text = std::move(inspection->public_key);
    }

    const std::string stem = key_file_stem(key.name, key.key_type);
    const KeyExportPaths paths { ssh_dir / stem, ssh_dir / (stem + ".pub") };
    auto write = [&]() -> Result<KeyExportOutcome> {
        if (auto written = write_pair(key, public_text, paths); !written)
            return std::move(written).error();
        return KeyExported { paths };
    };

    const bool private_exists = path_exists(paths.private_path);
    const bool public_exists = path_exists(paths.public_path);
    if (!private_exists && !public_exists)
        return write();

    if (private_exists) {
        const auto text = read_text(paths.private_path);
        const auto inspection = text ? inspect_private_key(*text) : Result<KeyInspection>(Error("unreadable"));
        // An empty fingerprint in the record matches nothing, so such a key is treated as
        // different. A file protected with a passphrase can still match, because its fingerprint
        // comes from the public half.
        const bool same_key = !key.fingerprint.empty() && inspection && inspection->fingerprint == key.fingerprint;
        if (same_key && allow_replace)
            return write();
        if (same_key) {
            // Without permission to replace, only a missing .pub is added; one that exists is left
            // alone and its contents are not compared.
            if (!public_exists) {
                if (auto made = ensure_folder(paths.public_path.parent_path()); !made)
                    return std::move(made).error();
                if (auto written = write_key_file(paths.public_path, public_text, KeyFileAccess::Public); !written)
                    return std::move(written).error();
            }
            return KeyAlreadyExported { paths };
        }
    }
    // Reached when the private file holds another key or cannot be read, and also when only the
    // .pub file exists.
    if (allow_replace)
        return write();
    return KeyReplaceNeeded { paths };
}

Result<KeyExportOutcome> export_key_files(const SshKey& key, bool allow_replace)
{
    auto dir = local_ssh_directory();
    if (!dir)
        return std::move(dir).error();
    return export_key_files(*dir, key, allow_replace);
}

KeychainNotice export_notice(const Result<KeyExportOutcome>& outcome, bool after_replace)
{
    // Logs the full error text but shows only its message in the toast.
    if (!outcome) {
        log::error("vornhale::screens::app::keychain::view", "failed to export SSH key: {}",
                   outcome.error().to_string());
        return { NoticeKind::Error, "SSH key export failed", outcome.error().message() };
    }
    auto saved = [](const KeyExportPaths& p) {
        return KeychainNotice { NoticeKind::Success, "SSH key exported",
                                "Saved to " + display_local_path(p.private_path) + "." };
    };
    return std::visit(
        [&](const auto& o) -> KeychainNotice {
            using T = std::decay_t<decltype(o)>;
            if constexpr (std::is_same_v<T, KeyExported>) {
                return saved(o);
            } else if constexpr (std::is_same_v<T, KeyAlreadyExported>) {
                if (after_replace)
                    return saved(o);
                return { NoticeKind::Information, "SSH key already exported",
                         display_local_path(o.private_path) + " already has this key." };
            } else {
                // Before a replace the view opens the prompt instead; after one, the file is still in the way.
                return { NoticeKind::Error, "SSH key export failed", "Could not replace the existing local key." };
            }
        },
        *outcome);
}

ReplacePrompt replace_prompt(const KeyReplaceNeeded& outcome, const SshKey& key)
{
    return { "Replace local SSH key?",
             display_local_path(outcome.private_path) + " already exists and is a different key. Replace it with "
                 + key.name + "?",
             "Replace", "Cancel" };
}

} // namespace vh::app
