// The workspace's top row in a real window: the menu bar (its product menu open) and the tab bar over five tabs
// (one with a long title, one being hovered). VH_TABS_THEME "dark" (default) or "light"; with VH_TABS_SHOT=path it
// saves a screenshot of the screen, prints a check of the bar's background pixel, and quits. With VH_TABS_STEPS=dir
// it first leads a walk with real input (app/testing/xvfb_steps.h): a right-click on the fixed "Vault" tab opens no
// menu and closes nothing, one on a closable tab opens its menu, and the fixed tab dragged shows a preview as wide
// as its title, saved as VH_TABS_DRAG_SHOT while the button is held.
#include "app/assets/asset_source.h"
#include "app/keybindings/global_actions.h"
#include "app/assets/app_assets.h"
#include "app/keybindings/app_menus.h"
#include "app/keybindings/application_menu.h"
#include "app/shots/programs.h"
#include "app/testing/shot_setup.h"
#include "app/testing/xvfb_steps.h"
#include "app/tabs/tab_bar.h"
#include "app/theme/app_theme.h"
#include "primitives/actions/register_actions.h"
#include "primitives/text/text_bindings.h"
#include "terminal_ui/view/terminal_view.h"
#include "ui/div.h"
#include "ui/screen_capture.h"
#include "ui/window.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace vh;
using namespace vh::app;

namespace {

// Stands in as the content of each tab, because the picture is of the top row alone and TopRow
// doesn't draw tab content. It renders an empty text element.
struct Blank {
    ui::AnyElement render(ui::Window&, ui::Context<Blank>&) { return ui::AnyElement(""); }
};

// Root view of the window. It holds the manager and menu entities, so the walk below can reach the
// menu through the row and read the manager directly, while each render builds a fresh TabBar
// around the same manager.
struct TopRow {
    ui::Entity<TabManager> manager;
    ui::Entity<ApplicationMenu> menu;
    ui::AnyElement render(ui::Window&, ui::Context<TopRow>& cx)
    {
        const ThemeColors& c = active_theme(cx.app()).colors;
        // The theme stores its colours as Rgba and the element setters take Hsla, so each colour
        // is converted on the way.
        auto hsla = [](const Rgba& x) { return ui::Hsla::from_rgba(ui::Rgba { x.r, x.g, x.b, x.a }); };
        return ui::div()
            .id("shot-root")
            .size_full()
            .flex_col()
            .bg(hsla(c.background))
            .text_color(hsla(c.foreground))
            .child(ui::div()
                       .id("shot-top-row")
                       .h(ui::px(44))
                       .w_full()
                       .flex()
                       .items_center()
                       .gap(ui::px(8))
                       .px(ui::px(8))
                       .bg(hsla(c.surface))
                       .child(ui::view_element(ui::AnyView(menu)))
                       .child(ui::component(TabBar(manager))));
    }
};

} // namespace

