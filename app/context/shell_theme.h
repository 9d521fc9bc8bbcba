// The widget library draws with `WidgetTheme`; the application fills it from the theme on screen and refills it
// whenever `AppTheme` changes.
#pragma once

#include "app/theme/theme.h"
#include "primitives/theme/widget_theme.h"

#include <string>

namespace vh::ui {
class App;
}

namespace vh::app {

primitives::WidgetTheme widget_theme_for(const Theme& theme, std::string font_family);
// Installs the widget theme for the active theme now and on every change of `AppTheme` or the settings.
void install_widget_theme(ui::App& app);

} // namespace vh::app
