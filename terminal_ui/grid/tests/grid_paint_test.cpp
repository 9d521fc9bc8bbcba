// Paint pass: pixels of a painted grid, and which rows and text runs a frame rebuilds and reshapes.
#include <gtest/gtest.h>

#include <functional>

#include "terminal_ui/grid/grid_paint.h"
#include "ui/canvas.h"
#include "ui/div.h"
#include "ui/test/test_app.h"

namespace vh::term_ui {
namespace {

using ui::test::Pixel;
using ui::test::TestApp;

constexpr ui::Hsla white{0, 0, 1, 1};
constexpr ui::Hsla black{0, 0, 0, 1};

struct GridScene {
    GridFrame frame;
    GridLayoutCache cache;
};

std::vector<RenderCell> row_of(const std::u32string& text, uint64_t line, uint64_t columns)
{
    std::vector<RenderCell> out;
    for (uint64_t i = 0; i < columns; ++i) {
        RenderCell c;
        c.column = i;
        c.line = line;
        c.character = i < text.size() ? text[i] : U' ';
        c.foreground = white;
        c.background = black;
        c.drawable = true;
        out.push_back(c);
    }
    return out;
}

void set_rows(GridFrame& f, const std::vector<std::u32string>& lines, uint64_t columns)
{
    auto snap = std::make_shared<std::vector<RenderRow>>();
    for (size_t l = 0; l < lines.size(); ++l)
        snap->push_back(std::make_shared<const std::vector<RenderCell>>(row_of(lines[l], l, columns)));
    f.snapshot = snap;
    f.rows = lines.size();
    f.columns = columns;
}

GridFrame base_frame()
{
    GridFrame f;
    f.cell_width = 10;
    f.line_height = 20;
    f.font_size = 15;
    f.default_background = black;
    f.background_fill = black;
    f.cursor_color = {0.33f, 1, 0.5f, 1}; // green
    f.font_family = "DejaVu Sans Mono";
    f.highlights = {{0.6f, 1, 0.5f, 1}, {0.1f, 1, 0.5f, 1}, {0.15f, 1, 0.5f, 1}, {0.3f, 1, 0.5f, 1}, {0.4f, 1, 0.5f, 1}};
    return f;
}

// The cursor shown at a cell of the frame.
void show_cursor(GridFrame& f, size_t line, size_t column)
{
    f.cursor_visible = true;
    f.cursor_line = line;
    f.cursor_column = column;
}

struct Fixture {
    TestApp t;
    std::shared_ptr<GridScene> scene = std::make_shared<GridScene>();
    std::shared_ptr<float> left = std::make_shared<float>(0.f); // where the grid starts in the window
    ui::Window* window = nullptr;

