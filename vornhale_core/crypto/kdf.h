// Password key derivation: Argon2id (RFC 9106, version 0x13) to 64 bytes, then HKDF-SHA256 with no salt and the
// account-key label as info, to the one 32-byte account key.
#pragma once

#include "base/result.h"
#include "vornhale_core/crypto/envelope.h"

#include <cstdint>
#include <span>
#include <vector>

namespace vh::core {

struct KdfParams {
    std::vector<uint8_t> salt;
    uint32_t memory = 0;      // KiB
    uint32_t iterations = 0;  // passes
    uint32_t parallelism = 0; // lanes
};

// Bounds every derivation is held to, whatever the source of the parameters (they can come from the server):
// far weaker settings would make the account key cheap to guess, far larger ones would exhaust the machine.
// A sign-in runs one derivation per attempt, so the work is bounded as a whole: at most 1 GiB of memory (the most a
// desktop can lend a sign-in without swapping) and at most 4 GiB-passes of memory times passes (1 GiB x 4,
// 256 MiB x 16, 64 MiB x 64): about 6 s of one core (bench/kdf_cost), where 4 GiB x 64 passes cost about 800 s.
inline constexpr uint32_t kdf_min_memory_kib = 19 * 1024;
inline constexpr uint32_t kdf_max_memory_kib = 1024 * 1024;
inline constexpr uint64_t kdf_max_work_kib_passes = uint64_t(4) * 1024 * 1024;
inline constexpr uint32_t kdf_min_iterations = 2;
inline constexpr uint32_t kdf_max_iterations = 64; // far above any recommended setting, hours below a server's 4e9
inline constexpr uint32_t kdf_max_parallelism = 64;

// The password is used as given (no trimming, no normalisation). Parameter and salt problems are errors with the
// Argon2 texts ("memory cost is too small", "memory cost is too large", "time cost is too small", "time cost is too
// large" (also for passes that take the work past its bound), "not enough threads", "too many threads", "salt is too short", ...); nothing is hashed then.
Result<Key32> derive_keys(std::span<const uint8_t> password, KdfParams params);

namespace detail {
// Plain Argon2id with optional secret and associated data, for known-answer tests; only Argon2's own checks.
Result<std::vector<uint8_t>> argon2id(std::span<const uint8_t> password, std::span<const uint8_t> salt,
                                      std::span<const uint8_t> secret, std::span<const uint8_t> associated_data,
                                      uint32_t memory, uint32_t iterations, uint32_t parallelism, size_t out_len);
} // namespace detail

} // namespace vh::core
