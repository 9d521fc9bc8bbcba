#include "app/main/app_main.h"

#include "app/assets/asset_source.h"
#include "app/main/crash_reporting.h"
#include "app/main/logging.h"
#include "app/shell/setup.h"
#include "app/storage/database.h"
#include "base/log.h"
#include "ui/app.h"
#include "ui/font_configuration.h"
#include "ui/window.h"

#include <cstdlib>
#include <future>

namespace vh::app {

namespace {

// Set by the tests and the start-up benchmark: quit once the main window has drawn its first frame.
bool exit_after_first_frame() { return std::getenv("VORNHALE_EXIT_AFTER_FIRST_FRAME") != nullptr; }

void watch_first_frame(ui::App& app)
{
    const MainWindowGlobal* main = app.try_global<MainWindowGlobal>();
    ui::Window* window = main ? main->handle.window(app) : nullptr;
    if (!window)
        return;
    bool quit = exit_after_first_frame();
    window->on_next_frame([quit](ui::Window&, ui::App& a) {
        // Runs as the frame starts; the post runs once it has been drawn.
        a.post_to_ui([&a, quit] {
            log::info("vornhale::main", "first frame drawn");
            // The first start leaves its new database unflushed until here; the flush waits on the disk, so it
            // runs on the background pool.
            if (const AppDatabase* database = a.try_global<AppDatabase>()) {
                (void)a.background_spawn([database = *database] {
                    if (auto flushed = checkpoint_app_database(*database.lock()); !flushed)
                        log::warn("vornhale::main", "database checkpoint failed: {}", flushed.error().to_string());
                });
            }
            if (quit)
                a.quit();
        });
    });
}

} // namespace

int app_main()
{
    // The first frame's text needs it; read it while the rest starts.
    ui::start_reading_font_configuration();
    init_logging();
    init_crash_reporting();
    // Opening (on a first start, creating) the database needs nothing of the UI framework: it runs beside the
    // framework's start, and the set-up waits for it.
    auto database = std::async(std::launch::async, [] { return open_app_database(); });
    // The UI framework quits when the last window closes; setup_application opens the one main window.
    int code = ui::App::run([&database](ui::App& app) {
        install_app_asset_source(app);
        setup_application(app, std::move(database));
        watch_first_frame(app);
    });
    log::info("vornhale::main", "application quit (exit code {})", code);
    shutdown_crash_reporting();
    return code;
}

} // namespace vh::app
