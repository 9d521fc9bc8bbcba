/*
 * Drives a dropdown in a test window with simulated clicks and direct handle calls, checking when
 * its menu opens, where it lands and that two call sites stay apart. The fixture's scene callback
 * builds a dropdown, records the open flag passed to its trigger and keeps the first popover
 * handle for the tests to read. open_window has to run before any click or frame, because it sets
 * the window pointer they use.
 */
#include "primitives/dropdown_menu/dropdown_menu.h"
#include "ui/div.h"
#include "ui/test/test_app.h"

#include <gtest/gtest.h>

namespace vh::primitives {
namespace dropdown_menu_test {

struct DropdownFixture : ::testing::Test {
    ui::test::TestApp t;
    std::optional<ContextMenuHandle> handle;
    std::vector<bool> open_flags;
    std::vector<std::string> chosen;
    bool toggle = true;
    ui::Window* w = nullptr;

    void open_window()
    {
        auto h = t.open_scene([this](ui::Window&) { return build(); }, { 800, 600 });
        w = h.window(t.app());
    }
    ui::AnyElement build()
    {
        MenuItem rename = menu_item_label(menu_item_new(), "Rename");
        rename.on_click = [this](ui::Window&, ui::App&) { chosen.push_back("Rename"); };
        DropdownMenu menu = DropdownMenu()
                                .entries({ rename })
                                .toggle_on_click(toggle)
                                .trigger([this](ui::App&, bool open, ContextMenuHandle) {
                                    open_flags.push_back(open);
                                    return ui::div().id("header").w(ui::px(100)).h(ui::px(30));
                                });
        // The dropdown's handle is made once per call site; keep the first one to drive it from the test.
        if (!handle)
            handle = menu.popover();
        return ui::div().flex().pl(ui::px(200)).pt(ui::px(40)).child(std::move(menu).into_element());
    }
    void frame()
    {
        w->refresh();
        t.draw(*w);
        t.run_until_parked();
    }
};

TEST_F(DropdownFixture, ClickOpensCentredUnderTheTriggerAndClickAgainCloses)
{
    open_window();
    // The padding puts the trigger at x 200 to 300 and y 40 to 70, so this point is its centre.
    t.simulate_click(*w, { 250, 55 });
    frame();
    frame();
    ASSERT_TRUE(handle->is_open());
    EXPECT_TRUE(open_flags.back());
    auto row = t.bounds_of(*w, "context-menu-entry#0").value();
    // A 160 px panel centred under the 100 px trigger, 2 px below it (the list has 4 px of padding).
    EXPECT_FLOAT_EQ(row.origin.x, 250 - 80);
    EXPECT_FLOAT_EQ(row.origin.y, 70 + 2 + 4);
    t.simulate_click(*w, { 250, 55 });
    frame();
    EXPECT_FALSE(handle->is_open());
    // A second frame shows that the menu stays closed and that the trigger was last built with a
    // false flag.
    frame();
    EXPECT_FALSE(handle->is_open());
    EXPECT_FALSE(open_flags.back());
}

TEST_F(DropdownFixture, WithoutToggleTheTriggerIsInertButTheHandleOpensIt)
{
    toggle = false;
    open_window();
    t.simulate_click(*w, { 250, 55 });
    frame();
    EXPECT_FALSE(handle->is_open());
    // This is the handle the window kept from the first frame, so showing it opens the drawn menu
    // without a press.
    handle->show(*w, t.app(), false, false);
    frame();
    EXPECT_TRUE(handle->is_open());
}

TEST(DropdownMenuIds, EachCallSiteHasItsOwnId)
{
    // The default argument is evaluated at each declaration, so the two source locations differ.
    DropdownMenu a;
    DropdownMenu b;
    EXPECT_NE(a.id(), b.id());
    EXPECT_FALSE(a.popover() == b.popover());
}

} // namespace dropdown_menu_test
} // namespace vh::primitives
