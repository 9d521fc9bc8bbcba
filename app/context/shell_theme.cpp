/*
 * Translates the application's theme into the colours, font and form label the widget library
 * draws with. One refresh function rebuilds the whole widget theme from the active theme and font
 * family, and it runs once at installation and again on each observed change.
 */
#include "app/context/shell_theme.h"

#include "app/components/form_elements.h"
#include "app/components/theme_access.h"
#include "app/storage/settings_state.h"
#include "app/theme/app_theme.h"
#include "ui/app.h"

namespace vh::app {

namespace {
void refresh_widget_theme(ui::App& app)
{
    // Nothing to translate before a theme is installed; the observer of `AppTheme` runs the
    // refresh once it is.
    if (!app.has_global<AppTheme>())
        return;
    std::string family = app_font_family(app);
    primitives::set_widget_theme(app, widget_theme_for(active_theme(app), std::move(family)));
}
} // namespace

primitives::WidgetTheme widget_theme_for(const Theme& theme, std::string font_family)
{
    const ThemeColors& c = theme.colors;
    primitives::WidgetTheme w;
    w.background = to_hsla(c.background);
    w.surface = to_hsla(c.surface);
    w.surface_hover = to_hsla(c.surface_strong);
    w.border = to_hsla(c.border);
    w.text = to_hsla(c.foreground);
    w.text_muted = to_hsla(c.muted_foreground);
    w.accent = to_hsla(c.blue);
    w.accent_hover = to_hsla(c.bright_blue);
    // Fixed white, whatever the theme.
    w.accent_text = ui::white();
    w.danger = to_hsla(c.red);
    w.tooltip_background = to_hsla(c.surface_strong);
    w.tooltip_text = to_hsla(c.foreground);
    w.selection = to_hsla(c.selection_background);
    w.scroll_fade = to_hsla(c.background);
    w.font_family = std::move(font_family);
    // Every form field's label is the application's, so a dialog's fields read alike whoever draws them.
    w.form_label = [marker = to_hsla(c.yellow)](const std::string& text, bool required) {
        // The marker colour was captured by value when this widget theme was built, so a theme
        // change reaches labels through the rebuilt function.
        return form_field_label(text, required, marker);
    };
    return w;
}

void install_widget_theme(ui::App& app)
{
    // Filled directly first, since the observers below run only on later changes.
    refresh_widget_theme(app);
    // Detached, because a subscription dropped at the end of this statement would stop observing.
    app.observe_global<AppTheme>([](ui::App& a) { refresh_widget_theme(a); }).detach();
    app.observe_global<AppSettingsState>([](ui::App& a) { refresh_widget_theme(a); }).detach();
}

} // namespace vh::app
