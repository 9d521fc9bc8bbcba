#include "app/assets/app_assets.h"

#include "primitives/icon/asset_overlay.h"

#include <algorithm>
#include <array>

namespace vh::app {
namespace {

bool is_valid_utf8(std::span<const uint8_t> bytes)
{
    size_t i = 0;
    while (i < bytes.size()) {
        uint8_t c = bytes[i];
        size_t extra;
        uint32_t cp;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xe0) == 0xc0) {
            extra = 1;
            cp = c & 0x1f;
        } else if ((c & 0xf0) == 0xe0) {
            extra = 2;
            cp = c & 0x0f;
        } else if ((c & 0xf8) == 0xf0) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (i + extra >= bytes.size())
            return false;
        for (size_t k = 1; k <= extra; ++k) {
            if ((bytes[i + k] & 0xc0) != 0x80)
                return false;
            cp = (cp << 6) | (bytes[i + k] & 0x3f);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
        static constexpr uint32_t min_for_length[] = { 0, 0x80, 0x800, 0x10000 };
        if (cp < min_for_length[extra] || (cp >= 0xd800 && cp <= 0xdfff) || cp > 0x10ffff)
            return false;
        i += extra + 1;
    }
    return true;
}

} // namespace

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

std::optional<std::string_view> embedded_theme_file(std::string_view name)
{
    auto bytes = find_embedded(embedded::themes(), normalize_asset_path(name));
    if (!bytes || !is_valid_utf8(*bytes))
        return std::nullopt;
    return std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size());
}

} // namespace vh::app
