// The updater's notices as toasts of the active window, all under the one key "auto-update" so a later notice
// replaces an earlier one and an installation that starts takes the last one down. They are the device's, drawn
// whichever account is in front.
#pragma once

#include "auto_update/updater/types.h"

namespace vh::ui {
class App;
}

namespace vh::app {

void show_update_notice(const update::UpdateNotice& notice, ui::App& app);

} // namespace vh::app
