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

// Entries match on host (byte for byte) and port. Changed only when an entry has the candidate's key type; a host
// known only with other key types is unknown for this one.
HostKeyVerdict classify_host_key(std::span<const KnownHostEntry> known_hosts, const KnownHostEntry& candidate);

// The host-key algorithms to offer in the key exchange (comma-separated): the types known for this host and port
// first, then the rest, each group strongest first. A server with several keys then proves the one already trusted.
std::string host_key_preference(std::span<const KnownHostEntry> known_hosts, std::string_view host, uint16_t port);

// Compares two fingerprints with or without their "SHA256:" prefix.
bool fingerprints_equal(std::string_view a, std::string_view b);

// "SHA256:" + unpadded Base64 of the SHA-256 digest of a public-key blob.
std::string sha256_fingerprint(std::span<const uint8_t> public_key_blob);

// Whether a host-key answer byte accepts the key. Only the two accepting values the application sends count.
bool host_key_answer_accepts(uint8_t answer);

} // namespace vh::core
