#include "primitives/popover/element_listeners.h"
#include "ui/div.h"
#include "ui/test/test_app.h"

#include <gtest/gtest.h>

namespace vh::primitives {
namespace element_listeners_test {

// An outer box that counts the presses and clicks reaching it, around an inner box carrying the listener under
// test; a focusable field beside them holds the focus at the start.
struct ListenerFixture : ::testing::Test {
    ui::test::TestApp t;
    ui::FocusHandle field = ui::FocusHandle::create().tab_stop(true);
    ui::FocusHandle inner_focus = ui::FocusHandle::create().tab_stop(true);
    int outer_presses = 0;
    int outer_clicks = 0;
    std::function<void(ui::Div&)> attach;
    ui::Window* w = nullptr;

    void open()
    {
        auto h = t.open_scene(
            [this](ui::Window&) {
                ui::Div inner = ui::div().id("inner").w(ui::px(100)).h(ui::px(40));
                attach(inner);
                return ui::div()
                    .size_full()
                    .child(ui::div().id("field").track_focus(field).w(ui::px(50)).h(ui::px(20)))
                    .child(ui::div()
                               .id("outer")
                               .track_focus(ui::FocusHandle::create())
                               .w(ui::px(300))
                               .h(ui::px(100))
                               .on_mouse_down(ui::MouseButton::Left,
                                              [this](const ui::MouseDownEvent&, ui::Window&, ui::App&) { ++outer_presses; })
                               .on_click([this](const ui::ClickEvent&, ui::Window&, ui::App&) { ++outer_clicks; })
                               .child(std::move(inner)));
            },
            { 400, 300 });
        w = h.window(t.app());
        field.focus(*w);
        t.run_until_parked();
    }
};

TEST_F(ListenerFixture, PressListenersDecidePropagationAndFocus)
{
    struct Case {
        const char* name;
        std::function<ui::Listener<ui::MouseDownEvent>(ui::FocusHandle)> make;
        int outer_presses;
        const char* focus; // "field", "inner", "none" or "other"
    };
    const Case cases[] = {
        { "swallow", [](ui::FocusHandle) { return swallow_press(); }, 0, "other" },
        { "swallow, keep focus", [](ui::FocusHandle) { return swallow_press_keep_focus(); }, 0, "field" },
        { "keep focus", [](ui::FocusHandle) { return keep_focus_on_press(); }, 1, "field" },
        { "clear focus", [](ui::FocusHandle) { return clear_focus_on_press(); }, 1, "other" },
        { "focus", [](ui::FocusHandle h) { return focus_on_press(h); }, 1, "inner" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        outer_presses = 0;
        attach = [&](ui::Div& d) { d.interactivity().mouse_down.emplace_back(ui::MouseButton::Left, c.make(inner_focus)); };
        open();
        t.simulate_mouse_down(*w, { 60, 40 });
        t.simulate_mouse_up(*w, { 60, 40 });
        EXPECT_EQ(outer_presses, c.outer_presses);
        std::string focus = field.is_focused(*w) ? "field" : inner_focus.is_focused(*w) ? "inner" : !w->focused() ? "none" : "other";
        if (std::string(c.focus) == "other")
            EXPECT_NE(focus, "field");
        else
            EXPECT_EQ(focus, c.focus);
    }
}

TEST_F(ListenerFixture, GuardedClickRunsOnlyWhileEnabled)
{
    auto disabled = std::make_shared<bool>(true);
    int runs = 0;
    attach = [&](ui::Div& d) { d.interactivity().click.push_back(guarded_click(disabled, [&](ui::Window&, ui::App&) { ++runs; })); };
    open();
    t.simulate_click(*w, { 60, 40 });
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(outer_clicks, 1);
    *disabled = false;
    t.simulate_click(*w, { 60, 40 });
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(outer_clicks, 1);
}

TEST_F(ListenerFixture, EscapeStopsThereOtherKeysPass)
{
    int escapes = 0;
    attach = [&](ui::Div& d) {
        d.interactivity().focus_handle = inner_focus;
        d.interactivity().key_down.push_back(on_escape([&](ui::Window&, ui::App&) { ++escapes; }));
    };
    open();
    inner_focus.focus(*w);
    t.run_until_parked();
    t.simulate_keystrokes(*w, "escape shift-escape a");
    EXPECT_EQ(escapes, 2);
}

} // namespace element_listeners_test
} // namespace vh::primitives