    Fixture()
    {
        auto s = scene;
        auto h = t.open_scene(
            [s, l = left](ui::Window&) {
                return ui::AnyElement(ui::div().size_full().child(
                    ui::canvas([](ui::Bounds, ui::Window&, ui::App&) { return 0; },
                               [s](ui::Bounds b, int&, ui::Window& w, ui::App&) {
                                   paint_terminal_grid(s->cache, s->frame, b, w);
                               })
                        .ml(ui::px(*l))
                        .size_full()));
            },
            {200, 100});
        window = h.window(t.app());
    }
    // Paints one frame; the engine damage it carried is then used up, as a view's next frame would have none.
    ui::test::Image frame()
    {
        window->refresh();
        auto image = t.capture_frame(*window);
        scene->frame.full_damage = false;
        scene->frame.damage_bounds = nullptr;
        return image;
    }
};

TEST(GridPaint, PixelsOfCellsGlyphsAndCursor)
{
    Fixture fx;
    GridFrame f = base_frame();
    set_rows(f, {U"─┼░█ ", U"  ⠿⠿ ", U"     "}, 5);
    auto snap = std::make_shared<std::vector<RenderRow>>(*f.snapshot);
    auto row2 = row_of(U"     ", 2, 5);
    row2[1].default_background = false;
    row2[1].background = {0.66f, 1, 0.5f, 1}; // blue
    (*snap)[2] = std::make_shared<const std::vector<RenderCell>>(row2);
    f.snapshot = snap;
    show_cursor(f, 2, 4);
    fx.scene->frame = f;
    auto img = fx.frame();
    auto is_white = [](Pixel p) { return p.r > 200 && p.g > 200 && p.b > 200; };
    auto is_black = [](Pixel p) { return p.r < 30 && p.g < 30 && p.b < 30; };
    // ─: a band through the vertical centre of the cell, nothing 4 px above it.
    EXPECT_TRUE(is_white(img.at(2, 10)));
    EXPECT_TRUE(is_black(img.at(2, 5)));
    // ┼ joins: centre, top and bottom of the vertical arm are inked.
    EXPECT_TRUE(is_white(img.at(15, 10)));
    EXPECT_TRUE(is_white(img.at(15, 1)));
    EXPECT_TRUE(is_white(img.at(15, 18)));
    EXPECT_TRUE(is_black(img.at(11, 3)));
    // ░: a quarter of white over black.
    Pixel shade = img.at(25, 10);
    EXPECT_NEAR(shade.r, 64, 12);
    // █ fills its cell.
    EXPECT_TRUE(is_white(img.at(31, 1)));
    EXPECT_TRUE(is_white(img.at(38, 18)));
    // Braille pair: a dot is inked, the gap between the columns is not.
    EXPECT_TRUE(is_white(img.at(23, 23)));
    EXPECT_TRUE(is_black(img.at(25, 23)));
    // Cell background and the block cursor.
    Pixel blue = img.at(15, 50);
    EXPECT_GT(blue.b, 200);
    EXPECT_LT(blue.r, 30);
    Pixel cursor = img.at(45, 50);
    EXPECT_GT(cursor.g, 200);
    EXPECT_LT(cursor.r, 60);
}

TEST(GridPaint, RowsRebuiltAndRunsReshaped)
{
    Fixture fx;
    GridFrame f = base_frame();
    set_rows(f, {U"alpha beta", U"gamma", U"delta", U"omega"}, 12);
    show_cursor(f, 3, 5);
    fx.scene->frame = f;
    auto& cache = fx.scene->cache;
    size_t rebuilt = cache.rebuilt_rows, shaped = cache.shaped_runs;
    fx.frame();
    EXPECT_EQ(cache.rebuilt_rows - rebuilt, 4u);
    EXPECT_EQ(cache.shaped_runs - shaped, 5u);

    struct Step {
        const char* name;
        std::function<void(GridFrame&)> change;
        size_t rebuilt, shaped;
    };
    const Step steps[] = {
        {"nothing changed", [](GridFrame&) {}, 0, 0},
        {"a typed character",
         [](GridFrame& g) {
             set_rows(g, {U"alpha beta", U"gamma", U"delta", U"omegaX"}, 12);
             g.damage_bounds = std::make_shared<const std::vector<DamageBounds>>(std::vector<DamageBounds>{{3, 4, 6}});
             g.cursor_column = 6;
         },
         1, 1},
        {"a one-line scroll", // the cursor lands on the 'e' of "new", which splits that row in three
         [](GridFrame& g) {
             set_rows(g, {U"gamma", U"delta", U"omegaX", U"new"}, 12);
             g.full_damage = true;
             g.cursor_column = 1;
         },
         4, 3},
        {"the blink phase", [](GridFrame& g) { g.cursor_blink_shown = false; }, 1, 1},
        {"a hovered link", [](GridFrame& g) { g.link_ranges = {{0, 0, 4}}; }, 1, 1},
        {"the font size", [](GridFrame& g) { g.font_size = 16; }, 4, 4},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        s.change(fx.scene->frame);
        rebuilt = cache.rebuilt_rows;
        shaped = cache.shaped_runs;
        fx.frame();
        EXPECT_EQ(cache.rebuilt_rows - rebuilt, s.rebuilt);
        EXPECT_EQ(cache.shaped_runs - shaped, s.shaped);
    }
}

// Paints `f` through the kept fixture's cache as the frames before left it and through a fresh one: the two grids
// must show the same pixels.
void expect_kept_paints_as_fresh(Fixture& kept, Fixture& fresh, const GridFrame& f)
{
    kept.scene->frame = f;
    fresh.scene->cache = GridLayoutCache{};
    fresh.scene->frame = f;
    const auto got = kept.frame();
    const auto want = fresh.frame();
    ASSERT_EQ(got.pixels.size(), want.pixels.size());
    size_t differing = 0;
    for (size_t i = 0; i < got.pixels.size(); ++i)
        if (!ui::test::near(got.pixels[i], want.pixels[i], 0))
            ++differing;
    EXPECT_EQ(differing, 0u);
}

// Rows kept by content: a screen drawn again, or a line that scrolled, takes its layout from the content
// cache; the pixels must be those of a grid painted from scratch, also where the cursor, a hovered link,
// the blink phase or a selection makes an equal row look different.
TEST(GridPaint, RowsReusedByContentPaintAsFromScratch)
{
    Fixture kept, fresh;
    GridFrame f = base_frame();
    show_cursor(f, 3, 0);
    const std::vector<std::u32string> a = {U"alpha beta", U"gamma ┼─", U"same", U"same"};
    const std::vector<std::u32string> b = {U"one", U"two ░█", U"three", U"same"};
    struct Step {
        const char* name;
        std::function<void(GridFrame&)> change;
        size_t reused; // rows taken from the content cache
    };
    const Step steps[] = {
        {"screen A", [&](GridFrame& g) { set_rows(g, a, 12); }, 0},
        {"screen B", [&](GridFrame& g) { set_rows(g, b, 12); }, 1},
        {"screen A again", [&](GridFrame& g) { set_rows(g, a, 12); }, 4},
        {"one-line scroll", [&](GridFrame& g) { set_rows(g, {a[1], a[2], a[3], U"new"}, 12); }, 3},
        {"cursor onto a kept row", [&](GridFrame& g) { g.cursor_line = 0; g.cursor_column = 1; }, 2}, // its row and "new" differ
        {"the blink phase", [&](GridFrame& g) { g.cursor_blink_shown = false; }, 4},
        {"a hovered link on a kept row", [&](GridFrame& g) { g.link_ranges = {{1, 0, 3}}; }, 3},
        {"link gone", [&](GridFrame& g) { g.link_ranges.clear(); }, 4},
        {"a selected row", [&](GridFrame& g) {
             auto snap = std::make_shared<std::vector<RenderRow>>(*g.snapshot);
             auto row = *(*snap)[2];
             for (auto& c : row)
                 c.selected = true;
             (*snap)[2] = std::make_shared<const std::vector<RenderCell>>(row);
             g.snapshot = snap;
         }, 3},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        s.change(f);
        f.full_damage = true;
        const size_t reused = kept.scene->cache.reused_rows;
        expect_kept_paints_as_fresh(kept, fresh, f);
        EXPECT_EQ(kept.scene->cache.reused_rows - reused, s.reused);
    }
}

// Rows the frame does not rebuild are painted by taking over the last frame's calls for them: each frame must
// show what a grid painted from scratch shows, also where what changed is not the row's cells (the cursor, the
// grid's place) and after the view's cache was replaced by a new one.
TEST(GridPaint, RowsKeptFromTheLastFrameShowWhatAFreshPaintShows)
{
    Fixture kept, fresh;
    GridFrame f = base_frame();
    show_cursor(f, 1, 2);
    const std::vector<std::u32string> a = {U"alpha ╭─╮", U"$ ", U"gamma ┼░█", U"╰ delta"};
    set_rows(f, a, 12);
    struct Step {
        const char* name;
        std::function<void(GridFrame&)> change;
    };
    const Step steps[] = {
        {"nothing changed", [](GridFrame&) {}},
        {"a letter echoed at the cursor",
         [&](GridFrame& g) {
             set_rows(g, {a[0], U"$ x", a[2], a[3]}, 12);
             g.damaged_lines = {1};
             g.cursor_column = 3;
         }},
        {"the cursor onto another row", [](GridFrame& g) { g.cursor_line = 2; }},
        {"a bar cursor", [](GridFrame& g) { g.block_cursor = false; }},
        {"the bar cursor's colour", [](GridFrame& g) { g.cursor_color = {0.9f, 1, 0.5f, 1}; }},
        {"the bar cursor blinks off", [](GridFrame& g) { g.cursor_blink_shown = false; }},
        {"the bar cursor blinks on", [](GridFrame& g) { g.cursor_blink_shown = true; }},
        {"the grid moved in the window", [&](GridFrame&) { *kept.left = *fresh.left = 7; }},
        {"the view's cache replaced, another screen",
         [&](GridFrame& g) {
             kept.scene->cache = GridLayoutCache{};
             set_rows(g, {U"one", U"two", U"three ─", U"four"}, 12);
         }},
    };
    kept.scene->frame = f;
    kept.frame();
    f.full_damage = false; // from here on only what a step damages is rebuilt
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        s.change(f);
        expect_kept_paints_as_fresh(kept, fresh, f);
        f.damaged_lines.clear();
    }
}

} // namespace
} // namespace vh::term_ui
