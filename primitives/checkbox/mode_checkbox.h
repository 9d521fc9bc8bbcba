// The square check box of a permission bit: a 1.25 rem box with a 2 px border in the theme's line colour, showing a
// small check mark while ticked. The owner keeps the state; a click only calls its handler.
#pragma once

#include "ui/element.h"

#include <functional>
#include <string>

namespace vh::ui {
class App;
class Window;
} // namespace vh::ui

namespace vh::primitives {

ui::AnyElement mode_checkbox(std::string id, bool ticked, std::function<void(ui::Window&, ui::App&)> on_click, ui::App& app);

} // namespace vh::primitives
