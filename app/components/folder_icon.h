// Folder icons: a folder picture tinted in the theme's bright blue (an SVG made from one template whose gradient
// stops keep their lightness offsets around the tint's), cached per thread for the last tint, with a small glyph
// on top for well-known folder names (home, downloads, .ssh ...).
#pragma once

#include "app/theme/theme.h"
#include "ui/img.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vh::ui {
class App;
class Window;
} // namespace vh::ui

namespace vh::app {

// The glyph icon of a folder name or path (trailing "/" and "\" stripped, last component, ASCII lower-cased), or
// none for names not in the table.
std::optional<std::string_view> folder_glyph(std::optional<std::string_view> name);

// red << 24 | green << 16 | blue << 8 | alpha, each channel × 255 truncated.
uint32_t folder_tint_key(const Rgba& tint);
// The folder template with its ten gradient stops recoloured for this tint.
std::string tinted_folder_svg(const Rgba& tint);
// The picture for the tint, built once per tint and thread.
std::shared_ptr<const std::vector<uint8_t>> fig_folder_image(uint32_t tint_key, const Rgba& tint);

// The 1.15 rem folder icon for a folder name or path.
ui::AnyElement folder_icon(std::optional<std::string_view> name, ui::Window& window, ui::App& app);

} // namespace vh::app
