// The application-wide theme: `base` is what the settings and the window appearance call for, `active` what is on
// screen (it differs only while the theme selector previews a theme). The UI framework's typed global holds one
// `AppTheme`; the choice and replacement rules live here so they can be used and tested without a window.
#pragma once

#include "app/storage/settings.h"
#include "app/theme/builtin_themes.h"
#include "ui/app.h"

#include <memory>
#include <optional>
#include <string_view>

namespace vh::app {

struct AppTheme {
    std::shared_ptr<const Theme> base;
    std::shared_ptr<const Theme> active;
};

// The theme section of the settings, as `init_theme` reads it.
struct ThemeChoice {
    ThemeMode mode { ThemeMode::System };
    std::string_view fixed_theme_name { "Vornhale Dark" };
    std::string_view light_theme_name { "Vornhale Light" };
    std::string_view dark_theme_name { "Vornhale Dark" };
};

// The built-in theme the choice names for this appearance (exact byte match), else the appearance's default
// theme; in fixed mode the appearance counts as dark.
std::shared_ptr<const Theme> choose_theme(const ThemeChoice& choice, WindowAppearance appearance);

// Installs {theme, theme} unless the active theme already has the chosen name. Returns whether it installed.
bool init_theme(std::optional<AppTheme>& global, const ThemeChoice& choice, WindowAppearance appearance);

// Shows `theme` and keeps the base: installs {current base, theme}.
void set_app_theme(std::optional<AppTheme>& global, Theme theme);

// The theme section of a settings record as a choice (views into `settings`).
ThemeChoice theme_choice(const ThemeSettings& settings);

// The same two operations on the application's typed `AppTheme` global; observers of the global are notified
// only when the theme really changes.
bool init_theme(ui::App& app, const ThemeChoice& choice, WindowAppearance appearance);
// The choice of the live settings (the `AppSettingsState` global, which must be installed).
bool init_theme(ui::App& app, WindowAppearance appearance);
void set_app_theme(ui::App& app, Theme theme);

// The theme on screen; the global must have been installed at set-up.
const Theme& active_theme(ui::App& app);

} // namespace vh::app
