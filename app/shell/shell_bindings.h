// The shell's own actions and key bindings until the application's key-binding service takes over: quitting, the
// widget library's actions, tab focus and the text fields' keys. apply_shell_bindings replaces the
// whole key map.
#pragma once

#include "ui/action.h"

#include <string_view>

namespace vh::ui {
class App;
}

namespace vh::app::shell_actions {

struct Quit : ui::ActionOf<Quit> {
    static constexpr std::string_view action_name = "app::Quit";
};
struct Minimize : ui::ActionOf<Minimize> {
    static constexpr std::string_view action_name = "window::Minimize";
};
struct Zoom : ui::ActionOf<Zoom> {
    static constexpr std::string_view action_name = "window::Zoom";
};

} // namespace vh::app::shell_actions

namespace vh::app {

// The widget library's actions, the focus-trap manager with its tab handlers, and the quit handler.
void install_shell_actions(ui::App& app);
void apply_shell_bindings(ui::App& app);

} // namespace vh::app
