/*
 * Checks how a terminal tab gets its look, its shell and its find bar from the theme and the
 * settings. Rounded theme channels fill the colour table, and that table's colours reach the
 * terminal configuration. One test draws a real terminal view over a backend that does nothing, so
 * the pixels of its context menu can be compared with the theme without starting a shell. The
 * tests keep no state in common, so they can run in any order.
 */
#include "app/components/theme_access.h"
#include "app/components/tests/component_fixture.h"
#include "app/storage/settings_state.h"
#include "app/terminal/find_bar.h"
#include "app/terminal/terminal_component.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace vh::app {
namespace {

TEST(TerminalComponent, ThemeChannelsRoundToBytes)
{
    struct Case {
        float channel;
        uint8_t byte;
    };
    // Halves round up: 0.5 * 255 = 127.5 gives 128 and 0.1 * 255 = 25.5 gives 26, where cutting
    // off the fraction would give 127 and 25. -0.2 and 1.7 lie outside 0 to 1 and are held to 0
    // and 255 instead of wrapping round.
    const Case cases[] = { { 0.5f, 128 }, { 0.0f, 0 }, { 1.0f, 255 }, { -0.2f, 0 }, { 1.7f, 255 }, { 0.1f, 26 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.channel);
        EXPECT_EQ(color_channel_byte(c.channel), c.byte);
    }
}

TEST(TerminalComponent, ColoursAndConfigurationFromThemeAndSettings)
{
    ui::test::TestApp t;
    testing::install_theme(t.app(), WindowAppearance::Dark);
    TerminalColors colours = terminal_colors_from_theme(t.app());
    EXPECT_TRUE(colours.present);
    const ThemeColors& theme = testing::dark_theme().colors;
    EXPECT_EQ(colours.background, (std::array<uint8_t, 3> { color_channel_byte(theme.background.r),
                                                            color_channel_byte(theme.background.g),
                                                            color_channel_byte(theme.background.b) }));
    // Slot 1 of the ANSI palette is red; its first channel is enough to show that the slots are
    // filled in ANSI order here.
    EXPECT_EQ(colours.ansi[1][0], color_channel_byte(theme.red.r));

    // Without settings the defaults apply: no shell of our own, the default scrollback.
    term_ui::TerminalConfig config = terminal_config_from_settings(t.app());
    EXPECT_FALSE(config.shell_program);
    // Compared with a default-constructed TerminalSettings and not with a number, so a new default
    // needs no change here.
    EXPECT_EQ(config.scrollback_lines, TerminalSettings {}.scrollback_history);
    // The configuration must carry the same background that terminal_colors_from_theme gives when
    // called directly.
    EXPECT_EQ(config.colors.background.r, colours.background[0]);
    EXPECT_EQ(config.term, "xterm-256color");

    term_ui::TerminalAppearance look = terminal_appearance_from_settings(t.app());
    EXPECT_EQ(look.padding, (term_ui::Padding { 0, 8, 8, 8 }));
    EXPECT_EQ(look.font.family, std::string(default_terminal_font_family));
}

// Discards input and resizes and reports no process, so a TerminalView can be built and drawn with
// an empty grid and no child to wait for or clean up.
struct MenuThemeBackend final : term_ui::TerminalBackend {
    void write(std::vector<uint8_t>) override {}
    void resize(term_ui::TerminalSize) override {}
    void shutdown() override {}
    std::optional<uint32_t> process_id() const override { return std::nullopt; }
    bool is_remote() const override { return false; }
    std::optional<std::string> working_directory() const override { return std::nullopt; }
    term_ui::AutocompleteContext completion_context() const override { return {}; }
    term_ui::AutocompleteExecutor command_executor() const override { return {}; }
};

// The right-click menu of a tab takes the theme in front as the other menus do: its panel is the menu panel colour
// and its labels the theme's text, in a tab opened before a theme switch as in one opened after it.
TEST(TerminalComponent, ContextMenuTakesTheThemeInFront)
{
    ui::test::TestApp t;
    testing::install_theme(t.app(), WindowAppearance::Dark);
    auto runtime = term_ui::create_terminal_runtime(std::make_unique<MenuThemeBackend>(), term::Config {},
                                                    term_ui::TerminalSize { 8, 17, 80, 24 }, {}, std::nullopt);
    // The closure shares the runtime through a pointer, since the runtime itself is moved into the
    // view. The build callback may therefore run only once: a second run would hand over a
    // moved-from runtime.
    auto rt = std::make_shared<std::optional<term_ui::TerminalRuntime>>(std::move(runtime));
    auto handle = t.open_window<term_ui::TerminalView>({ 500, 300 }, [rt](ui::Window&, ui::App& app) {
        return app.new_entity<term_ui::TerminalView>([&] {
            return term_ui::TerminalView(std::move(**rt), terminal_appearance_from_settings(app), terminal_view_options(app));
        });
    });
    ui::Window* window = handle.window(t.app());
    // A draw can queue work whose result shows only in a later draw, so tasks and frames alternate
    // a few times before anything is measured.
    auto settle = [&] {
        for (int i = 0; i < 4; ++i) {
            t.run_until_parked();
            t.draw(*window);
        }
    };
    settle();
    auto byte = [](float c) { return uint8_t(std::lround(std::clamp(c, 0.f, 1.f) * 255.f)); };
    auto luminance = [](ui::test::Pixel p) { return 0.299f * p.r + 0.587f * p.g + 0.114f * p.b; };
    // The window stays the same for both rounds. It was opened under the dark theme, so the light
    // round covers a tab that is older than the theme switch.
    for (const auto appearance : { WindowAppearance::Dark, WindowAppearance::Light }) {
        SCOPED_TRACE(appearance == WindowAppearance::Dark ? "dark" : "light");
        testing::install_theme(t.app(), appearance);
        const ThemeColors& c = theme_colors(t.app());
        t.simulate_mouse_down(*window, { 40, 40 }, ui::MouseButton::Right);
        t.simulate_mouse_up(*window, { 40, 40 }, ui::MouseButton::Right);
        settle();
        auto paste = t.find_text(*window, "Paste");
        ASSERT_TRUE(paste);
        auto frame = t.capture_frame(*window);
        if (const char* dir = std::getenv("VH_SCREENSHOT_DIR"))
            frame.save_png(std::string(dir) + "/terminal_menu_" + (appearance == WindowAppearance::Dark ? "dark" : "light") + ".png");
        // Beside the label, inside its row: the panel.
        const auto panel = mix_colors(c.background, c.foreground, 0.06f);
        // Three pixels left of the label, at half its height, there is panel and no glyph. Each
        // channel may differ from the expected mix by up to 3, which leaves room for rounding in
        // the blend.
        const auto beside = frame.at(int(paste->origin.x) - 3, int(paste->origin.y + paste->size.height / 2));
        EXPECT_TRUE(ui::test::near(beside, { byte(panel.r), byte(panel.g), byte(panel.b), 255 }, 3))
            << int(beside.r) << "," << int(beside.g) << "," << int(beside.b);
        // The label's ink stands out from the panel the way the theme's text does from its background.
        float ink = luminance(beside);
        // Keeps the most extreme luminance in the label's box: the brightest pixel on the dark
        // theme, the darkest on the light one. Anti-aliased edges therefore don't count. The
        // search starts from the panel's own luminance, so a label with no visible ink gives a
        // difference of 0 and fails.
        for (int x = int(paste->origin.x); x < int(paste->origin.x + paste->size.width); ++x)
            for (int y = int(paste->origin.y); y < int(paste->origin.y + paste->size.height); ++y) {
                const float l = luminance(frame.at(x, y));
                ink = appearance == WindowAppearance::Dark ? std::max(ink, l) : std::min(ink, l);
            }
        EXPECT_GT(std::abs(ink - luminance(beside)), 120.f);
        // The menu has to be gone before the next round, or its right click would meet the old
        // one; moving the clock on lets timed work finish.
        t.simulate_keystrokes(*window, "escape");
        t.advance_clock(std::chrono::milliseconds(500));
        settle();
    }
}

TEST(TerminalComponent, ShellPathIsChecked)
{
    // Having no shell set is valid and isn't an error.
    EXPECT_TRUE(check_shell_path(std::nullopt).has_value());
    EXPECT_TRUE(check_shell_path(std::string("/bin/sh")).has_value());
    auto missing = check_shell_path(std::string("/no/such/shell"));
    ASSERT_FALSE(missing.has_value());
    EXPECT_NE(missing.error().message().find("/no/such/shell"), std::string::npos);
    // The process id in the name keeps test runs going on at the same time from sharing the file.
    auto plain = std::filesystem::temp_directory_path() / ("vh-not-a-shell-" + std::to_string(::getpid()));
    { std::ofstream(plain) << "echo"; }
    // This replaces the whole mode with owner read and write, so the file exists and can be read,
    // and only the lack of an execute bit can make the check refuse it.
    std::filesystem::permissions(plain, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_FALSE(check_shell_path(plain.string()).has_value()); // not executable
    std::filesystem::remove(plain);
    // Folders normally have execute bits too, so looking at the permission bits alone would accept
    // this path.
    EXPECT_FALSE(check_shell_path(std::string("/tmp")).has_value());          // a folder
}

TEST(FindBar, CounterAndWidth)
{
    EXPECT_EQ(find_counter_text(0, 0), "0/0");
    EXPECT_EQ(find_counter_text(3, 12), "3/12");
    // The bar is 400 wide at most, takes all of a narrower space (300 stays 300), and never goes
    // below 0.
    EXPECT_EQ(find_bar_width(1000), 400);
    EXPECT_EQ(find_bar_width(300), 300);
    EXPECT_EQ(find_bar_width(-5), 0);
}

} // namespace
} // namespace vh::app
