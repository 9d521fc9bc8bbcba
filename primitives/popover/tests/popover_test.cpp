#include "primitives/popover/popover_anchor.h"
#include "ui/div.h"
#include "ui/test/test_app.h"

#include <gtest/gtest.h>

namespace vh::primitives {
namespace popover_test {

struct Menu {
    ui::FocusHandle focus = ui::FocusHandle::create().tab_stop(true);
    float width = 120;
    ui::FocusHandle focus_handle() const { return focus; }
    ui::AnyElement render(ui::Window&, ui::Context<Menu>&)
    {
        return ui::div().id("content").track_focus(focus).w(ui::px(width)).h(ui::px(60));
    }
};

// A column: the owner's focusable button at (100, 30), the popover's trigger at (100, 50), both 80 × 20, in an
// 800 × 600 window. The trigger toggles the popover like a dropdown does.
struct PopoverFixture : ::testing::Test {
    ui::test::TestApp t;
    PopoverHandle<Menu> handle;
    ui::FocusHandle owner = ui::FocusHandle::create().tab_stop(true);
    bool render_anchor = true;
    bool builder_returns_nothing = false;
    float content_width = 120;
    int trigger_presses = 0;
    std::vector<ui::Entity<Menu>> made;
    ui::Window* w = nullptr;

