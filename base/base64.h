// Base64 in the standard alphabet (RFC 4648 section 4), shared by every library: key files and fingerprints,
// clipboard escapes, completion payloads, signatures, data: URLs.
#pragma once

#include "base/result.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vh {

std::string base64_encode(std::span<const uint8_t> bytes, bool pad = true);
inline std::string base64_encode(std::string_view text, bool pad = true)
{
    return base64_encode(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()), pad);
}

// What a decoder accepts besides the alphabet. Any other character fails, white space included. Padding, when
// present, must be right for the length.
struct Base64Rules {
    bool padding_required = false; // the text comes in whole groups of four
    bool canonical = true;         // the unused low bits of the last character are zero
};

// The number of bytes `text` decodes to when it is valid.
size_t base64_decoded_size(std::string_view text);
Result<std::vector<uint8_t>> base64_decode(std::string_view text, Base64Rules rules = {});
// Decodes into `out`, which holds exactly base64_decoded_size(text) bytes (a buffer for secrets, say).
Result<void> base64_decode_into(std::string_view text, std::span<uint8_t> out, Base64Rules rules = {});

} // namespace vh
