// History, display offset, synchronized updates and damage.
#include <gtest/gtest.h>

#include <thread>

#include "term_engine/tests/harness.h"

namespace vh::term {
namespace {

using testing::Harness;

// Joins the numbers with "\r\n" but adds none after the last, so the cursor stays on the last
// number's line. On a screen of n lines, numbered(1, k) therefore scrolls k - n times: with 5
// numbers and 3 lines, "1" and "2" leave the screen.
std::string numbered(int from, int to)
{
    std::string s;
    for (int i = from; i <= to; ++i)
        s += std::to_string(i) + (i < to ? "\r\n" : "");
    return s;
}

TEST(History, LinesScrollIntoHistoryUpToTheLimit)
{
    Harness h(10, 3, Config{.history_lines = 4});
    h.feed(numbered(1, 5));
    EXPECT_EQ(h.term.history_size(), 2u);
    EXPECT_EQ(h.history(), "1|2");
    EXPECT_EQ(h.screen(), "3|4|5");
    // The leading "\r\n" ends the line of "5", which numbered left open. Ten lines have now been
    // written and 7 have scrolled off; the limit of 4 drops the oldest, 1 to 3. Line numbers below
    // zero address the history, so its oldest line is -4, and total_lines adds the 3 screen lines.
    h.feed("\r\n" + numbered(6, 10));
    EXPECT_EQ(h.term.history_size(), 4u);
    EXPECT_EQ(h.history(), "4|5|6|7");
    EXPECT_EQ(h.screen(), "8|9|10");
    EXPECT_EQ(h.term.grid().topmost_line(), -4);
    EXPECT_EQ(h.term.total_lines(), 7u);
}

TEST(History, AlternateScreenAndRegionsKeepNoHistory)
{
    Harness h(10, 3, Config{.history_lines = 100});
    h.feed("\x1b[?1049h" + numbered(1, 10));
    EXPECT_EQ(h.term.history_size(), 0u);
    // Back on the main screen, a region of rows 1 and 2 is set and the five numbers scroll it four
    // times. The region starts at the top of the screen, yet its lines are discarded because it
    // doesn't span the whole screen.
    h.feed("\x1b[?1049l\x1b[1;2r\x1b[2;1H" + numbered(1, 5));
    EXPECT_EQ(h.term.history_size(), 0u);
}

TEST(History, EraseDisplayKeepsContentInHistoryAndEd3ClearsIt)
{
    Harness h(10, 3, Config{.history_lines = 100});
    // Erasing pushes only the rows down to the last used one: "a" and "b" enter the history, the
    // blank third row doesn't. The expected "||" is three empty lines joined.
    h.feed("a\r\nb\x1b[2J");
    EXPECT_EQ(h.history(), "a|b");
    EXPECT_EQ(h.screen(), "||");
    h.feed("\x1b[3J");
    EXPECT_EQ(h.term.history_size(), 0u);
}

// Screen alignment fills rows without storing a cell per column; each way the rows are used afterwards reads
// as a screen of "E" cells would.
TEST(History, AlignmentRowsReadWriteAndEnterTheHistoryAsCells)
{
    // The input in "after" follows the alignment sequence. Both expected texts use the '|' joined
    // form that Harness::history and Harness::screen return.
    struct Case {
        const char* name;
        const char* after;
        const char* history;
        const char* screen;
    };
    // A 4x3 screen gives three "EEEE" rows. Two line feeds from the bottom row push two of them
    // out and leave one on the screen, a partial erase from column 3 leaves "EE", and aligning
    // again between two erases stores 3 + 3 = 6 rows.
    const Case cases[] = {
        {"erased into history", "\x1b[2J", "EEEE|EEEE|EEEE", "||"},
        {"written then erased", "\x1b[2;2Hhi\x1b[2J", "EEEE|EhiE|EEEE", "||"},
        {"scrolled by line feeds", "\x1b[3;1H\n\n", "EEEE|EEEE", "EEEE||"},
        {"line erased in part", "\x1b[1;3H\x1b[K\x1b[2J", "EE|EEEE|EEEE", "||"},
        {"coloured then erased", "\x1b[41m\x1b[2J", "EEEE|EEEE|EEEE", "||"},
        {"erased twice", "\x1b[2J\x1b#8\x1b[2J", "EEEE|EEEE|EEEE|EEEE|EEEE|EEEE", "||"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h(4, 3, Config{.history_lines = 100});
        h.feed(std::string("\x1b#8") + c.after);
        EXPECT_EQ(h.history(), c.history);
        EXPECT_EQ(h.screen(), c.screen);
        // Line -1 is the newest history row. Its first cell must report the default foreground, as
        // a stored cell would.
        if (h.term.history_size() > 0) {
            EXPECT_EQ(h.term.grid()[-1][0].fg, Cell{}.fg);
        }
    }
    // Narrower and wider again: the rows reflow as the same rows written by hand do.
    Harness aligned(4, 2, Config{.history_lines = 100});
    Harness written(4, 2, Config{.history_lines = 100});
    aligned.feed("\x1b#8");
    // The final "\x1b[H" returns the cursor to the top left, where the aligned terminal's cursor
    // started, so both terminals begin reflowing from the same position.
    written.feed("\x1b[1;1HEEEE\x1b[2;1HEEEE\x1b[H");
    // The widths apply in sequence to the same two terminals, so each reflow works on the result
    // of the last one. Width 3 doesn't divide the 4-column rows evenly. History and screen are
    // compared together, so a row landing on the wrong side of the boundary shows up too.
    for (size_t columns : {2u, 4u, 3u}) {
        aligned.term.resize({.columns = columns, .screen_lines = 2});
        written.term.resize({.columns = columns, .screen_lines = 2});
        EXPECT_EQ(aligned.history() + "/" + aligned.screen(), written.history() + "/" + written.screen());
    }
}

TEST(History, DisplayOffsetScrollsAndFollowsContent)
{
    Harness h(10, 3, Config{.history_lines = 100});
    h.feed(numbered(1, 10)); // history 1..7
    // The return value tells whether the offset changed. At the bottom, scrolling further down is
    // refused; a request of 1000 is clamped to the 7 history lines, and one more step from there
    // returns false.
    EXPECT_FALSE(h.term.scroll_display(-1));
    EXPECT_TRUE(h.term.scroll_display(2));
    EXPECT_EQ(h.term.display_offset(), 2u);
    EXPECT_TRUE(h.term.scroll_display(1000));
    EXPECT_EQ(h.term.display_offset(), 7u);
    EXPECT_FALSE(h.term.scroll_display(1));
    h.term.scroll_display(-5); // offset 2: viewport shows 6, 7, 8
    h.feed("\r\n11");          // new output keeps the viewport on the same lines
    // The new line pushes "8" into the history, so "6" moves from line -2 to line -3. The offset
    // has to grow from 2 to 3 for the viewport to still start at "6".
    EXPECT_EQ(h.term.display_offset(), 3u);
    auto rc = h.term.renderable_content();
    EXPECT_EQ(rc.cells[0].cell.ch, U'6');
    h.term.scroll_to_bottom();
    EXPECT_EQ(h.term.display_offset(), 0u);
}

TEST(History, ClearHistoryResetsOffsetAndDropsSelectionReachingIntoIt)
{
    Harness h(10, 3, Config{.history_lines = 100});
    h.feed(numbered(1, 10));
    h.term.scroll_display(3);
    Selection into_history(SelectionType::Simple, {-2, 0}, Side::Left);
    into_history.update({1, 3}, Side::Right);
    h.term.set_selection(into_history);
    h.term.clear_history();
    EXPECT_EQ(h.term.history_size(), 0u);
    EXPECT_EQ(h.term.display_offset(), 0u);
    EXPECT_FALSE(h.term.selection());

    Selection on_screen(SelectionType::Simple, {0, 0}, Side::Left);
    on_screen.update({1, 0}, Side::Right);
    h.term.set_selection(on_screen);
    h.term.clear_history();
    EXPECT_TRUE(h.term.selection());
}

TEST(History, RowClearAndCopyForTheRuntimeClear)
{
    Harness h(10, 4, Config{.history_lines = 100});
    h.feed(numbered(1, 6) + "\x1b[3;2H"); // cursor on "5"
    const int32_t cursor_line = h.term.cursor_point().line;
    h.term.clear_history();
    for (int32_t l = 0; l < cursor_line; ++l)
        h.term.clear_line(l);
    h.term.copy_line(cursor_line, 0);
    h.term.set_cursor_line(0);
    for (int32_t l = 1; l < int32_t(h.term.screen_lines()); ++l)
        h.term.clear_line(l);
    EXPECT_EQ(h.screen(), "5|||");
    EXPECT_EQ(h.term.cursor_point(), (Point{0, 1}));
}

TEST(SyncUpdate, HoldsBytesUntilTheEnd)
{
    Harness h;
    h.feed("a\x1b[?2026hbc");
    EXPECT_EQ(h.screen(), "a||||");
    // Only "b" and "c" count as held; the begin sequence itself isn't part of the buffer.
    EXPECT_EQ(h.proc.sync_bytes_count(), 2u);
    ASSERT_TRUE(h.proc.sync_timeout());
    EXPECT_GT(*h.proc.sync_timeout(), Processor::Clock::now());
    EXPECT_TRUE(h.term.has_mode(TermMode::SyncUpdate));
    // The end sequence is cut in two across feeds, so it has to be recognised over a chunk
    // boundary. Nothing appears until its final 'l' arrives; the "e" after it is then printed
    // directly, following the held "bcd".
    h.feed("d\x1b[?2026");
    EXPECT_EQ(h.screen(), "a||||");
    h.feed("le");
    EXPECT_EQ(h.screen(), "abcde||||");
    EXPECT_EQ(h.proc.sync_bytes_count(), 0u);
    EXPECT_FALSE(h.proc.sync_timeout());
    EXPECT_FALSE(h.term.has_mode(TermMode::SyncUpdate));
}

TEST(SyncUpdate, StopSyncAppliesHeldBytes)
{
    Harness h;
    h.feed("\x1b[?2026hxyz");
    EXPECT_EQ(h.screen(), "||||");
    // Ends the update without an end sequence, as a caller does when the timeout has passed. The
    // later "!" shows that output is no longer held.
    h.proc.stop_sync(h.term);
    EXPECT_EQ(h.screen(), "xyz||||");
    EXPECT_FALSE(h.proc.sync_timeout());
    h.feed("!");
    EXPECT_EQ(h.screen(), "xyz!||||");
}

TEST(SyncUpdate, NestedBeginAndManyUpdatesInOneChunk)
{
    Harness h;
    std::string s;
    // Each update begins twice and ends once, and that single end must release the "x". The 20000
    // characters fill complete rows of 10, so the bottom line ends up full.
    for (int i = 0; i < 20000; ++i)
        s += "\x1b[?2026h\x1b[?2026hx\x1b[?2026l";
    h.feed(s); // must not recurse per update
    EXPECT_EQ(h.proc.sync_bytes_count(), 0u);
    EXPECT_EQ(h.line(4), "xxxxxxxxxx");
}

TEST(SyncUpdate, BufferLimitEndsTheUpdate)
{
    Harness h;
    h.feed("\x1b[?2026h");
    // The chunk alone is larger than the buffer may grow, and no end sequence follows. The held
    // text must be applied anyway.
    h.feed(std::string(max_sync_bytes + 100, 'z'));
    EXPECT_LT(h.proc.sync_bytes_count(), max_sync_bytes);
    EXPECT_EQ(h.line(0), "zzzzzzzzzz");
}

// LineDamage holds a line, then its first and last damaged columns, both inclusive.
TEST(Damage, LinesColumnsAndCursorCells)
{
    Harness h(20, 5);
    (void)h.term.take_damage(); // the first report is full
    h.feed("\x1b[3;6Habc");
    auto d = h.term.take_damage();
    ASSERT_FALSE(d.full);
    // Line 2 columns 5..7 written, plus the cursor's new cell (column 8); line 0 holds its old cell.
    ASSERT_EQ(d.lines.size(), 2u);
    EXPECT_EQ(d.lines[0], (LineDamage{0, 0, 0}));
    EXPECT_EQ(d.lines[1], (LineDamage{2, 5, 8}));
    // Taken: the next report covers only the cursor cells.
    d = h.term.take_damage();
    ASSERT_EQ(d.lines.size(), 1u);
    EXPECT_EQ(d.lines[0], (LineDamage{2, 8, 8}));
}

TEST(Damage, FullAfterScrollResizeAndScreenSwitch)
{
    // The first input needs five line feeds: four bring the cursor to the bottom line and only the
    // fifth scrolls. The last one changes a palette colour, which can affect cells anywhere on the
    // screen.
    const char* inputs[] = {"\r\n\r\n\r\n\r\n\r\n", "\x1b[?1049h", "\x1b[2J", "\x1b]4;1;#ffffff\x07"};
    for (const char* in : inputs) {
        SCOPED_TRACE(in);
        Harness h(20, 5);
        (void)h.term.take_damage();
        h.feed(in);
        EXPECT_TRUE(h.term.take_damage().full);
        EXPECT_FALSE(h.term.take_damage().full);
    }
    Harness h(20, 5);
    (void)h.term.take_damage();
    h.term.resize({.columns = 30, .screen_lines = 5});
    EXPECT_TRUE(h.term.take_damage().full);
}

TEST(Damage, RegionScrollDamagesOnlyTheRegion)
{
    Harness h(20, 6);
    h.feed("\x1b[2;4r");
    (void)h.term.take_damage();
    h.feed("\x1b[4;1H\n");
    auto d = h.term.take_damage();
    ASSERT_FALSE(d.full);
    std::vector<size_t> lines;
    for (auto& l : d.lines)
        lines.push_back(l.line);
    EXPECT_EQ(lines, (std::vector<size_t>{0, 1, 2, 3}));
}

// Rows keep every cell when they move into the history, however they are stored there.
TEST(History, RowsReadBackUnchangedFromCompactStorage)
{
    struct Case {
        const char* name;
        std::string line;
        bool packed; // a row of 8-bit characters is packed, others keep their cells
    };
    // The 50 characters of the wrapping row overflow 40 columns, so its first row carries the wrap
    // flag that the loop compares. "\x1b[K" under a green background colours the rest of the row,
    // which makes those blanks part of the content.
    const Case cases[] = {
        {"plain ascii", "hello world", true},
        {"colour runs", "\x1b[31mred\x1b[0m \x1b[1;44mbold on blue\x1b[0m \x1b[38;2;1;2;3mdirect", true},
        {"latin-1", "caf\xc3\xa9 na\xc3\xafve", true},
        {"background to the end", "\x1b[42mgreen\x1b[K\x1b[0m", true},
        {"wide characters", "\xe4\xb8\xad\xe6\x96\x87 text", false},
        {"combining mark", "e\xcc\x81 accent", false},
        {"wrapping row", std::string(50, 'x'), true},
        {"blank", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h(40, 3, Config{.history_lines = 10});
        h.feed(c.line);
        std::vector<Row> before;
        for (int32_t l = 0; l < 3; ++l)
            before.push_back(h.term.grid()[l]);
        h.feed("\r\n\r\n\r\n\r\n\r\n");
        const Grid& g = h.term.grid();
        const int32_t hist = int32_t(g.history_size());
        ASSERT_GE(hist, 3);
        for (int32_t l = 0; l < 3; ++l) {
            const Row& row = g[l - hist];
            EXPECT_TRUE(row == before[size_t(l)]) << "line " << l;
            EXPECT_EQ(row.wraps(), before[size_t(l)].wraps());
            EXPECT_EQ(row.occupied(), before[size_t(l)].occupied());
        }
        EXPECT_EQ(g[-hist].is_packed(), c.packed);
        EXPECT_LE(g[-hist].stored(), g[-hist].size());
        // Writing to a history row brings it back to full width with the same content.
        Row copy = g[-hist];
        copy[0].ch = U'Z';
        EXPECT_EQ(copy.stored(), 40u);
        EXPECT_EQ(copy[1], before[0][1]);
    }
}

TEST(History, CompactRowsSurviveReflowAndLongRuns)
{
    Harness h(40, 4, Config{.history_lines = 1000});
    std::string many_runs;
    // Changes the colour at every column, giving 38 runs of one cell each. Column i has colour i %
    // 8, which is why column 5 is later expected to have colour 5.
    for (int i = 0; i < 38; ++i)
        many_runs += "\x1b[3" + std::to_string(i % 8) + "m" + char('a' + i % 26);
    h.feed(many_runs + "\x1b[0m\r\n");
    for (int i = 0; i < 50; ++i)
        h.feed("line " + std::to_string(i) + " \x1b[7minverse\x1b[0m\r\n");
    const std::string text = h.term.bounds_to_string({h.term.grid().topmost_line(), 0}, {3, 39});
    // At 17 columns the 38-character row needs three rows; going back to 40 must join them again.
    // The text is compared from the oldest history line to the last screen cell.
    h.term.resize({.columns = 17, .screen_lines = 4});
    h.term.resize({.columns = 40, .screen_lines = 4});
    EXPECT_EQ(h.term.bounds_to_string({h.term.grid().topmost_line(), 0}, {3, 39}), text);
    const Grid& g = h.term.grid();
    for (int32_t l = g.topmost_line(); l < 0; ++l)
        EXPECT_LE(g[l].stored(), 40u);
    EXPECT_EQ(g[g.topmost_line()][5].fg, Color(NamedColor(5)));
    EXPECT_TRUE(g[g.topmost_line() + 1][8].has(CellFlags::Inverse));
}

} // namespace
} // namespace vh::term
