/*
 * Checks how a screen click turns into cursor-key bytes, how the start of a typed command is
 * tracked, how snippet placeholders map to cells, and how start points survive a resize. The
 * screen-based tests push raw terminal output into a GridFixture, so the cursor position comes
 * from the engine and expected counts follow from that text. Escape sequences count rows and
 * columns from 1, while term::Point and the click arguments count from 0. The snippet and pointer
 * tests need no grid and pass positions directly.
 */
#include "terminal_ui/prompt/prompt.h"

#include "terminal_ui/grid_text/tests/fixture.h"

#include <gtest/gtest.h>

using namespace vh::term_ui;
using vh::term_ui::testing::GridFixture;
namespace term = vh::term;

namespace {

std::string times(std::string_view seq, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += seq;
    return out;
}

} // namespace

TEST(ClickMove, OnThePromptLine)
{
    GridFixture f(80, 10);
    f.push("\x1b[4;1H$ echo hello");
    CommandStartTracking tracking { { { 3, 2 } }, 2 };
    struct Case {
        const char* name;
        size_t column;
        int32_t line;
        ShellState state;
        // An empty string and nullopt differ: the first is an accepted click that needs no
        // movement, the second a refused click.
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        { "on the first letter of hello", 7, 3, ShellState::CommandStarted, times("\x1b[D", 5) },
        { "past the end clamps to the cursor", 40, 3, ShellState::CommandStarted, "" },
        { "inside the prompt clamps to the command start", 0, 3, ShellState::CommandStarted, times("\x1b[D", 10) },
        { "a line above the command", 5, 2, ShellState::CommandStarted, std::nullopt },
        { "a line below the command", 5, 5, ShellState::CommandStarted, std::nullopt },
        { "while a command is executing", 7, 3, ShellState::Executing, std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(click_move_bytes(f.shared(), tracking, c.state, c.column, c.line), c.expected);
    }
    // Application cursor mode changes the key encoding from ESC [ D to ESC O D. Column 9 is 3
    // cells left of the cursor at 12.
    f.push("\x1b[?1h");
    EXPECT_EQ(click_move_bytes(f.shared(), tracking, ShellState::Prompt, 9, 3), times("\x1bOD", 3));
}

TEST(ClickMove, WrappedCommandAndWideCharacters)
{
    GridFixture f(80, 10);
    f.push("\x1b[4;1H$ " + std::string(78, 'a') + "bbbbb");
    CommandStartTracking tracking { { { 3, 2 } }, 2 };
    EXPECT_EQ(click_move_bytes(f.shared(), tracking, ShellState::Prompt, 70, 3), times("\x1b[D", 15));
    EXPECT_EQ(click_move_bytes(f.shared(), tracking, ShellState::Prompt, 1, 4), times("\x1b[D", 4));

    // The wide character covers columns 2 and 3, and "ab" leaves the cursor at column 6. The count
    // is in cells: 6 - 2 = 4.
    GridFixture w(40, 5);
    w.push("$ \xe4\xb8\xad" "ab");
    CommandStartTracking t2 { { { 0, 2 } }, 2 };
    // The right half of the wide character targets its left half.
    EXPECT_EQ(click_move_bytes(w.shared(), t2, ShellState::Prompt, 3, 0), times("\x1b[D", 4));
}

TEST(ClickMove, WithoutStartPointsUsesTheCursorLine)
{
    GridFixture f(40, 5);
    f.push("\x1b[2;1H> some text");
    CommandStartTracking none;
    EXPECT_EQ(click_move_bytes(f.shared(), none, ShellState::Idle, 2, 1), times("\x1b[D", 9));
    CommandStartTracking start { {}, 2 };
    EXPECT_EQ(click_move_bytes(f.shared(), start, ShellState::Idle, 0, 1), times("\x1b[D", 9));
    EXPECT_EQ(click_move_bytes(f.shared(), none, ShellState::Idle, 2, 0), std::nullopt);
}

TEST(ClickMove, AlternateScreenMovesFreely)
{
    GridFixture f(40, 12);
    f.push("\x1b[?1049h\x1b[10;10H");
    EXPECT_EQ(click_move_bytes(f.shared(), {}, ShellState::Executing, 12, 7), "\x1b[A\x1b[A\x1b[C\x1b[C\x1b[C");
    EXPECT_EQ(click_move_bytes(f.shared(), {}, ShellState::Executing, 9, 9), "");
}

TEST(ClickMove, RefusedWhenScrolledBack)
{
    // Five lines in a three-row grid leave two in the history, so the view can scroll back by one.
    // The same click at the bottom would need one left key.
    GridFixture f(20, 3);
    f.push("1\r\n2\r\n3\r\n4\r\n$ x");
    ASSERT_TRUE(f.runtime.scroll_display(1));
    EXPECT_EQ(click_move_bytes(f.shared(), { { { 2, 2 } }, 2 }, ShellState::Prompt, 2, 2), std::nullopt);
}

TEST(CommandTracking, MarkInputStart)
{
    GridFixture f(20, 8);
    f.push("\x1b[4;1H$ " + std::string(18, 'a') + std::string(10, 'b')); // wraps from line 3 to line 4
    CommandStartTracking tracking { {}, 2 };
    mark_input_start(f.shared(), tracking);
    EXPECT_EQ(tracking.current_command_start, 2u);
    EXPECT_EQ(tracking.pending_start_points, (std::vector<term::Point> { { 3, 2 } }));

    GridFixture g(20, 8);
    g.push("\x1b[6;1Habc");
    CommandStartTracking fresh;
    mark_input_start(g.shared(), fresh);
    EXPECT_EQ(fresh.current_command_start, 3u);
    EXPECT_EQ(fresh.pending_start_points, (std::vector<term::Point> { { 5, 3 } }));

    // A start right of the cursor on its own line falls back to the cursor column.
    CommandStartTracking ahead { { { 5, 9 } }, std::nullopt };
    mark_input_start(g.shared(), ahead);
    EXPECT_EQ(ahead.current_command_start, 3u);
    fresh.clear();
    EXPECT_TRUE(fresh.pending_start_points.empty());
    EXPECT_FALSE(fresh.current_command_start);
}

TEST(SnippetCursor, TravelAndHighlights)
{
    TypedCommand typed { "ssh -p 22 host", 14 };
    // Column 16 is the 2 prompt cells plus the 14 typed characters, so the command starts at cell
    // 2. Moving from offset 14 to offset 7 takes 7 left keys.
    term::Point cursor { 0, 16 }; // a two-character prompt before the command
    EXPECT_EQ(snippet_cursor_bytes(typed, cursor, 80, 0, 7, false), times("\x1b[D", 7));
    EXPECT_EQ(snippet_cursor_bytes(typed, cursor, 80, 0, 14, false), "");
    EXPECT_EQ(snippet_cursor_bytes({ "abcdef", 0 }, { 0, 2 }, 80, 0, 3, true), times("\x1bOC", 3));
    // With the cursor at column 1 of the first row there is no room for 14 typed characters before
    // it, so no movement can be given.
    EXPECT_EQ(snippet_cursor_bytes(typed, { 0, 1 }, 80, 0, 0, false), std::nullopt);

    auto fill = build_snippet_fill("ssh -p 22 host", { { "22", 7, 9 }, { "host", 10, 14 } });
    fill.cursor_placed = true;
    auto highlights = snippet_highlight_ranges(fill, typed, cursor, 80, 0);
    ASSERT_TRUE(highlights.active);
    // Character ranges exclude their end, while cell ranges include it and list column before row.
    // "22" at offsets 7 to 9 becomes columns 9 to 10 after the prompt, and "host" at 10 to 14
    // becomes 12 to 15.
    EXPECT_EQ(*highlights.active, (CellRange { 9, 0, 10, 0 }));
    EXPECT_EQ(highlights.others, (std::vector<CellRange> { { 12, 0, 15, 0 } }));
    // Across a row boundary in a 10-column grid.
    highlights = snippet_highlight_ranges(fill, typed, { 1, 6 }, 10, 0);
    // Row 1, column 6 is cell 16 at ten columns a row, so the command again starts at cell 2. "22"
    // covers cells 9 and 10, the last of row 0 and the first of row 1.
    EXPECT_EQ(highlights.others, (std::vector<CellRange> { { 2, 1, 5, 1 } }));
    EXPECT_EQ(*highlights.active, (CellRange { 9, 0, 0, 1 }));
    fill.cursor_placed = false;
    EXPECT_FALSE(snippet_highlight_ranges(fill, typed, cursor, 80, 0).active);
}

TEST(PointerCell, MapsInsideTheGridOnly)
{
    // The grid starts at (10, 20). Its right edge is 10 + 80 * 8 = 650 and its bottom edge 20 + 24
    // * 16.8 = 423.2; left and top edges belong to the grid, the right edge does not. For example
    // x = 17.9 is 7.9 into column 0, while x = 18 opens column 1.
    GridGeometry g { 10, 20, 8, 16.8f, 80, 24 };
    using Cell = std::optional<std::pair<size_t, size_t>>;
    struct Case {
        float x, y;
        Cell expected;
    };
    const Case cases[] = {
        { 10, 20, Cell({ 0, 0 }) },     { 17.9f, 36.7f, Cell({ 0, 0 }) }, { 18, 36.8f, Cell({ 1, 1 }) },
        { 9.9f, 25, std::nullopt },     { 50, 19, std::nullopt },         { 10 + 8 * 80, 30, std::nullopt },
        { 649.9f, 422.9f, Cell({ 79, 23 }) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        EXPECT_EQ(pointer_cell(c.x, c.y, g), c.expected);
    }
    EXPECT_EQ(pointer_cell(20, 30, { 10, 20, 0, 16.8f, 80, 24 }), std::nullopt); // no geometry yet
}

// The typed command read after a resize: the start points are carried through the reflow, so rows moving into or
// out of the history and a prompt line rewrapped to another width still give the command alone.
TEST(StartPointAnchors, TypedCommandSurvivesReflows)
{
    struct Case {
        const char* name;
        uint16_t columns, rows;
        std::string screen;  // output ending with the prompt and the typed command
        // Thirty numbered lines come first, so the prompt ends at the bottom of the screen. At 8
        // columns "$ git checkout" takes two rows and its mark is therefore on row 8 of 10, not
        // row 9.
        term::Point mark;    // where the command begins before the resize
        uint16_t to_columns, to_rows;
        std::string expected;
    };
    std::string seq;
    for (int i = 1; i <= 30; ++i)
        seq += std::to_string(i) + "\r\n";
    const Case cases[] = {
        { "fewer rows", 20, 24, seq + "$ git ", { 23, 2 }, 20, 8, "git " },
        { "fewer rows, then more", 20, 8, seq + "$ git ", { 7, 2 }, 20, 24, "git " },
        { "narrower: the command wraps", 20, 10, seq + "$ git checkout", { 9, 2 }, 8, 10, "git checkout" },
        { "wider: the wrapped command joins", 8, 10, seq + "$ git checkout", { 8, 2 }, 20, 10, "git checkout" },
        { "a long prompt wraps past the mark", 20, 10, seq + "user@host:~/src$ ls", { 9, 17 }, 6, 10, "ls" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GridFixture f(c.columns, c.rows);
        f.push(c.screen);
        CommandStartTracking tracking { { c.mark }, c.mark.column };
        auto before = typed_command_text(f.shared(), c.columns, tracking.pending_start_points);
        ASSERT_TRUE(before);
        ASSERT_EQ(before->text, c.expected);
        // Anchors must be taken before the resize, while the points still match the grid, and
        // restored after it. In the long-prompt case the command is at column 17; at 6 columns
        // that is two full rows plus 5, so it starts at column 5 of the third row and its second
        // letter wraps.
        const auto anchors = start_point_anchors(f.shared(), tracking);
        f.runtime.resize(TerminalSize { 8, 16, c.to_columns, c.to_rows });
        restore_start_points(f.shared(), tracking, anchors);
        auto after = typed_command_text(f.shared(), c.to_columns, tracking.pending_start_points);
        ASSERT_TRUE(after);
        EXPECT_EQ(after->text, c.expected);
        EXPECT_EQ(tracking.current_command_start, tracking.pending_start_points.back().column);
    }
}
