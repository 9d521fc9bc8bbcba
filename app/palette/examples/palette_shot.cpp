// The application's command palette in a real window over a few saved hosts and snippets, for screenshots in both
// default themes. VH_PALETTE_THEME "dark" (default) or "light". Prints "ready" once drawn and waits until the file
// named by VH_PALETTE_GO exists (the test opens the palette with Ctrl+K first), saves VH_PALETTE_SHOT, opens the
// snippet picker, saves VH_PALETTE_SHOT_SNIPPETS, prints "check <name> <ok|bad>" lines and quits.
#include "app/assets/asset_source.h"
#include "app/assets/app_assets.h"
#include "app/components/theme_access.h"
#include "app/keybindings/keybinding_service.h"
#include "app/palette/palette_root.h"
#include "app/shots/programs.h"
#include "app/theme/app_theme.h"
#include "app/testing/shot_setup.h"
#include "primitives/actions/key_bindings.h"
#include "primitives/actions/misc_actions.h"
#include "primitives/actions/tab_focus.h"
#include "primitives/focus/focus_trap_manager.h"
#include "primitives/text/text_bindings.h"
#include "ui/div.h"
#include "ui/screen_capture.h"
#include "ui/text.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

using namespace vh;
using namespace vh::app;

namespace {

struct PaletteScene {
    ui::Entity<primitives::Cmdk> cmdk;

    ui::AnyElement render(ui::Window&, ui::Context<PaletteScene>& cx)
    {
        const ThemeColors& c = theme_colors(cx.app());
        return ui::div()
            .id("scene")
            .size_full()
            .bg(to_hsla(c.background))
            .text_color(to_hsla(c.foreground))
            .font_family("Inter")
            .text_size(ui::px(14))
            .p(ui::px(16))
            .child(ui::text("Workspace"))
            .child(ui::view_element(ui::AnyView(cmdk)));
    }
};

void add_samples(VaultItems& items)
{
    auto host = [&](uint64_t ms, const char* name, const char* address, uint16_t port, std::optional<std::string> icon) {
        SshHost h;
        h.name = name;
        h.hostname = address;
        h.port = port;
        h.icon = std::move(icon);
        items.put_record(Uuid::new_v7_at(ms), std::move(h));
    };
    host(1000, "web-01", "10.0.0.11", 22, std::nullopt);
    host(2000, "db-primary", "db.internal", 5022, "os/debian");
    auto snippet = [&](uint64_t ms, const char* name, const char* text) {
        Snippet s;
        s.name = name;
        s.text = text;
        items.put_record(Uuid::new_v7_at(ms), std::move(s));
    };
    snippet(3000, "Restart service", "sudo systemctl restart {{service:nginx}}");
    snippet(4000, "Disk usage", "df -h\n  du -sh /var/log/*   | sort -h | tail -n 20 && echo \"done with the long listing\"");
}

bool near(uint32_t argb, const Rgba& colour)
{
    auto want = to_rgb8(colour);
    int r = int((argb >> 16) & 0xFF), g = int((argb >> 8) & 0xFF), b = int(argb & 0xFF);
    return std::abs(r - want[0]) < 12 && std::abs(g - want[1]) < 12 && std::abs(b - want[2]) < 12;
}

} // namespace

int palette_shot_main(int, char**)
{
    bool light = std::strcmp(testing::env_or("VH_PALETTE_THEME", "dark"), "light") == 0;
    std::string shot = testing::env_or("VH_PALETTE_SHOT", "");
    std::string snippets_shot = testing::env_or("VH_PALETTE_SHOT_SNIPPETS", "");
    std::string go = testing::env_or("VH_PALETTE_GO", "");
    return ui::App::run([&](ui::App& app) {
        install_app_asset_source(app);
        auto theme = default_theme_ref(light ? WindowAppearance::Light : WindowAppearance::Dark);
        app.set_global(AppTheme { theme, theme });
        primitives::install_tab_focus(app);
        app.bind_keys(primitives::tab_focus_key_bindings(std::nullopt));
        primitives::single_line_input_bindings(app);
        KeybindingService::install(app, nullptr);
        std::vector<ui::KeyBinding> toggle;
        toggle.push_back(ui::bind<primitives::ToggleCmdk>("ctrl-k"));
        app.bind_keys(std::move(toggle));
        VaultItems items;
        add_samples(items);
        app.set_global(std::move(items));
        PaletteTargets targets;
        targets.has_active_terminal = [](ui::App&) { return true; };
        app.set_global(std::move(targets));
        auto cmdk = install_app_palette(app);

        ui::WindowOptions options;
        options.bounds = ui::WindowOptions::centered({ 900, 640 });
        options.title = "Vornhale palette";
        options.app_id = "vornhale-palette-shot";
        auto handle = ui::open_window<PaletteScene>(app, options, [cmdk](ui::Window&, ui::App& a) {
            return a.new_entity<PaletteScene>([cmdk] { return PaletteScene { cmdk }; });
        });
        if (!handle || shot.empty())
            return;
        ui::WindowHandle<PaletteScene> h = *handle;
        app.spawn([shot, snippets_shot, go, theme, h](ui::AsyncApp cx) -> ui::Task<void> {
               co_await cx.timer(std::chrono::milliseconds(800));
               std::printf("ready\n");
               std::fflush(stdout);
               for (int i = 0; i < 600 && !go.empty() && !std::filesystem::exists(go); ++i)
                   co_await cx.timer(std::chrono::milliseconds(50));
               co_await cx.timer(std::chrono::milliseconds(600));
               if (!ui::save_screen_png(shot))
                   std::fprintf(stderr, "could not save %s\n", shot.c_str());
               // Inside the panel, left of the footer's hints: the panel's background.
               auto footer = cx.update_window(h, [](PaletteScene&, ui::Window& w, ui::Context<PaletteScene>&) { return w.bounds_of("cmdk-footer"); });
               bool shown = footer.has_value() && footer.value();
               std::printf("check palette-shown %s\n", shown ? "ok" : "bad");
               if (shown)
                   if (auto px = ui::grab_shown_window(ui::Bounds { { footer.value()->origin.x + 6, footer.value()->origin.y + 6 }, { 2, 2 } }))
                       std::printf("check panel-background %s %08x\n", near(px->at(0, 0), theme->colors.background) ? "ok" : "bad",
                                   px->at(0, 0));
               (void)cx.update([](ui::App& a) { primitives::open_cmdk(a, open_snippets_picker()); });
               co_await cx.timer(std::chrono::milliseconds(700));
               if (!snippets_shot.empty() && !ui::save_screen_png(snippets_shot))
                   std::fprintf(stderr, "could not save %s\n", snippets_shot.c_str());
               std::fflush(stdout);
               (void)cx.update([](ui::App& a) { a.quit(); });
           })
            .detach();
    });
}
