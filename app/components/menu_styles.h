// The application's dropdown menus (the tab bar's and the menu bar's) in the theme's colours.
#pragma once

#include "primitives/context_menu/context_menu_entry.h"

namespace vh::app {

// The colours are read from the theme on screen each time the menu renders.
primitives::ContextMenuStyles app_menu_styles();

} // namespace vh::app
