// The blob envelope: everything the program keeps encrypted is "VRV1" ‖ 12-byte nonce ‖ AES-256-GCM ciphertext ‖
// 16-byte tag. The associated data is not stored; the caller supplies the same bytes when sealing and opening.
#pragma once

#include "base/result.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vh::core {

using Key32 = std::array<uint8_t, 32>;
using Bytes = std::vector<uint8_t>;

inline constexpr size_t envelope_overhead = 32; // magic + nonce + tag

// The three opening failures. Callers treat them alike, as a blob that cannot be read.
inline constexpr std::string_view unsupported_envelope_message = "Unsupported blob envelope";
inline constexpr std::string_view envelope_too_short_message = "Blob too short for envelope";
inline constexpr std::string_view decrypt_failure_message = "failed to decrypt blob";

// A tag mismatch (wrong key, wrong associated data, changed bytes): the account unlock tells a wrong password by it.
bool is_blob_decrypt_failure(const Error& error);

// Fails only when the associated data or the plaintext is longer than 2^36 bytes.
Result<Bytes> seal_blob_envelope(const Key32& key, std::span<const uint8_t> associated_data,
                                 std::span<const uint8_t> plaintext);

// Never returns partial plaintext: the tag is checked before anything leaves.
Result<Bytes> open_blob_envelope(const Key32& key, std::span<const uint8_t> associated_data,
                                 std::span<const uint8_t> envelope);

// Overwrites memory that held secret bytes, in a way the compiler cannot drop.
void wipe(std::span<uint8_t> bytes);
void wipe(std::string& text);

namespace detail {
// The raw cipher with a caller-chosen nonce, for known-answer tests: writes ciphertext ‖ tag.
Result<Bytes> aes256_gcm_seal(const Key32& key, std::span<const uint8_t, 12> nonce,
                              std::span<const uint8_t> associated_data, std::span<const uint8_t> plaintext);
} // namespace detail

} // namespace vh::core