    void SetUp() override
    {
        auto h = t.open_scene([this](ui::Window&) { return build(); }, { 800, 600 });
        w = h.window(t.app());
    }
    ui::AnyElement build()
    {
        auto root = ui::div().size_full().flex_col().pl(ui::px(100)).pt(ui::px(30)).child(
            ui::div().id("owner").track_focus(owner).w(ui::px(80)).h(ui::px(20)));
        if (!render_anchor)
            return root;
        return std::move(root).child(
            PopoverAnchor<Menu>("popover")
                .handle(handle)
                .content([this](ui::Window&, ui::App& app) -> std::optional<ui::Entity<Menu>> {
                    if (builder_returns_nothing)
                        return std::nullopt;
                    auto e = app.new_entity<Menu>([this] { return Menu { .width = content_width }; });
                    made.push_back(e);
                    return e;
                })
                .trigger([this](ui::App&, bool, PopoverHandle<Menu> h) {
                    return ui::div().id("trigger").w(ui::px(80)).h(ui::px(20)).on_mouse_down(
                        ui::MouseButton::Left, [this, h](const ui::MouseDownEvent&, ui::Window& win, ui::App& app) {
                            ++trigger_presses;
                            h.toggle(win, app);
                        });
                }));
    }
    void frame()
    {
        w->refresh();
        t.draw(*w);
        t.run_until_parked();
    }
    void focus_owner()
    {
        owner.focus(*w);
        t.run_until_parked();
    }
    bool content_focused() { return handle.is_open() && handle.content()->read(t.app()).focus.is_focused(*w); }
};

TEST_F(PopoverFixture, ShowPlacesTheContentAndFocusesItTwoFramesLater)
{
    focus_owner();
    handle.show(*w, t.app(), false, false);
    t.run_until_parked();
    ASSERT_TRUE(handle.is_open());
    frame();
    // The first frame after opening has no measured size yet: the origin comes from the placement's own point.
    EXPECT_EQ(handle.content_origin(), (ui::Point { 0, 0 }));
    EXPECT_EQ(t.bounds_of(*w, "content"), (ui::Bounds { { 95, 70 }, { 120, 60 } }));
    frame();
    EXPECT_TRUE(content_focused());
    EXPECT_NEAR(handle.content_origin().x, 5.0 / 120, 1e-5);
    EXPECT_FLOAT_EQ(handle.content_origin().y, 0);
    // Without replace, an open popover is left alone.
    handle.show(*w, t.app(), false, false);
    t.run_until_parked();
    EXPECT_EQ(made.size(), 1u);
}

TEST_F(PopoverFixture, ContentOneWideKeepsThePlacementsOwnPoint)
{
    content_width = 1;
    handle.open_at({ 300, 200 }, *w, t.app());
    for (int i = 0; i < 3; ++i)
        frame();
    EXPECT_EQ(handle.content_origin(), (ui::Point { 0, 0 }));
}

TEST_F(PopoverFixture, OutsidePressClosesOnTheHalfOpenEdgeAndReturnsFocus)
{
    focus_owner();
    handle.show(*w, t.app(), false, false);
    frame();
    frame();
    ASSERT_TRUE(content_focused());
    struct PressCase {
        const char* name;
        ui::Point at;
        ui::MouseButton button;
        bool closes;
    };
    const PressCase cases[] = {
        { "inside", { 150, 100 }, ui::MouseButton::Left, false },
        { "last inside column", { 214.5f, 100 }, ui::MouseButton::Right, false },
        { "right edge line", { 215, 100 }, ui::MouseButton::Right, true },
        { "bottom edge line", { 150, 130 }, ui::MouseButton::Middle, true },
        { "far away", { 600, 500 }, ui::MouseButton::Left, true },
    };
    for (const PressCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (!handle.is_open()) {
            focus_owner();
            handle.show(*w, t.app(), false, false);
            frame();
            frame();
        }
        t.simulate_mouse_down(*w, c.at, c.button);
        t.simulate_mouse_up(*w, c.at, c.button);
        EXPECT_EQ(handle.is_open(), !c.closes);
        if (c.closes && c.button != ui::MouseButton::Left) {
            EXPECT_TRUE(owner.is_focused(*w));
        }
    }
}

TEST_F(PopoverFixture, TriggerPressOnAnOpenPopoverClosesWithoutReopening)
{
    t.simulate_click(*w, { 140, 60 });
    EXPECT_TRUE(handle.is_open());
    frame();
    t.simulate_click(*w, { 140, 60 });
    EXPECT_FALSE(handle.is_open());
    EXPECT_EQ(made.size(), 1u);
    frame();
    EXPECT_FALSE(handle.is_open());
}

TEST_F(PopoverFixture, HandleOperations)
{
    // Not laid out yet: nothing happens, but the override is remembered.
    PopoverHandle<Menu> loose;
    loose.notify_content(t.app());
    loose.show(*w, t.app(), true, false);
    loose.open_at({ 10, 10 }, *w, t.app());
    EXPECT_FALSE(loose.is_open());
    EXPECT_EQ(loose.anchor_override(), (ui::Bounds { { 10, 10 }, { 0, 0 } }));
    int ran = 0;
    EXPECT_FALSE(handle.update_content(t.app(), [&](Menu&, ui::Context<Menu>&) { ++ran; }));
    EXPECT_EQ(ran, 0);

    // A builder that yields nothing leaves the popover closed and asks for no frame.
    builder_returns_nothing = true;
    handle.show(*w, t.app(), false, false);
    EXPECT_FALSE(handle.is_open());
    EXPECT_FALSE(w->is_dirty());
    builder_returns_nothing = false;

    // keep_focus: the content never takes the focus by itself; focus_content moves it at once.
    focus_owner();
    handle.show(*w, t.app(), false, true);
    frame();
    frame();
    frame();
    EXPECT_TRUE(owner.is_focused(*w));
    handle.focus_content(*w, t.app());
    EXPECT_TRUE(content_focused());
    EXPECT_TRUE(handle.update_content(t.app(), [&](Menu&, ui::Context<Menu>&) { ++ran; }));
    EXPECT_EQ(ran, 1);

    // toggle closes an open popover and opens a closed one.
    handle.toggle(*w, t.app());
    t.run_until_parked();
    EXPECT_FALSE(handle.is_open());
    handle.toggle(*w, t.app());
    t.run_until_parked();
    EXPECT_TRUE(handle.is_open());
    handle.notify_content(t.app());
    handle.notify_content(t.app());
    t.run_until_parked();
    EXPECT_FALSE(handle.is_open());

    // toggle_at opens at the rectangle; on an open popover it closes and keeps the stored rectangle.
    handle.toggle_at({ { 300, 200 }, { 0, 0 } }, *w, t.app());
    frame();
    EXPECT_EQ(t.bounds_of(*w, "content"), (ui::Bounds { { 295, 200 }, { 120, 60 } }));
    handle.toggle_at({ { 500, 500 }, { 0, 0 } }, *w, t.app());
    t.run_until_parked();
    EXPECT_FALSE(handle.is_open());
    EXPECT_EQ(handle.anchor_override(), (ui::Bounds { { 300, 200 }, { 0, 0 } }));
}

// A replaced content that is still held elsewhere may report its dismissal late; it must neither close its
// successor nor move the focus.
TEST_F(PopoverFixture, LateDismissFromAReplacedContentLeavesTheNewOneOpen)
{
    focus_owner();
    handle.open_at({ 300, 200 }, *w, t.app());
    frame();
    frame();
    ui::Entity<Menu> old = *handle.content(); // held alive, as the last frame's outside-press listener does
    handle.open_at({ 400, 300 }, *w, t.app());
    t.run_until_parked();
    ASSERT_TRUE(handle.is_open());
    EXPECT_NE(handle.content()->id(), old.id());
    frame();
    frame();
    EXPECT_EQ(t.bounds_of(*w, "content"), (ui::Bounds { { 395, 300 }, { 120, 60 } }));
    ASSERT_TRUE(content_focused());
    old.update(t.app(), [](Menu&, ui::Context<Menu>& cx) { cx.emit(DismissEvent {}); });
    t.run_until_parked();
    EXPECT_TRUE(handle.is_open());
    EXPECT_TRUE(content_focused());
    // The current content still closes normally.
    handle.notify_content(t.app());
    t.run_until_parked();
    EXPECT_FALSE(handle.is_open());
}

TEST_F(PopoverFixture, AnAnchorLeftOutForAFrameComesBackClosed)
{
    handle.show(*w, t.app(), false, false);
    frame();
    ASSERT_TRUE(handle.is_open());
    render_anchor = false;
    frame();
    render_anchor = true;
    frame();
    EXPECT_FALSE(handle.is_open());
}

} // namespace popover_test
} // namespace vh::primitives
