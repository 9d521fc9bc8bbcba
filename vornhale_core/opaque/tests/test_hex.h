// Hex helpers for the known-answer tests of this module.
#pragma once

#include "base/hex.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vh::core::opaque::testing {

inline std::vector<uint8_t> hex(std::string_view text)
{
    return vh::from_hex(text).value_or_abort("test vectors are valid hex");
}

using vh::to_hex;

inline std::vector<uint8_t> text_bytes(std::string_view s) { return { s.begin(), s.end() }; }

} // namespace vh::core::opaque::testing
