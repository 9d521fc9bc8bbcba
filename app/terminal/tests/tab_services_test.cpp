#include "app/keybindings/global_actions.h"
#include "app/assets/asset_source.h"
#include "app/components/tests/component_fixture.h"
#include "app/keybindings/app_menus.h"
#include "app/keybindings/keybinding_service.h"
#include "app/keybindings/tests/quiet_settings_host.h"
#include "app/storage/settings_state.h"
#include "app/storage/tests/test_db.h"
#include "app/palette/palette_item.h"
#include "app/terminal/tab_openers.h"
#include "app/terminal/tab_services.h"
#include "app/terminal/terminal_setup.h"
#include "primitives/actions/register_actions.h"
#include "primitives/focus/focus_trap_manager.h"
#include "terminal_ui/grid_text/grid_text.h"
#include "ui/div.h"
#include "ui/test/test_app.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace vh::app {
namespace {

using namespace std::chrono_literals;

struct Page {
    ui::AnyElement render(ui::Window&, ui::Context<Page>&) { return ui::div().size_full(); }
};

TEST(TabServices, CompletionSpecNames)
{
    auto dir = std::filesystem::temp_directory_path() / ("vh-specs-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "x.js");
    for (const char* name : { "git.js", "docker.mjs", "sidecar.mjs", "notes.txt", "GIT.JS", ".js", "a.cjs", "Sidecar.js" })
        std::ofstream(dir / name) << "export default {}";
    std::filesystem::create_symlink(dir / "git.js", dir / "aws.js");
    EXPECT_EQ(list_completion_spec_names(dir), (std::vector<std::string> { "", "Sidecar", "docker", "git" }));
    EXPECT_TRUE(list_completion_spec_names(dir / "missing").empty());
    std::filesystem::remove_all(dir);
}

class LocalTabs : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The shells get a home of their own: the machine's rc files are no part of what these tests look at, and
        // some wait on locks (a version manager's left behind by a killed shell waits a minute).
        std::string pattern = (std::filesystem::temp_directory_path() / "vh-tabs-home-XXXXXX").string();
        ASSERT_TRUE(::mkdtemp(pattern.data()));
        home = pattern;
        if (const char* previous = std::getenv("HOME"))
            saved_home = previous;
        ::setenv("HOME", home.c_str(), 1);
        primitives::register_widget_actions();
        primitives::install_tab_focus(t.app());
        testing::install_theme(t.app(), WindowAppearance::Dark);
        install_app_asset_source(t.app());
        auto page = t.app().new_entity<Page>([] { return Page {}; });
        manager = t.app().new_entity<TabManager>([&] { return TabManager("Vault", TabIcon::named("vault"), ui::AnyView(page)); });
        t.app().set_global(TabManagerGlobal { *manager });
        window = t.open_scene([m = *manager](ui::Window&) { return ui::view_element(ui::AnyView(m)); }, { 800, 500 })
                     .window(t.app());
    }
    void TearDown() override
    {
        if (manager) {
            manager->update(t.app(), [](TabManager& m, auto& cx) { m.keep_fixed_tabs(cx); });
            t.pump_for(100ms);
        }
        if (saved_home)
            ::setenv("HOME", saved_home->c_str(), 1);
        else
            ::unsetenv("HOME");
        std::error_code ec;
        std::filesystem::remove_all(home, ec);
    }
    bool screen_contains(std::string_view text)
    {
        auto view = active_terminal_view(t.app());
        if (!view)
            return false;
        auto& runtime = const_cast<term_ui::TerminalView&>(view->read(t.app())).runtime();
        for (uint64_t row = 0; row < runtime.size().rows; ++row)
            if (term_ui::grid_row_text(runtime.shared(), row).find(text) != std::string::npos)
                return true;
        return false;
    }
    size_t tab_count() { return manager->read(t.app()).tabs().size(); }
    // Where screenshots go: $VH_TEST_OUTPUT, else test-output under the build folder.
    static std::filesystem::path test_output_dir()
    {
        const char* out = std::getenv("VH_TEST_OUTPUT");
        const char* bin = std::getenv("VH_BINARY_DIR");
        std::filesystem::path dir = out ? out : bin ? std::filesystem::path(bin) / "test-output" : "test-output";
        std::filesystem::create_directories(dir);
        return dir;
    }
    // How long a new shell may take to run its first command on a busy machine.
    static constexpr auto shell_output = 60s;

