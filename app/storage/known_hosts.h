// Reads the user's OpenSSH known_hosts file (~/.ssh/known_hosts) for the import screen. Only plain host names and
// [host]:port entries become entries; wildcard and negated patterns and hashed names cannot be turned into a host,
// so they are skipped and counted. The file is only read, never written.
#pragma once

#include "base/result.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vh::app {

struct LocalKnownHost {
    std::string host;
    uint16_t port { 22 };
    std::string key_type;    // as written in the file
    std::string fingerprint; // "SHA256:" + unpadded base64 of the key blob's SHA-256
    friend bool operator==(const LocalKnownHost&, const LocalKnownHost&) = default;
};

struct LocalKnownHosts {
    std::vector<LocalKnownHost> entries; // file order, not merged
    size_t skipped_patterns { 0 };       // hashed lines and wildcard or negated host patterns
    size_t unreadable_lines { 0 };       // lines with fewer than three fields or no key in the key field
};

// "<home>/.ssh/known_hosts"; "Failed to resolve the local home directory" without a home folder.
Result<std::filesystem::path> known_hosts_path();

// Larger files are refused: a real known_hosts is a few hundred kilobytes at most.
inline constexpr uint64_t known_hosts_size_limit = 16ull << 20;

// Blocking (a background task's work): reads a regular file of at most `known_hosts_size_limit` bytes.
Result<LocalKnownHosts> load_local_known_hosts();
Result<LocalKnownHosts> load_known_hosts_file(const std::filesystem::path& path);
LocalKnownHosts parse_known_hosts(std::string_view text);

} // namespace vh::app
