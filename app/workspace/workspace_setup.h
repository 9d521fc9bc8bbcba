// Puts the workspace into the program: the root view's constructor of the workspace shell (unless a test put its
// own there) and the toasts of the updater's notices.
#pragma once

#include "ui/window.h"

namespace vh::app {

ui::AnyView new_main_shell_view(ui::Window& window, ui::App& app);
void install_workspace(ui::App& app);

} // namespace vh::app
