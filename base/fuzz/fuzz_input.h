// What the fuzz targets that read several kinds of input share: the first byte picks the reader, the rest is the
// input, as bytes and as text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace vh::fuzz {

struct PickedInput {
    uint8_t pick;
    std::span<const uint8_t> bytes;
    std::string_view text;
};

// None for an empty input.
inline std::optional<PickedInput> picked_input(const uint8_t* data, size_t size)
{
    if (size < 1)
        return std::nullopt;
    std::span<const uint8_t> bytes(data + 1, size - 1);
    return PickedInput { data[0], bytes, { reinterpret_cast<const char*>(bytes.data()), bytes.size() } };
}

} // namespace vh::fuzz
