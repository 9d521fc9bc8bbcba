// Render snapshot: colour resolution, selection and find marking, placeholders, damage merging.
#include <gtest/gtest.h>

#include "terminal_ui/grid/render_snapshot.h"

namespace vh::term_ui {
namespace {

using term::CellFlags;
using term::Color;
using term::NamedColor;

// Checks how engine cells become coloured and marked render cells, from single colours up to whole
// snapshots. Colour and cell conversion are tested value by value, while snapshots are built from
// small contents that `content_of` lays out from a string. The palette here gives each slot its
// own red component, so a read from the wrong slot shows up as a different colour. Selection, find
// and placeholder flags are flattened into a string with one character per cell, so a failure
// shows the whole row.
TerminalPalette test_palette()
{
    TerminalPalette p{};
    for (size_t i = 0; i < p.size(); ++i)
        p[i] = {float(i) / 32.f, 0.5f, 0.25f, 1.f}; // every slot distinct
    return p;
}

// Each byte is divided by 255, so 0xcd becomes 205/255, about 0.804. The results are compared
// exactly, without a tolerance.
Rgba rgb(uint32_t hex)
{
    return {float((hex >> 16) & 0xff) / 255.f, float((hex >> 8) & 0xff) / 255.f, float(hex & 0xff) / 255.f, 1.f};
}

TEST(RenderSnapshot, ColoursResolve)
{
    const TerminalPalette pal = test_palette();
    struct Case {
        const char* name;
        Color color;
        Rgba expected;
    };
    // Named colours go through the palette, while indexed ones have fixed values. In the cube, 196
    // = 16 + 36·5 is full red with no green or blue. Greys start at 8 and rise by 10, so 255 is 8
    // + 23·10 = 238, or 0xee. DimRed reads the plain red slot, as darkening comes from the cell's
    // Dim flag.
    const Case cases[] = {
        {"named red reads slot 1", NamedColor::Red, pal[1]},
        {"dim red reads slot 1", NamedColor::DimRed, pal[1]},
        {"foreground", NamedColor::Foreground, pal[16]},
        {"bright foreground", NamedColor::BrightForeground, pal[16]},
        {"background", NamedColor::Background, pal[17]},
        {"cursor", NamedColor::Cursor, pal[18]},
        {"indexed 1 is fixed, not themed", Color::indexed(1), rgb(0xcd0000)},
        {"indexed 12", Color::indexed(12), rgb(0x5c5cff)},
        {"cube 16", Color::indexed(16), rgb(0x000000)},
        {"cube 196", Color::indexed(196), rgb(0xff0000)},
        {"grey 232", Color::indexed(232), rgb(0x080808)},
        {"grey 255", Color::indexed(255), rgb(0xeeeeee)},
        {"direct", Color::rgb(1, 2, 3), rgb(0x010203)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(resolve_color(pal, c.color), c.expected);
    }
}

TEST(RenderSnapshot, CellConversion)
{
    // The `true` turns on bold as bright, which moves bold colours up by eight slots: named red
    // from 1 to 9, indexed 3 to 11.
    ColorSource colors{test_palette(), true};
    auto cell = [](Color fg, Color bg, CellFlags flags, char32_t ch = U'x') {
        term::Cell c;
        c.ch = ch;
        c.fg = fg;
        c.bg = bg;
        c.flags = flags;
        return c;
    };
    struct Case {
        const char* name;
        term::Cell cell;
        Rgba fg, bg;
        bool default_background, drawable;
    };
    const TerminalPalette& p = colors.palette;
    // Dim blocks the brightening and scales the colour by 0.66 instead. Inverse swaps last, so
    // bold red ends up as a background of slot 9; the cell then no longer counts as having the
    // default background, even when both colours were defaults. Hidden cells and wide spacers keep
    // their colours and are only marked as not drawable.
    const Case cases[] = {
        {"bold red is bright", cell(NamedColor::Red, NamedColor::Background, CellFlags::Bold), p[9], p[17], true, true},
        {"bold and dim keep slot 1", cell(NamedColor::Red, NamedColor::Background, CellFlags::Bold | CellFlags::Dim),
         {p[1].r * 0.66f, p[1].g * 0.66f, p[1].b * 0.66f, 1}, p[17], true, true},
        {"indexed 3 bold becomes 11", cell(Color::indexed(3), NamedColor::Background, CellFlags::Bold), rgb(0xffff00), p[17],
         true, true},
        {"inverse swaps after brightening", cell(NamedColor::Red, NamedColor::Background, CellFlags::Bold | CellFlags::Inverse),
         p[17], p[9], false, true},
        {"inverse default colours", cell(NamedColor::Foreground, NamedColor::Background, CellFlags::Inverse), p[17], p[16],
         false, true},
        {"hidden keeps colours", cell(NamedColor::Green, NamedColor::Blue, CellFlags::Hidden), p[2], p[4], false, false},
        {"wide spacer", cell(NamedColor::Foreground, NamedColor::Background, CellFlags::WideCharSpacer), p[16], p[17], true,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RenderCell rc = render_cell_from_content(colors, 3, true, c.cell, 7);
        // The expected colours go through the same `to_hsla`, so this checks which colour is
        // chosen; the conversion has its own test.
        EXPECT_EQ(rc.foreground, to_hsla(c.fg));
        EXPECT_EQ(rc.background, to_hsla(c.bg));
        EXPECT_EQ(rc.default_background, c.default_background);
        EXPECT_EQ(rc.drawable, c.drawable);
        EXPECT_EQ(rc.column, 7u);
        EXPECT_EQ(rc.line, 3u);
        EXPECT_TRUE(rc.selected);
    }
}

TEST(RenderSnapshot, HslaConversion)
{
    struct Case {
        Rgba in;
        ui::Hsla out;
    };
    // Hue is a fraction of a full turn. For magenta red is the maximum, so the hue is (0 − 1) / 6
    // = −1/6, which wraps to 5/6. Greys have no spread between components and get hue and
    // saturation 0.
    const Case cases[] = {
        {{1, 0, 0, 1}, {0, 1, 0.5f, 1}},
        {{0, 1, 0, 0.5f}, {1.f / 3, 1, 0.5f, 0.5f}},
        {{0, 0, 1, 1}, {2.f / 3, 1, 0.5f, 1}},
        {{1, 0, 1, 1}, {5.f / 6, 1, 0.5f, 1}}, // a negative remainder wraps
        {{1, 1, 1, 1}, {0, 0, 1, 1}},
        {{0.2f, 0.2f, 0.2f, 1}, {0, 0, 0.2f, 1}},
    };
    for (const auto& c : cases) {
        ui::Hsla h = to_hsla(c.in);
        EXPECT_NEAR(h.h, c.out.h, 1e-5);
        EXPECT_NEAR(h.s, c.out.s, 1e-5);
        EXPECT_NEAR(h.l, c.out.l, 1e-5);
        EXPECT_NEAR(h.a, c.out.a, 1e-5);
    }
}

// Fills the cells row by row without line breaks: with 6 columns, text index 8 lands on row 1,
// column 2. Cells past the end of the text keep the default character. The text should be ASCII,
// as each byte becomes one character.
term::RenderableContent content_of(uint64_t columns, uint64_t rows, const std::string& text = "")
{
    term::RenderableContent c;
    c.columns = columns;
    c.screen_lines = rows;
    for (uint64_t l = 0; l < rows; ++l)
        for (uint64_t col = 0; col < columns; ++col) {
            term::Cell cell;
            size_t i = l * columns + col;
            if (i < text.size())
                cell.ch = char32_t(text[i]);
            c.cells.push_back({col, l, cell});
        }
    return c;
}

TEST(RenderSnapshot, SelectionEndsInEitherOrder)
{
    auto content = content_of(8, 3);
    for (ScreenSpan span : {ScreenSpan{{5, 2}, {3, 0}}, ScreenSpan{{3, 0}, {5, 2}}}) {
        SnapshotInputs in;
        in.selection = span;
        in.colors.palette = test_palette();
        auto snap = build_render_snapshot(content, 8, 3, 0, in);
        std::string marks;
        for (const auto& row : *snap) {
            for (const auto& c : *row)
                marks += c.selected ? '#' : '.';
            marks += '|';
        }
        // The selection runs as text does, with both ends included: columns 3 to 7 on the first
        // row, the whole middle row, and columns 0 to 5 on the last.
        EXPECT_EQ(marks, "...#####|########|######..|");
    }
}

// A content that is the whole screen is converted row by row in one pass; any other goes cell by cell onto
// default cells. Both must give the same snapshot.
TEST(RenderSnapshot, WholeScreenMatchesCellByCell)
{
    // The 18 characters fill the 6×3 grid exactly and include spaces and a control character. The
    // edits below add a brightened inverse cell, a coloured background and a spacer, cases where
    // the two ways of converting could drift apart.
    auto whole = content_of(6, 3, "ab  ef\x01hij   lmnop");
    whole.cells[1].cell.fg = Color::indexed(3);
    whole.cells[1].cell.flags = CellFlags::Bold | CellFlags::Inverse;
    whole.cells[8].cell.bg = Color(NamedColor::Blue);
    whole.cells[9].cell.flags = CellFlags::WideCharSpacer;
    // Copied after the edits, so the two contents differ only in the height they claim.
    auto by_cell = whole;
    by_cell.screen_lines = 0; // no longer the screen's shape
    SnapshotInputs in;
    in.colors = {test_palette(), true};
    in.selection = ScreenSpan{{4, 0}, {1, 1}};
    const auto a = build_render_snapshot(whole, 6, 3, 0, in);
    const auto b = build_render_snapshot(by_cell, 6, 3, 0, in);
    ASSERT_EQ(a->size(), 3u);
    ASSERT_EQ(b->size(), 3u);
    for (size_t r = 0; r < 3; ++r)
        EXPECT_EQ(*(*a)[r], *(*b)[r]) << "row " << r;
}

TEST(RenderSnapshot, FindRowsAndFlags)
{
    FindHighlights find;
    find.open = true;
    // Ends are {line, column} and inclusive. The first match spans three rows, so on 80 columns it
    // splits into 10–79, 0–79 and 0–4.
    find.matches = {{{3, 10}, {5, 4}}, {{0, 2}, {0, 3}}};
    find.current = 1;
    auto table = find_match_rows(find, 24, 80, 0);
    EXPECT_EQ(table[3].other, (std::vector<ColumnSpan>{{10, 79}}));
    EXPECT_EQ(table[4].other, (std::vector<ColumnSpan>{{0, 79}}));
    EXPECT_EQ(table[5].other, (std::vector<ColumnSpan>{{0, 4}}));
    EXPECT_EQ(table[0].current, (std::vector<ColumnSpan>{{2, 3}}));
    EXPECT_TRUE(table[0].other.empty());

    // Scrolled back by 10 lines, engine line -7 is screen row 3.
    FindHighlights back;
    back.open = true;
    // `current` keeps its default here, and the match is still listed among the others.
    back.matches = {{{-7, 1}, {-7, 2}}};
    EXPECT_EQ(find_match_rows(back, 24, 80, 10)[3].other, (std::vector<ColumnSpan>{{1, 2}}));

    // The current match never also shows as another match; a closed bar marks nothing.
    FindHighlights overlap;
    overlap.open = true;
    overlap.matches = {{{0, 0}, {0, 5}}, {{0, 2}, {0, 3}}};
    overlap.current = 1;
    SnapshotInputs in;
    in.find = &overlap;
    auto snap = build_render_snapshot(content_of(8, 1), 8, 1, 0, in);
    std::string marks;
    for (const auto& c : *(*snap)[0])
        marks += c.current_match ? 'C' : c.match ? 'm' : '.';
    // The first match covers columns 0 to 5 and the current one takes 2 and 3 out of its middle.
    EXPECT_EQ(marks, "mmCCmm..");
    overlap.open = false;
    // `in.find` still points at `overlap`, so closing the bar there is enough.
    snap = build_render_snapshot(content_of(8, 1), 8, 1, 0, in);
    for (const auto& c : *(*snap)[0])
        EXPECT_FALSE(c.match || c.current_match);
}

TEST(RenderSnapshot, PlaceholdersAndGridEdges)
{
    SnippetHighlights ph;
    ph.active = CellRange{2, 0, 4, 0};
    ph.others = {CellRange{0, 0, 6, 0}};
    SnapshotInputs in;
    in.placeholders = &ph;
    auto snap = build_render_snapshot(content_of(8, 1), 8, 1, 0, in);
    std::string marks;
    for (const auto& c : *(*snap)[0])
        marks += c.active_placeholder ? 'A' : c.placeholder ? 'p' : '.';
    // The other placeholder covers columns 0 to 6, and the active one wins on 2 to 4, where they
    // overlap.
    EXPECT_EQ(marks, "ppAAApp.");

    // Cells outside the grid are skipped; an empty grid has no rows.
    auto wide = content_of(10, 2, "abcdefghijKLMNOPQRST");
    // Column 3 must hold 'd' and nothing from the cut-off part. The placeholder ranges in `in`
    // also reach past this narrower grid.
    snap = build_render_snapshot(wide, 4, 1, 0, in);
    ASSERT_EQ(snap->size(), 1u);
    ASSERT_EQ((*snap)[0]->size(), 4u);
    EXPECT_EQ((*(*snap)[0])[3].character, U'd');
    EXPECT_TRUE(build_render_snapshot(wide, 4, 0, 0, in)->empty());
    // Without columns the row still exists but is empty, unlike a grid without rows.
    EXPECT_TRUE((*build_render_snapshot(wide, 0, 1, 0, in))[0]->empty());
}

TEST(RenderSnapshot, DamageBoundsMerge)
{
    auto merged = merge_damage_bounds({{2, 14, 15}, {30, 0, 3}, {2, 10, 12}, {2, 5, 9}}, 24);
    ASSERT_TRUE(merged);
    EXPECT_EQ(*merged, (std::vector<DamageBounds>{{2, 5, 12}, {2, 14, 15}}));
    // When no bounds are left the result is null, not an empty list, so it must be tested before
    // use.
    EXPECT_FALSE(merge_damage_bounds({{30, 0, 3}}, 24));
    EXPECT_FALSE(merge_damage_bounds({}, 24));
    // The end is already the largest value, so looking for a neighbour at end + 1 would wrap to 0
    // and miss the overlap with 5–6.
    auto saturating = merge_damage_bounds({{1, 0, UINT64_MAX}, {1, 5, 6}}, 4);
    EXPECT_EQ(*saturating, (std::vector<DamageBounds>{{1, 0, UINT64_MAX}}));
}

} // namespace
} // namespace vh::term_ui
