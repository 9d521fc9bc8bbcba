// The program's embedded assets (its own, then the widget library's) as the UI application's asset source.
#pragma once

namespace vh::ui {
class App;
}

namespace vh::app {

void install_app_asset_source(ui::App& app);

} // namespace vh::app
