/*
 * Checks which cells a selection covers, the text it yields and whether it survives later output.
 * A selection starts from one point and side, update() sets its other end, and set_selection()
 * hands it to the terminal, which is then asked for text or range. Output is fed before selecting
 * where the selection has to match finished text, since feeding can move or drop a selection. The
 * later tests feed more on purpose and follow the selection as its text scrolls, is erased or is
 * hidden.
 */
#include <gtest/gtest.h>

#include "term_engine/tests/harness.h"

namespace vh::term {
namespace {

using testing::Harness;

struct SelCase {
    const char* name;
    SelectionType type;
    // Where the selection began; it may lie after the end, as in the reversed cases.
    Point start;
    // The half of the cell that was hit. A first cell taken from its right half, or a last cell
    // taken from its left half, is left out: {0, 0} Right to {0, 4} Left covers columns 1 to 3,
    // "ell".
    Side start_side;
    Point end;
    Side end_side;
    std::string text; // std::nullopt spelled as "<none>"
};

// Screen (20 x 4):
//   0: "hello world-wide foo"   (wraps onto line 1)
//   1: "bar baz"
//   2: "中文 text"
//   3: "  path/to/file.txt"
const std::string screen = "hello world-wide foobar baz\r\n中文 text\r\n  path/to/file.txt";

const SelCase sel_cases[] = {
    {"simple within a line", SelectionType::Simple, {0, 0}, Side::Left, {0, 4}, Side::Right, "hello"},
    {"simple reversed", SelectionType::Simple, {0, 4}, Side::Right, {0, 0}, Side::Left, "hello"},
    {"simple sides exclude cells", SelectionType::Simple, {0, 0}, Side::Right, {0, 4}, Side::Left, "ell"},
    {"simple empty", SelectionType::Simple, {0, 3}, Side::Left, {0, 3}, Side::Left, "<none>"},
    {"simple across wrap joins", SelectionType::Simple, {0, 17}, Side::Left, {1, 2}, Side::Right, "foobar"},
    {"simple across lines", SelectionType::Simple, {1, 4}, Side::Left, {2, 1}, Side::Right, "baz\n中"},
    {"simple on spacer takes whole wide char", SelectionType::Simple, {2, 1}, Side::Left, {2, 1}, Side::Right, "中"},
    {"simple ending on a wide char takes it whole", SelectionType::Simple, {2, 1}, Side::Left, {2, 2}, Side::Right, "中文"},
    {"block", SelectionType::Block, {0, 0}, Side::Left, {1, 2}, Side::Right, "hel\nbar"},
    {"block reversed columns", SelectionType::Block, {1, 2}, Side::Right, {0, 0}, Side::Left, "hel\nbar"},
    {"semantic word", SelectionType::Semantic, {0, 7}, Side::Left, {0, 7}, Side::Left, "world"},
    {"semantic stops at hyphen", SelectionType::Semantic, {0, 13}, Side::Left, {0, 13}, Side::Left, "wide"},
    {"semantic across wrap", SelectionType::Semantic, {0, 18}, Side::Left, {0, 18}, Side::Left, "foobar"},
    {"semantic on separator", SelectionType::Semantic, {0, 11}, Side::Left, {0, 11}, Side::Left, "-"},
    {"semantic keeps a path together", SelectionType::Semantic, {3, 4}, Side::Left, {3, 4}, Side::Left,
     "path/to/file"},
    {"semantic extends both ends", SelectionType::Semantic, {0, 1}, Side::Left, {0, 8}, Side::Left, "hello world"},
    {"lines", SelectionType::Lines, {1, 3}, Side::Left, {1, 3}, Side::Left, "hello world-wide foobar baz"},
    {"lines two", SelectionType::Lines, {2, 0}, Side::Left, {3, 0}, Side::Left, "中文 text\n  path/to/file.txt"},
};

TEST(Selection, KindsAndText)
{
    for (const auto& c : sel_cases) {
        SCOPED_TRACE(c.name);
        Harness h(20, 4);
        h.feed(screen);
        Selection s(c.type, c.start, c.start_side);
        s.update(c.end, c.end_side);
        h.term.set_selection(s);
        EXPECT_EQ(h.term.selection_to_string().value_or("<none>"), c.text);
    }
}

TEST(Selection, RangeAndContains)
{
    Harness h(20, 4);
    h.feed(screen);
    Selection s(SelectionType::Simple, {1, 5}, Side::Left);
    // The end lies before the start, so the range has to come out swapped.
    s.update({0, 3}, Side::Left); // later-first
    h.term.set_selection(s);
    auto r = h.term.selection_range();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->start, (Point{0, 3}));
    // The left side of {1, 5} excludes that cell, so the last cell, which the range includes, is
    // column 4.
    EXPECT_EQ(r->end, (Point{1, 4}));
    // Outside block mode the first row counts through to its last column, although the range ends
    // at column 4.
    EXPECT_TRUE(r->contains({0, 19}));
    EXPECT_FALSE(r->contains({1, 5}));
    EXPECT_FALSE(r->is_block);
}

TEST(Selection, RotatesWithScrollingAndDropsWhenItLeavesTheTop)
{
    // Three screen rows and two of history keep five lines in all.
    Harness h(10, 3, Config{.history_lines = 2});
    h.feed("a\r\nb\r\nc");
    Selection s(SelectionType::Simple, {1, 0}, Side::Left);
    s.update({1, 0}, Side::Right);
    h.term.set_selection(s);
    EXPECT_EQ(h.term.selection_to_string(), "b");
    h.feed("\r\nd");
    EXPECT_EQ(h.term.selection_range()->start, (Point{0, 0}));
    EXPECT_EQ(h.term.selection_to_string(), "b");
    h.feed("\r\ne\r\nf"); // b is now the oldest history line
    EXPECT_EQ(h.term.selection_range()->start, (Point{-2, 0}));
    EXPECT_EQ(h.term.selection_to_string(), "b");
    // Seven lines were fed and five are kept, c to g, so the selected text no longer exists.
    h.feed("\r\ng"); // b drops out of the history
    EXPECT_FALSE(h.term.selection());
}

TEST(Selection, SelectAllCoversHistoryAndScreen)
{
    Harness h(10, 2, Config{.history_lines = 10});
    // With two rows on the screen, "one" is already in the history when everything is selected.
    h.feed("one\r\ntwo\r\nthree");
    h.term.select_all();
    EXPECT_EQ(h.term.selection_to_string(), "one\ntwo\nthree");
    h.term.clear_selection();
    EXPECT_FALSE(h.term.selection_to_string());
}

TEST(Selection, EraseDisplayDropsASelectionItErases)
{
    struct Case {
        const char* erase;
        bool kept;
    } cases[] = {
        {"\x1b[2J", false},          // whole screen
        {"\x1b[4;1H\x1b[J", true},  // below line 3: the selection on line 1 stays
        {"\x1b[2;1H\x1b[J", false}, // from line 1 down
        {"\x1b[1;1H\x1b[1J", true}, // above and on line 0
        {"\x1b[2;1H\x1b[1J", false},
        {"\x1b[2K", true},           // erasing in a line keeps it
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.erase);
        Harness h(10, 5);
        h.feed("a\r\nbcd\r\ne");
        Selection s(SelectionType::Simple, {1, 0}, Side::Left);
        s.update({1, 2}, Side::Right);
        h.term.set_selection(s);
        h.feed(c.erase);
        EXPECT_EQ(bool(h.term.selection()), c.kept);
    }
}

TEST(Selection, AlternateScreenSwitchDropsIt)
{
    Harness h;
    h.feed("abc");
    h.term.set_selection(Selection(SelectionType::Lines, {0, 0}, Side::Left));
    h.feed("\x1b[?1049h");
    // The points would now name cells of another screen's text.
    EXPECT_FALSE(h.term.selection());
}

TEST(Selection, RegionScrollMovesOnlyAnchorsInside)
{
    Harness h(10, 5);
    h.feed("0\r\n1\r\n2\r\n3\r\n4");
    Selection s(SelectionType::Simple, {2, 0}, Side::Left);
    s.update({2, 0}, Side::Right);
    h.term.set_selection(s);
    h.feed("\x1b[2;4r\x1b[4;1H\n"); // lines 1..3 scroll up by one
    EXPECT_EQ(h.screen(), "0|2|3||4");
    EXPECT_EQ(h.term.selection_range()->start, (Point{1, 0}));
    EXPECT_EQ(h.term.selection_to_string(), "2");
}

} // namespace
} // namespace vh::term
