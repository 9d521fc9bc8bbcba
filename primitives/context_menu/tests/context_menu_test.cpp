#include "primitives/actions/tab_focus.h"
#include "primitives/context_menu/context_menu.h"
#include "primitives/focus/focus_trap_manager.h"
#include "primitives/overlay/front_owner.h"
#include "ui/div.h"
#include "ui/test/test_app.h"

#include <gtest/gtest.h>

namespace vh::primitives {
namespace context_menu_test {

using namespace std::chrono_literals;

// Hears the key-down events that nothing stopped.
class KeyProbe final : public ui::Element {
public:
    explicit KeyProbe(std::vector<std::string>* keys) : m_keys(keys) {}
    ui::LayoutId request_layout(ui::Window& window, ui::App&) override { return window.request_layout(ui::Style {}, {}); }
    void prepaint(ui::Bounds, ui::Window&, ui::App&) override {}
    void paint(ui::Bounds, ui::Window& window, ui::App&) override
    {
        window.on_key_event<ui::KeyDownEvent>(
            [keys = m_keys](const ui::KeyDownEvent& e, ui::DispatchPhase phase, ui::Window&, ui::App&) {
                if (phase == ui::DispatchPhase::Bubble)
                    keys->push_back(e.keystroke.key);
            });
    }

private:
    std::vector<std::string>* m_keys;
};

MenuItem item(const char* label, std::vector<std::string>* log, bool disabled = false)
{
    MenuItem i = menu_item_label(menu_item_new(), label);
    i.disabled = disabled;
    if (log)
        i.on_click = [log, label](ui::Window&, ui::App&) { log->push_back(label); };
    return i;
}

struct ContextMenuFixture : ::testing::Test {
    ui::test::TestApp t;
    ContextMenuHandle handle;
    ui::FocusHandle owner = ui::FocusHandle::create().tab_stop(true);
    std::vector<std::string> chosen;
    std::vector<std::string> outer_keys;
    std::vector<ContextMenuEntry> entries;
    ui::Duration delay = ui::Duration::zero();
    ui::Window* w = nullptr;

