// The set-up step and the root view end to end: the real set-up in the harness, with test views in place of the
// authentication screens, the workspace shell and the syncing screen.
#include "app/keybindings/keybinding_service.h"
#include "app/context/app_hosts.h"
#include "app/context/app_phase.h"
#include "app/context/auto_update_init.h"
#include "app/shell/root.h"
#include "app/shell/setup.h"
#include "app/components/title_bar.h"
#include "app/storage/privacy_state.h"
#include "app/storage/settings_state.h"
#include "app/testing/app_harness.h"
#include "app/theme/app_theme.h"
#include "auto_update/updater/auto_updater.h"
#include "primitives/text/single_line_input.h"
#include "vornhale_core/testing/sshd_fixture.h"
#include "ui/div.h"
#include "ui/test/fake_platform.h"
#include "ui/text.h"

#include <gtest/gtest.h>

#include <map>

using namespace vh;
using namespace vh::app;
using namespace vh::app::testing;
using namespace std::chrono_literals;

namespace {

// The theme each test view last rendered under, by its text.
std::map<std::string, std::string>& themes_seen()
{
    static std::map<std::string, std::string> seen;
    return seen;
}

// A screen as the real ones are laid out: the title bar with the caption buttons on top, then its text, and a
// 1 rem square that takes the keyboard focus when pressed.
struct TextView {
    std::string text;
    ui::FocusHandle focus { ui::FocusHandle::create() };
    ui::AnyElement render(ui::Window& window, ui::Context<TextView>& cx)
    {
        themes_seen()[text] = active_theme(cx.app()).name;
        Titlebar bar;
        bar.window_controls = true;
        bar.root_style.height = ui::px(36);
        bar.root_style.width = ui::full();
        bar.children.push_back(ui::div().pl(ui::px(12)).child(ui::text("Vornhale")));
        return ui::div()
            .size_full()
            .flex_col()
            .child(std::move(bar).render(window, cx.app()))
            .child(ui::div().p(ui::px(40)).child(ui::text(text)))
            .child(ui::div().id("focus-probe").track_focus(focus).size(ui::rems(1)).ml(ui::px(40)));
    }
};

RootViewConstructor text_view(std::string text, int* created = nullptr)
{
    return [text, created](ui::Window&, ui::App& app) -> ui::AnyView {
        if (created)
            ++*created;
        return ui::AnyView(app.new_entity<TextView>([&] { return TextView { text }; }));
    };
}

HarnessOptions test_views(int* shells = nullptr, int* syncing = nullptr, int* auth = nullptr)
{
    HarnessOptions options;
    options.views.auth_router = text_view("Test sign-in", auth);
    options.views.main_shell = text_view("Test workspace", shells);
    options.views.syncing_screen = text_view("Test syncing", syncing);
    return options;
}

// Settings that arrive from the vault (synced from another device): the real host, with the user-preferences item
// read from a text.
class SyncedPreferencesHost final : public SettingsHost {
public:
    SyncedPreferencesHost(ui::App& app, std::string json) : m_real(app), m_json(std::move(json)) {}
    Result<void> load_font_family(std::string_view family) override { return m_real.load_font_family(family); }
    Result<std::optional<PreferencesPayload>> read_user_preferences() override
    {
        auto content = json::parse(m_json);
        if (!content)
            return std::move(content).error();
        return std::optional<PreferencesPayload>(
            PreferencesPayload { user_preferences_item_id(), std::string(user_preferences_kind), std::move(*content) });
    }
    Result<void> write_user_preferences(const json::Value&) override { return {}; }
    WindowAppearance window_appearance() override { return m_real.window_appearance(); }
    void apply_theme(const AppSettings& settings, WindowAppearance a) override { m_real.apply_theme(settings, a); }
    void refresh_windows() override { m_real.refresh_windows(); }

private:
    UiSettingsHost m_real;
    std::string m_json;
};

// Replaces the settings global with one reloaded from `json` as the vault's preferences item.
Result<AppSettings> install_synced_settings(ui::App& app, SettingsHost& host)
{
    AppSettingsState state(app.global<AppDatabase>(), host);
    auto loaded = state.reload_from_vault();
    if (loaded)
        app.set_global(std::move(state));
    return loaded;
}

// A sign-in screen with one text field, focused when asked.
struct InputView {
    ui::Entity<primitives::SingleLineInput> input;
    ui::AnyElement render(ui::Window&, ui::Context<InputView>&)
    {
        return ui::div().size_full().p(ui::px(40)).child(ui::view_element(ui::AnyView(input)));
    }
};

// The menu item whose label is `label`, alone or followed by its shortcut.
std::shared_ptr<const ui::Action> menu_action(ui::App& app, std::string_view menu, std::string_view label)
{
    for (const auto& m : app.menus())
        if (m.name == menu)
            for (const auto& item : m.items)
                if (item.action && (item.name == label || item.name.starts_with(std::string(label) + " (")))
                    return item.action;
    return nullptr;
}

std::string menu_label(ui::App& app, std::string_view menu, std::string_view action_name)
{
    for (const auto& m : app.menus())
        if (m.name == menu)
            for (const auto& item : m.items)
                if (item.action && item.action->name() == action_name)
                    return item.name;
    return {};
}

// Chooses a menu item as the in-window menu bar does: its action dispatched in the window.
void choose_menu_item(AppHarness& h, std::string_view menu, std::string_view label)
{
    auto action = menu_action(h.app(), menu, label);
    ASSERT_TRUE(action) << menu << " / " << label;
    h.app().update([&](ui::App&) { h.window().dispatch_action(*action); });
    h.pump_for(std::chrono::milliseconds(30));
}

std::vector<std::string> log_since(AppHarness& h, size_t from)
{
    const auto& log = h.test_app().action_log();
    return { log.begin() + std::ptrdiff_t(std::min(from, log.size())), log.end() };
}

ui::test::Pixel centre_pixel(AppHarness& h)
{
    auto frame = h.test_app().capture_frame(h.window());
    return frame.at(frame.width / 2, frame.height - 20);
}

ui::test::Pixel rgb8(const Rgba& c)
{
    auto v = [](float f) { return uint8_t(std::lround(std::clamp(f, 0.0f, 1.0f) * 255)); };
    return { v(c.r), v(c.g), v(c.b), 255 };
}

TEST(ShellSetup, FirstStartOpensTheMainWindowOnTheSignInScreenWithoutAFade)
{
    AppHarness h(test_views());
    ui::Window& w = h.window();
    EXPECT_EQ(w.title(), "Vornhale");
    EXPECT_EQ(w.viewport_size().width, 800);
    EXPECT_EQ(w.viewport_size().height, 630);
    EXPECT_TRUE(std::filesystem::exists(h.data_dir() / "app.sqlite"));
    EXPECT_EQ(app_phase(h.app()), phase_signed_out);
    // Shown at once, fully: no fade at start-up.
    EXPECT_TRUE(h.find_text("Test sign-in").has_value());
    EXPECT_EQ(h.root().layer_opacity, 1.0f);
    EXPECT_FALSE(h.find_text("Test workspace").has_value());
    // The services of the set-up are there.
    EXPECT_TRUE(h.app().has_global<update::GlobalAutoUpdater>());
    EXPECT_TRUE(h.app().has_global<DevicePrivacyState>());
    EXPECT_TRUE(h.app().has_global<AppTheme>());
    EXPECT_TRUE(h.app().has_global<KeybindingService>());
    // Everything is drawn inside the window frame; without a translucent surface it has no margin.
    auto frame = h.find_id("window-backdrop");
    ASSERT_TRUE(frame.has_value());
    EXPECT_EQ(frame->size.width, 800);
    EXPECT_EQ(frame->size.height, 630);
    h.screenshot("shell-sign-in-dark");
}

TEST(ShellSetup, PhaseOneTwiceMakesOneShellAndEntryReachesPhaseTwoAfterTwoFrames)
{
    int shells = 0;
    int syncing = 0;
    AppHarness h(test_views(&shells, &syncing));
    h.app().update([](ui::App& app) {
        ensure_workspace_shell(app);
        set_app_phase(app, phase_syncing);
        set_app_phase(app, phase_syncing);
    });
    ASSERT_TRUE(h.wait_until([&] { return h.find_text("Test syncing").has_value(); }, 20s, "the syncing screen"));
    EXPECT_EQ(shells, 1);
    EXPECT_EQ(syncing, 1);
    EXPECT_FALSE(h.find_text("Test sign-in").has_value());

    // The deferred entry: phase 2 comes two frames later, then the syncing screen fades out and is released.
    uint64_t frame_at_entry = 0;
    h.app().update([&](ui::App& app) {
        frame_at_entry = h.window().frame_count();
        enter_workspace_after_activation(app);
    });
    ASSERT_TRUE(h.wait_until([&] { return app_phase(h.app()) == phase_ready; }, 20s, "phase 2"));
    EXPECT_GE(h.window().frame_count(), frame_at_entry + 2);
    ASSERT_TRUE(h.wait_until([&] { return !h.root().syncing_screen && h.root().layer_opacity < 0.001f; }, 20s,
                             "the fade-out"));
    EXPECT_FALSE(h.find_text("Test syncing").has_value());
    EXPECT_TRUE(h.find_text("Test workspace").has_value());
    EXPECT_EQ(shells, 1);
    h.screenshot("shell-workspace-dark");

    // Locking shows the sign-in screen over the workspace, which stays; activating again makes no second shell.
    h.app().update([](ui::App& app) { set_app_phase(app, phase_signed_out); });
    ASSERT_TRUE(h.wait_until([&] { return h.find_text("Test sign-in").has_value(); }, 20s, "the sign-in screen"));
    EXPECT_TRUE(static_cast<bool>(h.root().main_shell));
    h.app().update([](ui::App& app) {
        ensure_workspace_shell(app);
        set_app_phase(app, phase_syncing);
    });
    ASSERT_TRUE(h.wait_until([&] { return h.find_text("Test syncing").has_value(); }, 20s, "syncing again"));
    EXPECT_EQ(shells, 1);
}

TEST(ShellSetup, LockingDuringTheFadeInShowsAFreshSignInScreen)
{
    int auth = 0;
    AppHarness h(test_views(nullptr, nullptr, &auth));
    ASSERT_EQ(auth, 1);
    h.app().update([](ui::App& app) {
        ensure_workspace_shell(app);
        set_app_phase(app, phase_ready);
    });
    // Locked again while the sign-in screen is still fading out over the workspace.
    ASSERT_TRUE(h.wait_until([&] { return h.root().layer_opacity < 1.0f; }, 20s, "the fade-out begun"));
    ASSERT_TRUE(static_cast<bool>(h.root().auth_view));
    h.app().update([](ui::App& app) { set_app_phase(app, phase_signed_out); });
    EXPECT_EQ(auth, 2);
    ASSERT_TRUE(h.wait_until([&] { return h.root().layer_opacity >= 1.0f; }, 20s, "the sign-in screen back"));
    EXPECT_TRUE(h.find_text("Test sign-in").has_value());
}

// The width of the test view's 1 rem square as drawn; 0 when it is not drawn.
float drawn_rem(AppHarness& h)
{
    auto probe = h.find_id("focus-probe");
    return probe ? probe->size.width : 0;
}

TEST(ShellSetup, LargeAppearancePresetSetsRemEighteenAtTheNextFrame)
{
    AppHarness h(test_views());
    EXPECT_EQ(drawn_rem(h), 16);
    h.app().update([](ui::App& app) {
        auto done = update_app_settings(app, [](AppSettings& s) { s.appearance.app_font_size = AppFontSizePreset::Large; });
        ASSERT_TRUE(done.has_value()) << done.error().to_string();
    });
    EXPECT_TRUE(h.wait_until([&] { return drawn_rem(h) == 18; }, 20s, "rem 18"));
}

// The sign-in layer draws under the appearance's default theme even when another theme is active.
TEST(ShellSetup, TheSignInLayerDrawsUnderTheAppearancesDefaultTheme)
{
    AppHarness h(test_views());
    h.app().update([](ui::App& app) { set_app_theme(app, default_theme_for_appearance(ui::Appearance::Light)); });
    h.pump_for(100ms);
    EXPECT_EQ(active_theme(h.app()).name, "Vornhale Light");
    auto auth = h.root().auth_view.id();
    h.app().update([&](ui::App& app) { app.notify(auth); });
    EXPECT_TRUE(h.wait_until([&] { return themes_seen()["Test sign-in"] == "Vornhale Dark"; }, 20s,
                             "the sign-in view under the dark theme"));
    EXPECT_EQ(active_theme(h.app()).name, "Vornhale Light");
}

// A press that nothing keeps for itself takes the keyboard focus away; a press on a focusable element gives it
// the focus.
TEST(ShellSetup, APressOnTheBackgroundClearsTheKeyboardFocus)
{
    AppHarness h(test_views());
    h.click_id("focus-probe");
    EXPECT_TRUE(h.wait_until([&] { return h.window().focused().has_value(); }, 5s, "the probe focused"));
    auto probe = h.find_id("focus-probe");
    ASSERT_TRUE(probe.has_value());
    h.click_at({ probe->origin.x + 200, probe->origin.y + 100 });
    EXPECT_TRUE(h.wait_until([&] { return !h.window().focused().has_value(); }, 5s, "no focus after the background press"));
    h.click_id("focus-probe");
    EXPECT_TRUE(h.wait_until([&] { return h.window().focused().has_value(); }, 5s, "the probe focused again"));
}

TEST(ShellSetup, ThemeFollowsTheDesktopAppearance)
{
    AppHarness h(test_views());
    EXPECT_EQ(active_theme(h.app()).name, "Vornhale Dark");
    auto dark_bg = rgb8(default_theme_for_appearance(ui::Appearance::Dark).colors.background);
    EXPECT_TRUE(ui::test::near(centre_pixel(h), dark_bg, 3));
    h.set_appearance(ui::Appearance::Light);
    EXPECT_TRUE(h.wait_until([&] { return active_theme(h.app()).name == "Vornhale Light"; }, 20s, "the light theme"));
    auto light_bg = rgb8(default_theme_for_appearance(ui::Appearance::Light).colors.background);
    EXPECT_TRUE(h.wait_until([&] { return ui::test::near(centre_pixel(h), light_bg, 3); }, 20s, "a light frame"));
    h.screenshot("shell-sign-in-light");
}

TEST(ShellSetup, CtrlQQuitsAndTheQuitHookClearsACopiedSecret)
{
    AppHarness h(test_views());
    h.app().update([](ui::App& app) {
        auto& privacy = app.global<DevicePrivacyState>();
        privacy.copy_with_auto_clear("s3cret");
    });
    EXPECT_EQ(h.test_app().platform().clipboard, "s3cret");
    h.keys("ctrl-q");
    EXPECT_TRUE(h.wait_until([&] { return h.app().is_quitting(); }, 20s, "quitting"));
    h.pump_for(50ms);
    EXPECT_EQ(h.test_app().platform().clipboard, "");
    EXPECT_EQ(h.test_app().action_log().back(), "app::Quit");
}

TEST(ShellSetup, AKeyThatAnotherInterceptorStopsStillCountsAsActivity)
{
    AppHarness h(test_views());
    int stopped = 0;
    auto stopper = h.app().intercept_keystrokes([&](const ui::KeyDownEvent&, ui::Window&, ui::App&) {
        ++stopped;
        return false;
    });
    auto before = h.app().global<DevicePrivacyState>().last_activity();
    h.pump_for(20ms);
    h.keys("a");
    EXPECT_EQ(stopped, 1);
    EXPECT_GT(h.app().global<DevicePrivacyState>().last_activity(), before);
}

TEST(ShellHarness, SshdWithATestKeyOnRequest)
{
    HarnessOptions options = test_views();
    options.sshd = true;
    AppHarness h(options);
    ASSERT_NE(h.sshd(), nullptr);
    EXPECT_GT(h.sshd()->port(), 0);
    EXPECT_NE(h.sshd_private_key().find("PRIVATE KEY"), std::string::npos);
    EXPECT_FALSE(h.server_url().empty());
}

TEST(ShellSetup, HourlyUpdateCheckFollowsTheSetting)
{
    std::unique_ptr<SyncedPreferencesHost> host; // outlives the harness, whose settings global refers to it
    AppHarness h(test_views());
    auto updater = h.app().global<update::GlobalAutoUpdater>().updater;
    auto settled = [&] {
        const auto& status = h.app().read(updater).status();
        return !std::holds_alternative<update::status::Checking>(status)
               && !std::holds_alternative<update::status::Downloading>(status);
    };
    const auto& config = h.app().read(updater).config();
    ASSERT_TRUE(static_cast<bool>(config.auto_check_enabled));
    EXPECT_TRUE(config.auto_check_enabled(h.app()));
    // The start's own check (against the reference server) ends first.
    ASSERT_TRUE(h.wait_until(settled, 30s, "the first update check"));
    host = std::make_unique<SyncedPreferencesHost>(h.app(), R"({"allowAutoUpdates": false})");
    h.app().update([&](ui::App& app) {
        auto loaded = install_synced_settings(app, *host);
        ASSERT_TRUE(loaded.has_value()) << loaded.error().to_string();
    });
    EXPECT_FALSE(config.auto_check_enabled(h.app()));
    // An hourly tick with the setting off starts no check.
    auto before = h.app().read(updater).status().index();
    updater.update(h.app(), [](update::AutoUpdater& u, ui::Context<update::AutoUpdater>& cx) { u.periodic_check(cx); });
    EXPECT_TRUE(settled());
    EXPECT_EQ(h.app().read(updater).status().index(), before);
}

TEST(ShellSetup, RestartKeepsTheDataFolder)
{
    AppHarness h(test_views());
    h.app().update([](ui::App& app) {
        auto done = update_app_settings(app, [](AppSettings& s) { s.appearance.app_font_size = AppFontSizePreset::Small; });
        ASSERT_TRUE(done.has_value());
    });
    h.restart();
    EXPECT_EQ(app_settings(h.app()).appearance.app_font_size, AppFontSizePreset::Small);
    EXPECT_TRUE(h.wait_until([&] { return drawn_rem(h) == 14; }, 20s, "rem 14 after restart"));
    EXPECT_EQ(app_phase(h.app()), phase_signed_out);
}

TEST(ShellSetup, AFontFamilyOutsideTheEmbeddedSetLoadsNothingAndDrawsOn)
{
    std::unique_ptr<SyncedPreferencesHost> host; // outlives the harness, whose settings global refers to it
    AppHarness h(test_views());
    host = std::make_unique<SyncedPreferencesHost>(h.app(), R"({"appearance": {"appFontFamily": "No Such Font"}})");
    h.app().update([&](ui::App& app) {
        auto loaded = install_synced_settings(app, *host);
        EXPECT_TRUE(loaded.has_value()) << loaded.error().to_string();
    });
    EXPECT_EQ(app_settings(h.app()).appearance.app_font_family, "No Such Font");
    h.app().refresh_windows();
    EXPECT_TRUE(h.wait_until([&] { return h.find_text("Test sign-in").has_value(); }, 20s, "the sign-in text"));
}

TEST(ShellKeys, SettingsShortcutIsInertOnTheSignInScreen)
{
    AppHarness h(test_views());
    ASSERT_TRUE(h.wait_until([&] { return h.find_text("Test sign-in").has_value(); }, 20s, "the sign-in text"));
    size_t from = h.test_app().action_log().size();
    h.keys("ctrl-,");
    h.pump_for(50ms);
    // The key reaches the application's handler, which finds no workspace to open settings in.
    EXPECT_EQ(log_since(h, from), (std::vector<std::string> { "app::OpenSettings" }));
    EXPECT_EQ(app_phase(h.app()), phase_signed_out);
    EXPECT_EQ(h.root().shells_created, 0);
    EXPECT_TRUE(h.find_text("Test sign-in").has_value());
}

TEST(ShellKeys, EditMenuReachesTheFocusedFieldElseTheFallbacksInOrder)
{
    std::optional<ui::Entity<primitives::SingleLineInput>> input;
    HarnessOptions options = test_views();
    options.views.auth_router = [&input](ui::Window&, ui::App& app) -> ui::AnyView {
        input = app.new_entity<primitives::SingleLineInput>([&] { return primitives::SingleLineInput(app); });
        return ui::AnyView(app.new_entity<InputView>([&] { return InputView { *input }; }));
    };
    AppHarness h(options);
    ASSERT_TRUE(input.has_value());

    // Nothing focused: each item hands the matching actions of the terminal and the code editor to the window.
    struct Case {
        std::string label;
        std::vector<std::string> log;
    };
    const std::vector<Case> cases {
        { "Undo", { "primitives_input::SingleLineUndo", "primitives_textarea::TextAreaUndo", "editor::Undo" } },
        { "Redo", { "primitives_input::SingleLineRedo", "primitives_textarea::TextAreaRedo", "editor::Redo" } },
        { "Cut", { "primitives_input::SingleLineCut", "editor::Cut" } },
        { "Copy", { "primitives_input::SingleLineCopy", "terminal_ui_terminal::Copy", "editor::Copy" } },
        { "Paste", { "primitives_input::SingleLinePaste", "terminal_ui_terminal::Paste", "editor::Paste" } },
        { "Select All",
          { "primitives_input::SingleLineSelectAll", "terminal_ui_terminal::SelectAll", "editor::SelectAll" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        size_t from = h.test_app().action_log().size();
        choose_menu_item(h, "Edit", c.label);
        EXPECT_EQ(log_since(h, from), c.log);
    }

    // A focused field handles them itself: Select All then Copy puts its text on the clipboard, with no fallback.
    h.app().update([&](ui::App& app) {
        input->update(app, [](primitives::SingleLineInput& i, auto& cx) { i.set_text("hello field", cx); });
        input->read(app).focus_handle.focus(h.window());
    });
    h.pump_for(30ms);
    size_t from = h.test_app().action_log().size();
    choose_menu_item(h, "Edit", "Select All");
    choose_menu_item(h, "Edit", "Copy");
    EXPECT_EQ(log_since(h, from),
              (std::vector<std::string> { "primitives_input::SingleLineSelectAll", "primitives_input::SingleLineCopy" }));
    EXPECT_EQ(h.test_app().platform().clipboard, "hello field");
}

TEST(ShellKeys, AnEmptyOverrideUnbindsTheKeyAndDropsTheMenuLabel)
{
    std::unique_ptr<SyncedPreferencesHost> host; // outlives the harness, whose settings global refers to it
    AppHarness h(test_views());
    EXPECT_EQ(menu_label(h.app(), "Vornhale", "app::OpenSettings"), "Settings (ctrl-,)");
    // The override arrives from another device: settings unbound, closing a tab moved.
    host = std::make_unique<SyncedPreferencesHost>(
        h.app(), R"({"keyboard": {"bindings": [{"commandId": "app.settings.open", "keys": []},
                                               {"commandId": "app.tab.close", "keys": ["alt-w"]}]}})");
    h.app().update([&](ui::App& app) {
        auto loaded = install_synced_settings(app, *host);
        ASSERT_TRUE(loaded.has_value()) << loaded.error().to_string();
        app.global<KeybindingService>().apply(app);
    });
    EXPECT_EQ(menu_label(h.app(), "Vornhale", "app::OpenSettings"), "Settings");
    size_t from = h.test_app().action_log().size();
    h.keys("ctrl-,");
    h.pump_for(50ms);
    EXPECT_TRUE(log_since(h, from).empty());
    h.keys("alt-w");
    h.pump_for(50ms);
    EXPECT_EQ(log_since(h, from), (std::vector<std::string> { "app::CloseTab" }));
    EXPECT_EQ(menu_label(h.app(), "Vornhale", "app::Quit"), "Quit Vornhale (ctrl-Q)");
}

