// Whether a server's key is trusted: the comparison against the caller's known-host entries. The engine only
// compares and asks; the application stores known hosts itself.
#pragma once

#include "vornhale_core/ssh/session.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vh::core {

enum class HostKeyStatus : uint8_t { Trusted = 0, Unknown = 1, Changed = 2 };

struct HostKeyVerdict {
    HostKeyStatus status = HostKeyStatus::Unknown;
    // Changed only: the stored fingerprint text, exactly as stored.
    std::optional<std::string> previous_fingerprint;
};

// Entries match on host (byte for byte) and port. A key of another type than every stored one for that host and
// port is a changed key too: a server does not lose its old key type without reason.
HostKeyVerdict classify_host_key(std::span<const KnownHostEntry> known_hosts, const KnownHostEntry& candidate);

// Compares two fingerprints with or without their "SHA256:" prefix.
bool fingerprints_equal(std::string_view a, std::string_view b);

// "SHA256:" + unpadded Base64 of the SHA-256 digest of a public-key blob.
std::string sha256_fingerprint(std::span<const uint8_t> public_key_blob);

// Whether a host-key answer byte accepts the key. Only the two accepting values the application sends count.
bool host_key_answer_accepts(uint8_t answer);

} // namespace vh::core
