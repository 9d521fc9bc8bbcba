// bcrypt_pbkdf: the key derivation of passphrase-protected OpenSSH keys ("bcrypt" with a salt and a round count),
// as OpenBSD defines it: PBKDF2-like, SHA-512 of the passphrase and salt fed to a bcrypt-style Blowfish hash.
#pragma once

#include "base/result.h"
#include "vornhale_core/keys/secret_bytes.h"

#include <span>
#include <string_view>

namespace vh::core {

// Derives `length` bytes (at most 1024). Fails on an empty salt, zero rounds or a bad length.
Result<SecretBytes> bcrypt_pbkdf(std::string_view passphrase, std::span<const uint8_t> salt, uint32_t rounds,
                                 size_t length);

} // namespace vh::core
