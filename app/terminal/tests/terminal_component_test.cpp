#include "app/components/tests/component_fixture.h"
#include "app/storage/settings_state.h"
#include "app/terminal/find_bar.h"
#include "app/terminal/terminal_component.h"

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
    EXPECT_EQ(colours.ansi[1][0], color_channel_byte(theme.red.r));

    // Without settings the defaults apply: no shell of our own, the default scrollback.
    term_ui::TerminalConfig config = terminal_config_from_settings(t.app());
    EXPECT_FALSE(config.shell_program);
    EXPECT_EQ(config.scrollback_lines, TerminalSettings {}.scrollback_history);
    EXPECT_EQ(config.colors.background.r, colours.background[0]);
    EXPECT_EQ(config.term, "xterm-256color");

    term_ui::TerminalAppearance look = terminal_appearance_from_settings(t.app());
    EXPECT_EQ(look.padding, (term_ui::Padding { 0, 8, 8, 8 }));
    EXPECT_EQ(look.font.family, std::string(default_terminal_font_family));
}

TEST(TerminalComponent, ShellPathIsChecked)
{
    EXPECT_TRUE(check_shell_path(std::nullopt).has_value());
    EXPECT_TRUE(check_shell_path(std::string("/bin/sh")).has_value());
    auto missing = check_shell_path(std::string("/no/such/shell"));
    ASSERT_FALSE(missing.has_value());
    EXPECT_NE(missing.error().message().find("/no/such/shell"), std::string::npos);
    auto plain = std::filesystem::temp_directory_path() / ("vh-not-a-shell-" + std::to_string(::getpid()));
    { std::ofstream(plain) << "echo"; }
    std::filesystem::permissions(plain, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_FALSE(check_shell_path(plain.string()).has_value()); // not executable
    std::filesystem::remove(plain);
    EXPECT_FALSE(check_shell_path(std::string("/tmp")).has_value());          // a folder
}

TEST(FindBar, CounterAndWidth)
{
    EXPECT_EQ(find_counter_text(0, 0), "0/0");
    EXPECT_EQ(find_counter_text(3, 12), "3/12");
    EXPECT_EQ(find_bar_width(1000), 400);
    EXPECT_EQ(find_bar_width(300), 300);
    EXPECT_EQ(find_bar_width(-5), 0);
}

} // namespace
} // namespace vh::app
