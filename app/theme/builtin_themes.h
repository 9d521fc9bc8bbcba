// The built-in themes (the embedded theme folder, resolved once and shared) and the two default themes.
#pragma once

#include "app/theme/theme.h"
#include "ui/platform.h"

#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace vh::app {

// The system window appearance as the platform reports it.
using WindowAppearance = ui::Appearance;

// The theme folder's file names, in the order the list is built from.
std::span<const std::string_view> builtin_theme_file_names();

// The built-in theme file of that name as a resolved theme; nothing when it is missing or does not parse.
std::optional<Theme> load_builtin_theme(std::string_view file_name);

// Every built-in document that reads, resolved, sorted by name (byte order, stable). Built on first use under a
// once-only guard; the themes are immutable and shared by reference for the rest of the run.
const std::vector<std::shared_ptr<const Theme>>& builtin_themes();

// "Vornhale Dark" for dark and vibrant dark, "Vornhale Light" for light and vibrant light (a copy).
Theme default_theme_for_appearance(WindowAppearance appearance);
std::shared_ptr<const Theme> default_theme_ref(WindowAppearance appearance);

} // namespace vh::app
