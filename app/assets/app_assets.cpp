#include "app/assets/app_assets.h"

#include "base/utf8.h"
#include "primitives/icon/asset_overlay.h"

#include <algorithm>
#include <array>

namespace vh::app {

std::string normalize_asset_path(std::string_view path)
{
    std::string out(path);
    std::replace(out.begin(), out.end(), '\\', '/');
    return out;
}

std::optional<std::span<const uint8_t>> AppAssets::load(std::string_view path) const
{
    auto normalized = normalize_asset_path(path);
    if (auto bytes = find_embedded(embedded::app_assets(), normalized))
        return bytes;
    if (auto overlay = primitives::asset_overlay_get(normalized))
        return std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(overlay->data()), overlay->size());
    return std::nullopt;
}

std::vector<std::string> AppAssets::list(std::string_view prefix) const
{
    auto normalized = normalize_asset_path(prefix);
    std::vector<std::string> out;
    for (const auto& file : embedded::app_assets()) {
        if (file.path.starts_with(normalized))
            out.emplace_back(file.path);
    }
    for (auto path : primitives::asset_overlay_paths()) {
        if (path.starts_with(normalized) && std::find(out.begin(), out.end(), path) == out.end())
            out.emplace_back(path);
    }
    return out;
}

std::optional<std::string_view> embedded_theme_files(std::string_view name)
{
    auto bytes = find_embedded(embedded::themes(), normalize_asset_path(name));
    if (!bytes || !is_valid_utf8(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size())))
        return std::nullopt;
    return std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size());
}

} // namespace vh::app
