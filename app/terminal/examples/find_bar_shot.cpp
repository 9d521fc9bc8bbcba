// A local terminal in a real window with the tab's find bar, typed into from outside with xdotool.
// VH_FIND_THEME "dark" (default) or "light"; VH_FIND_SHOT names the PNG of the screen.
//
// Once the shell has printed three "needle" lines the find bar opens; prints "input <x> <y>" (a point on the
// bar's input) and waits until the query typed there has found the three lines. Then it reads its window's pixels
// over the input: "query-ink <n>" counts those unlike the bar's own colour (the typed text and the caret), saves
// the screen and quits.
#include "app/assets/asset_source.h"
#include "app/shots/programs.h"
#include "app/terminal/terminal_component.h"
#include "app/testing/shot_setup.h"
#include "app/theme/app_theme.h"
#include "primitives/actions/register_actions.h"
#include "primitives/focus/focus_trap_manager.h"
#include "primitives/icon/icon_root.h"
#include "terminal_ui/view/terminal_view.h"
#include "ui/app.h"
#include "ui/screen_capture.h"
#include "ui/window.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace vh;
using namespace vh::app;

namespace {

struct Grey {
    int value;
};

template<typename E, typename T>
T or_else(E&& expected, T fallback)
{
    return expected.has_value() ? T(*expected) : fallback;
}

Grey grey_of(uint32_t argb) { return { int(((argb >> 16) & 0xff) * 0.2126 + ((argb >> 8) & 0xff) * 0.7152 + (argb & 0xff) * 0.0722) }; }

} // namespace

int find_bar_shot_main(int, char**)
{
    const WindowAppearance appearance = testing::appearance_from_env("VH_FIND_THEME");
    const std::string shot = testing::env_or("VH_FIND_SHOT", "");
    int status = 1;
    const int code = ui::App::run([&](ui::App& app) {
        primitives::register_widget_actions();
        term_ui::register_terminal_actions();
        primitives::set_icon_root("icons");
        install_app_asset_source(app);
        auto theme = default_theme_ref(appearance);
        app.set_global(AppTheme { theme, theme });
        primitives::install_tab_focus(app);

        term_ui::LocalShellRequest request;
        request.size = { 8, 17, 80, 24 };
        request.command = "printf 'needle-%s\\n' one two three; exec sleep 120";
        auto view = term_ui::start_local_terminal(request, terminal_appearance_from_settings(app), terminal_view_options(app));
        if (!view.has_value()) {
            std::fprintf(stderr, "%s\n", view.error().to_string().c_str());
            app.quit();
            return;
        }
        auto held = std::make_shared<std::optional<term_ui::TerminalView>>(std::move(*view));
        ui::WindowOptions options;
        options.bounds = ui::WindowOptions::centered({ 800, 500 });
        options.title = "Vornhale find bar";
        auto handle = ui::open_window<term_ui::TerminalView>(app, options, [held](ui::Window&, ui::App& a) {
            return a.new_entity<term_ui::TerminalView>([held] { return std::move(**held); });
        });
        if (!handle) {
            app.quit();
            return;
        }
        ui::WindowHandle<term_ui::TerminalView> h = *handle;
        app.spawn([h, shot, &status](ui::AsyncApp cx) -> ui::Task<void> {
               auto matches = [&] {
                   return or_else(cx.update_window(h, [](term_ui::TerminalView& v, ui::Window&, ui::Context<term_ui::TerminalView>&) {
                       return v.find_matches().size();
                   }), size_t(0));
               };
               // The shell's lines, found through a query set here; then the bar opens empty for the typing.
               for (int i = 0; i < 600; ++i) {
                   bool printed = or_else(cx.update_window(h, [](term_ui::TerminalView& v, ui::Window&, ui::Context<term_ui::TerminalView>&) {
                       auto& rt = v.runtime();
                       auto guard = rt.shared().term_lock.lock();
                       return rt.shared().term.bounds_to_string({ 2, 0 }, { 2, 20 }).find("needle-three") != std::string::npos;
                   }), false);
                   if (printed)
                       break;
                   co_await cx.timer(std::chrono::milliseconds(50));
               }
               (void)cx.update_window(h, [](term_ui::TerminalView& v, ui::Window& w, ui::Context<term_ui::TerminalView>& vcx) {
                   v.open_find();
                   vcx.notify();
                   w.refresh();
               });
               co_await cx.timer(std::chrono::milliseconds(500));
               auto bar = or_else(cx.update_window(h, [](term_ui::TerminalView&, ui::Window& w, ui::Context<term_ui::TerminalView>&) {
                   return w.bounds_of("terminal-find-bar");
               }), std::optional<ui::Bounds> {});
               if (!bar) {
                   std::printf("no find bar\n");
                   std::fflush(stdout);
                   (void)cx.update([](ui::App& a) { a.quit(); });
                   co_return;
               }
               // The input takes the bar's left part; the counter and buttons sit at its right.
               const ui::Bounds input { { bar->origin.x + 8, bar->origin.y + 4 }, { bar->size.width * 0.4f, bar->size.height - 8 } };
               std::printf("input %d %d\n", int(input.origin.x + 30), int(input.origin.y + input.size.height / 2));
               std::fflush(stdout);
               for (int i = 0; i < 600 && matches() < 3; ++i)
                   co_await cx.timer(std::chrono::milliseconds(50));
               co_await cx.timer(std::chrono::milliseconds(300));
               std::printf("matches %zu\n", matches());
               if (auto pixels = ui::grab_shown_window(input)) {
                   // The bar's own colour: the input's far right, where no text reaches.
                   const int panel = grey_of(pixels->at(pixels->width - 2, pixels->height / 2)).value;
                   std::printf("query-ink %d\n", pixels->count_unlike(panel, 60));
                   status = 0;
               } else {
                   std::printf("no window pixels\n");
               }
               if (!shot.empty())
                   (void)ui::save_screen_png(shot);
               std::fflush(stdout);
               (void)cx.update([](ui::App& a) { a.quit(); });
           }).detach();
    });
    return code != 0 ? code : status;
}
