// The permissions dialog on a real X server, open over a plain window for one file (mode 4755, owner and group
// chosen), in Vornhale Dark or Light. VH_PERMISSIONS_THEME "dark" (default) or "light"; VH_PERMISSIONS_ITEMS the
// number of entries (default 1); saves VH_PERMISSIONS_SHOT, then quits.
#include "app/assets/asset_source.h"
#include "app/components/theme_access.h"
#include "app/sftp_editor/permissions_dialog.h"
#include "app/shots/programs.h"
#include "app/storage/font_registry.h"
#include "app/storage/settings.h"
#include "app/theme/app_theme.h"
#include "app/theme/builtin_themes.h"
#include "app/testing/shot_setup.h"
#include "primitives/focus/focus_trap_manager.h"
#include "primitives/theme/widget_theme.h"
#include "ui/div.h"
#include "ui/screen_capture.h"
#include "ui/window.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

using namespace vh;
using namespace vh::app;

namespace {

// Draws one dialog over an empty themed window and captures it. The entry point reads the
// settings, installs fonts and themes, opens the window and starts a coroutine that runs the steps
// on timers. The coroutine and the window's render share two heap objects: a slot for the request
// and the dialog's handle. The coroutine must fill the slot before it opens the dialog, because
// the anchor's callback takes the request from there. It then toggles setuid, waits, saves the
// screen and quits.
struct ShotRoot {
    std::shared_ptr<const primitives::DialogHandle<PermissionsDialog>> dialog =
        std::make_shared<const primitives::DialogHandle<PermissionsDialog>>();
    // The pointer lets the render callback and the coroutine reach the same optional, and lets the
    // coroutine fill it through the read-only access that read() gives.
    std::shared_ptr<std::optional<PermissionsRequest>> slot = std::make_shared<std::optional<PermissionsRequest>>();

    ui::AnyElement render(ui::Window&, ui::Context<ShotRoot>& cx)
    {
        return ui::div()
            .size_full()
            .bg(to_hsla(theme_colors(cx.app()).background))
            .child(permissions_dialog_anchor(dialog, [slot = slot] {
                // Moving from an optional leaves it engaged with a moved-from request, so the
                // reset is what makes the slot empty. A second call then returns nullopt.
                auto taken = std::move(*slot);
                slot->reset();
                return taken;
            }));
    }
};

} // namespace

int permissions_dialog_shot_main(int, char**)
{
    // Anything but exactly "light" gives the dark theme.
    bool light = std::strcmp(testing::env_or("VH_PERMISSIONS_THEME", "dark"), "light") == 0;
    // atoi gives 0 for text that is no number, so "abc", "0" and "-2" all become 1 and the request
    // has at least one target.
    int items = std::max(1, std::atoi(testing::env_or("VH_PERMISSIONS_ITEMS", "1")));
    std::string shot = testing::env_or("VH_PERMISSIONS_SHOT", "");
    return ui::App::run([&](ui::App& app) {
        install_app_asset_source(app);
        // A family that fails to load is only reported, and the run goes on without it.
        for (auto family : { default_terminal_font_family, default_app_font_family })
            if (auto loaded = load_font_family(app, family); !loaded)
                std::fprintf(stderr, "font: %s\n", loaded.error().to_string().c_str());
        auto theme = default_theme_ref(light ? WindowAppearance::Light : WindowAppearance::Dark);
        app.set_global(AppTheme { theme, theme });
        // The dialog panel takes the widget theme, which the set-up derives from the app theme the same way.
        const ThemeColors& c = theme->colors;
        primitives::WidgetTheme w;
        w.background = to_hsla(c.background);
        w.surface = to_hsla(c.surface);
        w.surface_hover = to_hsla(c.surface_strong);
        w.border = to_hsla(c.border);
        w.text = to_hsla(c.foreground);
        w.text_muted = to_hsla(c.muted_foreground);
        w.accent = to_hsla(c.blue);
        w.selection = to_hsla(c.selection_background);
        primitives::set_widget_theme(app, std::move(w));
        primitives::install_tab_focus(app);

        ui::WindowOptions options;
        options.bounds = ui::Bounds { { 0, 0 }, { 900, 760 } };
        options.title = "Permissions";
        auto handle = ui::open_window<ShotRoot>(app, std::move(options), [](ui::Window&, ui::App& a) {
            return a.new_entity<ShotRoot>([] { return ShotRoot {}; });
        });
        // Without a window the coroutine that would quit is never started, so the quit has to
        // happen here.
        if (!handle) {
            app.quit();
            return;
        }
        std::vector<AccountOption> users = { { "root", 0 }, { "deploy", 1000 }, { "www-data", 33 } };
        PermissionsRequest request;
        // With 3 items the targets are run-0.sh to run-2.sh, while the request's name stays
        // run-0.sh.
        for (int i = 0; i < items; ++i)
            request.targets.push_back({ "/srv/app/run-" + std::to_string(i) + ".sh", 0 });
        // One list serves both choices: owner 1000 is deploy and group 33 is www-data.
        request.owner_choices = users;
        request.group_choices = users;
        request.current_owner = 1000;
        request.current_group = 33;
        request.name = "run-0.sh";
        // Octal: 0100000 marks a regular file and 0755 is its permissions. Toggling 04000 later
        // makes them 4755.
        request.initial_mode = 0100755;
        // The lambda is mutable because the request is moved out of its capture.
        app.spawn([handle = *handle, request = std::move(request), shot](ui::AsyncApp cx) mutable -> ui::Task<void> {
               co_await cx.timer(std::chrono::milliseconds(300));
               (void)cx.update([&](ui::App& a) {
                   // If the window has gone, nothing is opened and the next step finds no view,
                   // but the coroutine still runs on to its quit.
                   ui::Window* win = handle.window(a);
                   auto root = handle.root_entity();
                   if (!win || !root)
                       return;
                   *root->read(a).slot = std::move(request);
                   root->read(a).dialog->set_open(true, *win, a);
               });
               co_await cx.timer(std::chrono::milliseconds(300));
               // Setuid on: the summary and the numeric field read 4755 with the owner's s.
               (void)cx.update([&](ui::App& a) {
                   auto root = handle.root_entity();
                   if (!root || !root->read(a).dialog->view())
                       return;
                   root->read(a).dialog->view()->read(a).content.update(
                       a, [](PermissionsDialog& d, ui::Context<PermissionsDialog>& dcx) { d.toggle_bit(04000, dcx); });
               });
               co_await cx.timer(std::chrono::milliseconds(700));
               // An empty path skips the capture, and a failed save is only printed, so the quit
               // follows either way.
               if (!shot.empty() && !ui::save_screen_png(shot))
                   std::fprintf(stderr, "could not save %s\n", shot.c_str());
               (void)cx.update([](ui::App& a) { a.quit(); });
           })
            .detach();
    });
}
