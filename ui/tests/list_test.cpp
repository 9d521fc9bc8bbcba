#include "ui/div.h"
#include "ui/list.h"
#include "ui/test/test_app.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

using namespace vh::ui;

// Its own namespace: the file is compiled in a batch with the other tests.
namespace list_test {

namespace {
using test::Scene;
// Rows of 10, 20, 30, 40, 50 px, repeating.
Pixels row_height(size_t i) { return 10.0f * static_cast<Pixels>(i % 5 + 1); }

// A list over a model of item ids in a 200×100 window: each row shows one item, identified by its id and as tall
// as row_height(id). Items start as 0, 1, 2, ...
struct ModelList {
    test::TestApp t;
    std::vector<int> items;
    std::map<int, Pixels> height_override;
    ListState state;
    WindowHandle<Scene> handle;
    size_t built = 0; // rows built so far

    ModelList(size_t count, ListAlignment alignment, Pixels overdraw) : state(count, alignment, overdraw)
    {
        fill(count);
        handle = t.open_scene([this](Window&) {
            return AnyElement(div().size_full().flex_col().child(list(state, [this](size_t i, Window&, App&) {
                ++built;
                int id = items.at(i);
                auto it = height_override.find(id);
                Pixels h = it != height_override.end() ? it->second : row_height(size_t(id));
                return AnyElement(div().id(ElementId("item", id)).h(px(h)).w_full());
            }).flex_1().w_full()));
        }, { 200, 100 });
    }
    Window& window() { return *handle.window(t.app()); }
    void draw()
    {
        window().refresh();
        t.draw(window());
    }
    std::optional<Bounds> bounds_of(int id) { return t.bounds_of(window(), "item#" + std::to_string(id)); }
    std::optional<Pixels> top_of(int id)
    {
        auto b = bounds_of(id);
        return b ? std::optional(b->top()) : std::nullopt;
    }
    std::optional<Pixels> bottom_of(int id)
    {
        auto b = bounds_of(id);
        return b ? std::optional(b->bottom()) : std::nullopt;
    }
    void scroll(Point delta) { t.simulate_scroll(window(), { 50, 50 }, delta); }
    void fill(size_t count)
    {
        items.clear();
        for (size_t i = 0; i < count; ++i)
            items.push_back(int(i));
    }
    // A new model of `count` items, told to the list as a reset.
    void reset(size_t count)
    {
        fill(count);
        state.reset(count);
    }
    // Changes the model and tells the list, as a view does.
    void splice(ItemRange range, std::vector<int> replacement)
    {
        items.erase(items.begin() + std::ptrdiff_t(range.start), items.begin() + std::ptrdiff_t(range.end));
        items.insert(items.begin() + std::ptrdiff_t(range.start), replacement.begin(), replacement.end());
        state.splice(range, replacement.size());
    }
};
} // namespace

TEST(List, BuildsRowsNearTheViewportAndWheelScrollsByMeasuredHeights)
{
    ModelList m(100000, ListAlignment::Top, 0);
    EXPECT_LT(m.built, 30u);
    EXPECT_EQ(m.state.viewport_bounds().size, (Size { 200, 100 }));
    EXPECT_LT(m.state.measured_height(), 300);
    EXPECT_EQ(m.top_of(3), 60);

    m.scroll({ 0, -45 }); // past rows of 10 and 20, 15 px into the row of 30
    EXPECT_EQ(m.state.logical_scroll_top(), (ListOffset { 2, 15 }));
    EXPECT_EQ(m.top_of(2), -15);
    m.scroll({ 0, 100 }); // back up, stopped at the start
    EXPECT_EQ(m.state.logical_scroll_top(), (ListOffset { 0, 0 }));
}

// A row built to measure it is the row drawn: each visible row is built once a frame, in a fresh list as in a
// measured one.
TEST(List, BuildsEachVisibleRowOnceAFrame)
{
    ModelList m(1000, ListAlignment::Top, 0);
    for (bool fresh : { true, false }) {
        SCOPED_TRACE(fresh ? "after a reset" : "measured");
        if (fresh)
            m.reset(1000);
        m.built = 0;
        m.draw();
        EXPECT_EQ(m.built, 4u) << "rows of 10, 20, 30 and 40 px fill the 100 px";
        EXPECT_EQ(m.top_of(3), 60);
    }
}

TEST(List, RevealAndScrollToUseLogicalPositions)
{
    ModelList m(100000, ListAlignment::Top, 64);

    m.state.scroll_to_reveal_item(1000); // below: its bottom meets the viewport's
    m.draw();
    EXPECT_EQ(m.bottom_of(1000), 100);
    m.state.scroll_to_reveal_item(990); // above: it goes to the top
    m.draw();
    EXPECT_EQ(m.state.logical_scroll_top(), (ListOffset { 990, 0 }));
    EXPECT_EQ(m.top_of(990), 0);

    m.state.scroll_to({ 7, 12 });
    m.draw();
    EXPECT_EQ(m.top_of(7), -12);
    // Overdraw builds the row above the top as well.
    EXPECT_TRUE(m.bounds_of(6));

    m.state.scroll_to({ 99999, 0 }); // past the end: pulled back so the last row ends at the bottom
    m.draw();
    EXPECT_EQ(m.bottom_of(99999), 100);
}

TEST(List, BottomAlignedStartsAndStaysAtTheEndUntilScrolledAway)
{
    ModelList m(50, ListAlignment::Bottom, 0);
    EXPECT_EQ(m.bottom_of(49), 100);

    std::vector<ListOffset> seen;
    m.state.set_scroll_handler([&](ListOffset o) { seen.push_back(o); });
    m.scroll({ 0, 30 });
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(m.bottom_of(49), 130);

    // A reset of a bottom-aligned list goes back to following the end.
    m.reset(60);
    m.draw();
    EXPECT_EQ(m.bottom_of(59), 100);
}

TEST(List, ShortListStaysAtTheTop)
{
    ModelList m(3, ListAlignment::Top, 0);
    m.scroll({ 0, -40 });
    EXPECT_EQ(m.top_of(0), 0);
    EXPECT_EQ(m.state.measured_height(), 60);
}

TEST(List, LogicalTopSurvivesAResize)
{
    ModelList m(1000, ListAlignment::Top, 0);
    m.state.scroll_to({ 40, 5 });
    m.draw();
    m.t.simulate_resize(m.window(), { 150, 300 });
    EXPECT_EQ(m.state.viewport_bounds().size, (Size { 150, 300 }));
    EXPECT_EQ(m.state.logical_scroll_top(), (ListOffset { 40, 5 }));
    EXPECT_EQ(m.top_of(40), -5);
}

TEST(List, ScrollbarOffsetMapsToTheLogicalTop)
{
    ModelList m(10, ListAlignment::Top, 1000); // the overdraw measures all ten rows: 2 × 150 px
    EXPECT_EQ(m.state.measured_height(), 300);
    EXPECT_EQ(m.state.max_scrollbar_offset(), 200);

    struct Case {
        Pixels set;
        ListOffset top;
        Pixels reads_back;
    };
    for (Case c : { Case { -35, { 2, 5 }, -35 }, Case { -60, { 3, 0 }, -60 }, Case { -500, { 7, 20 }, -200 },
                    Case { 40, { 0, 0 }, 0 } }) {
        SCOPED_TRACE(c.set);
        m.state.set_scrollbar_offset(c.set);
        EXPECT_EQ(m.state.logical_scroll_top(), c.top);
        EXPECT_EQ(m.state.scrollbar_offset(), c.reads_back);
    }
    m.state.set_scrollbar_offset(-35);
    m.draw();
    EXPECT_EQ(m.top_of(2), -5);

    // Unmeasured rows count at a default height until measured; a drag keeps the range it started with.
    m.reset(10);
    EXPECT_EQ(m.state.max_scrollbar_offset(), 10 * 20 - 100);
    m.state.scrollbar_drag_started();
    m.draw();
    EXPECT_EQ(m.state.measured_height(), 300);
    EXPECT_EQ(m.state.max_scrollbar_offset(), 100);
    m.state.scrollbar_drag_ended();
    EXPECT_EQ(m.state.max_scrollbar_offset(), 200);
}

TEST(List, SpliceKeepsOtherHeightsAndTheRowAtTheTop)
{
    struct Case {
        const char* name;
        ItemRange range;
        std::vector<int> replacement;
        ListOffset top_after;
        Pixels measured_after; // before the next layout: only the replaced rows' heights are gone
    };
    // Ten rows of 10..50 px (300 in all), all measured, scrolled to row 5 + 7 px.
    const Case cases[] = {
        { "insert above", { 2, 2 }, { 100, 101 }, { 7, 7 }, 300 },
        { "remove above", { 1, 3 }, {}, { 3, 7 }, 250 },
        { "replace below", { 7, 9 }, { 100 }, { 5, 7 }, 230 },
        { "insert right at the top row", { 5, 5 }, { 100 }, { 6, 7 }, 300 },
        { "replace the top row's range", { 4, 7 }, { 100, 101 }, { 4, 0 }, 220 },
        { "replace everything", { 0, 10 }, { 100, 101, 102 }, { 0, 0 }, 0 },
        { "remove through the end", { 4, 10 }, {}, { 3, 0 }, 100 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ModelList m(10, ListAlignment::Top, 1000);
        m.state.scroll_to({ 5, 7 });
        m.draw();
        ASSERT_EQ(m.state.measured_height(), 300);
        m.splice(c.range, c.replacement);
        EXPECT_EQ(m.state.item_count(), m.items.size());
        EXPECT_EQ(m.state.logical_scroll_top(), c.top_after);
        EXPECT_EQ(m.state.measured_height(), c.measured_after);
    }
}

// An empty list has no row to keep at the top: rows spliced into it are shown from the first, as a folder's rows that
// arrive after an empty listing.
TEST(List, RowsSplicedIntoAnEmptyListShowFromTheFirst)
{
    ModelList m(0, ListAlignment::Top, 0);
    m.draw();
    std::vector<int> rows;
    for (int i = 0; i < 50; ++i)
        rows.push_back(i);
    m.splice({ 0, 0 }, rows);
    m.draw();
    EXPECT_EQ(m.state.logical_scroll_top(), (ListOffset { 0, 0 }));
    EXPECT_EQ(m.top_of(0), 0);
}

TEST(List, SpliceAboveTheViewportLeavesTheVisibleRowsInPlace)
{
    ModelList m(1000, ListAlignment::Top, 0);
    m.state.scroll_to({ 500, 7 });
    m.draw();
    EXPECT_EQ(m.top_of(500), -7);
    Pixels next = *m.top_of(501);

    m.splice({ 10, 10 }, { 2000, 2001, 2002 }); // loaded above, out of sight
    m.draw();
    EXPECT_EQ(m.top_of(500), -7);
    EXPECT_EQ(m.top_of(501), next);
    m.splice({ 100, 300 }, {});
    m.draw();
    EXPECT_EQ(m.top_of(500), -7);
    EXPECT_EQ(m.state.logical_scroll_top(), (ListOffset { 303, 7 }));

    // A pending reveal follows its row too.
    int revealed = m.items[700];
    m.state.scroll_to_reveal_item(700);
    m.splice({ 0, 1 }, {});
    m.draw();
    EXPECT_EQ(m.bottom_of(revealed), 100);
}

TEST(List, RemeasureForgetsOnlyTheNamedHeights)
{
    ModelList m(20, ListAlignment::Top, 0);
    for (size_t i = 0; i < 20; ++i)
        m.height_override[int(i)] = 10;
    m.state.scroll_to({ 19, 0 }); // measures the second half
    m.draw();
    m.state.scroll_to({ 0, 0 });
    m.draw();
    ASSERT_EQ(m.state.measured_height(), 200);

    // Row 15 grew while out of sight: its old height stays until the owner says so.
    m.height_override[15] = 50;
    m.draw();
    EXPECT_EQ(m.state.measured_height(), 200);
    m.state.remeasure_items({ 15, 16 });
    EXPECT_EQ(m.state.measured_height(), 190);
    m.state.scroll_to_reveal_item(15);
    m.draw();
    EXPECT_EQ(m.state.measured_height(), 240);
    EXPECT_EQ(m.top_of(15), 50);

    // Forgetting every height keeps the logical top; visible rows are measured again.
    m.state.scroll_to({ 12, 3 });
    m.draw();
    m.state.remeasure();
    EXPECT_EQ(m.state.measured_height(), 0);
    EXPECT_EQ(m.state.logical_scroll_top(), (ListOffset { 12, 3 }));
    m.draw();
    EXPECT_EQ(m.top_of(12), -3);
    EXPECT_GE(m.state.measured_height(), 100);
}

TEST(List, BottomAlignedListFollowsRowsAppendedAtTheEnd)
{
    ModelList m(50, ListAlignment::Bottom, 0);
    m.splice({ 50, 50 }, { 500 });
    m.draw();
    EXPECT_EQ(m.bottom_of(500), 100);

    // Scrolled away from the end, an append leaves the view where it is.
    m.scroll({ 0, 30 });
    ListOffset top = m.state.logical_scroll_top();
    m.splice({ 51, 51 }, { 501 });
    m.draw();
    EXPECT_EQ(m.state.logical_scroll_top(), top);
    EXPECT_FALSE(m.bounds_of(501));
}

TEST(List, RangesOutsideTheListAreFatal)
{
    ListState state(5, ListAlignment::Top, 0);
    EXPECT_DEATH(state.splice({ 3, 6 }, 1), "rows 3..6 are not within a list of 5");
    EXPECT_DEATH(state.remeasure_items({ 4, 2 }), "not within a list of 5");
}

} // namespace list_test
