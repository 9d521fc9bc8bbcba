// Puts the settings screen into the workspace: the settings view as the shell's overlay view (made on first use,
// its recording ended whenever the overlay opens again), the overlay with its close button, and what the screen
// needs of the application (the web site, locking, the overlay's state).
#pragma once

namespace vh::ui {
class App;
}

namespace vh::app {

// After `install_workspace`. Fills only what is still empty.
void install_settings_screen(ui::App& app);

} // namespace vh::app
