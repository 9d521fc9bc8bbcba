// The divider between the two panes: the panes share the width until it is dragged, then the left pane keeps the
// dragged width, each pane keeping at least 240 px; a full-size pane hides the divider and the other pane.
// The column header follows the pane width: its columns, their sizes and the sort chevron.
#include "app/sftp/sftp_view.h"
#include "app/sftp/sftp_view_parts.h"
#include "app/sftp/tests/view_window.h"
#include "app/ssh/entries.h"
#include "ui/test/test_app.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace vh::app {
namespace {

TEST(SftpSplitWidth, DraggedWidthKeepsBothPanesAtLeast240)
{
    struct Case {
        const char* name;
        float width, x;
        std::optional<float> expected;
    } cases[] = {
        { "inside", 1000, 400, 400 },
        { "at the left bound", 1000, 240, 240 },
        { "left of the bound", 1000, 100, 240 },
        { "left of the split", 1000, -50, 240 },
        { "right of the bound", 1000, 900, 760 },
        { "beyond the right edge", 1000, 1500, 760 },
        { "just wide enough", 481, 300, 241 },
        { "480 wide", 480, 240, std::nullopt },
        { "narrower", 300, 150, std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(split_width_for_drag(c.width, c.x), c.expected);
    }
}

struct SplitWindow {
    ui::test::TestApp t { ui::test::RealTime {} }; // the left pane's listing is read on the background executor
    std::optional<ui::Entity<SftpView>> view;
    ui::Window* window = nullptr;

    explicit SplitWindow(ui::Size size = { 1100, 640 })
    {
        auto w = test::open_sftp_view(t, size);
        view = w.view;
        window = w.window;
        settle();
    }
    const SftpView& v() { return view->read(t.app()); }
    // The measured widths reach the view a frame after the layout that produced them.
    void settle()
    {
        for (int i = 0; i < 3; ++i)
            t.draw(*window);
    }
    std::optional<ui::Bounds> bounds(const std::string& id) { return t.bounds_of(*window, id); }
    // The left pane's first row as listed; its cells' ids carry its path. Waits for the home folder's listing.
    std::string first_left_path()
    {
        for (int i = 0; i < 500 && v().pane(0).rows->empty(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            settle();
        }
        settle();
        return v().pane(0).rows->empty() ? std::string() : display_name(v().pane(0).rows->front().entry.path);
    }
    float width(const char* id)
    {
        auto b = bounds(id);
        return b ? b->size.width : -1;
    }
    // Drags the divider's hit area to window x `x`.
    void drag_divider_to(float x)
    {
        auto hit = bounds("sftp-split-hit");
        ASSERT_TRUE(hit);
        t.simulate_drag(*window, hit->center(), { x, hit->center().y });
        settle();
    }
    void full_size(PaneIndex pane)
    {
        view->update(t.app(), [&](SftpView& sv, ui::Context<SftpView>& cx) { sv.toggle_full_size(pane, cx); });
        settle();
    }
};

TEST(SftpSplitView, DividerDragSetsTheLeftWidthWithinBoundsAndFullSizeHidesIt)
{
    SplitWindow w;
    auto split = w.bounds("sftp-split");
    ASSERT_TRUE(split);
    float total = split->size.width;

    // Before any drag the panes share the width, and each pane has measured its own.
    EXPECT_FALSE(w.v().split_width());
    EXPECT_NEAR(w.width("sftp-left"), w.width("sftp-right"), 1.0f);
    EXPECT_NEAR(w.width("sftp-left") + w.width("sftp-right") + 1, total, 1.0f);
    ASSERT_TRUE(*w.v().pane(0).measured_width);
    EXPECT_NEAR(**w.v().pane(0).measured_width, w.width("sftp-left"), 0.5f);
    EXPECT_NEAR(**w.v().pane(1).measured_width, w.width("sftp-right"), 0.5f);

    // The hit area is 7 px wide, centred on the 1 px line.
    auto line = w.bounds("sftp-split-handle");
    auto hit = w.bounds("sftp-split-hit");
    ASSERT_TRUE(line && hit);
    EXPECT_FLOAT_EQ(line->size.width, 1);
    EXPECT_FLOAT_EQ(hit->size.width, 7);
    EXPECT_FLOAT_EQ(hit->origin.x, line->origin.x - 3);
    EXPECT_FLOAT_EQ(hit->size.height, line->size.height);

    ASSERT_NO_FATAL_FAILURE(w.drag_divider_to(split->origin.x + 400));
    ASSERT_TRUE(w.v().split_width());
    EXPECT_FLOAT_EQ(*w.v().split_width(), 400);
    EXPECT_FLOAT_EQ(w.width("sftp-left"), 400);
    EXPECT_NEAR(w.width("sftp-right"), total - 401, 0.5f);
    EXPECT_NEAR(**w.v().pane(1).measured_width, total - 401, 0.5f);

    ASSERT_NO_FATAL_FAILURE(w.drag_divider_to(0));
    EXPECT_FLOAT_EQ(*w.v().split_width(), 240);
    EXPECT_FLOAT_EQ(w.width("sftp-left"), 240);
    ASSERT_NO_FATAL_FAILURE(w.drag_divider_to(split->origin.x + total + 50));
    EXPECT_FLOAT_EQ(*w.v().split_width(), total - 240);
    EXPECT_NEAR(w.width("sftp-right"), 239, 0.5f); // the rest, less the 1 px line

    // Full size: only that pane, no divider; back to both, the dragged width again.
    w.full_size(1);
    EXPECT_FALSE(w.bounds("sftp-left"));
    EXPECT_FALSE(w.bounds("sftp-split-handle"));
    EXPECT_NEAR(w.width("sftp-right"), total, 0.5f);
    EXPECT_EQ(w.v().pane_width(1), std::optional<float>(w.width("sftp-right")));
    w.full_size(1);
    w.full_size(0);
    EXPECT_FALSE(w.bounds("sftp-right"));
    EXPECT_NEAR(w.width("sftp-left"), total, 0.5f);
    EXPECT_NEAR(*w.v().pane_width(0), total, 0.5f); // the dragged width counts only while both panes show
    w.full_size(0);
    EXPECT_FLOAT_EQ(w.width("sftp-left"), total - 240);
    EXPECT_EQ(w.v().pane_width(0), w.v().split_width());
}

TEST(SftpSplitView, NarrowSplitIgnoresTheDividerAndNarrowPanesDropColumns)
{
    SplitWindow w({ 460, 480 });
    ASSERT_NO_FATAL_FAILURE(w.drag_divider_to(300));
    EXPECT_FALSE(w.v().split_width());
    EXPECT_NEAR(w.width("sftp-left"), w.width("sftp-right"), 1.0f);
    // Under 248 px the left pane shows only the names.
    EXPECT_TRUE(w.bounds("sftp-left-sort-Name"));
    EXPECT_FALSE(w.bounds("sftp-left-sort-Date Modified"));
    EXPECT_FALSE(w.bounds("sftp-left-sort-Size"));

    w.t.simulate_resize(*w.window, { 1100, 640 });
    w.settle();
    auto split = w.bounds("sftp-split");
    ASSERT_TRUE(split);
    struct Case {
        float left;
        bool modified, size;
    } cases[] = { { 240, false, false }, { 300, true, false }, { 320, true, true } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.left);
        ASSERT_NO_FATAL_FAILURE(w.drag_divider_to(split->origin.x + c.left));
        EXPECT_FLOAT_EQ(w.width("sftp-left"), c.left);
        EXPECT_TRUE(w.bounds("sftp-left-sort-Name"));
        EXPECT_EQ(w.bounds("sftp-left-sort-Date Modified").has_value(), c.modified);
        EXPECT_EQ(w.bounds("sftp-left-sort-Size").has_value(), c.size);
    }
}

// The column header: 32 px high over the rows, Name taking what the fixed Date Modified (128 px) and Size (72 px)
// leave inside a 12 px inset; only the sorted column carries the chevron, and a click moves it.
TEST(SftpSplitView, ColumnHeaderSizesAndSortChevron)
{
    SplitWindow w({ 1100, 640 });
    auto split = w.bounds("sftp-split");
    ASSERT_TRUE(split);
    struct Case {
        float left;
        bool modified, size;
    } cases[] = { { 248, true, false }, { 320, true, true }, { 500, true, true } };
    const std::string first = w.first_left_path();
    ASSERT_FALSE(first.empty());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.left);
        ASSERT_NO_FATAL_FAILURE(w.drag_divider_to(split->origin.x + c.left));
        auto name = w.bounds("sftp-left-sort-Name");
        auto pane = w.bounds("sftp-left");
        ASSERT_TRUE(name && pane);
        EXPECT_FLOAT_EQ(name->size.height, 31); // 2 rem less the bottom line
        EXPECT_GE(name->size.width, 96);
        EXPECT_NEAR(name->origin.x - pane->origin.x, 12, 1.0f);
        float right = name->origin.x + name->size.width;
        if (c.modified) {
            auto modified = w.bounds("sftp-left-sort-Date Modified");
            ASSERT_TRUE(modified);
            EXPECT_FLOAT_EQ(modified->size.width, 128);
            EXPECT_FLOAT_EQ(modified->origin.x, right);
            EXPECT_FLOAT_EQ(modified->origin.y, name->origin.y);
            right += 128;
        }
        if (c.size) {
            auto size = w.bounds("sftp-left-sort-Size");
            ASSERT_TRUE(size);
            EXPECT_FLOAT_EQ(size->size.width, 72);
            EXPECT_FLOAT_EQ(size->origin.x, right);
            right += 72;
        }
        EXPECT_NEAR(pane->origin.x + pane->size.width - right, 12, 1.0f);
        // The rows begin under the header's line, their name cells under the Name title.
        auto row = w.bounds("sftp-left-row-" + first);
        auto row_name = w.bounds("sftp-left-name-" + first);
        ASSERT_TRUE(row && row_name);
        EXPECT_FLOAT_EQ(row->origin.y, name->origin.y + 32);
        EXPECT_NEAR(row_name->origin.x, name->origin.x, 1.0f);
        EXPECT_NEAR(row_name->size.width, name->size.width, 1.0f);
    }
    // At 248 and 320 px the name keeps exactly its 96 px minimum, in the header and in the rows.
    ASSERT_NO_FATAL_FAILURE(w.drag_divider_to(split->origin.x + 320));
    EXPECT_NEAR(w.width("sftp-left-sort-Name"), 96, 1.0f);
    EXPECT_NEAR(w.bounds("sftp-left-name-" + first).value_or(ui::Bounds {}).size.width, 96, 1.0f);

