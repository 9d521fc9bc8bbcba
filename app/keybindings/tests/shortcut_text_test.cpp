#include "app/keybindings/shortcut_text.h"

#include <gtest/gtest.h>

using namespace vh;
using namespace vh::app;

TEST(ShortcutText, NormalizeAndLabel)
{
    struct Case {
        const char* input;
        const char* normalized; // nullptr: an error
        KeybindingError::Kind error;
        const char* label;
    };
    using K = KeybindingError::Kind;
    std::vector<Case> cases = {
        { "ctrl-shift-p", "secondary-shift-p", K::Failed, "ctrl-shift-P" },
        { "secondary-shift-p", "secondary-shift-p", K::Failed, "ctrl-shift-P" },
        { "secondary-,", "secondary-,", K::Failed, "ctrl-," },
        { "secondary-k", "secondary-k", K::Failed, "ctrl-K" },
        { "secondary-}", "secondary-}", K::Failed, "ctrl-}" },
        { "alt-f4", "alt-f4", K::Failed, "alt-f4" },
        { "win-e", "win-e", K::Failed, "\u229eE" },
        { "secondary-c secondary-v", nullptr, K::Sequence, "secondary-c secondary-v" },
        { "", nullptr, K::Sequence, "" },
        { " \t", nullptr, K::Sequence, " \t" },
        { "secondary-c\u3000secondary-v", nullptr, K::Sequence, "secondary-c\u3000secondary-v" },
        { "hyper-x", nullptr, K::InvalidShortcut, "hyper-x" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        auto n = normalize_shortcut(c.input);
        if (c.normalized) {
            ASSERT_TRUE(n.has_value());
            EXPECT_EQ(n.value(), c.normalized);
        } else {
            ASSERT_FALSE(n.has_value());
            EXPECT_EQ(n.error().kind, c.error);
            EXPECT_EQ(n.error().text, c.input);
        }
        EXPECT_EQ(shortcut_display_label(c.input), c.label);
    }
}

TEST(ShortcutText, ErrorMessages)
{
    using K = KeybindingError::Kind;
    EXPECT_EQ((KeybindingError { K::UnknownCommand, "app.nope", {} }.message()), "Unknown command: app.nope");
    EXPECT_EQ((KeybindingError { K::Sequence, "a b", {} }.message()), "Shortcut sequences are not supported yet: a b");
    EXPECT_EQ((KeybindingError { K::ModifierOnly, {}, {} }.message()), "Modifier-only shortcuts are not supported.");
    EXPECT_EQ((KeybindingError { K::Conflict, "ctrl-C", "Terminal copy" }.message()),
              "ctrl-C is already assigned to Terminal copy.");
}

TEST(ShortcutText, ListStopsAtTheFirstBadText)
{
    auto ok = normalize_shortcut_list({ "ctrl-a", "alt-b" });
    ASSERT_TRUE(ok.has_value());
    EXPECT_EQ(ok.value(), (std::vector<std::string> { "secondary-a", "alt-b" }));
    // The third text would fail differently; the empty second one is what is reported.
    auto bad = normalize_shortcut_list({ "ctrl-a", "", "hyper-x" });
    ASSERT_FALSE(bad.has_value());
    EXPECT_EQ(bad.error().kind, KeybindingError::Kind::Sequence);
    EXPECT_EQ(bad.error().text, "");
}

TEST(ShortcutText, PressedKeystrokes)
{
    ui::Keystroke shift_alone { { .shift = true }, "shift", std::nullopt };
    auto r = keystroke_to_shortcut(shift_alone);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().kind, KeybindingError::Kind::ModifierOnly);
    ui::Keystroke all { { .control = true, .alt = true, .shift = true, .platform = true, .function = true }, "x", std::nullopt };
    EXPECT_EQ(format_shortcut(all), "secondary-fn-alt-win-shift-x");
}

TEST(ShortcutText, KeycapText)
{
    struct Case {
        const char* text;
        const char* keycaps;
    };
    std::vector<Case> cases = {
        { "secondary-shift-p", "Ctrl \u21e7 P" },
        { "secondary-,", "Ctrl ," },
        { "alt-f4", "Alt F4" },
        { "secondary-alt-t", "Ctrl Alt T" },
        { "win-e", "Win E" },
        { "space", "\u2423" },
        { "secondary-enter", "Ctrl \u21a9" },
        { "escape", "\u238b" },
        { "cmd-k", "\u2318 K" },
        { " secondary - k ", "Ctrl K" },
        { "--", "" },
        { "", "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(shortcut_keycap_text(c.text), c.keycaps);
    }
}

TEST(ShortcutText, TerminalForms)
{
    struct Case {
        const char* text;
        std::optional<std::string> moved;
    };
    std::vector<Case> cases = {
        { "secondary-w", "secondary-shift-w" }, { "secondary-k", "secondary-shift-k" },
        { "secondary-shift-p", std::nullopt },  { "secondary-,", std::nullopt },
        { "secondary-}", std::nullopt },        { "alt-w", std::nullopt },
        { "secondary-f4", std::nullopt },       { "secondary-alt-w", std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(terminal_shortcut(c.text), c.moved);
    }
}
