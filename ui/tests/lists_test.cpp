#include "ui/div.h"
#include "ui/lists.h"
#include "ui/test/test_app.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <utility>

using namespace vh::ui;

using test::Scene;

TEST(UniformList, BuildsOnlyVisibleRowsAndScrolls)
{
    test::TestApp t;
    UniformListScrollHandle handle;
    size_t built = 0;
    auto h = t.open_scene([&](Window&) {
        return AnyElement(div().size_full().flex_col().child(
            uniform_list("rows", 100000, [&](size_t start, size_t end, Window&, App&) {
                std::vector<AnyElement> rows;
                for (size_t i = start; i < end; ++i) {
                    ++built;
                    rows.push_back(div().id(ElementId("row", int64_t(i))).h(px(20)).w_full());
                }
                return rows;
            })
                .track_scroll(handle)
                .flex_1()
                .w_full()));
    }, { 300, 200 });
    Window& w = *h.window(t.app());
    EXPECT_EQ(handle.state()->last_built, 10u);
    EXPECT_LT(built, 20u);
    EXPECT_EQ(t.bounds_of(w, "row#0")->origin.y, 0);
    handle.scroll_to_item(50, ScrollStrategy::Nearest);
    w.refresh();
    t.draw(w);
    EXPECT_EQ(handle.offset(), -(51 * 20 - 200));
    EXPECT_EQ(t.bounds_of(w, "row#50")->bottom(), 200);
    handle.scroll_to_item(99999, ScrollStrategy::Top); // clamped to the end
    w.refresh();
    t.draw(w);
    EXPECT_EQ(handle.offset(), -(100000 * 20 - 200));
    handle.set_offset(0);
    w.refresh();
    t.draw(w);
    t.simulate_scroll(w, { 50, 50 }, { 0, -45 });
    EXPECT_EQ(handle.offset(), -45);
    EXPECT_EQ(t.bounds_of(w, "row#2")->origin.y, -5);
}

TEST(Anchored, SnapsInsideTheWindowFarEdgeFirst)
{
    test::TestApp t;
    struct Case {
        Point at;
        Size size;
        Point expected;
    };
    const Case cases[] = {
        { { 900, 700 }, { 200, 300 }, { 792, 492 } },
        { { 100, 100 }, { 200, 300 }, { 100, 100 } },
        { { 10, 5 }, { 2000, 50 }, { 8, 8 } }, // wider than the window: the near edge wins
    };
    for (auto& c : cases) {
        auto h = t.open_scene([&](Window&) {
            return AnyElement(div().size_full().child(anchored().position(c.at).snap_to_window_with_margin(8).child(
                div().id("menu").w(px(c.size.width)).h(px(c.size.height)))));
        }, { 1000, 800 });
        EXPECT_EQ(t.bounds_of(*h.window(t.app()), "menu")->origin, c.expected);
    }
}

// An anchored child without a width fits its content, as an absolutely positioned box does; a text too long for the
// window wraps inside it.
TEST(Anchored, ChildWithoutAWidthFitsItsContent)
{
    test::TestApp t;
    for (bool long_text : { false, true }) {
        std::string text = long_text ? std::string(400, 'x') + " " + std::string(400, 'y') : "Hosts";
        auto h = t.open_scene([&](Window&) {
            return AnyElement(div().size_full().child(anchored().position({ 100, 100 }).snap_to_window_with_margin(8).child(
                div().id("tip").px(px(8)).py(px(4)).child(div().id("text").child(text)))));
        }, { 1000, 800 });
        Window& w = *h.window(t.app());
        auto tip = t.bounds_of(w, "tip");
        auto label = t.bounds_of(w, "text");
        ASSERT_TRUE(tip && label);
        if (long_text) {
            EXPECT_LE(tip->size.width, 1000);
            EXPECT_GE(tip->origin.x, 8);
            EXPECT_GT(label->size.height, 30); // wrapped onto more lines
        } else {
            EXPECT_EQ(tip->origin, (Point { 100, 100 }));
            EXPECT_LT(tip->size.width, 200);
            EXPECT_EQ(tip->size.width, label->size.width + 16);
        }
    }
}