    ui::test::TestApp t { ui::test::RealTime {} };
    std::optional<ui::Entity<TabManager>> manager;
    ui::Window* window = nullptr;
    std::filesystem::path home;
    std::optional<std::string> saved_home;
};

TEST_F(LocalTabs, OpenSendSnippetsAndDuplicate)
{
    EXPECT_FALSE(active_terminal_view(t.app())); // the fixed tab holds no terminal
    EXPECT_FALSE(send_snippet_to_active_terminal(t.app(), "ls", true));
    open_local_terminal_tab(t.app());
    ASSERT_EQ(tab_count(), 2u);
    const Tab& tab = manager->read(t.app()).tabs()[1];
    EXPECT_EQ(tab.title, "Terminal");
    EXPECT_EQ(tab.icon, TabIcon::named("square-terminal"));
    ASSERT_TRUE(active_terminal_view(t.app()));
    t.pump_for(300ms);
    EXPECT_TRUE(send_snippet_to_active_terminal(t.app(), "echo sn''ip-run", true));
    ASSERT_TRUE(t.wait_until([&] { return screen_contains("snip-run"); }, shell_output));
    EXPECT_TRUE(send_snippet_to_active_terminal(t.app(), "echo not''-run", false));
    t.pump_for(500ms);
    EXPECT_FALSE(screen_contains("not-run")); // pasted, waiting at the prompt
    EXPECT_TRUE(send_snippet_to_active_terminal(t.app(), "", true));

    open_terminal_tab(t.app(), manager->read(t.app()).tabs()[1].id);
    ASSERT_EQ(tab_count(), 3u);
    EXPECT_EQ(manager->read(t.app()).active_index(), 2u);
    EXPECT_NE(manager->read(t.app()).tabs()[2].view.id(), manager->read(t.app()).tabs()[1].view.id());
    open_terminal_tab(t.app(), 9999); // no such tab
    EXPECT_EQ(tab_count(), 3u);
}

// A snippet with placeholders is typed with its defaults (names where there are none) and waits in the placeholder
// filling rather than running.
TEST_F(LocalTabs, SnippetWithPlaceholdersStartsTheFilling)
{
    open_local_terminal_tab(t.app());
    auto view = active_terminal_view(t.app());
    ASSERT_TRUE(view);
    t.pump_for(300ms);
    EXPECT_TRUE(send_snippet_to_active_terminal(t.app(), "echo {{word:abc}}-{{n}}", true));
    ASSERT_TRUE(t.wait_until([&] { return view->read(t.app()).snippet_fill().has_value(); }, 10s));
    ASSERT_TRUE(t.wait_until([&] { return screen_contains("echo abc-n"); }, 20s));
    t.pump_for(500ms);
    auto& runtime = const_cast<term_ui::TerminalView&>(view->read(t.app())).runtime();
    int rows = 0;
    for (uint64_t row = 0; row < runtime.size().rows; ++row)
        if (term_ui::grid_row_text(runtime.shared(), row).find("abc-n") != std::string::npos)
            ++rows;
    EXPECT_EQ(rows, 1); // typed, not run
}

// The set-up's wiring: the local-terminal action and the palette's terminal check reach the tabs; a slot a test
// filled first is kept.
TEST_F(LocalTabs, InstalledTargetsReachTheTabs)
{
    t.app().set_global(GlobalActionTargets {});
    bool own_host_opener = false;
    PaletteTargets own;
    own.open_ssh_host = [&](ui::Window&, ui::App&, const Uuid&, const SshHost&, bool) { own_host_opener = true; };
    t.app().set_global(std::move(own));
    install_terminal_tabs(t.app());
    auto& targets = t.app().global<PaletteTargets>();
    ASSERT_TRUE(targets.has_active_terminal && targets.insert_snippet && targets.open_ssh_host);
    targets.open_ssh_host(*window, t.app(), Uuid {}, SshHost {}, false);
    EXPECT_TRUE(own_host_opener);
    EXPECT_FALSE(targets.has_active_terminal(t.app()));
    t.app().global<GlobalActionTargets>().open_local_terminal(t.app());
    ASSERT_EQ(tab_count(), 2u);
    EXPECT_TRUE(targets.has_active_terminal(t.app()));
}

