// The settings screen in a real window over a fresh SQLite file, driven from outside with xdotool. VH_SETTINGS_THEME
// "dark" (default) or "light"; VH_SETTINGS_SHOTS names the folder for the PNGs; VH_SETTINGS_GO is the prefix of the
// files the driver creates to say it is done with a step.
//
// Step 1: the Appearance page shows; prints "toggle <x> <y>" (the "Use pointer cursor" switch) and waits for
// "<go>.1" while the driver clicks it. Every change of the setting prints "pointer-cursor on|off".
// Step 2: saves the General, Appearance and Privacy pages, prints "privacy" and waits for "<go>.3" while the driver
// makes the window small enough for the Privacy page to scroll; prints "nav <x> <y>" (the sidebar's "This device")
// and waits for "<go>.4" while the driver clicks it; prints "scrolled This device" once the page shows that section
// at its top (or has scrolled to its end to show it), "not-scrolled ..." otherwise. Then, the page back at its top
// and the search "privacy" typed, the same for the "This device" search result ("result <x> <y>", "<go>.5"), and
// waits for "<go>.6" while the driver gives the window its size back.
// Step 3: filters the keymap to "Open local terminal", prints
// "row <x> <y>" and waits for "<go>.2" while the driver clicks the row, presses the new shortcut (recorded) and then
// presses it again (the command runs: "ran open-local-terminal"). Saves the keymap page, prints the stored override
// as "override <command> <keys>" and quits.
#include "app/actions/action_types.h"
#include "app/assets/app_assets.h"
#include "app/assets/asset_source.h"
#include "app/keybindings/app_menus.h"
#include "app/keybindings/keybinding_service.h"
#include "app/settings/settings_search.h"
#include "app/settings/settings_view.h"
#include "app/shots/programs.h"
#include "app/storage/database.h"
#include "app/storage/privacy_state.h"
#include "app/storage/settings_state.h"
#include "app/theme/app_theme.h"
#include "app/testing/shot_setup.h"
#include "base/uuid.h"
#include "primitives/actions/register_actions.h"
#include "primitives/focus/focus_trap_manager.h"
#include "primitives/icon/icon_root.h"
#include "primitives/overlay/toast_layer.h"
#include "terminal_ui/view/terminal_view.h"
#include "ui/screen_capture.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

using namespace vh;
using namespace vh::app;

