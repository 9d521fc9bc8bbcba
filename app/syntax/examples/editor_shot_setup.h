// What the editor screenshot programs share: their settings from the environment, the highlighted C sample, the
// application set up as the real program has it for a window (assets, fonts, a default theme) and the pixel checks
// of a shown window (keyword blue, string green).
#pragma once

#include "app/theme/theme.h"
#include "ui/geometry.h"

#include <memory>
#include <string>
#include <string_view>

namespace vh::ui {
class App;
}

namespace vh::app::shots {

// VH_EDITOR_THEME "dark" (default) or "light"; VH_EDITOR_SHOT the PNG to save (empty: none).
struct ShotSettings {
    bool light = false;
    std::string shot;
};
ShotSettings shot_settings();

extern const std::string_view c_sample;

// Asset source, the terminal and application fonts and the default theme of the settings' appearance; the theme.
std::shared_ptr<const Theme> set_up_shot_app(ui::App& app, const ShotSettings& settings);

// Saves the screen to the settings' PNG and prints "check keyword-blue|string-green ok|bad <count>" for the window's
// area (or "check grab bad").
void save_and_check_colours(const ShotSettings& settings, const Theme& theme, ui::Size window);

} // namespace vh::app::shots
