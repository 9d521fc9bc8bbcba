// A TestApp with the application's theme installed, for the components' view tests.
#pragma once

#include "app/theme/app_theme.h"
#include "ui/test/test_app.h"

namespace vh::app::testing {

inline void install_theme(ui::App& app, WindowAppearance appearance)
{
    auto theme = default_theme_ref(appearance);
    app.set_global(AppTheme { theme, theme });
}

inline const Theme& dark_theme() { return *default_theme_ref(WindowAppearance::Dark); }

} // namespace vh::app::testing
