/*
 * Reads and replaces the phase kept as an app global, with an absent global standing for signed
 * out.
 */
#include "app/context/app_phase.h"

#include "ui/app.h"

namespace vh::app {

uint8_t app_phase(ui::App& app)
{
    const AppPhase* phase = app.try_global<AppPhase>();
    return phase ? phase->value : phase_signed_out;
}

void set_app_phase(ui::App& app, uint8_t phase)
{
    const AppPhase* current = app.try_global<AppPhase>();
    // With no global yet, setting 0 returns here and installs nothing, while setting 1 goes on.
    if (current ? current->value == phase : phase == phase_signed_out)
        return;
    app.set_global(AppPhase { phase });
}

} // namespace vh::app
