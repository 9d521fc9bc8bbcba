/*
 * Fetches a release asset over HTTP and hands back its path only when its digest agrees with the
 * request. download_asset creates the folder and deletes it again on failure; download_into
 * streams the body to disk while hashing it, has verify_checksum compare the result, and then
 * tries to store the detached signature beside the file. fetch_bytes is the in-memory route, which
 * the signature fetch uses too. On success the folder stays behind, and
 * remove_downloaded_installer clears it once the installer is no longer needed.
 */
#include "auto_update/updater/download.h"

#include "auto_update/updater/manifest.h"
#include "auto_update/updater/signer_check.h"
#include "base/log.h"
#include "base/unique_fd.h"
#include "vornhale_core/crypto/digest.h"

#include <fmt/format.h>
#include <openssl/evp.h>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <unistd.h>

namespace vh::update {
namespace {

constexpr std::string_view real_prefix = "vornhale-update-";
constexpr std::string_view mock_prefix = "vornhale-update-mock-";
constexpr std::string_view mock_file_name = "update-mock.bin";
constexpr std::string_view mock_contents = "mock-update";

// mkdtemp's six random letters and digits give each download a new folder.
Result<std::filesystem::path> create_temp_dir(std::string_view prefix)
{
    std::error_code ec;
    auto base = std::filesystem::temp_directory_path(ec);
    if (ec)
        return Error(ec.message(), ErrorKind::Io, ec.value()).with_context("failed to create temp dir");
    // mkdtemp replaces the six X characters in place, so the template has to be a writable string,
    // and afterwards templ holds the real folder name.
    std::string templ = (base / (std::string(prefix) + "XXXXXX")).string();
    if (!mkdtemp(templ.data()))
        return errno_error("mkdtemp", errno).with_context("failed to create temp dir");
    return std::filesystem::path(templ);
}

void remove_dir(const std::filesystem::path& dir)
{
    // The error_code overload keeps a failed cleanup from throwing, so the caller can still return
    // the error that led here.
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}

struct MdDeleter {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

// write may take fewer bytes than offered, so the span shrinks by what was taken until nothing is
// left: if 1000 of 4096 bytes go out, the next call offers the other 3096. An empty span succeeds
// without a system call.
Result<void> write_all(int fd, std::span<const uint8_t> bytes)
{
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        // A result of 0 sets no errno, so it is reported as ENOSPC; treating it as progress would
        // loop for ever on the same bytes.
        if (n <= 0)
            return errno_error("write", n < 0 ? errno : ENOSPC);
        bytes = bytes.subspan(static_cast<size_t>(n));
    }
    return ok();
}

// The installer's detached signature is published beside it as "<url>.sig". Without it the signer check refuses the
// installer, which is the outcome an unsigned file must have; so a missing signature is not a download failure.
void fetch_signature(const DownloadRequest& request, const std::filesystem::path& installer)
{
    auto bytes = fetch_bytes(request.url + ".sig", "installer signature", *request.client);
    if (!bytes) {
        log::warn(log_target, "no signature for {}: {}", request.name, bytes.error().to_string());
        return;
    }
    UniqueFd file;
    file.fd = ::open(installer_signature_path(installer).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    // A failed open or write is only logged, like a failed fetch, and download_into still returns
    // the installer's path.
    if (file.fd < 0 || !write_all(file.fd, *bytes))
        log::warn(log_target, "could not store the signature of {}", request.name);
}

Result<std::filesystem::path> download_into(const std::filesystem::path& dir, const DownloadRequest& request)
{
    auto path = dir / download_file_name(request.url, request.name);
    log::info(log_target, "downloading {} from {}", request.name, request.url);

    UniqueFd file;
    // on_chunk can only say "stop" by returning false, so the reason is kept here until the
    // transfer has ended.
    std::optional<Error> write_error;
    std::unique_ptr<EVP_MD_CTX, MdDeleter> digest(EVP_MD_CTX_new());
    if (!digest || EVP_DigestInit_ex(digest.get(), EVP_sha256(), nullptr) != 1)
        return fail("failed to start SHA-256", ErrorKind::Crypto);

    app::HttpRequest http;
    http.url = request.url;
    http.follow_redirects = true;
    uint64_t received = 0;
    // libcurl hands over at most its own buffer per call, well under our 1 MiB chunk, so nothing is held whole.
    auto on_chunk = [&](std::span<const uint8_t> chunk) {
        // Counted before the chunk is written, so the file never grows past max_bytes. A body of
        // exactly max_bytes still passes.
        received += chunk.size();
        if (received > request.max_bytes) {
            write_error = Error(fmt::format("download of '{}' is larger than {} bytes", request.name, request.max_bytes),
                                ErrorKind::Io);
            return false;
        }
        // Opening waits for the first chunk, so a transfer that fails before delivering one
        // creates no file.
        if (file.fd < 0) {
            file.fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            if (file.fd < 0) {
                write_error = errno_error("open", errno).with_context("failed to create downloaded file");
                return false;
            }
        }
        // The digest takes the same bytes in the same order as the file, which saves reading the
        // file back afterwards.
        EVP_DigestUpdate(digest.get(), chunk.data(), chunk.size());
        if (auto written = write_all(file.fd, chunk); !written) {
            write_error = std::move(written).error().with_context("failed to write downloaded file");
            return false;
        }
        return true;
    };
    // The total limit is the client's to keep: it looks at the clock while no byte comes, through redirects and
    // trickled headers as well as the body.
    auto streamed = request.client->stream_get(std::move(http), on_chunk,
                                               { .stall_after = request.idle_limit, .total_limit = request.total_limit });
    // Checked before the client's own result, because a transfer stopped by on_chunk may also come
    // back as a client error, which would hide the size or disk problem.
    if (write_error)
        return std::move(*write_error);
    // The client's stall or total rule ended it (not the connect time-out, which says what it is).
    auto timed_out = [&](std::string_view prefix) {
        // The prefixes are compared with the client's message text. If that wording changes, the
        // error takes the generic return further down: still a failure, but without the asset's
        // name added here.
        return !streamed && streamed.error().kind() == ErrorKind::Timeout && streamed.error().message().starts_with(prefix);
    };
    if (timed_out("no data for"))
        return fail(fmt::format("download of '{}' stalled: no data for {} s", request.name, request.idle_limit.count()),
                    ErrorKind::Timeout);
    if (timed_out("took longer than"))
        return fail(fmt::format("download of '{}' took longer than {} s", request.name, request.total_limit.count()),
                    ErrorKind::Timeout);
    if (!streamed) {
        if (streamed.error().kind() == ErrorKind::Http)
            return fail(fmt::format("download returned {} for {}", streamed.error().native_code(), request.url),
                        ErrorKind::Http, streamed.error().native_code());
        return std::move(streamed).error();
    }
    if (file.fd < 0) { // an empty body still makes an (empty) file
        file.fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (file.fd < 0)
            return errno_error("open", errno).with_context("failed to create downloaded file");
    }
    // Forces the data out now, so that a delayed write error shows up here and not after the path
    // has been reported as good.
    if (::fsync(file.fd) != 0)
        return errno_error("fsync", errno).with_context("failed to sync downloaded file");

    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int md_len = 0;
    EVP_DigestFinal_ex(digest.get(), md, &md_len);
    // On a mismatch the file is left where it is; download_asset removes it together with the
    // folder.
    auto checked = verify_checksum(request.expected_sha256, core::to_hex({ md, md_len }), request.name);
    if (!checked)
        return std::move(checked).error();
    // Comes after the checksum, so a rejected installer costs no second request.
    fetch_signature(request, path);
    log::info(log_target, "downloaded {} successfully", request.name);
    return path;
}

} // namespace

std::string download_file_name(std::string_view url, std::string_view name)
{
    // For example "a/b/setup.run?x=1" gives "setup.run?x=1", while "a/b/" leaves nothing after the
    // slash and gives `name`.
    auto slash = url.rfind('/');
    std::string_view last = slash == std::string_view::npos ? url : url.substr(slash + 1);
    return std::string(last.empty() ? name : last);
}

Result<std::vector<uint8_t>> fetch_bytes(const std::string& url, std::string_view label, app::HttpClient& client)
{
    auto response = client.get(url, true).get();
    if (!response)
        return std::move(response).error();
    // Any status outside 200 to 299 is a failure, and the status travels as the error's native
    // code.
    if (response->status < 200 || response->status >= 300)
        return fail(fmt::format("{} returned {} for {}", label, response->status, url), ErrorKind::Http,
                    response->status);
    return std::move(response->body);
}

Result<std::filesystem::path> download_asset(const DownloadRequest& request)
{
    // Mock mode touches neither the client nor the checksum: it writes the 11 bytes of
    // mock_contents into a folder of its own, so later steps get a real path to work with.
    if (request.mock) {
        auto dir = create_temp_dir(mock_prefix);
        if (!dir)
            return std::move(dir).error();
        auto path = *dir / mock_file_name;
        UniqueFd file;
        file.fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        Result<void> written = file.fd < 0 ? Result<void>(errno_error("open", errno))
                                           : write_all(file.fd, core::as_bytes(mock_contents));
        if (!written) {
            remove_dir(*dir);
            return std::move(written).error();
        }
        return path;
    }
    auto dir = create_temp_dir(real_prefix);
    if (!dir)
        return std::move(dir).error();
    auto path = download_into(*dir, request);
    // The folder was created by this very call, so deleting the whole tree cannot touch another
    // download.
    if (!path)
        remove_dir(*dir);
    return path;
}

Result<void> verify_checksum(std::string_view expected, std::string_view actual_hex, std::string_view name)
{
    // Only the expected value is normalised, so actual_hex must already be bare lower-case hex. "
    // AB12\n" becomes "ab12" before the comparison. An empty expected value matches no digest and
    // is refused.
    auto ws = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!expected.empty() && ws(expected.front()))
        expected.remove_prefix(1);
    while (!expected.empty() && ws(expected.back()))
        expected.remove_suffix(1);
    std::string normalised(expected);
    for (char& c : normalised)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    if (normalised != actual_hex)
        return fail(fmt::format("checksum mismatch for '{}': expected {}, got {}", name, normalised, actual_hex),
                    ErrorKind::InvalidInput);
    log::info(log_target, "checksum verified for {}", name);
    return ok();
}

void remove_downloaded_installer(const std::filesystem::path& path)
{
    // The order matters: the folder can only go once the installer and its signature are out of
    // it. A file that is already missing is no obstacle.
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    std::filesystem::remove(installer_signature_path(path), ignored);
    std::filesystem::remove(path.parent_path(), ignored); // only succeeds on an empty folder
}

} // namespace vh::update
