#pragma once

#include "base/hex.h"

#include <cstdint>
#include <string_view>
#include <vector>

inline std::vector<uint8_t> unhex(std::string_view hex)
{
    return vh::from_hex(hex).value_or_abort("test vectors are valid hex");
}