TEST_F(LocalTabs, FindBar)
{
    open_local_terminal_tab(t.app());
    auto view = active_terminal_view(t.app());
    ASSERT_TRUE(view);
    ASSERT_TRUE(send_snippet_to_active_terminal(t.app(), "echo needle-one; echo needle-two", true));
    ASSERT_TRUE(t.wait_until([&] { return screen_contains("needle-two"); }, shell_output));
    view->update(t.app(), [](term_ui::TerminalView& v, auto& cx) {
        v.open_find();
        cx.notify();
    });
    ASSERT_TRUE(t.wait_until([&] { return t.bounds_of(*window, "terminal-find-bar").has_value(); }, 10s));
    EXPECT_TRUE(t.find_text(*window, "0/0"));
    // What the bar's input hands the view on each edit.
    view->update(t.app(), [](term_ui::TerminalView& v, auto& cx) {
        v.set_find_query("needle");
        cx.notify();
    });
    ASSERT_TRUE(t.wait_until([&] { return view->read(t.app()).find_matches().size() >= 2; }, 10s));
    ASSERT_TRUE(t.wait_until([&] { return t.find_text(*window, "/" + std::to_string(view->read(t.app()).find_matches().size())).has_value(); }, 10s));
    auto bar = t.bounds_of(*window, "terminal-find-bar");
    ASSERT_TRUE(bar);
    EXPECT_LE(bar->size.width, 400);
    for (auto appearance : { WindowAppearance::Dark, WindowAppearance::Light }) {
        testing::install_theme(t.app(), appearance);
        window->refresh();
        t.pump_for(200ms);
        const auto dir = test_output_dir();
        t.capture_frame(*window).save_png(
            (dir / (std::string("find-bar-") + (appearance == WindowAppearance::Dark ? "dark" : "light") + ".png")).string());
    }
    t.simulate_keystrokes(*window, "escape");
}

// The scrollbar's thumb stands out from the terminal's background in both themes (white at 18 % vanished on the
// light one); the open context menu is saved in each theme to be looked at.
TEST_F(LocalTabs, ContextMenuAndScrollbarInBothThemes)
{
    open_local_terminal_tab(t.app());
    auto view = active_terminal_view(t.app());
    ASSERT_TRUE(view);
    ASSERT_TRUE(send_snippet_to_active_terminal(t.app(), "seq 1 200", true));
    ASSERT_TRUE(t.wait_until([&] { return screen_contains("200"); }, shell_output));
    ASSERT_TRUE(t.wait_until([&] { return t.bounds_of(*window, "terminal-vertical-scrollbar").has_value(); }, 10s));
    const auto dir = test_output_dir();
    for (auto appearance : { WindowAppearance::Dark, WindowAppearance::Light }) {
        SCOPED_TRACE(appearance == WindowAppearance::Dark ? "dark" : "light");
        testing::install_theme(t.app(), appearance);
        window->refresh();
        auto bar = t.bounds_of(*window, "terminal-vertical-scrollbar");
        ASSERT_TRUE(bar);
        // At the bottom of the history the thumb sits at the bottom of the track. The frames just after a theme
        // change may still show the old colours on a busy machine, so the window is read until the new frame is in.
        const int x = int(bar->origin.x + bar->size.width / 2);
        const int y = int(bar->bottom() - 12);
        const int bx = int(bar->origin.x - 4);
        // The bar hides a second after the last scroll, which a busy machine passes before the second theme is
        // read: the pointer rests on the track above the thumb, which holds it open in its idle colour.
        t.simulate_mouse_move(*window, { float(x), bar->origin.y + 4 });
        auto luma = [](ui::test::Pixel p) { return 0.2126f * p.r + 0.7152f * p.g + 0.0722f * p.b; };
        auto contrast = [&] {
            auto frame = t.capture_frame(*window);
            return std::abs(luma(frame.at(x, y)) - luma(frame.at(bx, y)));
        };
        EXPECT_TRUE(t.wait_until([&] { return contrast() > 40.f; }, 10s)) << "thumb against the background: " << contrast();
        t.simulate_mouse_down(*window, { 200, 100 }, ui::MouseButton::Right);
        t.simulate_mouse_up(*window, { 200, 100 }, ui::MouseButton::Right);
        t.pump_for(300ms);
        auto frame = t.capture_frame(*window);
        frame.save_png((dir / (std::string("terminal-menu-") + (appearance == WindowAppearance::Dark ? "dark" : "light") + ".png")).string());
        t.simulate_keystrokes(*window, "escape");
        t.pump_for(300ms);
    }
}

