/*
 * Checks what a resize does to text a terminal already holds: wrapped rows are joined and cut anew
 * at the new width, rows move between screen and history, and the cursor stays with its text. The
 * tests feed bytes at one size, resize, and then compare history, screen and cursor. A table pins
 * exact results for single resizes. The later tests check rules instead, such as wrap flags, whole
 * wide characters and text that survives a round trip through other sizes.
 */
#include <gtest/gtest.h>

#include <random>

#include "term_engine/tests/harness.h"

namespace vh::term {
namespace {

using testing::Harness;

struct ReflowCase {
    const char* name;
    size_t cols, rows;
    std::string input;
    size_t new_cols, new_rows;
    // Rows above the screen, oldest first and joined with '|'; empty when nothing left the screen.
    std::string history;
    std::string screen;
    Point cursor;
};

// "shrink rewraps": 16 characters cut at 5 columns give rows of 5, 5, 5 and 1, so the cursor after
// the f lands on {3, 1}. "grow joins": 12 characters exactly fill 12 columns, so the cursor rests
// on column 11 and not on 12. "wide char moves to next row": ab and 中 take 4 of 5 columns, and 文
// needs two, so it starts the next row and one cell stays empty.
const ReflowCase reflow_cases[] = {
    {"shrink rewraps", 10, 5, "0123456789abcdef", 5, 5, "", "01234|56789|abcde|f|", {3, 1}},
    {"grow joins", 5, 5, "0123456789ab", 12, 5, "", "0123456789ab||||", {0, 11}},
    {"grow partly", 5, 4, "0123456789ab\r\nx", 8, 4, "", "01234567|89ab|x|", {2, 1}},
    {"shrink pushes top into history", 10, 3, "aaaaaaaaaa\r\nb\r\nc", 5, 3, "aaaaa", "aaaaa|b|c", {2, 1}},
    {"shrink keeps prompt at top", 10, 4, "$ 12345678", 5, 4, "", "$ 123|45678||", {1, 4}},
    {"wide char moves to next row", 6, 3, "ab中文x", 5, 3, "", "ab中|文x|", {1, 3}},
    {"wide char joins again", 5, 3, "ab中文x", 6, 3, "", "ab中文|x|", {1, 1}},
    {"fewer lines cursor at bottom", 10, 5, "1\r\n2\r\n3\r\n4\r\n5", 10, 3, "1|2", "3|4|5", {2, 1}},
    {"fewer lines cursor at top", 10, 5, "a", 10, 3, "", "a||", {0, 1}},
    {"fewer lines keeps content below cursor", 10, 5, "a\r\nb\r\nc\x1b[1;1H", 10, 3, "", "a|b|c", {0, 0}},
    {"more lines pull history", 10, 3, "1\r\n2\r\n3\r\n4\r\n5", 10, 5, "", "1|2|3|4|5", {4, 1}},
    {"more lines without history add blanks", 10, 3, "a\r\nb", 10, 5, "", "a|b|||", {1, 1}},
    {"history rewraps too", 10, 2, "0123456789ab\r\nc\r\nd", 5, 2, "01234|56789|ab", "c|d", {1, 1}},
    // The blanks before the cursor stay (a prompt's trailing space must not vanish), so the cursor keeps its place.
    {"cursor beyond content", 10, 3, "ab\x1b[1;8H", 5, 3, "", "ab   ||", {1, 2}},
    {"zero size becomes one cell", 10, 3, "abc", 0, 0, "a|b", "c", {0, 0}},
    // Text below the cursor that no longer fits goes to the history with the rest rather than off the bottom.
    {"shrink with cursor above text", 4, 2, "abcd\r\nefgh\x1b[1;1H", 2, 2, "ab|cd", "ef|gh", {0, 0}},
    {"fewer lines with cursor above text", 10, 5, "a\r\nb\r\nc\r\nd\x1b[1;3H", 10, 2, "a|b", "c|d", {0, 2}},
};

TEST(Reflow, Table)
{
    for (const auto& c : reflow_cases) {
        SCOPED_TRACE(c.name);
        Harness h(c.cols, c.rows, Config{.history_lines = 100});
        h.feed(c.input);
        h.term.resize({.columns = c.new_cols, .screen_lines = c.new_rows});
        EXPECT_EQ(h.history(), c.history);
        EXPECT_EQ(h.screen(), c.screen);
        EXPECT_EQ(h.term.cursor_point(), c.cursor);
        // Holds whatever the table says: a full row leaves the cursor on its last column, never
        // past it.
        EXPECT_LE(h.term.cursor_point().column, h.term.columns() - 1);
    }
}

TEST(Reflow, WrapFlagsAreKept)
{
    Harness h(10, 5, Config{.history_lines = 100});
    // At 10 columns this is 10 + 10 + 4 characters and then "next"; at 7 columns it is 7 + 7 + 7 +
    // 3. With "next" that makes exactly five rows, so the history stays empty.
    h.feed("0123456789abcdefghij0123\r\nnext");
    h.term.resize({.columns = 7, .screen_lines = 5});
    const auto& g = h.term.grid();
    // 24 characters over 7 columns: four rows, the first three marked as continuing.
    int32_t top = g.topmost_line();
    std::vector<bool> wraps;
    for (int32_t l = top; l <= g.bottommost_line(); ++l)
        wraps.push_back(g[l].wraps());
    EXPECT_EQ(h.history() + "/" + h.screen(), "/0123456|789abcd|efghij0|123|next");
    // The row "123" is not marked, as a line break ended it. That flag is what keeps "next" from
    // being joined to it when the screen widens again.
    EXPECT_EQ(wraps, (std::vector<bool>{true, true, true, false, false}));
    // Back and forth gives the original.
    h.term.resize({.columns = 10, .screen_lines = 5});
    EXPECT_EQ(h.screen(), "0123456789|abcdefghij|0123|next|");
}

TEST(Reflow, WideCharactersNeverSplit)
{
    for (size_t cols = 1; cols <= 9; ++cols) {
        SCOPED_TRACE(cols);
        Harness h(9, 4, Config{.history_lines = 100});
        // Four wide characters and the x take 4 * 2 + 1 = 9 cells, a full row before the resize.
        h.feed("中文字符x");
        h.term.resize({.columns = cols, .screen_lines = 4});
        const auto& g = h.term.grid();
        for (int32_t l = g.topmost_line(); l <= g.bottommost_line(); ++l)
            for (size_t c = 0; c < g.columns(); ++c) {
                if (g[l][c].has(CellFlags::WideChar)) {
                    // Fatal on purpose: the next check reads the cell to the right, which must
                    // exist first.
                    ASSERT_LT(c + 1, g.columns());
                    EXPECT_TRUE(g[l][c + 1].has(CellFlags::WideCharSpacer));
                }
                if (g[l][c].has(CellFlags::WideCharSpacer)) {
                    ASSERT_GT(c, 0u);
                    EXPECT_TRUE(g[l][c - 1].has(CellFlags::WideChar));
                }
            }
        std::string all = h.history() + h.screen();
        // Row breaks differ with each width, so only the order of the text is compared. At 3
        // columns 中 leaves one cell unused, and that cell must not turn up as a space either.
        std::erase(all, '|');
        // One column cannot hold a character two cells wide, so only the x survives there.
        EXPECT_EQ(all, cols >= 2 ? "中文字符x" : "x");
    }
}

TEST(Reflow, AlternateScreenIsCutNotRewrapped)
{
    Harness h(10, 3, Config{.history_lines = 100});
    // The main screen gets two full rows, "main line " and "that wraps", before the switch to the
    // alternate screen.
    h.feed("main line that wraps\x1b[?1049h\x1b[H0123456789");
    h.term.resize({.columns = 5, .screen_lines = 3});
    EXPECT_EQ(h.screen(), "01234||");
    EXPECT_EQ(h.term.history_size(), 0u);
    h.feed("\x1b[?1049l");
    // The main text did rewrap: its 20 characters make four rows of 5, one more than the screen
    // holds, so the first went to the history. The trailing spaces show because those rows wrap.
    EXPECT_EQ(h.history() + "/" + h.screen(), "main /line |that |wraps");
}

TEST(Reflow, ZeroWidthMarksFollowTheirCharacter)
{
    Harness h(10, 3);
    h.feed("abcdefe\xcc\x81");
    h.term.resize({.columns = 4, .screen_lines = 3});
    // The mark takes no cell of its own, so the second row is three cells wide and the mark stays
    // on its e.
    EXPECT_EQ(h.screen(), "abcd|efe\xcc\x81|");
}

TEST(Reflow, SameSizeChangesNothing)
{
    Harness h(10, 3, Config{.history_lines = 100});
    h.feed("1\r\n2\r\n3\r\n4\x1b[1;1H");
    (void)h.term.take_damage();
    h.term.resize({.columns = 10, .screen_lines = 3});
    EXPECT_EQ(h.history() + "/" + h.screen(), "1/2|3|4");
    // The cursor sits on top with a row in the history, so a resize that did its work anyway could
    // pull that row back or move the cursor.
    EXPECT_EQ(h.term.cursor_point(), (Point{0, 0}));
}

} // namespace
} // namespace vh::term

