#include "primitives/button/button.h"
#include "ui/test/test_app.h"
#include "ui/window.h"

#include <gtest/gtest.h>

namespace vh::primitives {
namespace {

struct ButtonFixture : ::testing::Test {
    ui::test::TestApp t;
    std::shared_ptr<bool> disabled = std::make_shared<bool>(false);
    int clicks = 0;
    ui::ElementId id = "save";
    ui::Window* w = nullptr;
    ui::FocusHandle before = ui::FocusHandle::create().tab_stop(true);
    ui::FocusHandle after = ui::FocusHandle::create().tab_stop(true);

    void SetUp() override
    {
        auto h = t.open_scene(
            [this](ui::Window&) -> ui::AnyElement {
                Button b { ui::div().w(ui::px(80)).h(ui::px(30)).on_click([this](const ui::ClickEvent&, ui::Window&, ui::App&) {
                               ++clicks;
                           }),
                           id, disabled, {}, {}, {}, {} };
                b.base_style = [](ui::StyleRefinement r, ui::App&) { r.background = ui::solid(ui::black()); return r; };
                b.hover_style = [](ui::StyleRefinement r, ui::App&) { r.background = ui::solid(ui::white()); return r; };
                b.disabled_style = [](ui::StyleRefinement r, ui::App&) { r.opacity = 0.5f; return r; };
                return ui::div()
                    .flex_col()
                    .child(ui::div().track_focus(before).h(ui::px(10)))
                    .child(ui::component(std::move(b)))
                    .child(ui::div().track_focus(after).h(ui::px(10)));
            },
            { 200, 100 });
        w = h.window(t.app());
    }
    int shade() { return t.capture_frame(*w).at(40, 25).r; }
};

TEST_F(ButtonFixture, EnabledButtonsHoverTakeTabAndKeepOneHandle)
{
    before.focus(*w);
    w->focus_next();
    auto focused = w->focused();
    ASSERT_TRUE(focused);
    EXPECT_NE(*focused, before.id());
    EXPECT_NE(*focused, after.id());
    // Re-rendering keeps one handle: the focus stays on it.
    for (int i = 0; i < 5; ++i) {
        w->refresh();
        t.draw(*w);
    }
    EXPECT_EQ(w->focused(), focused);
    // Another id is another button with a handle of its own.
    id = "other";
    w->refresh();
    t.draw(*w);
    before.focus(*w);
    w->focus_next();
    EXPECT_NE(w->focused(), focused);

    EXPECT_EQ(shade(), 0);
    t.simulate_mouse_move(*w, { 40, 25 });
    EXPECT_EQ(shade(), 255);
    EXPECT_EQ(w->current_cursor(), ui::Cursor::Arrow);

    // A press on the button keeps the focus where it was.
    after.focus(*w);
    t.simulate_click(*w, { 40, 25 });
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(after.is_focused(*w));
}

TEST_F(ButtonFixture, DisabledButtonsSkipTabAndHover)
{
    *disabled = true;
    w->refresh();
    t.draw(*w);
    t.simulate_mouse_move(*w, { 40, 25 });
    EXPECT_NE(shade(), 255);
    EXPECT_EQ(w->current_cursor(), ui::Cursor::NotAllowed);
    before.focus(*w);
    w->focus_next();
    EXPECT_TRUE(after.is_focused(*w));
    // The content's listeners stay: what a disabled click does is the caller's.
    t.simulate_click(*w, { 40, 25 });
    EXPECT_EQ(clicks, 1);

    *disabled = false;
    w->refresh();
    t.draw(*w);
    before.focus(*w);
    w->focus_next();
    EXPECT_FALSE(after.is_focused(*w));
    t.simulate_mouse_move(*w, { 41, 25 });
    EXPECT_EQ(shade(), 255);
}

// A click given to the button is guarded by its disabled cell, read when the click comes: enabled, the pointer and
// Enter or Space with the focus run it and the click stops there; disabled, it is ignored and reaches the parent.
TEST(ButtonClick, GuardedByTheDisabledCellForPointerAndKeys)
{
    ui::test::TestApp t;
    auto disabled = std::make_shared<bool>(false);
    auto handle = ui::FocusHandle::create();
    int runs = 0, parent = 0;
    auto h = t.open_scene(
        [&](ui::Window&) -> ui::AnyElement {
            Button b { ui::div().w(ui::px(80)).h(ui::px(30)), handle, disabled, {}, {}, {}, {} };
            b.on_click = [&](ui::Window&, ui::App&) { ++runs; };
            return ui::div()
                .id("parent")
                .size_full()
                .on_click([&](const ui::ClickEvent&, ui::Window&, ui::App&) { ++parent; })
                .child(ui::component(std::move(b)));
        },
        { 200, 100 });
    ui::Window* w = h.window(t.app());
    handle.focus(*w);
    t.draw(*w);
    t.simulate_click(*w, { 40, 15 });
    t.simulate_keystrokes(*w, "enter");
    t.simulate_keystrokes(*w, "space");
    EXPECT_EQ(runs, 3);
    EXPECT_EQ(parent, 0);

    // Disabled after its last frame: the cell is read when the click comes.
    *disabled = true;
    t.simulate_click(*w, { 40, 15 });
    EXPECT_EQ(runs, 3);
    EXPECT_EQ(parent, 1);
    w->refresh();
    t.draw(*w);
    handle.focus(*w);
    t.simulate_keystrokes(*w, "enter");
    t.simulate_click(*w, { 40, 15 });
    EXPECT_EQ(runs, 3);
    EXPECT_EQ(parent, 2);
}

} // namespace
} // namespace vh::primitives