// What is typed into the open find bar goes to its query, never to the shell.
TEST_F(LocalTabs, FindBarTyping)
{
    open_local_terminal_tab(t.app());
    auto view = active_terminal_view(t.app());
    ASSERT_TRUE(view);
    // Only the command's output holds the text searched for: the line's echo can show before the shell, slow to
    // start under a busy rc file, has run it.
    ASSERT_TRUE(send_snippet_to_active_terminal(t.app(), "printf 'ha%s\\n' y-1 y-2 y-3", true));
    ASSERT_TRUE(t.wait_until([&] { return screen_contains("hay-3"); }, shell_output));
    view->update(t.app(), [](term_ui::TerminalView& v, auto& cx) {
        v.open_find();
        cx.notify();
    });
    ASSERT_TRUE(t.wait_until([&] { return t.bounds_of(*window, "terminal-find-bar").has_value(); }, 10s));
    t.pump_for(100ms);
    t.simulate_input(*window, "hay-");
    ASSERT_TRUE(t.wait_until([&] { return view->read(t.app()).find_matches().size() >= 3; }, 10s));
    t.pump_for(300ms);
    EXPECT_EQ(view->read(t.app()).find_matches().size(), 3u);
    EXPECT_FALSE(screen_contains("hay-hay-"));
    EXPECT_FALSE(screen_contains("$ hay-"));
    EXPECT_FALSE(screen_contains("# hay-"));
}

// The find bar's keys with the application's key bindings installed: Enter moves to the next match and
// Shift+Enter back to the previous one without reaching the shell, and Escape closes the bar.
TEST_F(LocalTabs, FindBarKeys)
{
    testing::TestDatabase db;
    test::QuietSettingsHost host;
    t.app().set_global(db.database());
    init_app_settings(t.app(), host);
    KeybindingService::install(t.app(), apply_keybindings_and_menus);
    apply_keybindings_and_menus(t.app());
    open_local_terminal_tab(t.app());
    auto view = active_terminal_view(t.app());
    ASSERT_TRUE(view);
    // The command line itself holds no match: only the three printed lines do.
    ASSERT_TRUE(send_snippet_to_active_terminal(t.app(), "printf 'nee%s\\n' dle-a dle-b dle-c", true));
    ASSERT_TRUE(t.wait_until([&] { return screen_contains("needle-c"); }, shell_output));
    view->update(t.app(), [](term_ui::TerminalView& v, auto& cx) {
        v.open_find();
        cx.notify();
    });
    ASSERT_TRUE(t.wait_until([&] { return t.bounds_of(*window, "terminal-find-bar").has_value(); }, 10s));
    t.pump_for(100ms);
    t.simulate_input(*window, "needle-");
    auto read = [&]() -> const term_ui::TerminalView& { return view->read(t.app()); };
    ASSERT_TRUE(t.wait_until([&] { return read().find_matches().size() == 3 && read().find_current(); }, 10s));
    const size_t first = *read().find_current();

    t.simulate_keystrokes(*window, "enter");
    ASSERT_TRUE(t.wait_until([&] { return read().find_current() != first; }, 10s));
    const size_t second = *read().find_current();
    t.simulate_keystrokes(*window, "enter");
    ASSERT_TRUE(t.wait_until([&] { return read().find_current() != second; }, 10s));
    EXPECT_NE(*read().find_current(), first);
    t.simulate_keystrokes(*window, "shift-enter");
    ASSERT_TRUE(t.wait_until([&] { return read().find_current() == second; }, 10s));
    t.simulate_keystrokes(*window, "shift-enter");
    ASSERT_TRUE(t.wait_until([&] { return read().find_current() == first; }, 10s));
    EXPECT_TRUE(read().find_open());
    t.pump_for(300ms);
    EXPECT_FALSE(screen_contains("needle-: command not found"));
    EXPECT_EQ(read().find_matches().size(), 3u); // no new line from the shell either

    t.simulate_keystrokes(*window, "escape");
    ASSERT_TRUE(t.wait_until([&] { return !read().find_open(); }, 10s));
    ASSERT_TRUE(t.wait_until([&] { return !t.bounds_of(*window, "terminal-find-bar").has_value(); }, 10s));
}

