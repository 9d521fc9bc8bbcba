// The widget library's own icons (window controls, the close cross, the eye-dropper), built into the program. The
// application's asset source asks here when its own assets have no file at a path, so its files win.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace vh::primitives {

// The file at `path` (backslashes count as slashes); nothing when the library has none.
std::optional<std::string_view> asset_overlay_get(std::string_view path);
// Every path, sorted.
std::vector<std::string_view> asset_overlay_paths();

} // namespace vh::primitives
