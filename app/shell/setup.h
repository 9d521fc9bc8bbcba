// The set-up step the UI application runs once it has launched: every application-wide service in a fixed order
// (HTTP client, database, icon root, fonts, settings, privacy, theme, updater, completion sidecar, actions, key
// bindings), then the main window with the tooltip overlay, the toast layer and the root view.
#pragma once

#include "base/result.h"
#include "ui/window.h"

#include <functional>
#include <future>
#include <memory>

namespace vh::platform {
class SecretStore;
}

namespace vh::app {

class Connection;
class Root;

inline constexpr std::string_view main_window_title = "Vornhale";
inline constexpr std::string_view main_window_app_id = "com.quillmoor.vornhale";
inline constexpr ui::Size main_window_size { 800, 630 };
inline constexpr ui::Size main_window_min_size { 550, 350 };

void setup_application(ui::App& app);
// The same, taking the application database from an opening already under way (the program opens it on a thread of
// its own while the UI framework starts); a failure to open it is fatal here, as it is when set-up opens it.
void setup_application(ui::App& app, std::future<Result<Connection>> database);

// Set before set-up, the accounts get the desktop's secret store through `wrap` (a test's store that can refuse, as
// an unreachable keyring does).
struct SecretStoreWrap {
    std::function<std::shared_ptr<platform::SecretStore>(std::shared_ptr<platform::SecretStore>)> wrap;
};

// The main window the set-up opened (none before it ran or after it closed).
struct MainWindowGlobal {
    ui::WindowHandle<Root> handle;
};

} // namespace vh::app