    void SetUp() override
    {
        install_tab_focus(t.app());
        t->bind_keys(tab_focus_key_bindings(std::nullopt));
        entries = { MenuLabel { "Edit", true }, item("Copy", &chosen), MenuSeparator {}, item("Delete", &chosen, true),
                    item("Paste", &chosen), item("Inert", nullptr) };
    }
    void open_window()
    {
        auto h = t.open_scene([this](ui::Window&) { return build(); }, { 800, 600 });
        w = h.window(t.app());
    }
    ui::AnyElement build()
    {
        return ui::div()
            .size_full()
            .child(KeyProbe(&outer_keys))
            .child(ui::div().id("owner").track_focus(owner).w(ui::px(80)).h(ui::px(20)))
            .child(ContextMenu("menu")
                       .handle(handle)
                       .entries(entries)
                       .panel_wrapper([this](ui::Div panel, const ContextMenuPanelContext& c, ui::Window&, ui::App&) {
                           *c.close_delay = delay;
                           return panel;
                       })
                       .into_element());
    }
    void frame()
    {
        w->refresh();
        t.draw(*w);
        t.run_until_parked();
    }
    // Opens at a point and lets the menu take the focus.
    void open_at(ui::Point p)
    {
        owner.focus(*w);
        handle.open_at(p, *w, t.app());
        frame();
        frame();
        frame();
    }
    const ContextMenuView& view() { return handle.content()->read(t.app()); }
};

TEST_F(ContextMenuFixture, OpensCentredTwoPixelsBelowThePointKeptInsideTheWindow)
{
    open_window();
    open_at({ 300, 200 });
    ASSERT_TRUE(handle.is_open());
    EXPECT_TRUE(view().focus_handle().is_focused(*w));
    auto first = t.bounds_of(*w, "context-menu-entry#1");
    ASSERT_TRUE(first.has_value());
    // The label row (4 px list padding, then the label) sits above the first item.
    EXPECT_NEAR(first->center().x, 300, 0.5f);
    EXPECT_GT(first->origin.y, 206);
    handle.notify_content(t.app());
    frame();
    EXPECT_FALSE(handle.is_open());
    open_at({ 795, 595 });
    auto near_corner = t.bounds_of(*w, "context-menu-entry#1").value();
    EXPECT_LE(near_corner.right(), 792);
    EXPECT_LT(near_corner.bottom(), 592);
}

// Shortcuts make a column at the menu's right edge, whatever the length of the label before them.
TEST_F(ContextMenuFixture, ShortcutsEndAtOneRightEdge)
{
    MenuItem copy = item("Copy", &chosen);
    copy.shortcut = "ctrl-shift-c";
    MenuItem select = item("Select all lines", &chosen);
    select.shortcut = "ctrl-a";
    entries = { copy, select, item("Clear", &chosen) };
    open_window();
    open_at({ 100, 100 });
    auto long_shortcut = t.find_text(*w, "ctrl-shift-c");
    auto short_shortcut = t.find_text(*w, "ctrl-a");
    auto row = t.bounds_of(*w, "context-menu-entry#0");
    ASSERT_TRUE(long_shortcut && short_shortcut && row);
    EXPECT_NEAR(long_shortcut->right(), short_shortcut->right(), 1.0f);
    // The row's own padding is all that is left at the right.
    EXPECT_NEAR(row->right() - long_shortcut->right(), 8.0f, 1.0f);
    EXPECT_GT(short_shortcut->origin.x, long_shortcut->origin.x);
}

TEST_F(ContextMenuFixture, KeysMoveTheHighlightOverActionableItemsOnly)
{
    open_window();
    open_at({ 100, 100 });
    struct Step {
        const char* keys;
        std::optional<size_t> highlighted;
    };
    const Step steps[] = {
        { "down", 1 }, { "down", 4 }, { "down", 1 },      { "up", 4 },  { "up", 1 }, { "up", 4 },
        { "home", 1 }, { "end", 4 },  { "tab", 1 },       { "shift-tab", 4 },
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.keys);
        t.simulate_keystrokes(*w, s.keys);
        EXPECT_EQ(view().highlighted(), s.highlighted);
    }
    EXPECT_TRUE(outer_keys.empty());
    // A held key's repeats do not move the highlight.
    ui::KeyDownEvent repeat;
    repeat.keystroke.key = "down";
    repeat.is_held = true;
    t.dispatch(*w, repeat);
    EXPECT_EQ(view().highlighted(), 4u);
    // Enter runs the highlighted item once and closes the menu as soon as it has rendered again.
    t.simulate_keystrokes(*w, "enter");
    EXPECT_EQ(chosen, std::vector<std::string> { "Paste" });
    frame();
    EXPECT_FALSE(handle.is_open());
    EXPECT_TRUE(owner.is_focused(*w));
}

TEST_F(ContextMenuFixture, NothingActionableLeavesNothingHighlighted)
{
    entries = { item("Delete", &chosen, true), MenuSeparator {}, item("Inert", nullptr) };
    open_window();
    open_at({ 100, 100 });
    for (const char* key : { "down", "up", "home", "end", "enter" }) {
        SCOPED_TRACE(key);
        t.simulate_keystrokes(*w, key);
        EXPECT_EQ(view().highlighted(), std::nullopt);
    }
    EXPECT_TRUE(chosen.empty());
    EXPECT_TRUE(outer_keys.empty());
    EXPECT_TRUE(handle.is_open());
}

TEST_F(ContextMenuFixture, EscapeTwiceDuringTheCloseDelay)
{
    delay = 150ms;
    open_window();
    open_at({ 100, 100 });
    t.simulate_keystrokes(*w, "escape");
    t.simulate_keystrokes(*w, "escape");
    EXPECT_TRUE(outer_keys.empty());
    EXPECT_TRUE(view().is_dismissed());
    t.advance_clock(100ms);
    frame();
    EXPECT_TRUE(handle.is_open());
    t.advance_clock(60ms);
    frame();
    EXPECT_FALSE(handle.is_open());
}

TEST_F(ContextMenuFixture, TwoBlursStartOneCloseTask)
{
    delay = 100ms;
    open_window();
    open_at({ 100, 100 });
    owner.focus(*w);
    frame();
    EXPECT_TRUE(view().has_close_task());
    t.advance_clock(50ms);
    handle.focus_content(*w, t.app());
    frame();
    owner.focus(*w);
    frame();
    t.advance_clock(55ms);
    frame();
    EXPECT_FALSE(handle.is_open());
}

TEST_F(ContextMenuFixture, ClicksChooseActionableItemsOnly)
{
    open_window();
    open_at({ 100, 100 });
    ui::Bounds disabled = t.bounds_of(*w, "context-menu-entry#3").value();
    t.simulate_click(*w, disabled.center());
    frame();
    EXPECT_TRUE(handle.is_open());
    EXPECT_TRUE(chosen.empty());
    ui::Bounds copy = t.bounds_of(*w, "context-menu-entry#1").value();
    t.simulate_click(*w, copy.center());
    frame();
    EXPECT_EQ(chosen, std::vector<std::string> { "Copy" });
    EXPECT_FALSE(handle.is_open());
}

TEST_F(ContextMenuFixture, PressOutsideClosesAfterTheDelay)
{
    delay = 80ms;
    open_window();
    open_at({ 100, 100 });
    t.simulate_click(*w, { 700, 500 });
    EXPECT_TRUE(handle.is_open());
    t.advance_clock(80ms);
    frame();
    EXPECT_FALSE(handle.is_open());
}

// The default dismiss (a toggle, a replacement, a request by code) closes the menu at once, whether or not it is
// already waiting out its close delay.
TEST_F(ContextMenuFixture, TheDefaultDismissClosesAtOnce)
{
    delay = 150ms;
    open_window();
    for (bool closing : { false, true }) {
        SCOPED_TRACE(closing ? "closing" : "open");
        open_at({ 100, 100 });
        ASSERT_TRUE(handle.is_open());
        if (closing) {
            t.simulate_keystrokes(*w, "escape");
            frame();
            ASSERT_TRUE(view().has_close_task());
        }
        handle.notify_content(t.app());
        frame();
        EXPECT_FALSE(handle.is_open());
        EXPECT_TRUE(owner.is_focused(*w));
    }
}

// A menu left open when the owner in front changes (a switch, a lock) closes: the next owner's keys choose none of
// its items. One opened for the next owner stays.
TEST_F(ContextMenuFixture, AChangeOfTheOwnerInFrontClosesAnOpenMenu)
{
    std::string front = "a";
    set_front_owner_source([&front](ui::App&) { return front; }, t.app());
    open_window();
    for (std::string next : { "b", "" }) {
        SCOPED_TRACE(next.empty() ? "nobody" : next);
        front = "a";
        front_owner_changed(t.app());
        frame();
        open_at({ 100, 100 });
        ASSERT_TRUE(handle.is_open());
        front = next;
        front_owner_changed(t.app());
        frame();
        EXPECT_FALSE(handle.is_open()) << "the menu stayed open for the next owner";
        EXPECT_FALSE(t.bounds_of(*w, "menu").has_value() && handle.is_open());
        t.simulate_keystrokes(*w, "down enter");
        frame();
        EXPECT_TRUE(chosen.empty()) << "the next owner's keys chose an item of the menu";
    }
    open_at({ 100, 100 });
    frame();
    EXPECT_TRUE(handle.is_open()) << "a menu opened after the change was closed by it";
}

TEST_F(ContextMenuFixture, AnEmptyMenuOpensNothing)
{
    entries.clear();
    open_window();
    handle.open_at({ 100, 100 }, *w, t.app());
    frame();
    EXPECT_FALSE(handle.is_open());
}

TEST_F(ContextMenuFixture, HighlightScrollsFourPixelsInsideTheList)
{
    entries.clear();
    for (int i = 0; i < 30; ++i)
        entries.push_back(item("Row", &chosen));
    open_window();
    open_at({ 100, 100 });
    for (int i = 0; i < 13; ++i)
        t.simulate_keystrokes(*w, "down");
    frame();
    ASSERT_EQ(view().highlighted(), 12u);
    ui::Bounds viewport = view().scroll_handle().bounds();
    ui::Bounds row = t.bounds_of(*w, "context-menu-entry#12").value();
    EXPECT_FLOAT_EQ(row.bottom(), viewport.bottom() - 4);
    t.simulate_keystrokes(*w, "end");
    frame();
    EXPECT_LT(view().scroll_handle().offset().y, -400);
    t.simulate_keystrokes(*w, "home");
    frame();
    EXPECT_FLOAT_EQ(view().scroll_handle().offset().y, 0);
}

TEST(ContextMenuDefaults, BelowTheTriggerCentredTwoPixelsDownWithTheOriginAtTheTopCentre)
{
    ContextMenu menu("defaults");
    PopoverPlacement& p = menu.placement_mut();
    EXPECT_EQ(p.content_point, AnchorPoint::TopCenter);
    EXPECT_EQ(p.anchor_point, AnchorPoint::BottomCenter);
    EXPECT_EQ(p.offset, (std::optional<ui::Point>(ui::Point { 0, 2 })));
    EXPECT_EQ(p.window_margin, 8);
    EXPECT_EQ(menu.popover().content_origin(), (ui::Point { 0.5f, 0 }));
}

TEST(ContextMenuReveal, MovesAsLittleAsNeeded)
{
    struct Case {
        const char* name;
        float child_top, child_height, offset, expected;
    };
    const ui::Bounds viewport { { 0, 100 }, { 200, 256 } };
    const Case cases[] = {
        { "inside stays", 150, 28, -40, -40 },
        { "above aligns 4 px below the top", 90, 28, -40, -26 },
        { "below aligns 4 px above the bottom", 340, 28, -40, -56 },
        { "never past the top", 50, 28, -10, 0 },
        { "never past the end", 800, 28, -400, -500 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FLOAT_EQ(reveal_offset({ { 0, c.child_top }, { 200, c.child_height } }, viewport, c.offset, 500), c.expected);
    }
}

} // namespace context_menu_test
} // namespace vh::primitives
