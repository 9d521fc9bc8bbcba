// The oblivious pseudorandom function of RFC 9497 in its base mode (OPRF, mode 0) over ristretto255 with SHA-512:
// the client blinds an input, the server evaluates it under its key without learning it, the client unblinds and
// hashes the result. OPAQUE is built on it; nothing else uses it directly.
#pragma once

#include "base/result.h"
#include "vornhale_core/keys/secret_bytes.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace vh::core::opaque::oprf {

inline constexpr size_t element_size = 32; // Noe: a compressed ristretto255 element
inline constexpr size_t scalar_size = 32;  // Nok: a scalar mod the group order, little-endian
inline constexpr size_t output_size = 64;  // Nh: SHA-512

struct BlindResult {
    SecretBytes blind;                  // scalar_size bytes; kept by the client until finalize
    std::vector<uint8_t> blinded_element; // element_size bytes; sent to the server
};

struct KeyPair {
    SecretBytes private_key;          // scalar_size bytes
    std::vector<uint8_t> public_key;  // element_size bytes
};

// Blind(input) with a fresh random blind. Fails only for an input that hashes to the identity (practically never).
Result<BlindResult> blind(std::span<const uint8_t> input);
// The same with a caller's blind (a canonical, non-zero scalar), for known-answer tests.
Result<BlindResult> blind_with(std::span<const uint8_t> input, std::span<const uint8_t> blind);

// BlindEvaluate(skS, blindedElement): rejects an element that does not decode or is the identity.
Result<std::vector<uint8_t>> blind_evaluate(std::span<const uint8_t> private_key,
                                            std::span<const uint8_t> blinded_element);

// Finalize(input, blind, evaluatedElement): the 64-byte OPRF output.
Result<SecretBytes> finalize(std::span<const uint8_t> input, std::span<const uint8_t> blind,
                             std::span<const uint8_t> evaluated_element);

// DeriveKeyPair(seed, info) of the OPRF suite; OPAQUE derives its OPRF key and all its Diffie-Hellman keys with it.
Result<KeyPair> derive_key_pair(std::span<const uint8_t> seed, std::span<const uint8_t> info);

} // namespace vh::core::opaque::oprf
