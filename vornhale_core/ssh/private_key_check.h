// Whether a private key decodes with the passphrase stored for it, checked before any connection is made for a
// login that must never ask the user anything.
#pragma once

#include "base/result.h"
#include "vornhale_core/keys/secret_bytes.h"

#include <optional>

namespace vh::core {

// An OpenSSH or PEM private key text; the error reads "failed to decode SSH key: " followed by the reason.
Result<void> check_private_key(const SecretBytes& private_key, const std::optional<SecretBytes>& passphrase);

} // namespace vh::core
