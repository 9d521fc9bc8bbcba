/*
 * Feeds escape sequences and text to small terminals and checks what ends up in the cells. A table
 * drives the colour and style parameters, one fresh terminal per entry, so no entry inherits
 * attributes from another. Separate tests cover erasing, the spacer cells around wide characters,
 * and combining marks, which are stored with the row and looked up by column. The last test reads
 * the same kind of state through renderable_content(), the flat snapshot of cells, cursor and
 * modes.
 */
#include <gtest/gtest.h>

#include "term_engine/tests/harness.h"

namespace vh::term {
namespace {

using testing::Harness;

// One parameter string and the complete look expected of a cell written after it.
struct SgrCase {
    const char* name;
    std::string sgr; // parameters of CSI ... m, applied before writing "x"
    Color fg;
    Color bg;
    CellFlags flags;
};

constexpr Color def_fg = NamedColor::Foreground;
constexpr Color def_bg = NamedColor::Background;

// Several entries end in a parameter that shows how much was consumed. In "38;2;1;2;3;1" the last
// 1 must still turn on bold. In "58;2;1;2;3;1" the colour is skipped, and reading its 2 and 3 as
// styles would add dim and italic. In "1;38;5" the incomplete colour must not undo the bold before
// it. Underline styles are a number shifted into the flags, not one bit each.
const SgrCase sgr_cases[] = {
    {"reset", "0", def_fg, def_bg, CellFlags::None},
    {"empty is reset", "", def_fg, def_bg, CellFlags::None},
    {"named fg", "31", NamedColor::Red, def_bg, CellFlags::None},
    {"named bg", "42", def_fg, NamedColor::Green, CellFlags::None},
    {"bright fg stays named", "91", NamedColor::BrightRed, def_bg, CellFlags::None},
    {"bright bg", "107", def_fg, NamedColor::BrightWhite, CellFlags::None},
    {"indexed low stays indexed", "38;5;1", Color::indexed(1), def_bg, CellFlags::None},
    {"indexed semicolon", "38;5;196", Color::indexed(196), def_bg, CellFlags::None},
    {"indexed colon", "48:5:17", def_fg, Color::indexed(17), CellFlags::None},
    {"rgb semicolon", "38;2;1;2;3", Color::rgb(1, 2, 3), def_bg, CellFlags::None},
    {"rgb colon without colourspace", "38:2:1:2:3", Color::rgb(1, 2, 3), def_bg, CellFlags::None},
    {"rgb colon with colourspace", "48:2::10:20:30", def_fg, Color::rgb(10, 20, 30), CellFlags::None},
    {"rgb clamps", "38;2;300;2;3", Color::rgb(255, 2, 3), def_bg, CellFlags::None},
    {"rgb then more", "38;2;1;2;3;1", Color::rgb(1, 2, 3), def_bg, CellFlags::Bold},
    {"truncated extended ignored", "1;38;5", def_fg, def_bg, CellFlags::Bold},
    {"default fg", "31;39", def_fg, def_bg, CellFlags::None},
    {"attributes", "1;2;3;7;8;9", def_fg, def_bg,
     CellFlags::Bold | CellFlags::Dim | CellFlags::Italic | CellFlags::Inverse | CellFlags::Hidden | CellFlags::Strikeout},
    {"22 clears bold and dim", "1;2;22", def_fg, def_bg, CellFlags::None},
    {"underline", "4", def_fg, def_bg, CellFlags(uint16_t(UnderlineStyle::Single) << underline_shift)},
    {"double underline 21", "21", def_fg, def_bg, CellFlags(uint16_t(UnderlineStyle::Double) << underline_shift)},
    {"curly underline", "4:3", def_fg, def_bg, CellFlags(uint16_t(UnderlineStyle::Curly) << underline_shift)},
    {"dashed underline", "4:5", def_fg, def_bg, CellFlags(uint16_t(UnderlineStyle::Dashed) << underline_shift)},
    {"underline off", "4;24", def_fg, def_bg, CellFlags::None},
    {"4:0 is off", "4;4:0", def_fg, def_bg, CellFlags::None},
    {"underline colour skipped", "58;2;1;2;3;1", def_fg, def_bg, CellFlags::Bold},
    {"offs", "3;7;8;9;23;27;28;29", def_fg, def_bg, CellFlags::None},
};

TEST(Attributes, SgrTable)
{
    for (const auto& c : sgr_cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        // The parameters only affect later output, so an "x" is written to carry them into cell
        // (0, 0).
        h.feed("\x1b[" + c.sgr + "mx");
        const Cell& cell = h.cell(0, 0);
        EXPECT_EQ(cell.ch, U'x');
        EXPECT_TRUE(cell.fg == c.fg);
        EXPECT_TRUE(cell.bg == c.bg);
        // The whole flag word is compared, so an attribute that should not be there fails as well
        // as a missing one.
        EXPECT_EQ(uint16_t(cell.flags), uint16_t(c.flags));
    }
}

TEST(Attributes, EraseUsesCurrentBackground)
{
    Harness h;
    // The erase fills the line while blue is active, and the reset after it must not alter the
    // erased cells. Only the background is taken over; foreground and flags stay at their
    // defaults.
    h.feed("\x1b[44m\x1b[2K\x1b[0m");
    EXPECT_TRUE(h.cell(0, 5).bg == Color(NamedColor::Blue));
    EXPECT_TRUE(h.cell(0, 5).fg == Color(NamedColor::Foreground));
    EXPECT_EQ(h.cell(0, 5).flags, CellFlags::None);
}

TEST(Attributes, WideAndSpacerFlags)
{
    Harness h(5, 2);
    // In 5 columns, "ab" takes 0 and 1 and the first wide character 2 and 3. Column 4 cannot hold
    // two halves, so it becomes a leading spacer and the character moves to (1, 0).
    h.feed("ab中\xe4\xb8\x80"); // the second wide character does not fit in column 4
    EXPECT_TRUE(h.cell(0, 2).has(CellFlags::WideChar));
    EXPECT_TRUE(h.cell(0, 3).has(CellFlags::WideCharSpacer));
    EXPECT_TRUE(h.cell(0, 4).has(CellFlags::LeadingWideCharSpacer));
    EXPECT_TRUE(h.cell(0, 4).has(CellFlags::Wrapline));
    EXPECT_EQ(h.cell(1, 0).ch, U'\u4e00');
    // Neither kind of spacer adds a blank to the text of the line.
    EXPECT_EQ(h.line(0), "ab中");
}

TEST(Attributes, ZeroWidthCharactersStayWithTheirCell)
{
    Harness h;
    // The columns are "e" at 0 with two marks, the space at 1 and the wide character at 2 with one
    // mark.
    h.feed("e\xcc\x81\xcc\x82 中\xcc\x81");
    EXPECT_EQ(h.term.grid()[0].zero_width(0), U"\u0301\u0302");
    EXPECT_EQ(h.term.grid()[0].zero_width(2), U"\u0301");
    // Overwriting the cell drops its marks.
    h.feed("\rx");
    EXPECT_TRUE(h.term.grid()[0].zero_width(0).empty());
    // The flag has to go along with the marks, because line_to_string uses it to decide whether to
    // look them up.
    EXPECT_FALSE(h.cell(0, 0).has(CellFlags::HasZeroWidth));
}

TEST(Attributes, RenderableContentCarriesCellsCursorAndModes)
{
    Harness h(4, 2);
    h.feed("\x1b[1;31mab\x1b[0m中\xcc\x81\x1b[?1002h\x1b[?1006h");
    auto rc = h.term.renderable_content();
    ASSERT_EQ(rc.cells.size(), 8u);
    EXPECT_EQ(rc.columns, 4u);
    EXPECT_EQ(rc.screen_lines, 2u);
    EXPECT_EQ(rc.cells[0].cell.ch, U'a');
    EXPECT_TRUE(rc.cells[0].cell.fg == Color(NamedColor::Red));
    EXPECT_TRUE(rc.cells[0].cell.has(CellFlags::Bold));
    // The cell holds an index into rc.zero_width, or no_zero_width for none, so this must hold
    // before the index is used.
    ASSERT_NE(rc.cells[2].zero_width, RenderableCell::no_zero_width);
    EXPECT_EQ(rc.zero_width[rc.cells[2].zero_width], U"\u0301");
    EXPECT_EQ(rc.cells[5].line, 1u);
    EXPECT_EQ(rc.cells[5].column, 1u);
    // The cursor waits at the last column (wrap pending): on the spacer it reports the wide character's column.
    EXPECT_EQ(rc.cursor.point, (Point{0, 2}));
    EXPECT_EQ(rc.cursor.shape, CursorShape::Block);
    EXPECT_TRUE(any(rc.mode & TermMode::MouseDrag));
    EXPECT_TRUE(any(rc.mode & TermMode::SgrMouse));
    EXPECT_FALSE(rc.alt_screen);
    h.feed("\x1b[?25l");
    EXPECT_EQ(h.term.renderable_content().cursor.shape, CursorShape::Hidden);
}

} // namespace
} // namespace vh::term
