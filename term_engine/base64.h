// Standard base64 (RFC 4648 alphabet, canonical padding) for OSC 52 clipboard payloads.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vh::term {

std::string base64_encode(std::string_view data);
// Nothing when the text is not valid base64 (wrong alphabet, length or padding).
std::optional<std::string> base64_decode(std::string_view text);

} // namespace vh::term
