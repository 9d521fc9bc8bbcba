/*
 * Picks a built-in theme from a choice and the window appearance, and stores it as an `AppTheme`.
 * The overloads on a plain optional hold the rules; those on `ui::App` copy the global out, run
 * the rules on the copy and put it back. A theme has to be installed before `set_app_theme` or
 * `active_theme` is called.
 */
#include "app/theme/app_theme.h"

#include "app/storage/settings_state.h"

namespace vh::app {

std::shared_ptr<const Theme> choose_theme(const ThemeChoice& choice, WindowAppearance appearance)
{
    bool light = appearance == WindowAppearance::Light || appearance == WindowAppearance::VibrantLight;
    std::string_view wanted;
    if (choice.mode == ThemeMode::Fixed)
        wanted = choice.fixed_theme_name;
    else
        wanted = light ? choice.light_theme_name : choice.dark_theme_name;
    for (const auto& theme : builtin_themes()) {
        if (theme->name == wanted)
            return theme;
    }
    return default_theme_ref(choice.mode == ThemeMode::Fixed ? WindowAppearance::Dark : appearance);
}

bool init_theme(std::optional<AppTheme>& global, const ThemeChoice& choice, WindowAppearance appearance)
{
    auto theme = choose_theme(choice, appearance);
    // Compares with the theme on screen, not the base, so choosing the theme being previewed
    // returns false and leaves the old base in place.
    if (global && global->active && global->active->name == theme->name)
        return false;
    global = AppTheme { theme, theme };
    return true;
}

void set_app_theme(std::optional<AppTheme>& global, Theme theme)
{
    check(global.has_value(), "set_app_theme before the theme was installed");
    auto base = global->base;
    global = AppTheme { std::move(base), std::make_shared<const Theme>(std::move(theme)) };
}

ThemeChoice theme_choice(const ThemeSettings& settings)
{
    return ThemeChoice { .mode = settings.mode,
                         .fixed_theme_name = settings.fixed_theme_name,
                         .light_theme_name = settings.light_theme_name,
                         .dark_theme_name = settings.dark_theme_name };
}

bool init_theme(ui::App& app, WindowAppearance appearance)
{
    return init_theme(app, theme_choice(app_settings(app).theme), appearance);
}

bool init_theme(ui::App& app, const ThemeChoice& choice, WindowAppearance appearance)
{
    std::optional<AppTheme> current;
    if (auto* installed = app.try_global<AppTheme>())
        current = *installed;
    // Returning before `set_global` keeps an unchanged theme from reaching the global's observers.
    if (!init_theme(current, choice, appearance))
        return false;
    app.set_global(std::move(*current));
    return true;
}

void set_app_theme(ui::App& app, Theme theme)
{
    std::optional<AppTheme> current;
    if (auto* installed = app.try_global<AppTheme>())
        current = *installed;
    set_app_theme(current, std::move(theme));
    app.set_global(std::move(*current));
}

const Theme& active_theme(ui::App& app)
{
    // The reference points into the shared theme the global holds; copy the `active` pointer to
    // keep a theme across a change.
    return *app.global<AppTheme>().active;
}

} // namespace vh::app