TEST(Deferred, PaintsAndHitTestsAboveLaterSiblings)
{
    test::TestApp t;
    std::vector<std::string> clicks;
    auto h = t.open_scene([&](Window&) {
        return AnyElement(div().size_full().relative()
                              .child(deferred(div().id("popover").absolute().top(px(0)).left(px(0)).size(px(50)).bg(rgb(0xff0000)).occlude()
                                                  .on_click([&](const ClickEvent&, Window&, App&) { clicks.push_back("popover"); }))
                                         .priority(1))
                              .child(div().id("content").absolute().top(px(0)).left(px(0)).size(px(100)).bg(rgb(0x0000ff))
                                         .on_click([&](const ClickEvent&, Window&, App&) { clicks.push_back("content"); })));
    }, { 200, 200 });
    Window& w = *h.window(t.app());
    auto img = t.capture_frame(w);
    EXPECT_EQ(img.at(10, 10).r, 255);
    EXPECT_EQ(img.at(80, 80).b, 255);
    t.simulate_click(w, { 10, 10 });
    EXPECT_EQ(clicks, (std::vector<std::string> { "popover" }));
}

// A deferred layer that defers more (a select's list inside a dialog), many times over so the frame's list of
// deferred layers grows while one of them prepaints: all of them draw and take clicks.
TEST(Deferred, NestedLayersDrawAndHitTest)
{
    test::TestApp t;
    std::vector<std::string> clicks;
    auto h = t.open_scene([&](Window&) {
        Div dialog = div().id("dialog").absolute().top(px(0)).left(px(0)).size(px(150)).bg(rgb(0x0000ff));
        for (int i = 0; i < 16; ++i)
            std::move(dialog).child(deferred(div().id(ElementId("inner-" + std::to_string(i))).absolute().top(px(float(i)))
                                                 .left(px(160)).size(px(1)))
                                        .priority(2));
        std::move(dialog).child(deferred(div().id("list").absolute().top(px(0)).left(px(0)).size(px(50))
                                             .bg(rgb(0xff0000)).occlude()
                                             .on_click([&](const ClickEvent&, Window&, App&) { clicks.push_back("list"); }))
                                    .priority(3));
        return AnyElement(div().size_full().relative().child(deferred(std::move(dialog)).priority(1)));
    }, { 200, 200 });
    Window& w = *h.window(t.app());
    auto img = t.capture_frame(w);
    EXPECT_EQ(img.at(10, 10).r, 255);
    EXPECT_EQ(img.at(100, 100).b, 255);
    t.simulate_click(w, { 10, 10 });
    EXPECT_EQ(clicks, (std::vector<std::string> { "list" }));
}

namespace {

// Lays out, prepaints and paints its child under a pushed rem size, as a themed subtree does.
class RemScope final : public Element {
public:
    RemScope(AnyElement child, Pixels rem) : m_child(std::move(child)), m_rem(rem) {}
    LayoutId request_layout(Window& w, App& a) override
    {
        return w.with_rem_size(m_rem, [&] { return m_child.request_layout(w, a); });
    }
    void prepaint(Bounds, Window& w, App& a) override { w.with_rem_size(m_rem, [&] { m_child.prepaint(w, a); }); }
    void paint(Bounds, Window& w, App& a) override { w.with_rem_size(m_rem, [&] { m_child.paint(w, a); }); }

private:
    AnyElement m_child;
    Pixels m_rem;
};

} // namespace

// A layer deferred under a pushed rem size (a popover opened inside a larger-font subtree) is laid out with that
// rem size, as if drawn in place, though it draws after the subtree has ended.
TEST(Deferred, KeepsTheRemSizeWhereItWasDeferred)
{
    test::TestApp t;
    auto h = t.open_scene([&](Window&) {
        return AnyElement(div().size_full().relative()
                              .child(AnyElement(RemScope(
                                  div().child(div().id("in-place").size(rems(2)))
                                      .child(deferred(div().id("popover").absolute().top(px(0)).left(px(0)).size(rems(2)))),
                                  20)))
                              .child(deferred(div().id("outside").absolute().top(px(0)).left(px(0)).size(rems(2)))));
    }, { 200, 200 });
    Window& w = *h.window(t.app());
    auto in_place = t.bounds_of(w, "in-place");
    auto popover = t.bounds_of(w, "popover");
    auto outside = t.bounds_of(w, "outside");
    ASSERT_TRUE(in_place && popover && outside);
    EXPECT_EQ(in_place->size.width, 40);
    EXPECT_EQ(popover->size.width, 40);
    EXPECT_EQ(outside->size.width, 32);
}

