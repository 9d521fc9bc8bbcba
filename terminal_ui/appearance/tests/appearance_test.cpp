#include "terminal_ui/appearance/appearance.h"

#include <gtest/gtest.h>

using namespace vh::term_ui;

TEST(TerminalAppearance, Defaults)
{
    auto a = TerminalAppearance::default_appearance();
    EXPECT_EQ(a.font_size, (FontSize { 14, FontSize::Unit::Pixels }));
    EXPECT_FLOAT_EQ(a.font_size.value * a.line_height_factor, 16.8f);
    EXPECT_EQ(a.padding, (Padding { 8, 8, 8, 8 }));
    EXPECT_EQ(a.font.family, "Hack Nerd Font");
    EXPECT_EQ(a.font.weight, 400);
    EXPECT_EQ(a.default_columns, 80);
    EXPECT_EQ(a.default_rows, 24);
    EXPECT_TRUE(a.cursor_blink_enabled);
    EXPECT_FALSE(a.bold_as_bright);
    EXPECT_FALSE(a.highlight_radius_provider);
    EXPECT_EQ(a.palette[1], (Rgba { 0xcc / 255.0f, 0x66 / 255.0f, 0x66 / 255.0f, 1 }));
    EXPECT_EQ(a.palette[17], (Rgba { 0, 0, 0, 1 }));
    EXPECT_FLOAT_EQ(a.palette[20].a, 0.62f);
    EXPECT_FLOAT_EQ(a.palette[23].a, 0.58f);
    // Every default appearance shares one fallback list.
    EXPECT_EQ(a.font.fallbacks, TerminalAppearance::default_appearance().font.fallbacks);
    ASSERT_EQ(a.font.fallbacks->size(), 20u);
    EXPECT_EQ(a.font.fallbacks->front(), "Symbols Nerd Font Mono");
    EXPECT_EQ(a.font.fallbacks->back(), "Segoe UI Emoji");
}

TEST(TerminalActions, NamesAndEquality)
{
    auto names = terminal_action_names();
    ASSERT_EQ(names.size(), 8u);
    for (auto name : names) {
        SCOPED_TRACE(std::string(name));
        auto action = terminal_action_from_name(name);
        ASSERT_TRUE(action);
        EXPECT_EQ(action_name(*action), name);
    }
    EXPECT_TRUE(std::holds_alternative<terminal_action::Copy>(*terminal_action_from_name("terminal_ui_terminal::Copy")));
    EXPECT_FALSE(terminal_action_from_name("terminal_ui_terminal::Cut"));
    EXPECT_EQ(TerminalAction(terminal_action::FindNext {}), TerminalAction(terminal_action::FindNext {}));
    EXPECT_NE(TerminalAction(terminal_action::FindNext {}), TerminalAction(terminal_action::FindPrevious {}));
}