// The right-click menu's hints: the keys that work in a terminal for Copy, Paste and Select All (Control+Shift, since
// Control+letter goes to the program); Clear follows the user's binding.
TEST_F(LocalTabs, ContextMenuShortcutHints)
{
    testing::TestDatabase db;
    test::QuietSettingsHost host;
    t.app().set_global(db.database());
    init_app_settings(t.app(), host);
    KeybindingService::install(t.app(), [](ui::App&) {});
    open_local_terminal_tab(t.app());
    auto view = active_terminal_view(t.app());
    ASSERT_TRUE(view);
    auto hints = [&] { return view->read(t.app()).context_menu_hints(); };
    EXPECT_EQ(hints(), (std::vector<std::string> { "ctrl-shift-C", "ctrl-shift-V", "ctrl-shift-A", "ctrl-shift-K" }));
    ASSERT_TRUE(KeybindingService::set_binding(t.app(), "app.terminal.clear", { "alt-l" }).has_value());
    EXPECT_EQ(hints().back(), "alt-L");
    ASSERT_TRUE(KeybindingService::clear_binding(t.app(), "app.terminal.clear").has_value());
    EXPECT_EQ(hints().back(), "Unbound");

    // The menu opened by a right click shows them.
    ASSERT_TRUE(t.wait_until([&] { return t.bounds_of(*window, "terminal").has_value(); }, 10s));
    auto grid = t.bounds_of(*window, "terminal");
    t.simulate_click(*window, { grid->origin.x + 40, grid->origin.y + 40 }, {}, 1);
    t.simulate_mouse_down(*window, { grid->origin.x + 40, grid->origin.y + 40 }, ui::MouseButton::Right);
    t.simulate_mouse_up(*window, { grid->origin.x + 40, grid->origin.y + 40 }, ui::MouseButton::Right);
    ASSERT_TRUE(t.wait_until([&] { return view->read(t.app()).context_menu_open(); }, 10s));
    ASSERT_TRUE(t.wait_until([&] { return t.find_text(*window, "Unbound").has_value(); }, 10s));
    EXPECT_TRUE(t.find_text(*window, "ctrl-shift-V"));
    t.simulate_keystrokes(*window, "escape");
    t.pump_for(300ms);
}

// An open terminal follows the font size and family of the settings at its next frame: the cells are measured
// again and the grid and the shell's size follow.
TEST_F(LocalTabs, FontSettingsReachOpenTerminals)
{
    testing::TestDatabase db;
    test::QuietSettingsHost host;
    t.app().set_global(db.database());
    init_app_settings(t.app(), host);
    AppSettings settings = app_settings(t.app());
    settings.terminal.font_family = "DejaVu Sans Mono";
    settings.terminal.font_size = 12;
    ASSERT_TRUE(AppSettingsState::update(t.app(), settings).has_value());
    open_local_terminal_tab(t.app());
    auto view = active_terminal_view(t.app());
    ASSERT_TRUE(view);
    auto size = [&] { return view->read(t.app()).grid_size(); };
    // Lines are the font size times 1.2, not rounded to whole pixels.
    ASSERT_TRUE(t.wait_until([&] { return std::abs(size().cell_height - 12 * 1.2f) < 0.01f; }, 10s));
    const uint16_t rows = size().rows;

    settings.terminal.font_size = 20;
    ASSERT_TRUE(AppSettingsState::update(t.app(), settings).has_value());
    window->refresh();
    ASSERT_TRUE(t.wait_until([&] { return std::abs(size().cell_height - 20 * 1.2f) < 0.01f; }, 10s));
    EXPECT_LT(size().rows, rows);
    ASSERT_TRUE(send_snippet_to_active_terminal(t.app(), "stty size", true));
    const std::string expected = std::to_string(size().rows) + " " + std::to_string(size().columns);
    EXPECT_TRUE(t.wait_until([&] { return screen_contains(expected); }, shell_output)) << expected;

    const float narrow = size().cell_width;
    settings.terminal.font_family = "DejaVu Sans";
    ASSERT_TRUE(AppSettingsState::update(t.app(), settings).has_value());
    window->refresh();
    EXPECT_TRUE(t.wait_until([&] { return size().cell_width != narrow; }, 10s));
}

} // namespace
} // namespace vh::app