TEST(ScrollingDiv, WheelScrollsWithinRangeAndReportsItemBounds)
{
    test::TestApp t;
    ScrollHandle handle;
    auto h = t.open_scene([&](Window&) {
        std::vector<AnyElement> rows;
        for (int i = 0; i < 10; ++i)
            rows.push_back(div().id(ElementId("row", int64_t(i))).h(px(50)).w_full().flex_none());
        return AnyElement(div().size_full().flex_col().overflow_y_scroll().track_scroll(handle).children(std::move(rows)));
    }, { 300, 200 });
    Window& w = *h.window(t.app());
    EXPECT_EQ(handle.max_offset(), (Point { 0, 300 }));
    EXPECT_EQ(handle.bounds_for_item(3), (Bounds { { 0, 150 }, { 300, 50 } }));
    EXPECT_FALSE(handle.bounds_for_item(10));

    t.simulate_scroll(w, { 50, 50 }, { 0, -45 });
    EXPECT_EQ(handle.offset(), (Point { 0, -45 }));
    EXPECT_EQ(t.bounds_of(w, "row#1")->origin.y, 5);
    // Item bounds stay in content coordinates while scrolled.
    EXPECT_EQ(handle.bounds_for_item(3)->origin.y, 150);

    struct Case {
        Point wheel;
        Pixels expected_y;
    };
    for (Case c : { Case { { 0, -1000 }, -300 }, Case { { 0, 2000 }, 0 }, Case { { 40, 0 }, 0 } }) {
        SCOPED_TRACE(c.wheel.y);
        t.simulate_scroll(w, { 50, 50 }, c.wheel);
        EXPECT_EQ(handle.offset(), (Point { 0, c.expected_y })); // no horizontal scroll on a vertical scroller
    }

    handle.scroll_to_item(9);
    w.refresh();
    t.draw(w);
    EXPECT_EQ(handle.offset().y, -300);
    EXPECT_EQ(t.bounds_of(w, "row#9")->bottom(), 200);
}

// Asked for while the new content is built, the scroll lands on the new layout's item, not the last frame's.
TEST(ScrollingDiv, ScrollToTopOfItemUsesTheLayoutItIsAskedIn)
{
    test::TestApp t;
    ScrollHandle handle;
    Pixels first_height = 50;
    std::optional<size_t> ask;
    auto h = t.open_scene([&](Window&) {
        std::vector<AnyElement> rows;
        for (int i = 0; i < 10; ++i)
            rows.push_back(div().id(ElementId("row", int64_t(i))).h(px(i == 0 ? first_height : 50)).w_full().flex_none());
        if (auto index = std::exchange(ask, std::nullopt))
            handle.scroll_to_top_of_item(*index);
        return AnyElement(div().size_full().flex_col().overflow_y_scroll().track_scroll(handle).children(std::move(rows)));
    }, { 300, 200 });
    Window& w = *h.window(t.app());
    struct Case {
        Pixels first_height;
        size_t item;
        Pixels expected_y;
    };
    for (Case c : { Case { 150, 2, -200 }, Case { 50, 3, -150 }, Case { 50, 10, -150 }, Case { 50, 9, -300 } }) {
        SCOPED_TRACE(c.item);
        first_height = c.first_height;
        ask = c.item;
        w.refresh();
        t.draw(w);
        EXPECT_EQ(handle.offset().y, c.expected_y); // an item that is not there leaves the offset; the end clamps
    }
    EXPECT_EQ(t.bounds_of(w, "row#9")->bottom(), 200);
}

TEST(ScrollingDiv, InnerScrollerAtItsEndPassesTheWheelOut)
{
    test::TestApp t;
    ScrollHandle outer, inner;
    auto h = t.open_scene([&](Window&) {
        return AnyElement(div().size_full().flex_col().overflow_y_scroll().track_scroll(outer)
            .child(div().h(px(100)).w_full().flex_none().flex_col().overflow_y_scroll().track_scroll(inner)
                .child(div().h(px(150)).w_full().flex_none()))
            .child(div().h(px(400)).w_full().flex_none()));
    }, { 300, 200 });
    Window& w = *h.window(t.app());
    EXPECT_EQ(inner.max_offset().y, 50);
    EXPECT_EQ(outer.max_offset().y, 300);
    t.simulate_scroll(w, { 50, 50 }, { 0, -30 });
    EXPECT_EQ(inner.offset().y, -30);
    EXPECT_EQ(outer.offset().y, 0);
    t.simulate_scroll(w, { 50, 50 }, { 0, -20 });
    t.simulate_scroll(w, { 50, 50 }, { 0, -20 }); // inner is at its end now
    EXPECT_EQ(inner.offset().y, -50);
    EXPECT_EQ(outer.offset().y, -20);
}

// Runs what is due and draws until no frame is wanted (a scroll into view asks for one more).
static void draw_until_settled(test::TestApp& t, Window& w)
{
    t.run_until_parked();
    for (int i = 0; i < 3 && w.is_dirty(); ++i)
        t.draw(w);
}

