/*
 * Turns an OpenSSH known_hosts file into a list of hosts with port, key type and fingerprint. The
 * loading functions find the path, read the file within a size limit, check that it is UTF-8 and
 * pass the whole text to parse_known_hosts. That parser goes line by line: it splits the fields,
 * decodes and checks the key, hashes it and adds an entry for each plain host in the first field.
 * A bad line is counted and passed over, while a file that cannot be read gives an error.
 */
#include "app/storage/known_hosts.h"

#include "base/ascii.h"
#include "base/unique_fd.h"
#include "base/utf8.h"
#include "platform/paths/paths.h"
#include "sqlite/digest.h"

#include <fmt/format.h>

#include <cerrno>
#include <charconv>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>

namespace vh::app {
namespace {


// Runs of white space count as one separator and leave no empty fields. The fields are views into
// the line, valid only while its text lives.
std::vector<std::string_view> split_fields(std::string_view line)
{
    std::vector<std::string_view> fields;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && is_ascii_space(line[i]))
            ++i;
        size_t start = i;
        while (i < line.size() && !is_ascii_space(line[i]))
            ++i;
        if (i > start)
            fields.push_back(line.substr(start, i - start));
    }
    return fields;
}

// Gives nothing for empty text, a non-digit or a value above 65535: "70000" fits the 32-bit value
// but fails the range test, and a number too long for 32 bits fails through ec.
std::optional<uint16_t> parse_port(std::string_view text, bool allow_plus)
{
    if (allow_plus && !text.empty() && text.front() == '+')
        text.remove_prefix(1);
    if (text.empty())
        return std::nullopt;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
    }
    uint32_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value > 65535)
        return std::nullopt;
    return static_cast<uint16_t>(value);
}

bool all_digits(std::string_view s)
{
    // Keeps "host:" whole, with its colon, instead of reading an empty port.
    if (s.empty())
        return false;
    for (char c : s) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

// The piece must not be empty, since front() is read at once. "[::1]:2200" has "]:" at index 4,
// which gives host "::1" and port 2200. A port that does not parse becomes 22.
std::pair<std::string, uint16_t> host_and_port(std::string_view piece)
{
    if (piece.front() == '[') {
        auto close = piece.find("]:", 1);
        if (close == std::string_view::npos)
            return { std::string(piece), 22 };
        return { std::string(piece.substr(1, close - 1)), parse_port(piece.substr(close + 2), true).value_or(22) };
    }
    auto colon = piece.rfind(':');
    if (colon == std::string_view::npos)
        return { std::string(piece), 22 };
    auto before = piece.substr(0, colon);
    auto after = piece.substr(colon + 1);
    // A second colon means a bare IPv6 address, not a port: "::1" splits into ":" and "1", so it
    // is kept whole with port 22.
    if (all_digits(after) && before.find(':') == std::string_view::npos)
        return { std::string(before), parse_port(after, false).value_or(22) };
    return { std::string(piece), 22 };
}

// OpenSSH's pattern characters: such a piece names a set of hosts (or excludes one), never a host to trust.
bool is_pattern(std::string_view piece)
{
    return piece.find_first_of("*?!") != std::string_view::npos;
}

// A key blob opens with its type as an SSH string (RFC 4253, 6.6); a line whose type field disagrees, or whose
// third field is base64 of something else, is not a key line.
template<typename Bytes>
bool blob_names_key_type(const Bytes& blob, std::string_view key_type)
{
    if (blob.size() < 4)
        return false;
    // Big-endian length: bytes 0, 0, 0, 11 give 11, the length of "ssh-ed25519". The uint8_t casts
    // keep a signed char of 0x80 or more from extending its sign.
    size_t n = (size_t(uint8_t(blob[0])) << 24) | (size_t(uint8_t(blob[1])) << 16) | (size_t(uint8_t(blob[2])) << 8)
               | size_t(uint8_t(blob[3]));
    // Comparing n with the type's length first bounds it, so 4 + n cannot wrap.
    if (n != key_type.size() || blob.size() < 4 + n)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (char(blob[4 + i]) != key_type[i])
            return false;
    return true;
}

} // namespace

