#include "app/assets/embedded_file.h"

#include <algorithm>

namespace vh {

std::optional<std::span<const uint8_t>> find_embedded(std::span<const EmbeddedFile> table, std::string_view path)
{
    auto it = std::lower_bound(table.begin(), table.end(), path,
                               [](const EmbeddedFile& f, std::string_view p) { return f.path < p; });
    if (it == table.end() || it->path != path)
        return std::nullopt;
    return it->bytes;
}

} // namespace vh
