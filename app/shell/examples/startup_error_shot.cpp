// The start-up error screen in a real window, in Vornhale Dark or Light (the real program takes the desktop's
// appearance, light under a bare X server). VH_STARTUP_ERROR_THEME "dark" (default) or "light"; VH_STARTUP_ERROR_SIZE
// "800x630" (default) or "550x350"; saves VH_STARTUP_ERROR_SHOT, prints "check background <ok|bad>" for a corner
// pixel in the theme's background, and quits.
#include "app/assets/asset_source.h"
#include "app/shell/startup_error.h"
#include "app/shots/programs.h"
#include "app/testing/shot_setup.h"
#include "app/storage/font_registry.h"
#include "app/storage/settings.h"
#include "app/theme/app_theme.h"
#include "primitives/icon/icon_root.h"
#include "ui/screen_capture.h"
#include "ui/window.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

using namespace vh;
using namespace vh::app;

namespace {

struct Screen {
    StartupError error;
    ui::AnyElement render(ui::Window& window, ui::Context<Screen>& cx) { return startup_error_screen(error, window, cx.app()); }
};

} // namespace

int startup_error_shot_main(int, char**)
{
    const WindowAppearance appearance = testing::appearance_from_env("VH_STARTUP_ERROR_THEME");
    bool small = std::strcmp(testing::env_or("VH_STARTUP_ERROR_SIZE", "800x630"), "550x350") == 0;
    std::string shot = testing::env_or("VH_STARTUP_ERROR_SHOT", "");
    return ui::App::run([&](ui::App& app) {
        install_app_asset_source(app);
        primitives::set_icon_root("icons");
        init_font_registry(app);
        (void)load_font_family(app, std::string(default_app_font_family));
        (void)init_theme(app, ThemeChoice {}, appearance);
        StartupError error = database_startup_error(Error("database or disk is full", ErrorKind::Io),
                                                    std::filesystem::path("/home/user/.local/share/quillmoor/vornhale/data"));
        ui::WindowOptions options;
        options.bounds = ui::WindowOptions::centered(small ? ui::Size { 550, 350 } : ui::Size { 800, 630 });
        options.title = "Vornhale start-up error";
        options.app_id = "vornhale-startup-error-shot";
        auto handle = ui::open_window<Screen>(app, options, [&](ui::Window&, ui::App& a) {
            return a.new_entity<Screen>([&] { return Screen { error }; });
        });
        if (!handle || shot.empty())
            return;
        auto theme = active_theme(app);
        app.spawn([shot, theme](ui::AsyncApp cx) -> ui::Task<void> {
               co_await cx.timer(std::chrono::milliseconds(900));
               if (!ui::save_screen_png(shot))
                   std::fprintf(stderr, "could not save %s\n", shot.c_str());
               testing::print_background_check(theme, { 3, 3 });
               std::fflush(stdout);
               (void)cx.update([](ui::App& a) { a.quit(); });
           })
            .detach();
    });
}
