/*
 * Compares server keys with the caller's known-host entries by fingerprint text, and orders the
 * algorithms to offer from the same entries. Nothing is stored here, so each answer depends on the
 * arguments alone. Fingerprints are made with a prefix but compared without it, so entries saved
 * in either form match.
 */
#include "vornhale_core/ssh/host_key.h"

#include "base/base64.h"

#include <openssl/sha.h>

namespace vh::core {

namespace {

constexpr std::string_view fingerprint_prefix = "SHA256:";

std::string_view strip_prefix(std::string_view fingerprint)
{
    if (fingerprint.size() > 6 && fingerprint.starts_with(fingerprint_prefix))
        fingerprint.remove_prefix(fingerprint_prefix.size());
    return fingerprint;
}

} // namespace

bool fingerprints_equal(std::string_view a, std::string_view b) { return strip_prefix(a) == strip_prefix(b); }

std::string sha256_fingerprint(std::span<const uint8_t> public_key_blob)
{
    // The digest is 32 bytes, so its unpadded Base64 has 43 characters and the whole text 50.
    uint8_t digest[SHA256_DIGEST_LENGTH];
    SHA256(public_key_blob.data(), public_key_blob.size(), digest);
    return std::string(fingerprint_prefix) + vh::base64_encode(digest, false);
}

bool host_key_answer_accepts(uint8_t answer)
{
    return answer == static_cast<uint8_t>(HostKeyAnswer::AcceptOnce)
        || answer == static_cast<uint8_t>(HostKeyAnswer::AcceptAndSave);
}

HostKeyVerdict classify_host_key(std::span<const KnownHostEntry> known_hosts, const KnownHostEntry& candidate)
{
    const KnownHostEntry* same_type = nullptr;
    for (const auto& entry : known_hosts) {
        if (entry.host != candidate.host || entry.port != candidate.port || entry.key_type != candidate.key_type)
            continue;
        if (fingerprints_equal(entry.fingerprint, candidate.fingerprint))
            return { HostKeyStatus::Trusted, std::nullopt };
        // A mismatch does not end the search, since a later entry may still match. With
        // fingerprints A then B stored for one type, candidate B is Trusted, while candidate C is
        // Changed and reports A, the first one.
        if (!same_type)
            same_type = &entry;
    }
    // A host known only with other key types is unknown for this one: OpenSSH's known_hosts often holds one type.
    if (same_type)
        return { HostKeyStatus::Changed, same_type->fingerprint };
    return { HostKeyStatus::Unknown, std::nullopt };
}

std::string host_key_preference(std::span<const KnownHostEntry> known_hosts, std::string_view host, uint16_t port)
{
    // Ed25519 and ECDSA first; RSA with SHA-2 signatures before the SHA-1 "ssh-rsa".
    static constexpr std::string_view supported[] = {
        "ssh-ed25519", "ecdsa-sha2-nistp521", "ecdsa-sha2-nistp384", "ecdsa-sha2-nistp256",
        "rsa-sha2-512", "rsa-sha2-256", "ssh-rsa",
    };
    auto known = [&](std::string_view type) {
        for (const auto& entry : known_hosts)
            if (entry.host == host && entry.port == port && entry.key_type == type)
                return true;
        return false;
    };
    std::string list;
    auto append = [&](std::string_view type) {
        if (!list.empty())
            list += ',';
        list += type;
    };
    // Two passes over the same table keep its order inside each group and list each name once.
    // With only ecdsa-sha2-nistp256 known, the list starts
    // ecdsa-sha2-nistp256,ssh-ed25519,ecdsa-sha2-nistp521.
    for (auto type : supported)
        if (known(type))
            append(type);
    for (auto type : supported)
        if (!known(type))
            append(type);
    return list;
}

} // namespace vh::core