namespace {

// Settings kept in memory only (no vault here); the theme stays the one the program set.
class LocalSettingsHost : public SettingsHost {
public:
    Result<void> load_font_family(std::string_view) override { return ok(); }
    Result<std::optional<PreferencesPayload>> read_user_preferences() override { return std::optional<PreferencesPayload> {}; }
    Result<void> write_user_preferences(const json::Value&) override { return ok(); }
    WindowAppearance window_appearance() override { return WindowAppearance::Dark; }
    void apply_theme(const AppSettings&, WindowAppearance) override {}
    void refresh_windows() override {}
};

class LocalPrivacyHost : public PrivacyHost {
public:
    Clock::time_point now() override { return Clock::now(); }
    std::unique_ptr<ScheduledTask> start_timer(Clock::duration, std::function<void()>) override { return nullptr; }
    void write_clipboard_text(const std::string&) override {}
    std::optional<std::string> read_clipboard_text() override { return std::nullopt; }
    std::optional<Uuid> active_account_id() override { return active; }
    std::vector<Uuid> unlocked_account_ids() override { return active ? std::vector<Uuid> { *active } : std::vector<Uuid> {}; }
    void lock_all_accounts() override {}
    void refresh_windows() override {}
    std::optional<Uuid> active;
};

std::optional<Uuid> add_account(const AppDatabase& database)
{
    Uuid id = Uuid::new_v7();
    auto db = database.lock();
    auto stmt = db->prepare("INSERT INTO accounts (id, username, avatar_color, created_at, kdf_salt, kdf_memory, "
                            "kdf_iterations, kdf_parallelism, verification_blob, remembered_access_state, "
                            "last_used_at) VALUES (?1, 'alice@example.com', '#4f7cff', 0, x'00', 1, 1, 1, x'00', 's', 0)");
    if (!stmt || !stmt->bind_blob(1, id.bytes()).has_value() || !stmt->run().has_value())
        return std::nullopt;
    return id;
}

// Whether the page shows the section whose heading is `heading`: its element at the top of the view, or the page
// scrolled to its end when the section is too near the end to reach the top.
std::string section_shown(SettingsView& v, const std::string& heading)
{
    const SettingsPage& page = v.pages()[v.selected_page()];
    size_t item = 0, headings = 0;
    for (const auto& entry : page.items) {
        if (const auto* h = std::get_if<SettingsHeader>(&entry.item)) {
            ++headings; // the page header is child 0, the first section child 1
            if (h->title == heading)
                item = headings;
        }
    }
    ui::ScrollHandle scroll = v.page_scroll(v.selected_page());
    auto b = scroll.bounds_for_item(item);
    float offset = scroll.offset().y, end = scroll.max_offset().y;
    bool at_top = b && std::abs(b->top() + offset) < 1;
    bool at_end = end > 0 && std::abs(offset + end) < 1 && b && b->top() + offset < scroll.bounds().size.height;
    if (item > 0 && offset < 0 && (at_top || at_end))
        return "scrolled " + heading;
    return "not-scrolled " + heading + " offset " + std::to_string(offset) + " end " + std::to_string(end) + " top "
        + (b ? std::to_string(b->top()) : std::string("none"));
}

std::string centre_of(ui::Window& window, const std::string& id)
{
    auto b = window.bounds_of(id);
    if (!b)
        return "0 0";
    return std::to_string(int(b->origin.x + b->size.width / 2)) + " " + std::to_string(int(b->origin.y + b->size.height / 2));
}

} // namespace