Result<std::filesystem::path> known_hosts_path()
{
    auto home = platform::home_dir();
    if (!home)
        return fail("Failed to resolve the local home directory", ErrorKind::NotFound);
    return *home / ".ssh" / "known_hosts";
}

LocalKnownHosts parse_known_hosts(std::string_view text)
{
    LocalKnownHosts out;
    while (!text.empty()) {
        auto nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);

        line = trim_ascii_space(line); // also drops the CR of a CR LF line end
        // Marker lines such as @cert-authority and @revoked carry an extra field in front; they
        // are dropped without being counted.
        if (line.empty() || line.front() == '#' || line.front() == '@')
            continue;
        if (line.front() == '|') { // a hashed host name
            ++out.skipped_patterns;
            continue;
        }
        auto fields = split_fields(line);
        if (fields.size() < 3) {
            ++out.unreadable_lines;
            continue;
        }
        auto blob = base64_decode(fields[2]);
        if (!blob || !blob_names_key_type(*blob, fields[1])) {
            ++out.unreadable_lines;
            continue;
        }
        // The hash covers the decoded key, not its base64 text; its 32 bytes become 43 characters
        // without padding. One fingerprint serves all hosts on the line.
        auto digest = sha256(*blob);
        std::string fingerprint = "SHA256:" + base64_encode(digest, false);

        // "a.example,*.example,[b.example]:2222" gives two entries and one skipped pattern.
        std::string_view hosts = fields[0];
        while (true) {
            auto comma = hosts.find(',');
            auto piece = trim_ascii_space(hosts.substr(0, comma));
            if (!piece.empty()) {
                if (is_pattern(piece)) {
                    ++out.skipped_patterns;
                } else {
                    auto [host, port] = host_and_port(piece);
                    // "[]:22" and ":22" leave an empty host and add nothing.
                    if (!host.empty())
                        out.entries.push_back({ std::move(host), port, std::string(fields[1]), fingerprint });
                }
            }
            // Must come before the cut below: npos + 1 wraps to 0, nothing would be removed and
            // the loop would never end.
            if (comma == std::string_view::npos)
                break;
            hosts.remove_prefix(comma + 1);
        }
    }
    return out;
}

Result<LocalKnownHosts> load_known_hosts_file(const std::filesystem::path& path)
{
    auto failed = [&](Error e) { return std::move(e).with_context("Failed to read " + path.string()); };
    // Non-blocking, and a regular file only: a named pipe or a link to a device of that name never ends.
    UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    // A missing file ends here as an error, not as an empty list.
    if (file.fd < 0)
        return failed(errno_error("open", errno));
    // Asked of the open descriptor, so the checks apply to the very file that is read, even if the
    // path is replaced meanwhile.
    struct stat st {};
    if (::fstat(file.fd, &st) != 0)
        return failed(errno_error("stat", errno));
    if (!S_ISREG(st.st_mode))
        return failed(Error(path.string() + " is not a regular file", ErrorKind::InvalidInput));
    auto too_large = [&] {
        return failed(Error(fmt::format("{} is larger than {} MiB", path.string(), known_hosts_size_limit >> 20),
                            ErrorKind::InvalidInput));
    };
    if (uint64_t(st.st_size) > known_hosts_size_limit)
        return too_large();
    std::string text;
    char buf[16384];
    for (;;) {
        ssize_t n = ::read(file.fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return failed(errno_error("read", errno));
        if (n == 0)
            break;
        if (text.size() + size_t(n) > known_hosts_size_limit)
            return too_large(); // grew while being read
        text.append(buf, size_t(n));
    }
    // Checked on the whole text, because a single read can end in the middle of a multi-byte
    // character.
    if (!is_valid_utf8(text))
        return failed(Error("stream did not contain valid UTF-8", ErrorKind::Parse));
    return parse_known_hosts(text);
}

Result<LocalKnownHosts> load_local_known_hosts()
{
    auto path = known_hosts_path();
    if (!path)
        return std::move(path).error();
    return load_known_hosts_file(*path);
}

} // namespace vh::app
