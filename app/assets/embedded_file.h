// A file built into the program (fonts, icons, theme documents): its path relative to its folder and its bytes,
// which live for the whole run. Tables of them are generated at build time by vh_embed_files (cmake/embed.cmake).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vh {

struct EmbeddedFile {
    std::string_view path;
    std::span<const uint8_t> bytes;
};

// Exact, byte-wise binary search of a table sorted by path.
std::optional<std::span<const uint8_t>> find_embedded(std::span<const EmbeddedFile> table, std::string_view path);

} // namespace vh