namespace vh::term {
namespace {

// Logical lines of history and screen: rows joined while they wrap, blank rows dropped at the end.
std::vector<std::string> logical_lines(const Terminal& t)
{
    std::vector<std::string> out;
    std::string cur;
    const Grid& g = t.grid();
    for (int32_t l = g.topmost_line(); l <= g.bottommost_line(); ++l) {
        cur += t.bounds_to_string({l, 0}, {l, t.columns() - 1});
        if (!g[l].wraps()) {
            out.push_back(cur);
            cur.clear();
        }
    }
    // Screens of different heights leave different numbers of blank rows under the same text, so
    // these must not count.
    while (!out.empty() && out.back().empty())
        out.pop_back();
    return out;
}

TEST(Reflow, NarrowAndBackKeepsEveryLine)
{
    // Several inputs put the cursor above the last text. At 2 columns "abcd" and "efgh" need four
    // rows on a screen of two, so two rows pass through the history and have to come back.
    const char* inputs[] = {"abcd\r\nefgh", "abcdefgh", "abcd\r\nef", "abcd\r\n", "abcdef\x1b[1;1H",
                            "abcd\r\nefgh\x1b[1;1H", "abcd\r\nefgh\x1b[1;3H", "ab\r\ncdef\x1b[1;1H"};
    for (const char* input : inputs) {
        SCOPED_TRACE(input);
        Harness h(4, 2, Config{.history_lines = 100});
        h.feed(input);
        const std::string before = h.history() + "/" + h.screen();
        h.term.resize({.columns = 2, .screen_lines = 2});
        h.term.resize({.columns = 4, .screen_lines = 2});
        EXPECT_EQ(h.history() + "/" + h.screen(), before);
    }
}

TEST(Reflow, RoundTripsKeepTheText)
{
    // The fixed seed and plain remainders repeat the same rounds on each run.
    std::mt19937 rng(11);
    const char* pieces[] = {"a", "bc", "中", "文", " ", "é", "xyz", "한"};
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        // A line has at most 19 * 3 + 1 = 58 cells, so eight lines stay under 1000 rows even at
        // one cell per row, and the limit drops no text.
        Harness h(16, 6, Config{.history_lines = 1000});
        std::string text;
        for (int line = 0; line < 8; ++line) {
            size_t n = rng() % 20;
            for (size_t i = 0; i < n; ++i)
                text += pieces[rng() % std::size(pieces)];
            // The x ends each line in a visible character, so a random trailing space cannot be
            // lost as a blank.
            text += "x\r\n";
        }
        h.feed(text);
        auto before = logical_lines(h.term);
        // Widths run from 2 to 31 and heights from 1 to 10. Width 1 is left out because wide
        // characters do not survive it.
        for (int step = 0; step < 4; ++step)
            h.term.resize({.columns = 2 + rng() % 30, .screen_lines = 1 + rng() % 10});
        h.term.resize({.columns = 16, .screen_lines = 6});
        EXPECT_EQ(logical_lines(h.term), before);
    }
}

} // namespace
} // namespace vh::term
