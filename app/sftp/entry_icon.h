// The icons of listed entries: a folder's tinted picture (with its glyph for well-known names) or a file kind's
// picture, and the small spinner badge that marks an icon while work on its entry is in flight.
#pragma once

#include "app/theme/theme.h"
#include "ui/div.h"

#include <optional>
#include <string_view>

namespace vh::ui {
class App;
class Window;
} // namespace vh::ui

namespace vh::app {

// "folder" gives the folder icon for `name`; any other kind the picture "icons/fig/<kind>.png", 1 rem square.
ui::AnyElement entry_icon(std::string_view kind, std::optional<std::string_view> name, ui::Window& window, ui::App& app);

// `element` with, while `busy`, a 12 px round badge in `badge` holding an 8 px spinner, 3 px beyond its lower right
// corner; without `busy` the element alone, laid out as it is.
ui::AnyElement with_busy_badge(ui::AnyElement element, bool busy, const Rgba& badge, ui::App& app);

} // namespace vh::app
