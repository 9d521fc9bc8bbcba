// The colours the widgets draw with. The library never reads the application's theme: the application fills this
// global from its theme (and refills it when the theme changes); tests and the gallery install their own. Without
// the global the widgets use the dark defaults.
#pragma once

#include "ui/color.h"

#include <functional>
#include <string>

namespace vh::ui {
class AnyElement;
class App;
}

namespace vh::primitives {

struct WidgetTheme {
    ui::Hsla background;
    ui::Hsla surface;          // cards, toasts, menus
    ui::Hsla surface_hover;
    ui::Hsla border;
    ui::Hsla text;
    ui::Hsla text_muted;
    ui::Hsla accent;           // primary buttons, focus rings, selected tabs
    ui::Hsla accent_hover;
    ui::Hsla accent_text;      // text on the accent colour
    ui::Hsla danger;
    ui::Hsla tooltip_background;
    ui::Hsla tooltip_text;
    ui::Hsla selection;        // selected text and rows
    ui::Hsla scroll_fade;      // the colour scroll edge fades blend into
    std::string font_family { "Inter" };
    // The application's form label (text, required marker); empty: the forms draw a plain one.
    std::function<ui::AnyElement(const std::string& text, bool required)> form_label;
};

WidgetTheme dark_widget_theme();
WidgetTheme light_widget_theme();

struct WidgetThemeGlobal {
    WidgetTheme theme;
};

// The installed theme, or the dark defaults.
const WidgetTheme& widget_theme(ui::App& app);
void set_widget_theme(ui::App& app, WidgetTheme theme);

} // namespace vh::primitives
