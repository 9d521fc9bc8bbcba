// Which top-level screens the main window shows: 0 signed out (the authentication screens), 1 an account was just
// activated (the workspace with the syncing screen over it), 2 ready (the workspace alone). The account and sync
// code moves it; the root view only observes it.
#pragma once

#include <cstdint>

namespace vh::ui {
class App;
}

namespace vh::app {

struct AppPhase {
    uint8_t value { 0 };
};

inline constexpr uint8_t phase_signed_out = 0;
inline constexpr uint8_t phase_syncing = 1;
inline constexpr uint8_t phase_ready = 2;

// The installed phase; a missing global counts as 0.
uint8_t app_phase(ui::App& app);
// Installs the phase only when it differs from the current one (absent counts as 0), so setting the same phase
// twice notifies nobody.
void set_app_phase(ui::App& app, uint8_t phase);

} // namespace vh::app
