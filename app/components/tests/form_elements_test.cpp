/*
 * Covers the resize zones of a window, the space a client-drawn frame takes from the content, and
 * the marker on required labels. The zones are checked by calling the function directly. The other
 * tests open a headless scene, change a variable that its build callback reads, then refresh, draw
 * and measure the element bounds.
 */
#include "app/components/form_elements.h"
#include "app/components/tests/component_fixture.h"

#include <gtest/gtest.h>

namespace vh::app {
namespace {

TEST(ResizeEdge, ZonesOfAFreeAndOfATiledWindow)
{
    using E = ui::ResizeEdge;
    // With a band of 10, x = 795 is on the right edge and x = 12 is already inside. A tiled edge
    // cannot be dragged, and a corner needs both of its edges free: at (5, 5) with the top tiled,
    // only the left edge remains. The first tiling flag is the top edge and the third the right
    // one.
    ui::Size size { 800, 600 };
    struct Case {
        const char* name;
        ui::Tiling tiling;
        ui::Point at;
        std::optional<E> edge;
    } cases[] = {
        { "top", {}, { 400, 5 }, E::Top },
        { "top-left corner", {}, { 5, 5 }, E::TopLeft },
        { "left", {}, { 5, 300 }, E::Left },
        { "bottom-right corner", {}, { 790, 595 }, E::BottomRight },
        { "inside", {}, { 20, 20 }, std::nullopt },
        { "between edge band and corner", {}, { 12, 300 }, std::nullopt },
        { "top-right corner", {}, { 790, 3 }, E::TopRight },
        { "bottom-left corner", {}, { 3, 590 }, E::BottomLeft },
        { "bottom", {}, { 400, 595 }, E::Bottom },
        { "right", {}, { 795, 300 }, E::Right },
        { "tiled top: the corner falls through to the left edge", { true, false, false, false }, { 5, 5 }, E::Left },
        { "maximised", { true, true, true, true }, { 5, 5 }, std::nullopt },
        { "snapped left keeps the right", { true, true, false, true }, { 795, 300 }, E::Right },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(resize_edge(c.tiling, c.at, 10, size), c.edge);
    }
}

// The scene callback reads frame at each build, so a test sets it and then has to refresh and draw
// before it measures. The window pointer is null until SetUp has run.
struct BackdropView : ::testing::Test {
    ui::test::TestApp t;
    WindowFrame frame;
    ui::Window* w = nullptr;

    void SetUp() override
    {
        testing::install_theme(t.app(), WindowAppearance::Dark);
        auto h = t.open_scene(
            [this](ui::Window& win) -> ui::AnyElement {
                return window_backdrop_with(frame, ui::div().id("content").size_full(), win,
                                            theme_colors_for_test());
            },
            { 800, 600 });
        w = h.window(t.app());
    }
    // Despite the name this is a single colour, the border of the dark theme.
    static Rgba theme_colors_for_test() { return testing::dark_theme().colors.border; }
};

TEST_F(BackdropView, ServerDecorationsAddNothing)
{
    // The default frame is not a client one, so the content fills the whole 800 by 600 window.
    EXPECT_EQ(*t.bounds_of(*w, "content"), (ui::Bounds { { 0, 0 }, { 800, 600 } }));
    // Headless windows have no alpha surface: the real query gives no frame either.
    EXPECT_FALSE(window_frame_for(*w).client);
}

TEST_F(BackdropView, AClientFrameInsetsUntiledEdges)
{
    frame = { true, {} };
    w->refresh();
    t.draw(*w);
    // 10 px padding and a 1 px border on every side.
    EXPECT_EQ(*t.bounds_of(*w, "content"), (ui::Bounds { { 11, 11 }, { 778, 578 } }));
    frame = { true, { true, true, false, true } }; // snapped to the left half
    w->refresh();
    t.draw(*w);
    // A tiled edge gets neither padding nor border. Only the right side is free here, so the width
    // is 800 - 11 = 789.
    EXPECT_EQ(*t.bounds_of(*w, "content"), (ui::Bounds { { 0, 0 }, { 789, 600 } }));
}

TEST(FormLabel, RequiredMarkerOnlyWhenAsked)
{
    ui::test::TestApp t;
    testing::install_theme(t.app(), WindowAppearance::Dark);
    // Captured by reference, so changing it affects the next build of the scene. The marker is
    // detected by the label growing wider than it was without it.
    bool required = false;
    auto h = t.open_scene(
        [&](ui::Window&) -> ui::AnyElement {
            return ui::div().flex().items_start().child(ui::div().id("label").child(form_field_label("Name", required, t.app())));
        },
        { 200, 50 });
    ui::Window& w = *h.window(t.app());
    float plain = t.bounds_of(w, "label")->size.width;
    required = true;
    w.refresh();
    t.draw(w);
    EXPECT_GT(t.bounds_of(w, "label")->size.width, plain);
}

} // namespace
} // namespace vh::app
