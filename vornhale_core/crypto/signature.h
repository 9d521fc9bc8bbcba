// The canonical text that a device signs for every API request: eight lines joined by LF, no LF at the end.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace vh::core {

inline constexpr std::string_view signature_layout_version = "3";

struct SignatureString {
    std::string token_digest; // handed back unchanged
    std::string body_digest;  // sha256_hex of the body; also sent in a request header
    std::string text;
};

// Nothing is escaped or validated: the request builder passes only values without line feeds.
SignatureString build_signature_string(std::string_view method, std::string_view path, std::string_view timestamp,
                                       std::string_view nonce, std::string token_digest,
                                       std::span<const uint8_t> body);

} // namespace vh::core
