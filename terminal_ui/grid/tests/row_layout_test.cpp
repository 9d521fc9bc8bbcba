// Row building: runs, backgrounds, built-in glyph geometry and shaped-line reuse matching.
#include <gtest/gtest.h>

#include "terminal_ui/grid/row_layout.h"
#include "ui/text_system.h"

namespace vh::term_ui {
namespace {

// Checks how a row of cells is turned into text runs, background spans and glyph rectangles, and
// when shaped text is taken over from earlier layouts. Most tests make cells from a string, wrap
// them in a frame and build a row with no earlier layouts to draw on, then compare the runs as a
// short string. The glyph tests call the geometry functions directly, where rectangles are
// fractions of the cell. The last test hands in earlier layouts with placeholder shaped lines and
// looks at which of them come back.
constexpr ui::Hsla white_fg{0, 0, 1, 1};
constexpr ui::Hsla black_bg{0, 0, 0, 1};
constexpr ui::Hsla red{0, 1, 0.5f, 1};

// The line number is left at its default whichever row the cell goes into. The background flag is
// untouched too, so a cell paints no background until a test changes it.
RenderCell cell_at(uint64_t column, char32_t ch)
{
    RenderCell c;
    c.column = column;
    c.character = ch;
    c.foreground = white_fg;
    c.background = black_bg;
    c.drawable = true;
    return c;
}

GridFrame frame_of(std::vector<std::vector<RenderCell>> rows)
{
    GridFrame f;
    auto snap = std::make_shared<std::vector<RenderRow>>();
    for (auto& r : rows) {
        snap->push_back(std::make_shared<const std::vector<RenderCell>>(std::move(r)));
    }
    f.rows = snap->size();
    // The first row alone sets the column count, even if others are shorter. The check on `f.rows`
    // avoids indexing an empty snapshot.
    f.columns = f.rows ? (*snap)[0]->size() : 0;
    f.snapshot = snap;
    f.cell_width = 10;
    f.line_height = 20;
    f.font_size = 15;
    f.default_background = black_bg;
    // Each highlight has a different hue, so picking the wrong one shows up in a comparison.
    f.highlights = {{0.6f, 1, 0.5f, 1}, {0.1f, 1, 0.5f, 1}, {0.2f, 1, 0.5f, 1}, {0.3f, 1, 0.5f, 1}, {0.4f, 1, 0.5f, 1}};
    return f;
}

// Each code point takes one column, so a character's index in the string is its column in the
// tests.
std::vector<RenderCell> row_of(const std::u32string& text)
{
    std::vector<RenderCell> out;
    for (size_t i = 0; i < text.size(); ++i)
        out.push_back(cell_at(i, text[i]));
    return out;
}

// Text runs show their text, glyph runs their number of rectangles, arcs an A. The last branch
// takes whatever is left, so a run type added later would also show as D.
std::string describe(const RowLayout& layout)
{
    std::string s;
    for (const auto& r : layout.runs)
        std::visit(
            [&](const auto& run) {
                using T = std::decay_t<decltype(run)>;
                if constexpr (std::is_same_v<T, run::Text>)
                    s += "T(" + run.text + ")";
                else if constexpr (std::is_same_v<T, run::Glyph>)
                    s += "G" + std::to_string(run.rects.count);
                else if constexpr (std::is_same_v<T, run::Arc>)
                    s += "A";
                else
                    s += "D";
            },
            r);
    return s;
}

RowLayout build(const GridFrame& f, uint64_t row = 0)
{
    // A new memo for each call, so no build can be influenced by the one before.
    BackgroundMemo memo;
    return build_grid_row(row, f, std::nullopt, nullptr, memo);
}

TEST(RowLayout, RunsSplitOnSpacesStyleAndBuiltInGlyphs)
{
    struct Case {
        const char* name;
        std::u32string text;
        std::string runs;
    };
    // Spaces and control characters produce no run and only separate their neighbours. Braille
    // becomes dots when another braille cell is next to it: ⠿ gives six rectangles and ⠁ one. A
    // blank braille cell has no dots to draw and stays text.
    const Case cases[] = {
        {"space splits words", U"ab cd", "T(ab)T(cd)"},
        {"box drawing is geometry", U"a─┼b", "T(a)G1G2T(b)"},
        {"arcs and diagonals", U"╭╮╱╳", "AADD"},
        {"shades and blocks", U"░█▀", "G1G1G1"},
        {"lone braille is text", U"a⠿b", "T(a⠿b)"},
        {"braille pair is dots", U"⠿⠁", "G6G1"},
        {"blank braille is text", U"⠀⠀", "T(⠀⠀)"},
        {"sextant", U"\U0001FB00", "G1"},
        {"control characters end runs", U"a\u0085b", "T(a)T(b)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(describe(build(frame_of({row_of(c.text)}))), c.runs);
    }

    auto cells = row_of(U"abcd");
    cells[2].bold = true;
    cells[3].foreground = red;
    // Bold sets off c and the colour sets off d, so three runs come from letters with no space
    // between them.
    EXPECT_EQ(describe(build(frame_of({cells}))), "T(ab)T(c)T(d)");
}

TEST(RowLayout, TextColourAndUnderline)
{
    auto cells = row_of(U"abcdef");
    cells[3].match = true;
    cells[5].placeholder = true;
    GridFrame f = frame_of({cells});
    f.cursor_visible = true;
    f.block_cursor = true;
    f.cursor_column = 1;
    // The range is row 0, columns 4 to 4, so only the e is linked.
    f.link_ranges = {{0, 4, 4}};
    auto layout = build(f);
    // Each of the six letters differs in style from its neighbours: plain, cursor, plain, match,
    // link, placeholder. This has to hold before the runs are read by index.
    ASSERT_EQ(layout.runs.size(), 6u);
    auto text = [&](size_t i) { return std::get<run::Text>(layout.runs[i]); };
    EXPECT_EQ(text(0).color, white_fg);
    EXPECT_EQ(text(1).color, (ui::Hsla{0, 0, 0, 1})); // under the block cursor
    EXPECT_EQ(text(3).color, (ui::Hsla{0, 0, 0.08f, 1}));
    ASSERT_TRUE(text(4).underline);
    EXPECT_EQ(text(4).underline->color, white_fg);
    ASSERT_TRUE(text(5).underline);
    // The underline uses the active placeholder's colour although the cell is only marked as a
    // placeholder.
    EXPECT_EQ(text(5).underline->color, f.highlights.active_placeholder);

    // The blink phase that hides the cursor gives the letter its own colour back.
    f.cursor_blink_shown = false;
    auto shown = std::get<run::Text>(build(f).runs[0]);
    // Without the cursor a, b and c share one style, so they join into a single run again.
    EXPECT_EQ(shown.text, "abc");
    EXPECT_EQ(shown.color, white_fg);
}

TEST(RowLayout, Backgrounds)
{
    auto cells = row_of(U"abcdef");
    cells[0].default_background = false;
    cells[0].background = red;
    cells[1].default_background = false;
    cells[1].background = red;
    cells[2].selected = true;
    cells[3].selected = true;
    cells[3].current_match = true;
    cells[4].default_background = false; // same colour as the default: no span
    GridFrame f = frame_of({cells});
    auto layout = build(f);
    // The end column is exclusive: the two red cells become 0–2. Cell 3 is both selected and the
    // current match, and the match colour wins.
    EXPECT_EQ(layout.backgrounds, (std::vector<BackgroundSpan>{
                                      {red, 0, 2}, {f.highlights.selection, 2, 3}, {f.highlights.current_match, 3, 4}}));
    f.rounded = {true, 3};
    // With these settings the selection and match spans are left out of the row, while the cell's
    // own background stays. With 0 in the second field they are back.
    EXPECT_EQ(build(f).backgrounds, (std::vector<BackgroundSpan>{{red, 0, 2}}));
    f.rounded = {true, 0};
    EXPECT_EQ(build(f).backgrounds.size(), 3u);
}

TEST(RowLayout, LineThicknessAndRectHelpers)
{
    // The width is about a tenth of the font size in pixels and does not go below 1.
    EXPECT_EQ(light_line_width(10), 1.f);
    EXPECT_EQ(light_line_width(20), 2.f);
    EXPECT_EQ(light_line_width(30), 3.f);
    EXPECT_EQ(light_line_width(1), 1.f);

    GlyphRects r;
    // Input is in pixels and is stored as fractions of the 10×20 cell: x from −5 to 5 is cut to 0
    // to 5 and becomes 0 to 0.5, and y from 0 to 10 becomes 0 to 0.5.
    push_glyph_rect(r, -5, 0, 5, 10, 10, 20);  // clamped
    push_glyph_rect(r, 5, 5, 5, 10, 10, 20);   // empty: dropped
    push_glyph_rect(r, 0, 10, 5, 20, 10, 20);  // touches the first below
    ASSERT_EQ(r.count, 2u);
    EXPECT_EQ(r.rects[0], (GlyphRect{0, 0, 0.5f, 0.5f, 1}));
    // The two remaining pieces have the same left and right edges and meet at half height, so they
    // become one rectangle of full height.
    merge_glyph_rects(r);
    ASSERT_EQ(r.count, 1u);
    EXPECT_EQ(r.rects[0], (GlyphRect{0, 0, 0.5f, 1, 1}));
    // Pushing does not merge, so these equal rectangles each take a place until the array is full;
    // the rest are dropped and the count stays within bounds.
    for (int i = 0; i < 12; ++i)
        push_glyph_rect(r, 0, 0, 1, 1, 10, 20);
    EXPECT_EQ(r.count, GlyphRects::capacity);
}

// Rectangles in pixels of a 10×20 cell at font size 15 (light 2 px, heavy 4 px).
std::vector<std::array<float, 4>> pixels_of(char32_t c)
{
    auto rects = box_drawing_rects(c, 10, 20, 15);
    std::vector<std::array<float, 4>> out;
    for (size_t i = 0; rects && i < rects->count; ++i) {
        const auto& g = rects->rects[i];
        out.push_back({g.x0 * 10, g.y0 * 20, g.x1 * 10, g.y1 * 20});
    }
    // Sorted so that the expected lists do not depend on the order in which the pieces are
    // produced. A character without rectangles gives an empty list.
    std::sort(out.begin(), out.end());
    return out;
}

// The cell's centre is (5, 10). A light line of 2 px thus covers 9 to 11 vertically or 4 to 6
// horizontally, and a heavy one of 4 px covers 8 to 12. Double lines lie on either side of the
// centre with a 2 px gap between them.
TEST(RowLayout, BoxDrawingJoins)
{
    using R = std::vector<std::array<float, 4>>;
    // ─: one band at the vertical centre across the whole cell.
    EXPECT_EQ(pixels_of(U'─'), (R{{0, 9, 10, 11}}));
    // ━: twice as thick.
    EXPECT_EQ(pixels_of(U'━'), (R{{0, 8, 10, 12}}));
    // ┼: the arms merge into a cross without a gap.
    EXPECT_EQ(pixels_of(U'┼'), (R{{0, 9, 10, 11}, {4, 0, 6, 20}}));
    // ╬: double lines with an open centre (eight pieces, none crossing the middle).
    auto d = pixels_of(U'╬');
    // Four arms of two lines each. The loop then checks that no piece has the centre strictly
    // inside it.
    EXPECT_EQ(d.size(), 8u);
    for (const auto& r : d)
        EXPECT_FALSE(r[0] < 5 && r[2] > 5 && r[1] < 10 && r[3] > 10) << r[0] << "," << r[1];
    // ═: two lines, each the full width.
    EXPECT_EQ(pixels_of(U'═'), (R{{0, 7, 10, 9}, {0, 11, 10, 13}}));
    // ┌: the arms meet at the band.
    EXPECT_EQ(pixels_of(U'┌'), (R{{4, 9, 6, 20}, {4, 9, 10, 11}}));
    // An arc cannot be made of rectangles, so it has no result here, just like a plain letter; in
    // a row it becomes a run of its own kind.
    EXPECT_FALSE(box_drawing_rects(U'╭', 10, 20, 15));
    EXPECT_FALSE(box_drawing_rects(U'a', 10, 20, 15));
}

TEST(RowLayout, BlockGlyphs)
{
    struct Case {
        char32_t c;
        std::vector<GlyphRect> rects;
    };
    // The order within each list matters, as the result is not sorted. Sextant bits run left to
    // right, then down: pattern 20 is 4 + 16, bits 2 and 4, the two lower cells on the left. They
    // merge into one rectangle, while the three quadrants of ▟ stay separate.
    const Case cases[] = {
        {U'▀', {{0, 0, 1, 0.5f, 1}}},
        {U'▁', {{0, 0.875f, 1, 1, 1}}},
        {U'▉', {{0, 0, 0.875f, 1, 1}}},
        {U'▐', {{0.5f, 0, 1, 1, 1}}},
        {U'▕', {{0.875f, 0, 1, 1, 1}}},
        {U'░', {{0, 0, 1, 1, 0.25f}}},
        {U'▒', {{0, 0, 1, 1, 0.5f}}},
        {U'▓', {{0, 0, 1, 1, 0.75f}}},
        {U'▘', {{0, 0, 0.5f, 0.5f, 1}}},
        {U'▟', {{0.5f, 0, 1, 0.5f, 1}, {0, 0.5f, 0.5f, 1, 1}, {0.5f, 0.5f, 1, 1, 1}}},
        {U'■', {{0, 0, 1, 1, 1}}},
        {U'\U0001FB00', {{0, 0, 0.5f, 1.f / 3, 1}}},              // pattern 1: top-left sixth
        {U'\U0001FB13', {{0, 1.f / 3, 0.5f, 1, 1}}}, // pattern 20: middle-left and bottom-left, merged
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(uint32_t(c.c));
        auto r = block_glyph_rects(c.c, false);
        ASSERT_TRUE(r);
        // The array has a fixed size, so only its first `count` entries are compared.
        std::vector<GlyphRect> got(r->rects.begin(), r->rects.begin() + ptrdiff_t(r->count));
        EXPECT_EQ(got, c.rects);
    }
    // Braille: dots only with a braille neighbour; ⠁ is the top-left dot, ⡀ the bottom-left (bit 6).
    EXPECT_FALSE(block_glyph_rects(U'⠁', false));
    auto dot = block_glyph_rects(U'⠁', true);
    ASSERT_TRUE(dot);
    EXPECT_EQ(dot->rects[0], (GlyphRect{0.22f, 0.08f, 0.46f, 0.24f, 1}));
    auto low = block_glyph_rects(U'⡀', true);
    EXPECT_EQ(low->rects[0], (GlyphRect{0.22f, 0.77f, 0.46f, 0.93f, 1}));
    // A neighbour makes no difference to the blank pattern: there are no dots, so it has no
    // rectangles.
    EXPECT_FALSE(block_glyph_rects(U'⠀', true));
}

TEST(RowLayout, ReuseMatchesMovedRowsAndUntouchedRuns)
{
    GridFrame f = frame_of({row_of(U"one two"), row_of(U"three")});
    BackgroundMemo memo;
    // Slot 1, the row's own place, stays empty, so a match can come only from slot 0.
    std::vector<RowLayout> previous(2);
    previous[0] = build_grid_row(1, f, std::nullopt, nullptr, memo); // "three" as it was on row 1
    // Building a row does not shape its text here, so the test puts in an empty shaped line by
    // hand. Only its address matters, to recognise it later.
    previous[0].shaped = {std::make_shared<const ui::ShapedLine>()};
    // Row 1 now shows what row 0 showed: found in the set-aside layouts although the line differs.
    auto moved = build_grid_row(1, f, std::nullopt, &previous, memo);
    ASSERT_EQ(moved.shaped.size(), 1u);
    EXPECT_EQ(moved.shaped[0], previous[0].shaped[0]);

    // A changed row keeps the shaped runs outside its dirty columns.
    std::vector<RowLayout> before(1);
    before[0] = build_grid_row(0, f, std::nullopt, nullptr, memo);
    auto a = std::make_shared<const ui::ShapedLine>(), b = std::make_shared<const ui::ShapedLine>();
    before[0].shaped = {a, b};
    auto cells = row_of(U"one twX");
    GridFrame g = frame_of({cells});
    // The dirty range is inclusive and covers column 6 alone. "one" fills columns 0 to 2 and keeps
    // its line, while the second word fills 4 to 6 and loses it.
    auto rebuilt = build_grid_row(0, g, DirtyColumns{6, 6}, &before, memo);
    ASSERT_EQ(rebuilt.shaped.size(), 2u);
    EXPECT_EQ(rebuilt.shaped[0], a);
    // The null entry keeps `shaped` in step with `runs` and marks the run that has no shaped line
    // to take over.
    EXPECT_EQ(rebuilt.shaped[1], nullptr);
}

} // namespace
} // namespace vh::term_ui
