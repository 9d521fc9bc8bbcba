// A protected string: a blob envelope whose associated data is the protected-string label followed by the purpose
// text, so a value sealed for one purpose cannot be opened as, or swapped in for, a value of another.
#pragma once

#include "base/result.h"
#include "vornhale_core/crypto/envelope.h"

#include <string_view>

namespace vh::core {

Result<Bytes> seal_protected_string(const Key32& key, std::string_view purpose, std::span<const uint8_t> plaintext);
Result<Bytes> open_protected_string(const Key32& key, std::string_view purpose, std::span<const uint8_t> sealed);

} // namespace vh::core
