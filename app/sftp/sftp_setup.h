// The set-up's one call into the browser: the workspace's "SFTP" view, its reset, and the editor as the opener of
// files. Kept apart from the view's header so the set-up compiles without the browser's types.
#pragma once

namespace vh::ui {
class App;
}

namespace vh::app {

void install_sftp_browser(ui::App& app);

} // namespace vh::app
