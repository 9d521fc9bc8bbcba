// SHA-256, hexadecimal and base64 helpers for the storage records (migration checksums, known_hosts fingerprints).
#pragma once

#include "base/base64.h"
#include "base/hex.h"
#include "base/result.h"
#include "vornhale_core/crypto/digest.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vh::app {

// SHA-256 is the crypto library's.
using core::sha256;

// Hexadecimal lives in base; kept reachable as app::to_hex / app::from_hex.
using vh::from_hex;
using vh::to_hex;

// Base64 lives in base; its default rules are the storage records': padding as OpenSSH writes it or none at all,
// anything else (white space, other characters, bad padding, non-zero trailing bits) fails.
using vh::base64_decode;
using vh::base64_encode;

} // namespace vh::app
