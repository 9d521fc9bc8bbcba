// Creates the application's updater: its configuration reads the API base, asks `allowAutoUpdates` before each
// hourly check and hands every notice to `on_update_notice`.
#pragma once

#include "auto_update/updater/types.h"

#include <functional>

namespace vh::ui {
class App;
}

namespace vh::app {

// Where notices go: the workspace installs the toasts; without it a notice is only logged.
struct UpdateNoticeSink {
    std::function<void(const update::UpdateNotice&, ui::App&)> show;
};

void on_update_notice(const update::UpdateNotice& notice, ui::App& app);
void init_auto_update(ui::App& app);

} // namespace vh::app
