/*
 * Tests the completion popup from its arithmetic up to its pixels. The first tests call the pure
 * helpers for geometry, icon addresses and row icons directly. The later ones open a scene in a
 * TestApp whose build callback reads a list captured by reference: a test changes that list,
 * refreshes the window, draws, and then looks at texts, bounds or captured pixels. Many expected
 * numbers rest on rows 24 px high and 8 px of list padding in total.
 */
#include "app/terminal/completion_list.h"

#include "app/assets/app_assets.h"
#include "app/assets/asset_source.h"
#include "app/components/tests/component_fixture.h"
#include "app/components/theme_access.h"
#include "ui/div.h"
#include "ui/test/test_app.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace vh::app {
namespace {

term_ui::CompletionItem item(std::string name, std::optional<std::string> icon = std::nullopt,
                             term_ui::SuggestionKind kind = term_ui::SuggestionKind::Other)
{
    term_ui::CompletionItem out;
    out.name = std::move(name);
    out.icon = std::move(icon);
    out.kind = kind;
    return out;
}

// Items are named item0, item1 and so on, so a test can tell from the visible texts which rows are
// shown. The line height is fixed at 17, which matters when the popup is placed above the line.
term_ui::CompletionListProps props(size_t items, uint64_t max_rows, ui::Bounds view, float anchor_x, float anchor_bottom)
{
    term_ui::CompletionListProps p;
    for (size_t i = 0; i < items; ++i)
        p.items.push_back(item("item" + std::to_string(i)));
    p.max_rows = max_rows;
    p.view_bounds = view;
    p.anchor_x = anchor_x;
    p.anchor_bottom = anchor_bottom;
    p.line_height = 17;
    return p;
}

TEST(CompletionList, Geometry)
{
    ui::Bounds view { { 0, 0 }, { 800, 600 } };
    {
        SCOPED_TRACE("one row with max_rows 0");
        // Zero rows is treated as one: 1 × 24 + 8 = 32. The popup starts right at the anchor's
        // bottom, 20.
        auto g = completion_geometry(props(1, 0, view, 10, 20));
        EXPECT_EQ(g.rows, 1u);
        EXPECT_EQ(g.list_height, 32);
        EXPECT_FALSE(g.above);
        EXPECT_EQ(g.y, 20);
    }
    {
        SCOPED_TRACE("ten items, six rows");
        // The height follows the six rows allowed, not the ten items: 6 × 24 + 8 = 152.
        auto g = completion_geometry(props(10, 6, view, 10, 20));
        EXPECT_EQ(g.list_height, 152);
    }
    {
        SCOPED_TRACE("narrow view");
        // The view is narrower than the popup's usual width, so the width shrinks to 200 and the
        // left edge has to move from 150 to 0 to fit.
        auto g = completion_geometry(props(3, 6, { { 0, 0 }, { 200, 600 } }, 150, 20));
        EXPECT_EQ(g.width, 200);
        EXPECT_EQ(g.x, 0);
    }
    {
        SCOPED_TRACE("clamped to the right edge");
        // Starting at 700 the popup would pass the right edge, so it moves left to 800 − 320 =
        // 480, 320 being its full width.
        auto g = completion_geometry(props(3, 6, view, 700, 20));
        EXPECT_EQ(g.x, 480);
    }
    {
        SCOPED_TRACE("last line with room above");
        // Three rows need 3 × 24 + 8 = 80 px, but only 600 − 590 = 10 are left below. The popup
        // goes above, its bottom at the top of the line, which is 590 − 17 = 573.
        auto g = completion_geometry(props(3, 6, view, 10, 590));
        EXPECT_TRUE(g.above);
        EXPECT_EQ(g.list_height, 80);
        EXPECT_EQ(g.y, 590 - 17 - 80);
    }
    {
        SCOPED_TRACE("equal room: below, shrunk");
        // Room below is 100 − 58.5 = 41.5 and room above is 58.5 − 17 = 41.5. A tie goes below,
        // and the 248 px that ten rows want are cut to 41.5.
        auto g = completion_geometry(props(10, 10, { { 0, 0 }, { 800, 100 } }, 10, 58.5f));
        EXPECT_FALSE(g.above);
        EXPECT_FLOAT_EQ(g.list_height, 41.5f);
    }
    {
        SCOPED_TRACE("description from arguments");
        auto p = props(2, 6, view, 10, 20);
        p.items[0].arg_labels = { "<branch>", "<path>" };
        p.selected = 7; // clamped to the last item, which has none
        EXPECT_FALSE(completion_geometry(p).description);
        p.selected = 0;
        // Without a description of its own, the selected item shows its argument labels joined by
        // a space. That strip adds 28 px to the total height but leaves the list height alone.
        auto g = completion_geometry(p);
        EXPECT_EQ(g.description, "<branch> <path>");
        EXPECT_EQ(g.total_height, 28 + g.list_height);
    }
}

TEST(CompletionList, FigIconNamesAndParameters)
{
    EXPECT_EQ(fig_icon_name("fig://icon?type=docker"), "docker");
    // The type need not be the first parameter, and blanks around its value are trimmed.
    EXPECT_EQ(fig_icon_name("fig://icon?color=1&type= git "), "git");
    EXPECT_FALSE(fig_icon_name("fig://icon?type=spaceship"));
    EXPECT_FALSE(fig_icon_name("fig://icon?type="));
    EXPECT_FALSE(fig_icon_name("fig://icon"));
    // Names are matched with their case, so this one counts as unknown.
    EXPECT_FALSE(fig_icon_name("fig://icon?type=Docker"));
    // Values are percent-decoded: %23 becomes the # sign.
    EXPECT_EQ(fig_icon_query_param("color=%23ff0000&badge=X", "color"), "#ff0000");
    EXPECT_EQ(fig_icon_query_param("color=%23ff0000&badge=X", "badge"), "X");
    // A parameter without an equals sign has no value, even though its name matches.
    EXPECT_FALSE(fig_icon_query_param("badge", "badge"));
    EXPECT_FALSE(fig_icon_query_param("badge=%ff", "badge")); // not valid text
}

TEST(CompletionList, RowIcons)
{
    // The colours differ from each other, so a row that picks the colour of the wrong kind fails
    // the comparison.
    KindColours colours { 0xaa00aa, 0xcccc00, 0x00aa00, 0x00aaaa, 0x777777 };
    using K = SuggestionIcon::Kind;
    struct Case {
        const char* name;
        term_ui::CompletionItem item;
        K kind;
        std::string text;
        uint32_t rgb;
    };
    // An icon that cannot be used falls back to the glyph and colour of the item's kind, which is
    // why several cases set a kind other than the default. A single emoji is kept as text, while
    // five in a row are too long and fall back. The fig types file and folder decide the picture
    // themselves, whatever the kind.
    const Case cases[] = {
        { "arg without icon", item("x", std::nullopt, term_ui::SuggestionKind::Arg), K::Glyph, "A", 0x00aa00 },
        { "red template badge", item("x", "fig://template?color=%23ff0000&badge=X"), K::Badge, "X", 0xff0000 },
        { "docker", item("x", "fig://icon?type=docker"), K::Asset, "icons/fig/docker.png", 0 },
        { "unknown fig name", item("x", "fig://icon?type=nope", term_ui::SuggestionKind::Option), K::Glyph, "-", 0xcccc00 },
        { "fig folder", item("src", "fig://icon?type=folder"), K::Folder, "", 0x00aaaa },
        { "fig file overrides kind", item("a", "fig://icon?type=file"), K::Asset, "icons/fig/file.png", 0 },
        { "emoji", item("x", "\xf0\x9f\x90\xb3"), K::Text, "\xf0\x9f\x90\xb3", 0 },
        { "five emoji", item("x", "\xf0\x9f\x90\xb3\xf0\x9f\x90\xb3\xf0\x9f\x90\xb3\xf0\x9f\x90\xb3\xf0\x9f\x90\xb3",
                             term_ui::SuggestionKind::Command), K::Glyph, "$", 0xaa00aa },
        { "known logo", item("x", "https://git-scm.com/images/logos/downloads/Git-Icon-1788C.png",
                             term_ui::SuggestionKind::Subcommand), K::Glyph, "$", 0xaa00aa },
        // Web pictures are drawn as the kind's glyph: nothing is fetched and none are shipped.
        { "remote image", item("x", "https://example.com/a/logo.svg?x=1", term_ui::SuggestionKind::Option), K::Glyph,
          "-", 0xcccc00 },
        { "base64 png", item("x", "data:image/png;base64,iVBORw0KGgo="), K::DataImage, "data:image/png;base64,iVBORw0KGgo=", 0 },
        { "BASE64 in capitals", item("x", "data:image/png;BASE64,iVBORw0KGgo="), K::DataImage,
          "data:image/png;BASE64,iVBORw0KGgo=", 0 },
        { "a parameter before base64", item("x", "data:image/svg+xml;charset=utf-8;base64,PHN2Zy8+"), K::DataImage,
          "data:image/svg+xml;charset=utf-8;base64,PHN2Zy8+", 0 },
        { "not base64", item("x", "data:image/png;charset=utf-8,abc", term_ui::SuggestionKind::Option), K::Glyph, "-",
          0xcccc00 },
        { "not an image", item("x", "data:text/plain;base64,YQ==", term_ui::SuggestionKind::Option), K::Glyph, "-",
          0xcccc00 },
        { "no data", item("x", "data:image/png;base64,", term_ui::SuggestionKind::Option), K::Glyph, "-", 0xcccc00 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SuggestionIcon icon = suggestion_icon_spec(c.item, colours);
        EXPECT_EQ(icon.kind, c.kind);
        EXPECT_EQ(icon.text, c.text);
        // The colour is compared only for glyphs and badges; the 0 in the other cases is a filler
        // and is not checked.
        if (c.kind == K::Glyph || c.kind == K::Badge) {
            EXPECT_EQ(icon.rgb, c.rgb);
        }
    }
    EXPECT_FALSE(glyph_text_is_black(0xff0000)); // luminance 0.2126
    // The file name a web picture would have among the program's pictures.
    EXPECT_EQ(remote_icon_asset_path("https://example.com/a/logo.svg?x=1"),
              "icons/fig/remote/https___example_com_a_logo_svg_x_1.svg");
    // In these addresses the colon, slashes, dots and query signs each become an underscore. An
    // svg address keeps the svg ending, even with a query behind it, while a gif or an address
    // without a file name ends in png.
    EXPECT_EQ(remote_icon_asset_path("https://cdn.example.org/icons/tool.gif"),
              "icons/fig/remote/https___cdn_example_org_icons_tool_gif.png");
    EXPECT_EQ(remote_icon_asset_path("http://example.com"), "icons/fig/remote/http___example_com.png");
    // Yellow has a luminance of 0.2126 + 0.7152 = 0.9278, bright enough for black text, unlike the
    // red above.
    EXPECT_TRUE(glyph_text_is_black(0xffff00));
    // Every picture a row names by path is one the program carries.
    AppAssets assets;
    for (const auto& c : cases)
        if (c.kind == K::Asset) {
            SCOPED_TRACE(c.name);
            EXPECT_TRUE(assets.load(c.text).has_value());
        }
}


// A list longer than its rows gets a scrollbar; dragging its thumb to the end shows the last rows, and a short list
// has none.
TEST(CompletionList, ScrollbarShowsAndMovesTheRows)
{
    ui::test::TestApp t;
    install_app_asset_source(t.app());
    testing::install_theme(t.app(), WindowAppearance::Dark);
    auto long_list = props(20, 6, { { 0, 0 }, { 600, 400 } }, 10, 20);
    // The callback holds long_list by reference, so the assignment further down changes what the
    // next draw shows without opening a second window.
    auto h = t.open_scene([&](ui::Window& w) { return ui::div().size_full().relative().child(render_completion_list(long_list, w, t.app())); },
                          { 600, 400 });
    ui::Window& window = *h.window(t.app());
    auto bar = t.bounds_of(window, "terminal-fig-autocomplete-scrollbar");
    ASSERT_TRUE(bar);
    EXPECT_TRUE(t.find_text(window, "item0"));
    EXPECT_FALSE(t.find_text(window, "item19"));
    // An unscrolled list has its thumb at the top of the bar, so a press 6 px down lands on the
    // thumb and not on the track.
    const ui::Point top { bar->origin.x + bar->size.width / 2, bar->origin.y + 6 };
    // Dragging 40 px past the bar's end also checks that the scroll position stops at the last
    // rows.
    t.simulate_drag(window, top, { top.x, bar->origin.y + bar->size.height + 40 });
    t.draw(window);
    EXPECT_TRUE(t.find_text(window, "item19"));
    EXPECT_FALSE(t.find_text(window, "item0"));

    // Three items fit into six rows, so there is nothing to scroll and the bar must be gone.
    long_list = props(3, 6, { { 0, 0 }, { 600, 400 } }, 10, 20);
    window.refresh();
    t.draw(window);
    EXPECT_TRUE(t.find_text(window, "item2"));
    EXPECT_FALSE(t.bounds_of(window, "terminal-fig-autocomplete-scrollbar"));
}

// Turns a captured or computed pixel back into a colour with full alpha, so it can serve as the
// lower layer of the next blend.
Rgba opaque_rgba(ui::test::Pixel p) { return { p.r / 255.f, p.g / 255.f, p.b / 255.f, 1 }; }

// Computes the pixel expected when one colour is painted over an opaque one. For a channel of 1 at
// alpha 0.25 over 0, the result is 0.25 × 255 = 63.75, rounded to 64.
ui::test::Pixel opaque(const Rgba& over, const Rgba& under)
{
    auto ch = [&](float o, float u) { return uint8_t(std::lround(std::clamp(o * over.a + u * (1 - over.a), 0.f, 1.f) * 255)); };
    return { ch(over.r, under.r), ch(over.g, under.g), ch(over.b, under.b), 255 };
}

// The selected row rounds only the corners it shares with the popup's edge (the top of the rows shown, their bottom
// when no description follows), and the bar's thumb is mixed from the panel colour toward the theme's foreground.
TEST(CompletionList, SelectedRowCornersAndTheBarsColours)
{
    for (auto appearance : { WindowAppearance::Dark, WindowAppearance::Light }) {
        const bool dark = appearance == WindowAppearance::Dark;
        SCOPED_TRACE(dark ? "dark" : "light");
        ui::test::TestApp t;
        install_app_asset_source(t.app());
        testing::install_theme(t.app(), appearance);
        const ThemeColors& c = theme_colors(t.app());
        const Rgba panel = mix_colors(c.background, c.foreground, 0.03f);
        const ui::test::Pixel panel_px = opaque(panel, c.background);
        // The selection is a quarter-opaque blue over the panel, not over the window background,
        // so the blend starts from the panel's pixel.
        const ui::test::Pixel selected_px = opaque(with_alpha(c.blue, 0.25f), opaque_rgba(panel_px));
        auto list = props(20, 6, { { 0, 0 }, { 600, 400 } }, 10, 20);
        auto h = t.open_scene([&](ui::Window& w) {
            return ui::div().size_full().relative().bg(to_hsla(c.background)).child(render_completion_list(list, w, t.app()));
        }, { 600, 400 });
        ui::Window& window = *h.window(t.app());
        // Inside the popup's 1 px border and the list's 4 px padding: row k spans y 25 + 24k to 49 + 24k.
        auto corners = [&](size_t k) {
            auto img = t.capture_frame(window);
            // The popup starts at y 20, and 1 px of border and 4 px of padding give 25. For row 5
            // the top is 145 and the samples lie at y 146 and 167, close to the row's left
            // corners. A rounded corner leaves the panel colour there, a square one shows the
            // selection colour.
            const int top = 25 + 24 * int(k);
            return std::pair { img.at(12, top + 1), img.at(12, top + 22) };
        };
        // Six rows are shown, so rows 0 and 5 touch the popup's ends. With a description below,
        // row 5 no longer touches the bottom edge and keeps square corners.
        struct Case {
            const char* name;
            uint64_t selected;
            bool description;
            bool top_round, bottom_round;
        } cases[] = {
            { "first row shown", 0, false, true, false },
            { "last row shown", 5, false, false, true },
            { "last row shown, description below", 5, true, false, false },
            { "a row between", 3, false, false, false },
        };
        for (const auto& cs : cases) {
            SCOPED_TRACE(cs.name);
            list.selected = cs.selected;
            // Two cases select row 5, and the description is kept on the item, so it is cleared
            // before each case sets its own.
            list.items[cs.selected].description.reset();
            if (cs.description)
                list.items[cs.selected].description = "the fifth";
            window.refresh();
            t.draw(window);
            auto [top, bottom] = corners(cs.selected);
            EXPECT_TRUE(ui::test::near(top, cs.top_round ? panel_px : selected_px, 3));
            EXPECT_TRUE(ui::test::near(bottom, cs.bottom_round ? panel_px : selected_px, 3));
        }
        // The thumb sits at the top of the bar, in the panel colour mixed 18 % toward the foreground.
        list.selected = 0;
        window.refresh();
        t.draw(window);
        t.advance_clock(std::chrono::milliseconds(100)); // past the bar's fade-in
        t.draw_dirty();
        auto bar = t.bounds_of(window, "terminal-fig-autocomplete-scrollbar");
        ASSERT_TRUE(bar);
        auto img = t.capture_frame(window);
        const ui::test::Pixel thumb = img.at(int(bar->origin.x + bar->size.width / 2), int(bar->origin.y + 12));
        EXPECT_TRUE(ui::test::near(thumb, opaque(mix_colors(panel, c.foreground, 0.18f), opaque_rgba(panel_px)), 3))
            << int(thumb.r) << "," << int(thumb.g) << "," << int(thumb.b);
        // Pictures for looking at by eye are written only when this variable names a directory,
        // one per theme. The directory must be writable, since a failed save fails the test.
        if (const char* dir = std::getenv("VH_COMPLETION_SCREENSHOTS")) {
            list.selected = 5;
            list.items[5].description = "the fifth";
            list.items[5].arg_labels = { "<path>" };
            window.refresh();
            t.draw(window);
            EXPECT_TRUE(t.capture_frame(window).save_png(std::string(dir) + "/completion-" + (dark ? "dark" : "light") + ".png"));
        }
    }
}

// The wheel over the list moves its rows a row per 24 px and stops at either end; the selection stays where it was.
// The place lives as long as the popup: a popup that closes and opens again starts by revealing its selection.
TEST(CompletionList, WheelScrollsTheRowsAndAClosedPopupForgetsItsPlace)
{
    ui::test::TestApp t;
    install_app_asset_source(t.app());
    testing::install_theme(t.app(), WindowAppearance::Dark);
    auto list = props(20, 6, { { 0, 0 }, { 600, 400 } }, 10, 20);
    // Read by the scene callback on each build: while it is false the popup is left out of the
    // tree altogether.
    bool open = true;
    auto h = t.open_scene([&](ui::Window& w) {
        auto root = ui::div().size_full().relative();
        if (open)
            std::move(root).child(render_completion_list(list, w, t.app()));
        return root;
    }, { 600, 400 });
    ui::Window& window = *h.window(t.app());
    auto popup = t.bounds_of(window, "terminal-fig-autocomplete-list");
    ASSERT_TRUE(popup);
    // A point 40 px inside the popup's corner lies over its rows, so the wheel events reach the
    // list.
    const ui::Point over { popup->origin.x + 40, popup->origin.y + 40 };
    auto wheel = [&](float dy) {
        t.simulate_scroll(window, over, { 0, dy });
        t.draw(window);
    };
    ASSERT_TRUE(t.find_text(window, "item0"));
    // Three rows of 24 px make item3 the first row and item8 the last of the six.
    wheel(-24 * 3); // towards later rows
    EXPECT_FALSE(t.find_text(window, "item2"));
    EXPECT_TRUE(t.find_text(window, "item3"));
    EXPECT_TRUE(t.find_text(window, "item8"));
    EXPECT_FALSE(t.find_text(window, "item9"));
    wheel(-10); // less than a row: nothing yet
    EXPECT_TRUE(t.find_text(window, "item3"));
    // Together with the 10 px before, this makes 24, exactly one row. The test fails if the
    // remainder of a small wheel step is thrown away.
    wheel(-14);
    EXPECT_TRUE(t.find_text(window, "item4"));
    EXPECT_FALSE(t.find_text(window, "item3"));
    // Forty rows is far more than remains. With 20 items and six rows the first row can be at most
    // item14, so items 14 to 19 are shown.
    wheel(-24 * 40);
    EXPECT_TRUE(t.find_text(window, "item19"));
    EXPECT_TRUE(t.find_text(window, "item14"));
    // Two rows back from the end shows items 12 to 17 at once, so the distance wheeled past the
    // end must not have been stored up.
    wheel(24 * 2);
    EXPECT_TRUE(t.find_text(window, "item12"));
    EXPECT_FALSE(t.find_text(window, "item19"));

    // Closed for a frame, then shown again with the same selection: back at the top, the selection in view.
    open = false;
    // This draw without the popup is needed: setting the flag to false and back before drawing
    // would leave the popup in every frame, and its place would be kept.
    window.refresh();
    t.draw(window);
    open = true;
    window.refresh();
    t.draw(window);
    EXPECT_TRUE(t.find_text(window, "item0"));
    EXPECT_FALSE(t.find_text(window, "item12"));
}

} // namespace
} // namespace vh::app
