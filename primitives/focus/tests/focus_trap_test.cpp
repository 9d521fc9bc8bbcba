#include "primitives/actions/tab_focus.h"
#include "primitives/focus/focus_trap_manager.h"
#include "ui/app.h"
#include "ui/div.h"
#include "ui/test/test_app.h"

#include <gtest/gtest.h>

namespace vh::primitives {
namespace {

struct TrapFixture : ::testing::Test {
    ui::test::TestApp t;
    std::vector<ui::FocusHandle> outside { 3, ui::FocusHandle(nullptr) };
    std::vector<ui::FocusHandle> inside { 2, ui::FocusHandle(nullptr) };
    std::vector<ui::FocusHandle> nested { 2, ui::FocusHandle(nullptr) };
    ui::FocusHandle trap = ui::FocusHandle::create();
    ui::FocusHandle inner_trap = ui::FocusHandle::create();
    bool trap_open = true;
    bool with_nested = false;
    bool empty_trap = false;
    ui::Window* w = nullptr;

    void SetUp() override
    {
        for (auto* list : { &outside, &inside, &nested })
            for (auto& h : *list)
                h = ui::FocusHandle::create().tab_stop(true);
        install_tab_focus(t.app());
        t->bind_keys(tab_focus_key_bindings(std::nullopt));
        auto h = t.open_scene([this](ui::Window&) { return build(); }, { 400, 300 });
        w = h.window(t.app());
    }
    ui::AnyElement focusable(const ui::FocusHandle& h) { return ui::div().track_focus(h).h(ui::px(10)).w(ui::px(10)); }
    ui::AnyElement build()
    {
        std::vector<ui::AnyElement> children;
        children.push_back(focusable(outside[0]));
        if (trap_open) {
            std::vector<ui::AnyElement> in;
            if (!empty_trap) {
                in.push_back(focusable(inside[0]));
                in.push_back(focusable(inside[1]));
            }
            if (with_nested) {
                std::vector<ui::AnyElement> deeper;
                deeper.push_back(focusable(nested[0]));
                deeper.push_back(focusable(nested[1]));
                in.push_back(focus_trap("inner", inner_trap, ui::div().track_focus(inner_trap).children(std::move(deeper))));
            }
            children.push_back(focus_trap("dialog", trap, ui::div().track_focus(trap).flex_col().children(std::move(in))));
        }
        children.push_back(focusable(outside[1]));
        children.push_back(focusable(outside[2]));
        return ui::div().size_full().flex_col().children(std::move(children));
    }
    void redraw()
    {
        w->refresh();
        t.draw(*w);
    }
    bool is_focused(const ui::FocusHandle& h) { return h.is_focused(*w); }
};

TEST_F(TrapFixture, TabWrapsInsideTheTrap)
{
    inside[0].focus(*w);
    struct Step {
        const char* keys;
        int expected;
    };
    for (Step s : { Step { "tab", 1 }, Step { "tab", 0 }, Step { "shift-tab", 1 }, Step { "shift-tab", 0 } }) {
        SCOPED_TRACE(s.keys);
        t.simulate_keystrokes(*w, s.keys);
        EXPECT_TRUE(is_focused(inside[size_t(s.expected)]));
    }
}

TEST_F(TrapFixture, WithoutATrapTabFollowsTheWindowOrder)
{
    trap_open = false;
    redraw();
    outside[0].focus(*w);
    t.simulate_keystrokes(*w, "tab");
    EXPECT_TRUE(is_focused(outside[1]));
    t.simulate_keystrokes(*w, "tab");
    EXPECT_TRUE(is_focused(outside[2]));
}

TEST_F(TrapFixture, TheInnermostTrapWins)
{
    with_nested = true;
    redraw();
    nested[0].focus(*w);
    auto active = FocusTrapManager::active_trap(*w, t.app());
    ASSERT_TRUE(active);
    EXPECT_EQ(active->id(), inner_trap.id());
    t.simulate_keystrokes(*w, "tab");
    EXPECT_TRUE(is_focused(nested[1]));
    t.simulate_keystrokes(*w, "tab");
    EXPECT_TRUE(is_focused(nested[0]));
}

TEST_F(TrapFixture, AClosedTrapNoLongerConfines)
{
    inside[1].focus(*w);
    trap_open = false;
    trap = ui::FocusHandle::create(); // the dialog's handle is released
    redraw();
    outside[0].focus(*w);
    EXPECT_FALSE(FocusTrapManager::active_trap(*w, t.app()));
    t.simulate_keystrokes(*w, "tab");
    EXPECT_TRUE(is_focused(outside[1]));
    // The dead entry goes at the next registration of any trap.
    trap_open = true;
    redraw();
    EXPECT_EQ(t->global<FocusTrapManager>().size(), 1u);
}

TEST_F(TrapFixture, ATrapWithoutFocusableElementsGivesUp)
{
    empty_trap = true;
    redraw();
    trap.focus(*w);
    t.simulate_keystrokes(*w, "tab");
    EXPECT_FALSE(trap.contains_focused(*w));
}

} // namespace
} // namespace vh::primitives