    auto chevron_in = [&](const char* cell) {
        auto b = w.bounds("sftp-left-sort-chevron");
        auto in = w.bounds(cell);
        return b && in && in->contains(b->center());
    };
    EXPECT_TRUE(chevron_in("sftp-left-sort-Name"));
    EXPECT_FALSE(chevron_in("sftp-left-sort-Size"));
    auto size = w.bounds("sftp-left-sort-Size");
    ASSERT_TRUE(size);
    w.t.simulate_click(*w.window, size->center());
    w.settle();
    EXPECT_EQ(w.v().pane(0).sort.column, SortColumn::Size);
    EXPECT_TRUE(w.v().pane(0).sort.descending);
    EXPECT_TRUE(chevron_in("sftp-left-sort-Size"));
    EXPECT_FALSE(chevron_in("sftp-left-sort-Name"));
    // The host picker on the right shares the header row.
    EXPECT_FLOAT_EQ(w.bounds("sftp-right-picker-columns").value_or(ui::Bounds {}).size.height, 32);
}

// The crumb bar is 2.25 rem high; a chevron parts every crumb from the one before it, the root "/" included.
TEST(SftpSplitView, CrumbBarHeightAndASeparatorAfterTheRoot)
{
    SplitWindow w({ 1100, 640 });
    std::string folder = std::filesystem::temp_directory_path().lexically_normal().string();
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    w.view->update(w.t.app(), [&](SftpView& v, ui::Context<SftpView>& cx) { v.navigate(0, folder, cx); });
    w.settle();
    auto bar = w.bounds("sftp-left-crumbs");
    auto root = w.bounds("sftp-left-crumb-/");
    auto next = w.bounds("sftp-left-crumb-" + folder.substr(0, folder.find('/', 1)));
    ASSERT_TRUE(bar && root && next);
    EXPECT_FLOAT_EQ(bar->size.height, 36);
    EXPECT_FLOAT_EQ(root->size.height, 24);
    // The separator is 12 px wide.
    EXPECT_GE(next->origin.x - root->right(), 12);
    EXPECT_LT(next->origin.x - root->right(), 14);
}

} // namespace
} // namespace vh::app
