// The errors of an HTTP reply outside 2xx: the service's own message when the body carries one, else a bounded
// text of the body, else the status and its standard phrase.
#pragma once

#include "base/error.h"

#include <cstdint>
#include <span>
#include <string_view>

namespace vh::app {

// A response of the service's API outside 200..299: the server's "message" (non-empty string) or "code" (string),
// else the body's trimmed text (at most 2048 bytes, then "…"), else "HTTP 404 Not Found for <path>".
Error api_error_from_response(uint16_t status, std::string_view path, std::span<const uint8_t> body);

// "Not Found" for 404; empty for a code without a standard phrase.
std::string_view http_reason_phrase(uint16_t status);

} // namespace vh::app
