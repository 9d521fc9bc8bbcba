#include "ui/div.h"
#include "ui/list.h"
#include "ui/test/test_app.h"

#include <gtest/gtest.h>

#include <functional>

using namespace vh::ui;

namespace {
struct Scene {
    std::function<AnyElement(Window&)> build;
    AnyElement render(Window& w, Context<Scene>&) { return build(w); }
};
template<typename F>
WindowHandle<Scene> open(test::TestApp& t, F build, Size size)
{
    return t.open_window<Scene>(size, [&](Window&, App& app) { return app.new_entity<Scene>([&] { return Scene { build }; }); });
}
// Rows of 10, 20, 30, 40, 50 px, repeating.
Pixels row_height(size_t i) { return 10.0f * static_cast<Pixels>(i % 5 + 1); }

WindowHandle<Scene> open_list(test::TestApp& t, ListState state, size_t& built)
{
    return open(t, [state, &built](Window&) {
        return AnyElement(div().size_full().flex_col().child(list(state, [&built](size_t i, Window&, App&) {
            ++built;
            return AnyElement(div().id(ElementId("row", int64_t(i))).h(px(row_height(i))).w_full());
        }).flex_1().w_full()));
    }, { 200, 100 });
}
} // namespace

TEST(List, BuildsRowsNearTheViewportAndWheelScrollsByMeasuredHeights)
{
    test::TestApp t;
    ListState state(100000, ListAlignment::Top, 0);
    size_t built = 0;
    auto h = open_list(t, state, built);
    Window& w = *h.window(t.app());
    EXPECT_LT(built, 30u);
    EXPECT_EQ(state.viewport_bounds().size, (Size { 200, 100 }));
    EXPECT_LT(state.measured_height(), 300);
    EXPECT_EQ(t.bounds_of(w, "row#3")->origin.y, 60);

    t.simulate_scroll(w, { 50, 50 }, { 0, -45 }); // past rows of 10 and 20, 15 px into the row of 30
    EXPECT_EQ(state.logical_scroll_top(), (ListOffset { 2, 15 }));
    EXPECT_EQ(t.bounds_of(w, "row#2")->origin.y, -15);
    t.simulate_scroll(w, { 50, 50 }, { 0, 100 }); // back up, stopped at the start
    EXPECT_EQ(state.logical_scroll_top(), (ListOffset { 0, 0 }));
}

TEST(List, RevealAndScrollToUseLogicalPositions)
{
    test::TestApp t;
    ListState state(100000, ListAlignment::Top, 64);
    size_t built = 0;
    auto h = open_list(t, state, built);
    Window& w = *h.window(t.app());

    state.scroll_to_reveal_item(1000); // below: its bottom meets the viewport's
    w.refresh();
    t.draw(w);
    EXPECT_EQ(t.bounds_of(w, "row#1000")->bottom(), 100);
    state.scroll_to_reveal_item(990); // above: it goes to the top
    w.refresh();
    t.draw(w);
    EXPECT_EQ(state.logical_scroll_top(), (ListOffset { 990, 0 }));
    EXPECT_EQ(t.bounds_of(w, "row#990")->origin.y, 0);

    state.scroll_to({ 7, 12 });
    w.refresh();
    t.draw(w);
    EXPECT_EQ(t.bounds_of(w, "row#7")->origin.y, -12);
    // Overdraw builds the row above the top as well.
    EXPECT_TRUE(t.bounds_of(w, "row#6"));

    state.scroll_to({ 99999, 0 }); // past the end: pulled back so the last row ends at the bottom
    w.refresh();
    t.draw(w);
    EXPECT_EQ(t.bounds_of(w, "row#99999")->bottom(), 100);
}

TEST(List, BottomAlignedStartsAndStaysAtTheEndUntilScrolledAway)
{
    test::TestApp t;
    ListState state(50, ListAlignment::Bottom, 0);
    size_t built = 0;
    auto h = open_list(t, state, built);
    Window& w = *h.window(t.app());
    EXPECT_EQ(t.bounds_of(w, "row#49")->bottom(), 100);

    std::vector<ListOffset> seen;
    state.set_scroll_handler([&](ListOffset o) { seen.push_back(o); });
    t.simulate_scroll(w, { 50, 50 }, { 0, 30 });
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(t.bounds_of(w, "row#49")->bottom(), 130);

    // A reset of a bottom-aligned list goes back to following the end.
    state.reset(60);
    w.refresh();
    t.draw(w);
    EXPECT_EQ(t.bounds_of(w, "row#59")->bottom(), 100);
}

TEST(List, ShortListStaysAtTheTop)
{
    test::TestApp t;
    ListState state(3, ListAlignment::Top, 0);
    size_t built = 0;
    auto h = open_list(t, state, built);
    Window& w = *h.window(t.app());
    t.simulate_scroll(w, { 50, 50 }, { 0, -40 });
    EXPECT_EQ(t.bounds_of(w, "row#0")->origin.y, 0);
    EXPECT_EQ(state.measured_height(), 60);
}

TEST(List, LogicalTopSurvivesAResize)
{
    test::TestApp t;
    ListState state(1000, ListAlignment::Top, 0);
    size_t built = 0;
    auto h = open_list(t, state, built);
    Window& w = *h.window(t.app());
    state.scroll_to({ 40, 5 });
    w.refresh();
    t.draw(w);
    t.simulate_resize(w, { 150, 300 });
    EXPECT_EQ(state.viewport_bounds().size, (Size { 150, 300 }));
    EXPECT_EQ(state.logical_scroll_top(), (ListOffset { 40, 5 }));
    EXPECT_EQ(t.bounds_of(w, "row#40")->origin.y, -5);
}

TEST(List, ScrollbarOffsetMapsToTheLogicalTop)
{
    test::TestApp t;
    ListState state(10, ListAlignment::Top, 1000); // the overdraw measures all ten rows: 2 × 150 px
    size_t built = 0;
    auto h = open_list(t, state, built);
    Window& w = *h.window(t.app());
    EXPECT_EQ(state.measured_height(), 300);
    EXPECT_EQ(state.max_scrollbar_offset(), 200);

    struct Case {
        Pixels set;
        ListOffset top;
        Pixels reads_back;
    };
    for (Case c : { Case { -35, { 2, 5 }, -35 }, Case { -60, { 3, 0 }, -60 }, Case { -500, { 7, 20 }, -200 },
                    Case { 40, { 0, 0 }, 0 } }) {
        SCOPED_TRACE(c.set);
        state.set_scrollbar_offset(c.set);
        EXPECT_EQ(state.logical_scroll_top(), c.top);
        EXPECT_EQ(state.scrollbar_offset(), c.reads_back);
    }
    state.set_scrollbar_offset(-35);
    w.refresh();
    t.draw(w);
    EXPECT_EQ(t.bounds_of(w, "row#2")->origin.y, -5);

    // Unmeasured rows count at a default height until measured; a drag keeps the range it started with.
    state.reset(10);
    EXPECT_EQ(state.max_scrollbar_offset(), 10 * 20 - 100);
    state.scrollbar_drag_started();
    w.refresh();
    t.draw(w);
    EXPECT_EQ(state.measured_height(), 300);
    EXPECT_EQ(state.max_scrollbar_offset(), 100);
    state.scrollbar_drag_ended();
    EXPECT_EQ(state.max_scrollbar_offset(), 200);
}
