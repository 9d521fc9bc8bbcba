/*
 * Serves a handful of SVG icons from a table compiled into the program. A lookup turns backslashes
 * into slashes in a copy of the path and then searches the table by halves, which works only while
 * the entries stay in byte order. The views handed out point at string literals, so they stay
 * valid for the whole run and callers need not copy them.
 */
#include "primitives/icon/asset_overlay.h"

#include <algorithm>
#include <array>
#include <string>

namespace vh::primitives {

namespace {

// Both views refer to literals, so an entry owns nothing and the table can be constexpr.
struct OverlayFile {
    std::string_view path;
    std::string_view bytes;
};

// Sorted by path, byte-wise.
constexpr std::array<OverlayFile, 6> overlay_files { {
    { "icons/eye-dropper.svg",
      R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"><path d="M15 4.5a2.5 2.5 0 0 1 3.5 0l1 1a2.5 2.5 0 0 1 0 3.5L17 11.5l-4.5-4.5z"/><path d="M13 8.5L5.5 16v3h3L16 11.5"/><path d="M11 6L18 13"/></svg>
)svg" },
    { "icons/generic_close.svg",
      R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"><path d="M6 6L18 18"/><path d="M18 6L6 18"/></svg>
)svg" },
    { "icons/generic_maximize.svg",
      R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"><rect x="5" y="5" width="14" height="14" rx="1"/></svg>
)svg" },
    { "icons/generic_minimize.svg",
      R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"><path d="M5 12L19 12"/></svg>
)svg" },
    { "icons/generic_restore.svg",
      R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"><rect x="4" y="8" width="12" height="12" rx="1"/><path d="M8 8V5a1 1 0 0 1 1-1h10a1 1 0 0 1 1 1v10a1 1 0 0 1-1 1h-3"/></svg>
)svg" },
    { "icons/xmark.svg",
      R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"><path d="M7 7L17 17"/><path d="M17 7L7 17"/></svg>
)svg" },
} };

} // namespace

std::optional<std::string_view> asset_overlay_get(std::string_view path)
{
    std::string normalized(path);
    std::replace(normalized.begin(), normalized.end(), '\\', '/');
    // Finds the first entry not less than the path, which need not be a match. An entry added out
    // of order could be missed here even though it is in the table.
    auto it = std::lower_bound(overlay_files.begin(), overlay_files.end(), normalized,
                               [](const OverlayFile& f, const std::string& p) { return f.path < std::string_view(p); });
    // "icons/generic_close" lands on "icons/generic_close.svg" and is turned away by the
    // comparison. Case counts too, so "icons/XMARK.svg" finds nothing.
    if (it == overlay_files.end() || it->path != normalized)
        return std::nullopt;
    return it->bytes;
}

// The order is the table's own, so the result is sorted without further work.
std::vector<std::string_view> asset_overlay_paths()
{
    std::vector<std::string_view> paths;
    for (const auto& f : overlay_files)
        paths.push_back(f.path);
    return paths;
}

} // namespace vh::primitives
