// The find bar a terminal view draws over its top-right corner while find is open: the query input (Enter for the
// next match, Shift+Enter for the previous one), the case and whole-word toggles, the match counter, and
// Previous, Next and Close. The search itself is the view's; the bar keeps only its input between frames.
#pragma once

#include "terminal_ui/view/terminal_view.h"

#include <functional>
#include <string>

namespace vh::ui {
class App;
}

namespace vh::app {

// "current/total".
std::string find_counter_text(size_t current, size_t total);

// The bar's width inside a terminal area of `area_width`: 400 px, never wider than the area.
float find_bar_width(float area_width);

// One hook per terminal view: its input lives as long as the view.
std::function<ui::AnyElement(const term_ui::FindBarProps&)> make_terminal_find_bar(ui::App& app);

} // namespace vh::app
