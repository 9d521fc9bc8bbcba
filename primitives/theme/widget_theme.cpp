/*
 * Builds two complete colour sets and hands widgets the one in force. widget_theme returns the
 * theme held in the App's WidgetThemeGlobal or, when none is set, one shared dark set;
 * set_widget_theme fills that global.
 */
#include "primitives/theme/widget_theme.h"

#include "ui/app.h"

namespace vh::primitives {

WidgetTheme dark_widget_theme()
{
    WidgetTheme t;
    t.background = ui::rgb(0x16181d);
    t.surface = ui::rgb(0x22252c);
    t.surface_hover = ui::rgb(0x2c3038);
    t.border = ui::rgb(0x3a3f4a);
    t.text = ui::rgb(0xe6e8ec);
    t.text_muted = ui::rgb(0x9aa1ad);
    t.accent = ui::rgb(0x4c8dff);
    t.accent_hover = ui::rgb(0x6aa1ff);
    t.accent_text = ui::white();
    t.danger = ui::rgb(0xe5484d);
    t.tooltip_background = ui::rgb(0x0b0c0f);
    t.tooltip_text = ui::rgb(0xf3f4f6);
    // The accent colour followed by an alpha byte: 0x55 is 85 of 255, so about a third opaque.
    t.selection = ui::rgba(0x4c8dff55);
    // Copied from background, so it has to come after that assignment.
    t.scroll_fade = t.background;
    return t;
}

WidgetTheme light_widget_theme()
{
    WidgetTheme t;
    t.background = ui::rgb(0xf3f4f6);
    t.surface = ui::white();
    t.surface_hover = ui::rgb(0xeef0f3);
    t.border = ui::rgb(0xd0d5dd);
    t.text = ui::rgb(0x1f2933);
    t.text_muted = ui::rgb(0x667085);
    t.accent = ui::rgb(0x2f6fe4);
    t.accent_hover = ui::rgb(0x255fcc);
    t.accent_text = ui::white();
    t.danger = ui::rgb(0xd92d20);
    t.tooltip_background = ui::rgb(0x1f2933);
    t.tooltip_text = ui::white();
    t.selection = ui::rgba(0x2f6fe444);
    t.scroll_fade = t.background;
    return t;
}

const WidgetTheme& widget_theme(ui::App& app)
{
    if (auto* g = app.try_global<WidgetThemeGlobal>())
        return g->theme;
    // Built once, on the first call that finds no global; being static, it outlives the returned
    // reference.
    static const WidgetTheme fallback = dark_widget_theme();
    return fallback;
}

void set_widget_theme(ui::App& app, WidgetTheme theme) { app.set_global(WidgetThemeGlobal { std::move(theme) }); }

} // namespace vh::primitives
