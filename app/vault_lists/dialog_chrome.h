// Styling every dialog shares: the footer bar a dialog puts its buttons into.
// The scrollbar tinted from the surface it scrolls over is `tinted_palette` of the application's scroll lists.
#pragma once

#include "app/components/theme_access.h"
#include "app/theme/theme.h"
#include "primitives/scroll/scrollbar_style.h"
#include "ui/color.h"
#include "ui/div.h"

namespace vh::ui {
class App;
}

namespace vh::app {

// A right-aligned row (gap 0.5 rem, padding 1 rem) on the theme's footer surface with a 1 px top border and the two
// bottom corners rounded; the caller appends its buttons left to right.
ui::Div dialog_footer(ui::App& app);

} // namespace vh::app