// Focus moved (by Tab here) to an element a scroller has clipped away brings it into view, the inner scroller
// first and the outer one for what is left; focus on a visible element, or a scroll by hand afterwards, leaves the
// offsets alone.
TEST(ScrollingDiv, TheFocusedElementScrollsIntoView)
{
    test::TestApp t;
    ScrollHandle outer, inner;
    std::vector<FocusHandle> fields;
    for (int i = 0; i < 6; ++i)
        fields.push_back(FocusHandle::create().tab_stop(true));
    auto h = t.open_scene([&](Window&) {
        // The outer 200 px scroller: a 120 px spacer, an inner 100 px scroller with fields 0-3 (40 px each, so
        // it reaches 20 px below the window), then fields 4 and 5 (80 px each).
        std::vector<AnyElement> inner_rows;
        for (int i = 0; i < 4; ++i)
            inner_rows.push_back(div().id(ElementId("field", int64_t(i))).h(px(40)).w_full().flex_none().track_focus(fields[size_t(i)]));
        std::vector<AnyElement> rows;
        rows.push_back(div().h(px(120)).w_full().flex_none());
        rows.push_back(div().h(px(100)).w_full().flex_none().flex_col().overflow_y_scroll().track_scroll(inner)
                .children(std::move(inner_rows)));
        for (int i = 4; i < 6; ++i)
            rows.push_back(div().id(ElementId("field", int64_t(i))).h(px(80)).w_full().flex_none().track_focus(fields[size_t(i)]));
        return AnyElement(div().size_full().flex_col().overflow_y_scroll().track_scroll(outer).children(std::move(rows)));
    }, { 300, 200 });
    Window& w = *h.window(t.app());
    auto settle = [&] { draw_until_settled(t, w); };
    w.focus(fields[1]); // 160..200: in view, nothing moves
    settle();
    EXPECT_EQ(inner.offset().y, 0);
    EXPECT_EQ(outer.offset().y, 0);

    w.focus_next(); // field 2, 200..240: the inner scroller shows it at its bottom, the outer one the rest
    settle();
    EXPECT_EQ(inner.offset().y, -20);
    EXPECT_EQ(outer.offset().y, -20);
    EXPECT_EQ(t.bounds_of(w, "field#2")->bottom(), 200);

    w.focus_next(); // field 3, passed over before a frame
    w.focus_next(); // field 4
    settle();
    EXPECT_EQ(inner.offset().y, -20);
    EXPECT_EQ(outer.offset().y, -100);
    EXPECT_EQ(t.bounds_of(w, "field#4")->bottom(), 200);

    w.focus_next(); // field 5: the end of the outer range
    settle();
    EXPECT_EQ(outer.offset().y, -180);
    t.simulate_scroll(w, { 50, 150 }, { 0, 100 }); // by hand, over field 5
    settle();
    EXPECT_EQ(outer.offset().y, -80);
    EXPECT_EQ(inner.offset().y, -20);

    w.focus(fields[0]); // above the inner scroller's view: its top at the top
    settle();
    EXPECT_EQ(inner.offset().y, 0);
    EXPECT_EQ(outer.offset().y, -80);
    EXPECT_EQ(t.bounds_of(w, "field#0")->top(), 40);
}

// Focus given to a region larger than the view (a pane the user clicked into) leaves the scroll where it is while
// any of the region shows, and brings its start into view when none does.
TEST(ScrollingDiv, AFocusedRegionLargerThanTheViewMovesOnlyWhenOutOfSight)
{
    test::TestApp t;
    ScrollHandle handle;
    FocusHandle region = FocusHandle::create(), after = FocusHandle::create();
    auto h = t.open_scene([&](Window&) {
        return AnyElement(div().size_full().flex_col().overflow_y_scroll().track_scroll(handle)
            .child(div().id("region").h(px(500)).w_full().flex_none().track_focus(region))
            .child(div().id("after").h(px(300)).w_full().flex_none().track_focus(after)));
    }, { 300, 200 });
    Window& w = *h.window(t.app());
    auto settle = [&] { draw_until_settled(t, w); };
    t.simulate_scroll(w, { 50, 50 }, { 0, -250 });
    settle();
    w.focus(region); // 250 px of it lie above, 50 below: it shows, nothing moves
    settle();
    EXPECT_EQ(handle.offset().y, -250);
    t.simulate_scroll(w, { 50, 50 }, { 0, -350 });
    settle();
    w.focus(after);
    settle();
    w.focus(region); // out of sight now: its start at the top
    settle();
    EXPECT_EQ(handle.offset().y, 0);
}
