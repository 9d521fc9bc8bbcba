/*
 * Derives the widget library's colours and font from the application theme and keeps them in step
 * with it. A change of the theme or of the settings runs the same refresh, which rebuilds the
 * whole widget theme from the current globals, so no state is kept here.
 */
#include "app/shell/shell_theme.h"

#include "app/storage/settings_state.h"
#include "app/theme/app_theme.h"
#include "ui/app.h"

namespace vh::app {

namespace {
ui::Hsla hsla(const Rgba& c) { return ui::Hsla::from_rgba(ui::Rgba { c.r, c.g, c.b, c.a }); }

void refresh_widget_theme(ui::App& app)
{
    // Without a theme there is nothing to derive from, so the widgets keep what they have.
    if (!app.has_global<AppTheme>())
        return;
    // The theme can exist before the settings do; the default family stands in until then.
    std::string family = app.has_global<AppSettingsState>() ? app_settings(app).appearance.app_font_family
                                                            : std::string(default_app_font_family);
    primitives::set_widget_theme(app, widget_theme_for(active_theme(app), std::move(family)));
}
} // namespace

primitives::WidgetTheme widget_theme_for(const Theme& theme, std::string font_family)
{
    const ThemeColors& c = theme.colors;
    primitives::WidgetTheme w;
    w.background = hsla(c.background);
    w.surface = hsla(c.surface);
    w.surface_hover = hsla(c.surface_strong);
    w.border = hsla(c.border);
    w.text = hsla(c.foreground);
    w.text_muted = hsla(c.muted_foreground);
    w.accent = hsla(c.blue);
    w.accent_hover = hsla(c.bright_blue);
    // White under every theme, unlike the other colours, which come from the theme.
    w.accent_text = ui::white();
    w.danger = hsla(c.red);
    w.tooltip_background = hsla(c.surface_strong);
    w.tooltip_text = hsla(c.foreground);
    w.selection = hsla(c.selection_background);
    w.scroll_fade = hsla(c.background);
    w.font_family = std::move(font_family);
    return w;
}

void install_widget_theme(ui::App& app)
{
    // The observers below report later changes only, so the first theme is applied by hand.
    refresh_widget_theme(app);
    app.observe_global<AppTheme>([](ui::App& a) { refresh_widget_theme(a); }).detach();
    app.observe_global<AppSettingsState>([](ui::App& a) { refresh_widget_theme(a); }).detach();
}

} // namespace vh::app