int settings_shot_main(int, char**)
{
    bool light = std::strcmp(testing::env_or("VH_SETTINGS_THEME", "dark"), "light") == 0;
    std::string shots = testing::env_or("VH_SETTINGS_SHOTS", "");
    std::string go = testing::env_or("VH_SETTINGS_GO", "");
    std::string suffix = light ? "light" : "dark";
    auto folder = std::filesystem::temp_directory_path() / ("vh-settings-shot-" + Uuid::new_v7().to_string());
    std::filesystem::create_directories(folder);
    auto connection = open_app_database_at(folder / "app.sqlite");
    if (!connection) {
        std::fprintf(stderr, "%s\n", connection.error().to_string().c_str());
        return 1;
    }
    AppDatabase database(std::move(*connection));
    LocalSettingsHost settings_host;
    LocalPrivacyHost privacy_host;
    privacy_host.active = add_account(database);
    std::optional<ui::Subscription> settings_watch;
    std::optional<ui::Subscription> terminal_action;

    int status = ui::App::run([&](ui::App& app) {
        register_app_actions();
        primitives::register_widget_actions();
        term_ui::register_terminal_actions();
        primitives::set_icon_root("icons");
        install_app_asset_source(app);
        auto theme = default_theme_ref(light ? WindowAppearance::Light : WindowAppearance::Dark);
        app.set_global(AppTheme { theme, theme });
        app.set_global(database);
        init_app_settings(app, settings_host);
        init_device_privacy(app, privacy_host);
        load_privacy_for_account(app);
        KeybindingService::install(app, &apply_keybindings_and_menus);
        apply_keybindings_and_menus(app);
        primitives::ToastLayer::install(app, std::nullopt);
        primitives::install_tab_focus(app);
        settings_watch = app.observe_global<AppSettingsState>([last = app_settings(app).appearance.use_pointer_cursor](ui::App& a) mutable {
            bool now = app_settings(a).appearance.use_pointer_cursor;
            if (now != last)
                std::printf("pointer-cursor %s\n", now ? "on" : "off");
            last = now;
            std::fflush(stdout);
        });
        terminal_action = app.on_action<actions::OpenLocalTerminal>([](const actions::OpenLocalTerminal&, ui::App&) {
            std::printf("ran open-local-terminal\n");
            std::fflush(stdout);
        });

        ui::WindowOptions options;
        options.bounds = ui::WindowOptions::centered({ 1000, 840 });
        options.title = "Vornhale settings";
        options.app_id = "vornhale-settings-shot";
        auto handle = ui::open_window<SettingsView>(app, options, [](ui::Window& w, ui::App& a) { return SettingsView::create(w, a); });
        if (!handle)
            return;
        ui::WindowHandle<SettingsView> h = *handle;
        auto select = [h](ui::AsyncApp& cx, std::string label) {
            (void)cx.update_window(h, [&](SettingsView& v, ui::Window& w, ui::Context<SettingsView>& vcx) {
                const auto& entries = v.nav_entries();
                for (size_t i = 0; i < entries.size(); ++i)
                    if (entries[i].label == label && entries[i].kind == SettingsNavEntry::Kind::Page) {
                        v.select_nav_entry(i, w, vcx);
                        break;
                    }
            });
        };
        auto wait_for = [](ui::AsyncApp& cx, std::string file) -> ui::Task<void> {
            for (int i = 0; i < 600 && !std::filesystem::exists(file); ++i)
                co_await cx.timer(std::chrono::milliseconds(50));
        };
        auto shoot = [shots, suffix](std::string name) {
            if (!shots.empty() && !ui::save_screen_png(shots + "/settings-" + name + "-" + suffix + ".png"))
                std::fprintf(stderr, "could not save %s\n", name.c_str());
        };
        app.spawn([=](ui::AsyncApp cx) -> ui::Task<void> {
               co_await cx.timer(std::chrono::milliseconds(800));
               select(cx, "Appearance");
               co_await cx.timer(std::chrono::milliseconds(400));
               auto toggle = cx.update_window(h, [](SettingsView&, ui::Window& w, ui::Context<SettingsView>&) {
                   return centre_of(w, "Use pointer cursor");
               });
               std::printf("toggle %s\n", toggle.has_value() ? toggle.value().c_str() : "0 0");
               std::fflush(stdout);
               co_await wait_for(cx, go + ".1");

               for (const char* page : { "General", "Appearance", "Privacy" }) {
                   select(cx, page);
                   co_await cx.timer(std::chrono::milliseconds(500));
                   std::string name = page;
                   name[0] = char(std::tolower(name[0]));
                   shoot(name);
               }
               // Clicks on a section: the sidebar's child line, then a search result.
               std::printf("privacy\n");
               std::fflush(stdout);
               co_await wait_for(cx, go + ".3");
               co_await cx.timer(std::chrono::milliseconds(500));
               auto nav = cx.update_window(h, [](SettingsView& v, ui::Window& w, ui::Context<SettingsView>&) {
                   const auto& entries = v.nav_entries();
                   for (size_t i = 0; i < entries.size(); ++i)
                       if (entries[i].label == "This device" && entries[i].kind == SettingsNavEntry::Kind::Child)
                           return centre_of(w, "settings-nav#" + std::to_string(i));
                   return std::string("0 0");
               });
               std::printf("nav %s\n", nav.has_value() ? nav.value().c_str() : "0 0");
               std::fflush(stdout);
               auto report = [h](ui::AsyncApp& cx, std::string heading) -> ui::Task<void> {
                   std::string line;
                   for (int i = 0; i < 100; ++i) {
                       auto shown = cx.update_window(h, [&](SettingsView& v, ui::Window&, ui::Context<SettingsView>&) {
                           return section_shown(v, heading);
                       });
                       line = shown.has_value() ? shown.value() : "not-scrolled " + heading + " (no window)";
                       if (line.starts_with("scrolled "))
                           break;
                       co_await cx.timer(std::chrono::milliseconds(50));
                   }
                   std::printf("%s\n", line.c_str());
                   std::fflush(stdout);
               };
               co_await wait_for(cx, go + ".4");
               co_await report(cx, "This device");
               shoot("privacy-this-device");

               (void)cx.update_window(h, [](SettingsView& v, ui::Window&, ui::Context<SettingsView>& vcx) {
                   v.page_scroll(v.selected_page()).set_offset({ 0, 0 });
                   v.search_input().update(vcx.app(), [](primitives::SingleLineInput& i, ui::Context<primitives::SingleLineInput>& icx) {
                       i.set_text("privacy", icx);
                   });
                   vcx.notify();
               });
               co_await cx.timer(std::chrono::milliseconds(500));
               auto result = cx.update_window(h, [](SettingsView& v, ui::Window& w, ui::Context<SettingsView>& vcx) {
                   // The search sidebar's lines in order: per matching page its line, its sections, its extras.
                   SettingsSearchResult found = search_settings(v.pages(), "privacy", vcx.app());
                   int64_t position = 0;
                   for (const auto& [p, match] : found.pages) {
                       ++position;
                       for (const auto& [heading, section] : match.sections) {
                           const auto* hd = std::get_if<SettingsHeader>(&v.pages()[p].items[heading].item);
                           if (hd && hd->title == "This device")
                               return centre_of(w, "settings-search-nav#" + std::to_string(position));
                           ++position;
                       }
                       position += int64_t(match.extras.size());
                   }
                   return std::string("0 0");
               });
               std::printf("result %s\n", result.has_value() ? result.value().c_str() : "0 0");
               std::fflush(stdout);
               co_await wait_for(cx, go + ".5");
               co_await report(cx, "This device");
               shoot("search-this-device");
               (void)cx.update_window(h, [](SettingsView& v, ui::Window&, ui::Context<SettingsView>& vcx) {
                   v.search_input().update(vcx.app(), [](primitives::SingleLineInput& i, ui::Context<primitives::SingleLineInput>& icx) {
                       i.set_text("", icx);
                   });
                   vcx.notify();
               });
               std::printf("restore\n");
               std::fflush(stdout);
               co_await wait_for(cx, go + ".6");
               co_await cx.timer(std::chrono::milliseconds(300));

               select(cx, "Keymap Editor");
               co_await cx.timer(std::chrono::milliseconds(300));
               (void)cx.update_window(h, [](SettingsView& v, ui::Window&, ui::Context<SettingsView>& vcx) {
                   v.keymap_filter_input().update(vcx.app(), [](primitives::SingleLineInput& i, ui::Context<primitives::SingleLineInput>& icx) {
                       i.set_text("Open local terminal", icx);
                   });
                   vcx.notify();
               });
               co_await cx.timer(std::chrono::milliseconds(500));
               auto row = cx.update_window(h, [](SettingsView&, ui::Window& w, ui::Context<SettingsView>&) {
                   return centre_of(w, "keyboard-shortcut-row#0");
               });
               std::printf("row %s\n", row.has_value() ? row.value().c_str() : "0 0");
               std::fflush(stdout);
               co_await wait_for(cx, go + ".2");
               co_await cx.timer(std::chrono::milliseconds(300));
               shoot("keymap");
               (void)cx.update([](ui::App& a) {
                   for (const auto& b : app_settings(a).keyboard.bindings) {
                       std::string keys;
                       for (const auto& k : b.keys)
                           keys += (keys.empty() ? "" : ",") + k;
                       std::printf("override %s %s\n", b.command_id.c_str(), keys.c_str());
                   }
                   std::fflush(stdout);
                   a.quit();
               });
           })
            .detach();
    });
    settings_watch.reset();
    terminal_action.reset();
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    return status;
}
