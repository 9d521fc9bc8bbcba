/*
 * Value tests for small helpers that need neither a window nor an application: transfer progress,
 * easing curves, sign-in routes, snippet previews and key names. Most are tables whose rows sit on
 * a limit or an odd input.
 */
#include "app/components/key_display.h"
#include "app/components/shared_helpers.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vh::app {
namespace {

using namespace file_transfers;

TEST(TransferProgress, NeverShowsDoneBeforeTheLastItem)
{
    // The numbers are total items, finished items, bytes done and size of the current item.
    // Progress is the finished items plus the fraction of the current one, over the total. With {
    // 4, 1, 50, 10 } the fraction is held at 1, giving 2 / 4. An item of size 0 adds nothing, and
    // a total of 0 is taken as 1. While an item is unfinished the result stays at 0.99 or below.
    struct Case {
        const char* name;
        TransferProgress p;
        float expected;
    } cases[] = {
        { "all done", { 3, 3, 0, 0 }, 1.0f },
        { "last item fully read", { 3, 2, 10, 10 }, 0.99f },
        { "no items counts as one", { 0, 0, 5, 10 }, 0.5f },
        { "empty current item", { 2, 1, 0, 0 }, 0.5f },
        { "bytes past the size", { 4, 1, 50, 10 }, 0.5f },
        { "single item done", { 1, 1, 0, 0 }, 1.0f },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(transfer_progress(c.p), c.expected, 1e-6);
    }
}

TEST(Easing, CurvesMeetTheirEnds)
{
    // Input below the range is held at the start of the curve.
    EXPECT_EQ(standard_curve(-1), 0);
    EXPECT_EQ(standard_curve(0), 0);
    EXPECT_EQ(standard_curve(1), 1);
    EXPECT_NEAR(standard_curve(0.5f), 0.776f, 0.002f);
    // The first half is 2t², here 2 * 0.0625; the second half mirrors it, 1 - 2 * 0.0625.
    EXPECT_FLOAT_EQ(ease_in_out_quad(0.25f), 0.125f);
    EXPECT_FLOAT_EQ(ease_in_out_quad(0.75f), 0.875f);
}

TEST(AuthRouteHistory, RoutesCompareByKindAndUnlockAccount)
{
    Uuid a = Uuid::new_v4(), b = Uuid::new_v4();
    EXPECT_EQ(AuthRoute::sign_in(), AuthRoute::sign_in());
    EXPECT_NE(AuthRoute::unlock(a), AuthRoute::unlock(b));
    EXPECT_EQ(AuthRoute::unlock(a), AuthRoute::unlock(a));
    // Data on other kinds does not count.
    EXPECT_EQ((AuthRoute { 1, a }), AuthRoute::second());
}

TEST(SnippetPreview, OneLineCutAtACharacterBoundary)
{
    std::string hundred(100, 'a');
    std::string seventy_two(72, 'b');
    // The limit is 72 bytes. A cut there would split the accented letter, so the whole letter goes
    // and 71 bytes stay. The dots are added on top of the limit, and a text of exactly 72 bytes
    // gets none.
    std::string accent = std::string(71, 'x') + "\xC3\xA9" + "tail"; // é spans bytes 71 and 72
    struct Case {
        const char* name;
        std::string text;
        std::string expected;
    } cases[] = {
        { "white space runs", "ls  -la\n\t /tmp \r\n", "ls -la /tmp" },
        { "long text", hundred, std::string(72, 'a') + "..." },
        { "exactly the limit", seventy_two, seventy_two },
        { "cut inside a character", accent, std::string(71, 'x') + "..." },
        { "unicode spaces", "a\xE2\x80\x83" "b", "a b" },
        { "blank", " \n ", "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(one_line_preview(c.text), c.expected);
    }
}

TEST(KeyDisplayText, SymbolsForModifiersElseCapitalised)
{
    // The symbol lookup is case-sensitive: "shift" becomes a symbol but "Shift" stays a word.
    // Other names get just their first character raised, by Unicode rules, so a sharp s grows into
    // "SS".
    struct Case {
        const char* name;
        const char* expected;
    } cases[] = {
        { "cmd", "\xE2\x8C\x98" }, { "shift", "\xE2\x87\xA7" }, { "space", "\xE2\x90\xA3" }, { "enter", "\xE2\x86\xA9" },
        { "escape", "\xE2\x8E\x8B" }, { "alt", "Alt" }, { "ctrl", "Ctrl" }, { "a", "A" }, { "tab", "Tab" },
        { "f1", "F1" }, { "pageup", "Pageup" }, { "1", "1" }, { "up", "Up" }, { "delete", "Delete" }, { "win", "Win" },
        { "Shift", "Shift" }, { "", "" }, { "\xC3\xA9t\xC3\xA9", "\xC3\x89t\xC3\xA9" }, { "\xC3\x9F", "SS" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(key_display_text(c.name), c.expected);
    }
}

} // namespace
} // namespace vh::app