TEST(ShellSetup, CheckForUpdatesReachesTheUpdaterAndTheServer)
{
    AppHarness h(test_views());
    auto updater = h.app().global<update::GlobalAutoUpdater>().updater;
    auto settled = [&] {
        const auto& status = h.app().read(updater).status();
        return !std::holds_alternative<update::status::Checking>(status)
               && !std::holds_alternative<update::status::Downloading>(status);
    };
    ASSERT_TRUE(h.wait_until(settled, 30s, "the first update check"));
    std::vector<update::UpdateNotice> notices;
    h.app().set_global(UpdateNoticeSink { [&](const update::UpdateNotice& n, ui::App&) { notices.push_back(n); } });
    choose_menu_item(h, "Vornhale", "Check for Updates\u2026");
    // A check the user asked for, so its outcome is shown whatever it is.
    ASSERT_TRUE(h.wait_until([&] { return !notices.empty(); }, 30s, "the check's notice"));
    const auto& notice = notices.front().value;
    if (h.app().read(updater).config().public_key_pem.empty()) {
        // A build without the release key refuses to check before asking the server, and says so.
        EXPECT_TRUE(std::holds_alternative<update::notice::CheckFailed>(notice)) << notice.index();
    } else {
        EXPECT_TRUE(std::holds_alternative<update::notice::UpToDate>(notice)
                    || std::holds_alternative<update::notice::UpdateAvailable>(notice))
            << "the reference server was not reached (notice " << notice.index() << ")";
    }
}

} // namespace