int tab_bar_shots_main(int, char**)
{
    // Only the exact word "light" selects the light theme; other values fall back to dark.
    bool light = std::strcmp(testing::env_or("VH_TABS_THEME", "dark"), "light") == 0;
    std::string shot = testing::env_or("VH_TABS_SHOT", "");
    // Lives outside the run callback because the detached task writes check results into it and it
    // is read once the application loop has returned.
    int status = 0;
    int ran = ui::App::run([&](ui::App& app) {
        install_app_asset_source(app);
        auto appearance = light ? WindowAppearance::Light : WindowAppearance::Dark;
        init_theme(app, ThemeChoice {}, appearance);
        primitives::register_widget_actions();
        term_ui::register_terminal_actions();
        init_keybinding_service(app, &apply_keybindings_and_menus);
        register_window_actions(app);
        apply_keybindings_and_menus(app);

        // Makes a new Blank entity at each call, so no two tabs share a content view.
        auto blank = [&] { return ui::AnyView(app.new_entity<Blank>([] { return Blank {}; })); };
        auto manager = app.new_entity<TabManager>([&] { return TabManager("Vault", TabIcon::named("vault"), blank()); });
        manager.update(app, [&](TabManager& m, ui::Context<TabManager>& cx) {
            m.add_tab("SFTP", TabIcon::named("folder-transfer"), blank(), cx);
            m.open_tab("Terminal", TabIcon::named("square-terminal"), blank(), std::nullopt, cx);
            m.open_tab("deploy@web-1", TabIcon::host("server"), blank(), std::nullopt, cx);
            m.open_tab("a very long host name that is cut after forty-eight characters here", TabIcon::host("server"),
                       blank(), std::nullopt, cx);
            m.activate_tab(3, cx);
        });
        app.set_global(TabManagerGlobal { manager });

        ui::WindowOptions options;
        options.bounds = ui::WindowOptions::centered({ 900, 320 });
        options.title = "Vornhale tab bar";
        options.app_id = "vornhale-tab-bar-shots";
        auto handle = ui::open_window<TopRow>(app, options, [&](ui::Window&, ui::App& a) {
            auto menu = a.new_entity<ApplicationMenu>([&] { return ApplicationMenu(a); });
            return a.new_entity<TopRow>([&] { return TopRow { manager, menu }; });
        });
        // Without a screenshot path the window simply stays open for use by hand. The walk and the
        // quit both sit in the task below, so VH_TABS_STEPS has an effect only together with
        // VH_TABS_SHOT.
        if (!handle || shot.empty())
            return;
        ui::WindowHandle<TopRow> h = *handle;
        auto theme = active_theme(app);
        // play_step takes a raw pointer. The shared pointer captured by the task keeps the steps
        // object alive across its suspensions.
        auto steps = std::make_shared<testing::XvfbSteps>(testing::XvfbSteps { testing::env_or("VH_TABS_STEPS", "") });
        std::string drag_shot = testing::env_or("VH_TABS_DRAG_SHOT", "");
        // The task goes on after this callback has returned, so it captures by value. The
        // exception is status, which belongs to the enclosing function and outlives the loop.
        app.spawn([shot, h, theme, steps, drag_shot, manager, &status](ui::AsyncApp cx) -> ui::Task<void> {
               if (!steps->dir.empty()) {
                   auto check = [&](const char* name, bool good) { testing::print_check(name, good, status); };
                   // Builds the id under which TabBar draws a tab: a tab whose id is 7 is found as
                   // "tab#7". The position must exist, since at() throws otherwise; if the update
                   // yields nothing, the id falls back to 0.
                   auto tab_id = [&](size_t i) {
                       auto id = cx.update([&](ui::App& a) { return manager.read(a).tabs().at(i).id; });
                       return "tab#" + std::to_string(id ? *id : 0);
                   };
                   auto tab_count = [&] {
                       auto n = cx.update([&](ui::App& a) { return manager.read(a).tabs().size(); });
                       return n ? *n : 0;
                   };
                   // The menu counts as open as soon as its first entry has drawn bounds.
                   auto menu_open = [&] { return testing::drawn_bounds(cx, h, "context-menu-entry#0").has_value(); };
                   auto vault = co_await testing::settled_bounds(cx, h, tab_id(0));
                   auto closable = co_await testing::settled_bounds(cx, h, tab_id(2));
                   check("tabs-drawn", vault && closable);
                   if (vault && closable) {
                       // Taken before the click, so the check fails both when a menu appears and
                       // when a tab silently goes away.
                       size_t before = tab_count();
                       (void)co_await testing::play_step(cx, steps.get(), testing::centre_of(*vault) + "rclick\n");
                       // A fixed pause, because an absent menu gives no event to wait for.
                       co_await cx.timer(std::chrono::milliseconds(600));
                       check("fixed-tab-right-click-opens-nothing", !menu_open() && tab_count() == before);
                       // The same click on a closable tab opens its menu; Escape closes it.
                       (void)co_await testing::play_step(cx, steps.get(), testing::centre_of(*closable) + "rclick\n");
                       bool opened = co_await testing::wait_for(cx, [&](ui::App&) { return menu_open(); }, 30);
                       check("closable-tab-right-click-opens-its-menu", opened);
                       (void)co_await testing::play_step(cx, steps.get(), "key Escape\n");
                       (void)co_await testing::wait_for(cx, [&](ui::App&) { return !menu_open(); }, 30);
                       // The fixed tab dragged: the preview follows the pointer, as wide as its icon and title.
                       ui::Point c = vault->center();
                       // Writes one pointer move for the step script. Coordinates are cut to whole
                       // pixels, so 20.7 becomes 20.
                       auto at = [](float x, float y) {
                           return "move " + std::to_string(int(x)) + " " + std::to_string(int(y)) + "\n";
                       };
                       (void)co_await testing::play_step(cx, steps.get(),
                                                         at(c.x, c.y) + "press\n" + at(c.x + 20, c.y + 4) + at(c.x + 60, c.y + 30)
                                                             + at(c.x + 120, c.y + 60));
                       // The script so far pressed the button without releasing it. The preview
                       // exists only during the drag, so it must be measured and photographed
                       // before the release step.
                       auto preview = co_await testing::settled_bounds(cx, h, "tab-drag-preview", 30);
                       if (preview)
                           std::printf("drag preview %.0f x %.0f at %.0f %.0f\n", preview->size.width, preview->size.height,
                                       preview->origin.x, preview->origin.y);
                       // The preview is 1.75 rem high, which is 28 pixels at 16 pixels per rem.
                       // Padding, icon and gap come to 24 + 16 + 6 = 46 pixels before the title,
                       // and the upper limit catches a preview stretched over the space right of
                       // the pointer.
                       check("fixed-tab-drag-preview-fits-its-title",
                             preview && preview->size.height == 28 && preview->size.width > 40 && preview->size.width < 140);
                       if (!drag_shot.empty() && !ui::save_screen_png(drag_shot))
                           std::fprintf(stderr, "could not save %s\n", drag_shot.c_str());
                       (void)co_await testing::play_step(cx, steps.get(), "release\n" + at(c.x, c.y + 150));
                       // The button was released 60 pixels below the tab's centre, outside the 44
                       // pixel row, so no tab takes the drop. The pause lets the window settle
                       // before the menu opens.
                       co_await cx.timer(std::chrono::milliseconds(400));
                   }
               }
               co_await cx.timer(std::chrono::milliseconds(600));
               (void)cx.update_window(h, [](TopRow& row, ui::Window&, ui::Context<TopRow>& c) {
                   // Opened only now, after the walk, so that the walk's clicks and Escape can't
                   // close it before the picture is taken.
                   row.menu.update(c.app(), [](ApplicationMenu& m, ui::Context<ApplicationMenu>& mc) { m.request_open(0, mc); });
               });
               // Gives the opened menu time to be drawn before the screen is saved.
               co_await cx.timer(std::chrono::milliseconds(900));
               // A failed save is reported on stderr but leaves status alone, so the exit code
               // doesn't show it.
               if (!ui::save_screen_png(shot))
                   std::fprintf(stderr, "could not save %s\n", shot.c_str());
               // Below the row the window shows the theme's background.
               testing::print_background_check(theme, { 881, 301 });
               // Pushes buffered check lines out before the application starts to quit.
               std::fflush(stdout);
               (void)cx.update([](ui::App& a) { a.quit(); });
           })
            .detach();
    });
    // A nonzero result of the loop wins over the checks; the check status is returned only when
    // the loop itself ended with 0.
    return ran != 0 ? ran : status;
}
