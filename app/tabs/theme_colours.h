// The theme colours the tab bar and the menu bar draw with, read from the theme on screen (the default dark theme
// when none is installed), converted to what elements take.
#pragma once

#include "app/theme/theme.h"
#include "primitives/context_menu/context_menu_entry.h"
#include "ui/color.h"

namespace vh::ui {
class App;
}

namespace vh::app::bar_colours {

const ThemeColors& colours(ui::App& app);
ui::Hsla hsla(const Rgba& colour);
Rgba alpha(Rgba colour, float a);
// (1 - t)·a + t·b on all four channels, clamped to 0..1.
Rgba mix(const Rgba& a, const Rgba& b, float t);
// Clickable elements show the pointing hand only while the appearance setting asks for it.
bool pointer_cursor(ui::App& app);
// The tab and menu bar's dropdowns in the theme's colours (read when the menu renders).
primitives::ContextMenuStyles menu_styles();

} // namespace vh::app::bar_colours
