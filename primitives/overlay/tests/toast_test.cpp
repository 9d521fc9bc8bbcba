#include "primitives/overlay/front_owner.h"
#include "primitives/overlay/layer_container.h"
#include "primitives/overlay/toast_layer.h"
#include "ui/div.h"
#include "ui/test/test_app.h"

#include <gtest/gtest.h>

namespace vh::primitives {
namespace {

using namespace std::chrono_literals;

ToastOptions toast(std::string key, std::optional<ui::Duration> duration = 5s, bool mark_update = false)
{
    return ToastOptions { duration, ToastKey(std::move(key)),
                          [](const ToastRenderContext&, ui::Window&, ui::App&) -> ui::AnyElement {
                              return ui::div().h(ui::px(60)).w_full().bg(ui::white());
                          },
                          mark_update, {} };
}

struct ToastFixture : ::testing::Test {
    ui::test::TestApp t;
    ui::Entity<ToastLayer> layer = ToastLayer::install(t.app(), std::nullopt);

    template<typename F>
    auto with_layer(F&& fn)
    {
        return layer.update(t.app(), [&](ToastLayer& l, ui::Context<ToastLayer>& cx) { return fn(l, cx); });
    }
    const ToastLayer& l() { return layer.read(t.app()); }
    const ToastEntry& entry(size_t i) { return l().toasts.at(i); }
    void show(ToastOptions o, ui::Window* w = nullptr)
    {
        with_layer([&](ToastLayer& tl, ui::Context<ToastLayer>& cx) { tl.show(std::move(o), w, cx); });
    }
    void hover_toast(size_t i, bool state)
    {
        uint64_t id = entry(i).id;
        with_layer([&](ToastLayer& tl, ui::Context<ToastLayer>& cx) { tl.set_toast_hovered(id, state, cx); });
    }
    void hover_stack(bool state)
    {
        with_layer([&](ToastLayer& tl, ui::Context<ToastLayer>& cx) { tl.set_stack_hovered(state, cx); });
    }
    ui::Window& open_window()
    {
        auto h = t.open_scene([](ui::Window&) -> ui::AnyElement {
            return ui::div().size_full().child(toast_layer_root_element());
        }, { 800, 600 });
        return *h.window(t.app());
    }
};

TEST_F(ToastFixture, HoverPausesTheCountdownAndKeepsTheTimeAlreadySpent)
{
    show(toast("a"));
    t.advance_clock(2s);
    hover_toast(0, true);
    EXPECT_EQ(entry(0).remaining, 3s);
    EXPECT_FALSE(entry(0).armed_at);
    t.advance_clock(1h);
    EXPECT_FALSE(entry(0).closing);
    hover_toast(0, false);
    t.advance_clock(2999ms);
    EXPECT_FALSE(entry(0).closing);
    t.advance_clock(1ms);
    EXPECT_TRUE(entry(0).closing);
}

TEST_F(ToastFixture, TheStackPausesOnlyWhenItHoldsTwoLiveToasts)
{
    show(toast("a"));
    hover_stack(true);
    EXPECT_TRUE(entry(0).armed_at) << "a single toast never opens the stack";
    hover_stack(false);
    show(toast("b"));
    hover_stack(true);
    EXPECT_FALSE(entry(0).armed_at);
    EXPECT_FALSE(entry(1).armed_at);
    t.advance_clock(10s);
    EXPECT_FALSE(entry(0).closing);
    EXPECT_FALSE(entry(1).closing);
}

TEST_F(ToastFixture, TimeThatRanOutWhilePausedDismissesOnResume)
{
    show(toast("a", 1s));
    with_layer([](ToastLayer& tl, ui::Context<ToastLayer>&) { tl.toasts[0].armed_at = tl.toasts[0].armed_at.value() - 2s; });
    hover_toast(0, true);
    EXPECT_EQ(entry(0).remaining, 0s);
    hover_toast(0, false);
    EXPECT_TRUE(entry(0).closing);
}

TEST_F(ToastFixture, WithoutADurationAToastStays)
{
    show(toast("a", std::nullopt));
    t.advance_clock(1h);
    EXPECT_FALSE(entry(0).closing);
    EXPECT_FALSE(entry(0).armed_at);
}

TEST_F(ToastFixture, ShowingTheSameKeyReplacesInPlaceAndRestartsTheDelay)
{
    show(toast("a"));
    show(toast("b"));
    uint64_t id = entry(0).id;
    t.advance_clock(4s);
    show(toast("a"));
    ASSERT_EQ(l().toasts.size(), 2u);
    EXPECT_EQ(entry(0).id, id);
    EXPECT_FALSE(entry(0).updated_at) << "no pulse without mark_update";
    t.advance_clock(4s);
    EXPECT_FALSE(entry(0).closing);
    EXPECT_TRUE(entry(1).closing);
    // A leaving toast comes back.
    show(toast("b"));
    EXPECT_FALSE(entry(1).closing);
}

TEST_F(ToastFixture, TheVisibleLimitDismissesTheOldestFromPositionZero)
{
    ui::Window& w = open_window();
    for (const char* k : { "a", "b", "c", "d" })
        show(toast(k), &w);
    EXPECT_TRUE(entry(0).closing);
    EXPECT_EQ(entry(0).dismiss_position, 0u);
    EXPECT_EQ(entry(0).dismiss_offset, 0);
    EXPECT_EQ(entry(0).dismiss_scale, 1);
    EXPECT_EQ(l().visible_ids(), (std::vector<uint64_t> { entry(1).id, entry(2).id, entry(3).id }));

    // Without a window the overflow goes at once; a limit of 0 acts as 1.
    with_layer([](ToastLayer& tl, ui::Context<ToastLayer>&) { tl.max_visible = 0; });
    with_layer([](ToastLayer& tl, ui::Context<ToastLayer>& cx) { tl.enforce_max_visible(nullptr, cx); });
    ASSERT_EQ(l().live_count(), 1u);
    EXPECT_EQ(l().visible_ids().size(), 1u);
}

TEST_F(ToastFixture, DismissFreezesThePlaceInTheStack)
{
    struct Case {
        uint32_t pos;
        float offset, scale;
    };
    for (Case c : { Case { 0, 0, 1 }, Case { 1, 14, 0.95f }, Case { 6, 84, 0.7f }, Case { 7, 98, 0.7f } }) {
        SCOPED_TRACE(c.pos);
        auto p = collapsed_toast_placement(c.pos);
        EXPECT_FLOAT_EQ(p.offset, c.offset);
        EXPECT_FLOAT_EQ(p.scale, c.scale);
    }

    // An open stack: the newer toasts' heights (60, and 48 unmeasured) plus the gap for each.
    for (const char* k : { "a", "b", "c" })
        show(toast(k));
    with_layer([](ToastLayer& tl, ui::Context<ToastLayer>&) {
        tl.max_visible = 5;
        tl.expanded = true;
        tl.toasts[1].measured->size.height = 60;
    });
    uint64_t id = entry(0).id;
    with_layer([&](ToastLayer& tl, ui::Context<ToastLayer>& cx) { tl.dismiss("a", id, cx); });
    EXPECT_EQ(entry(0).dismiss_position, 2u);
    EXPECT_FLOAT_EQ(entry(0).dismiss_offset, 60 + 48 + 28);
    EXPECT_FLOAT_EQ(entry(0).dismiss_scale, 1);
    // A second dismiss changes nothing; a wrong key finds nothing.
    with_layer([&](ToastLayer& tl, ui::Context<ToastLayer>& cx) {
        tl.expanded = false;
        tl.dismiss("a", id, cx);
        tl.dismiss("x", tl.toasts[1].id, cx);
    });
    EXPECT_FLOAT_EQ(entry(0).dismiss_offset, 136);
    EXPECT_FALSE(entry(1).closing);
}

TEST_F(ToastFixture, ALeavingToastIsRemovedAfterItsExit)
{
    // The presence animation asks for 180 ms of exit.
    with_layer([](ToastLayer& tl, ui::Context<ToastLayer>&) {
        tl.wrapper = [](ui::AnyElement content, const Presence& p, ui::Window&, ui::App&) {
            if (!p.visible)
                *p.linger = 180ms;
            return content;
        };
    });
    ui::Window& w = open_window();
    show(toast("a", 1s), &w);
    t.draw(w);
    t.advance_clock(1s);
    EXPECT_TRUE(entry(0).closing);
    t.draw(w);
    t.advance_clock(179ms);
    EXPECT_EQ(l().toasts.size(), 1u);
    t.advance_clock(1ms);
    EXPECT_TRUE(l().toasts.empty());

    // Without an exit animation it goes on the next turn.
    with_layer([](ToastLayer& tl, ui::Context<ToastLayer>&) { tl.wrapper.reset(); });
    show(toast("b", 1s), &w);
    t.draw(w);
    t.advance_clock(1s);
    t.draw(w);
    t.run_until_parked();
    EXPECT_TRUE(l().toasts.empty());
}

// The stack's render starts one removal per leaving toast: those it has started are not offered again, live
// toasts never are, and each offer carries the toast's key and how long its exit runs.
TEST(ToastTasks, OnlyClosingToastsWithoutATaskAreOffered)
{
    std::vector<ToastEntry> entries;
    for (uint64_t id : { 1, 2, 3 })
        entries.emplace_back(id, toast("t" + std::to_string(id)));
    entries[0].closing = entries[2].closing = true;
    entries[2].linger = std::make_shared<ui::Duration>(180ms);
    std::map<uint64_t, ui::Task<void>> tasks;
    auto numbers = [](const std::vector<ToastTaskItem>& items) {
        std::vector<uint64_t> out;
        for (const auto& i : items)
            out.push_back(i.entry_number);
        return out;
    };
    auto offered = closing_toasts_without_task(entries, 0, tasks);
    EXPECT_EQ(numbers(offered), (std::vector<uint64_t> { 1, 3 }));
    ASSERT_EQ(offered.size(), 2u);
    EXPECT_EQ(offered[1].key, ToastKey(std::string("t3")));
    EXPECT_EQ(offered[1].linger, 180ms);
    tasks.emplace(3, ui::Task<void> {});
    EXPECT_EQ(numbers(closing_toasts_without_task(entries, 0, tasks)), (std::vector<uint64_t> { 1 }));
    EXPECT_TRUE(closing_toasts_without_task(entries, 1, tasks).empty());
}

TEST_F(ToastFixture, TheStackSitsBottomRightSixteenPixelsIn)
{
    ui::Window& w = open_window();
    show(toast("a"), &w);
    t.draw(w);
    t.draw(w);
    auto stack = t.bounds_of(w, "toast-stack");
    ASSERT_TRUE(stack);
    EXPECT_FLOAT_EQ(stack->right(), 800 - 16);
    EXPECT_FLOAT_EQ(stack->bottom(), 600 - 16);
    EXPECT_FLOAT_EQ(stack->size.width, 356);
    EXPECT_FLOAT_EQ(entry(0).measured->size.height, 60);
    auto image = t.capture_frame(w);
    EXPECT_EQ(image.at(800 - 16 - 10, 600 - 16 - 10).r, 255);
    EXPECT_NE(image.at(800 - 10, 600 - 10).r, 255);
}

// A toast of the owner not in front is kept and not drawn, nor does it hold a place in the stack; drawn again once
// its owner is in front, the layer redrawing by itself when the owner in front changes. A toast of no owner is
// everyone's.
TEST_F(ToastFixture, AnotherOwnersToastWaitsUndrawn)
{
    ui::Window& w = open_window();
    std::string front = "a";
    set_front_owner_source([&front](ui::App&) { return front; }, t.app());
    auto owned = [](std::string key, std::string owner) {
        ToastOptions o = toast(std::move(key), std::nullopt);
        o.owner = std::move(owner);
        return o;
    };
    show(owned("copied", "a"), &w);
    show(owned("shared", ""), &w);
    t.draw(w);
    t.draw(w);
    auto shown = [&] { return t.bounds_of(w, "toast-stack"); };
    ASSERT_TRUE(shown());
    float both = shown()->size.height;

    front = "b";
    front_owner_changed(t.app());
    t.run_until_parked();
    t.draw(w);
    t.draw(w);
    ASSERT_TRUE(shown());
    EXPECT_LT(shown()->size.height, both) << "the other owner's toast still held a place in the stack";
    EXPECT_EQ(l().toasts.size(), 2u) << "the waiting toast was dropped";
    EXPECT_EQ(l().toasts[0].options.key, ToastKey("copied")) << "the waiting toast lost its place";
    show(owned("only-b", "b"), &w);
    t.draw(w);

    front = "a";
    front_owner_changed(t.app());
    t.run_until_parked();
    t.draw(w);
    t.draw(w);
    EXPECT_EQ(l().toasts.size(), 3u);
    EXPECT_EQ(l().toasts[0].options.key, ToastKey("copied"));
    EXPECT_FLOAT_EQ(shown()->size.height, both) << "back in front, its toast is drawn again";
}

// The visible limit is about what is drawn: the toasts of another owner, waiting unseen, neither count towards it
// nor are dismissed to make room for those in front.
TEST_F(ToastFixture, TheVisibleLimitLeavesAnotherOwnersToastsWaiting)
{
    ui::Window& w = open_window();
    std::string front = "a";
    set_front_owner_source([&front](ui::App&) { return front; }, t.app());
    auto owned = [](std::string key, std::string owner) {
        ToastOptions o = toast(std::move(key), std::nullopt);
        o.owner = std::move(owner);
        return o;
    };
    show(owned("from-a", "a"), &w);
    front = "b";
    front_owner_changed(t.app());
    for (const char* k : { "b1", "b2", "b3" })
        show(owned(k, "b"), &w);
    ASSERT_EQ(l().toasts.size(), 4u) << "a's waiting toast was dismissed to make room for b's";
    EXPECT_EQ(entry(0).options.key, ToastKey("from-a"));
    EXPECT_EQ(l().live_count(), 4u);
    show(owned("b4", "b"), &w);
    EXPECT_TRUE(entry(1).closing) << "b's oldest stays past the limit";
    EXPECT_FALSE(entry(0).closing);
}

// A toast's time runs only while it is drawn: its countdown pauses while another owner is in front, or while its
// owner's screen is hidden (held), and goes on with what it had left when its owner is back; one shown while its
// owner is away starts its full time on its return. A toast of no owner counts down whoever is in front.
TEST_F(ToastFixture, AnOwnedToastCountsDownOnlyWhileItsOwnerIsInFront)
{
    std::string front = "a";
    set_front_owner_source([&front](ui::App&) { return front; }, t.app());
    auto owned = [](std::string key, std::string owner) {
        ToastOptions o = toast(std::move(key), 5s);
        o.owner = std::move(owner);
        return o;
    };
    auto bring = [&](std::string owner) {
        front = std::move(owner);
        front_owner_changed(t.app());
        t.run_until_parked();
    };
    show(owned("installed", "a"));
    show(owned("shared", ""));
    t.advance_clock(2s);
    bring("b");
    show(owned("later", "a")); // its work ended while b was in front
    t.advance_clock(1h);
    ASSERT_EQ(l().toasts.size(), 3u);
    EXPECT_FALSE(entry(0).closing) << "a's toast counted down while b was in front";
    EXPECT_EQ(entry(0).remaining, 3s);
    EXPECT_FALSE(entry(2).closing) << "a toast shown while its owner was away counted down unseen";
    EXPECT_TRUE(entry(1).closing) << "a toast of no owner stopped counting";

    bring(""); // the lock screen: nobody's
    t.advance_clock(1h);
    EXPECT_FALSE(entry(0).closing);
    bring("a");
    // Its owner in front but its screen hidden (the sync before the workspace shows): held, it keeps its time.
    hold_owned_toasts(true, t.app());
    t.advance_clock(1h);
    EXPECT_FALSE(entry(0).closing) << "a's toast ran out while held";
    hold_owned_toasts(false, t.app());
    t.advance_clock(2999ms);
    EXPECT_FALSE(entry(0).closing) << "back in front, a's toast did not go on with what it had left";
    t.advance_clock(1ms);
    EXPECT_TRUE(entry(0).closing);
    EXPECT_FALSE(entry(2).closing);
    t.advance_clock(2s);
    EXPECT_TRUE(entry(2).closing);
}

// A toast dismissed while it is not drawn (its owner is not in front) would never run its exit: it goes at once,
// and is not drawn when its owner comes back. So does one dismissed just before its owner left, its exit not begun.
TEST_F(ToastFixture, AToastDismissedUndrawnGoesAtOnce)
{
    with_layer([](ToastLayer& tl, ui::Context<ToastLayer>&) {
        tl.wrapper = [](ui::AnyElement content, const Presence& p, ui::Window&, ui::App&) {
            if (!p.visible)
                *p.linger = 180ms;
            return content;
        };
    });
    ui::Window& w = open_window();
    std::string front = "a";
    set_front_owner_source([&front](ui::App&) { return front; }, t.app());
    auto owned = [](std::string key) {
        ToastOptions o = toast(std::move(key), std::nullopt);
        o.owner = "a";
        return o;
    };
    for (bool dismissed_in_front : { false, true }) {
        SCOPED_TRACE(dismissed_in_front ? "dismissed, then its owner left" : "dismissed after its owner left");
        ToastHandle handle = show_toast(t.app(), owned("uploading"), &w);
        t.draw(w);
        t.draw(w);
        if (dismissed_in_front)
            handle.dismiss(t.app());
        front = "b";
        front_owner_changed(t.app());
        t.run_until_parked();
        t.draw(w);
        if (!dismissed_in_front)
            handle.dismiss(t.app());
        t.draw(w);
        EXPECT_TRUE(l().toasts.empty()) << "the dismissed toast was kept";
        front = "a";
        front_owner_changed(t.app());
        t.run_until_parked();
        t.draw(w);
        EXPECT_FALSE(t.bounds_of(w, "toast-stack")) << "the dismissed toast is drawn for its owner";
        EXPECT_TRUE(l().toasts.empty());
    }
}

TEST_F(ToastFixture, AReshowWithMarkUpdatePulsesOnlyWhenShown)
{
    ui::Window& w = open_window();
    show(toast("a", 5s, true), &w);
    EXPECT_FALSE(entry(0).updated_at) << "not measured yet: not on screen";
    show(toast("a", 5s, true), &w);
    EXPECT_FALSE(entry(0).updated_at);
    t.draw(w);
    t.advance_clock(1s);
    show(toast("a", 5s, true), &w);
    ASSERT_TRUE(entry(0).updated_at);
    EXPECT_EQ(*entry(0).updated_at, t->now());
    show(toast("a", 5s, false), &w);
    EXPECT_FALSE(entry(0).updated_at);
}

TEST_F(ToastFixture, HoveringTheToastInTheWindowPausesIt)
{
    ui::Window& w = open_window();
    show(toast("a", 2s), &w);
    t.draw(w);
    t.draw(w);
    t.simulate_mouse_move(w, { 700, 560 });
    EXPECT_TRUE(entry(0).hovered);
    t.advance_clock(5s);
    EXPECT_FALSE(entry(0).closing);
    t.simulate_mouse_move(w, { 10, 10 });
    t.advance_clock(2s);
    EXPECT_TRUE(entry(0).closing);
}

// The window's toast layer under a screen that conceals it, as the lock and the sync screens do.
struct ConcealedToastFixture : ToastFixture {
    std::shared_ptr<bool> hidden = std::make_shared<bool>(false);
    ui::Window* w = nullptr;
    void SetUp() override
    {
        auto flag = hidden;
        auto h = t.open_scene([flag](ui::Window&) -> ui::AnyElement {
            return ui::div().size_full().child(ui::div().size_full().conceal(*flag).child(toast_layer_root_element()));
        }, { 800, 600 });
        w = h.window(t.app());
    }
    // Draws until nothing moves and the layer has heard what the last frame drew.
    void settle()
    {
        for (int i = 0; i < 20; ++i) {
            t.draw(*w);
            t.advance_clock(20ms);
        }
        t.draw(*w);
    }
    // Two frames: the one that hides or shows the layer, and the one after it that knows what is under the pointer.
    void conceal(bool on)
    {
        *hidden = on;
        w->refresh();
        t.draw(*w);
        t.draw(*w);
    }
};

// A toast's time runs only while it is drawn, whoever it belongs to: behind the lock a toast of no owner keeps what
// it had left, and one shown there waits from the start.
TEST_F(ConcealedToastFixture, AToastsTimeRunsOnlyWhileItIsDrawn)
{
    show(toast("update-check", 5s), w);
    t.draw(*w);
    t.draw(*w);
    t.advance_clock(2s);
    conceal(true);
    show(toast("shown-behind", 5s), w);
    t.draw(*w);
    t.advance_clock(1h);
    ASSERT_EQ(l().toasts.size(), 2u);
    EXPECT_FALSE(entry(0).closing) << "a toast of no owner ran out behind the lock";
    EXPECT_EQ(entry(0).remaining, 3s);
    EXPECT_FALSE(entry(1).closing) << "a toast shown behind the lock counted down unseen";
    conceal(false);
    t.advance_clock(3s - 1ms);
    EXPECT_FALSE(entry(0).closing) << "drawn again, it did not go on with what it had left";
    t.advance_clock(1ms);
    EXPECT_TRUE(entry(0).closing);
    t.advance_clock(2s);
    EXPECT_TRUE(entry(1).closing);
}

// The pointer on a toast when the lock comes: the toast is no longer under it once hidden. Back, it pauses again
// only when the pointer is on it then.
TEST_F(ConcealedToastFixture, APointerOnAToastWhenItIsHiddenLeavesItWithTheHiding)
{
    struct Case {
        const char* name;
        bool pointer_moves_while_hidden;
    };
    for (Case c : { Case { "the pointer moves to the lock screen's field", true },
                    Case { "the pointer stays where the toast was", false } }) {
        SCOPED_TRACE(c.name);
        show(toast("copied", 5s), w);
        settle();
        t.simulate_mouse_move(*w, { 700, 560 });
        ASSERT_TRUE(entry(0).hovered);
        conceal(true);
        EXPECT_FALSE(entry(0).hovered);
        EXPECT_FALSE(l().hovered);
        if (c.pointer_moves_while_hidden)
            t.simulate_mouse_move(*w, { 400, 300 });
        conceal(false);
        if (c.pointer_moves_while_hidden) {
            t.advance_clock(5s);
            EXPECT_TRUE(l().toasts.empty() || entry(0).closing) << "the toast never went after the unlock";
        } else {
            EXPECT_TRUE(entry(0).hovered) << "drawn again under the pointer, it is under the pointer";
            t.advance_clock(1h);
            ASSERT_FALSE(l().toasts.empty());
            EXPECT_FALSE(entry(0).closing);
            t.simulate_mouse_move(*w, { 400, 300 });
            t.advance_clock(5s);
            EXPECT_TRUE(l().toasts.empty() || entry(0).closing);
        }
        clear_toasts(t.app());
        settle();
    }
}

// Two toasts, the pointer on the front one: the back one peeks out under the pointer too. The stack opens and the
// back one glides out from under the still pointer: it is no longer hovered, and once the pointer leaves (or the
// front one is closed from under it) both go within their time.
TEST_F(ConcealedToastFixture, AToastGlidingFromUnderTheStillPointerIsNotHovered)
{
    for (bool close_front : { false, true }) {
        SCOPED_TRACE(close_front ? "the front one closed by hand" : "the pointer leaves the stack");
        ToastHandle copied = show_toast(t.app(), toast("copied", 5s), w);
        ToastHandle failed = show_toast(t.app(), toast("failed", 5s), w);
        settle();
        t.simulate_mouse_move(*w, { 700, 540 }); // on the front toast and on the strip of the back one behind it
        ASSERT_TRUE(l().hovered);
        settle();
        ASSERT_GT(t.bounds_of(*w, "toast-stack")->size.height, 120) << "the hovered stack did not open";
        EXPECT_FALSE(entry(0).hovered) << "the back toast stays hovered after gliding away";
        EXPECT_TRUE(entry(1).hovered);
        t.advance_clock(2s);
        if (close_front) {
            failed.dismiss(t.app());
            settle(); // "copied" glides to the front, under the pointer
            t.simulate_mouse_move(*w, { 600, 560 });
        }
        t.simulate_mouse_move(*w, { 300, 200 });
        settle();
        t.advance_clock(5s);
        settle();
        EXPECT_TRUE(l().toasts.empty()) << "a toast stayed after the pointer left the stack";
        clear_toasts(t.app());
        settle();
    }
}

TEST_F(ToastFixture, AHandleOutlivingItsLayerDoesNothing)
{
    ToastHandle h = show_toast(t.app(), toast("a"));
    EXPECT_NE(h.id, 0u);
    h.dismiss(t.app());
    EXPECT_TRUE(entry(0).closing);
    t->remove_global<ToastLayerGlobal>();
    layer = {};
    t.run_until_parked();
    h.dismiss(t.app());
    EXPECT_EQ(show_toast(t.app(), toast("b")).id, 0u);
}

TEST(ToastContainer, WithoutTheGlobalItDrawsNothing)
{
    ui::test::TestApp t;
    auto h = t.open_scene([](ui::Window&) -> ui::AnyElement { return ui::div().size_full().child(toast_layer_root_element()); },
                          { 200, 100 });
    ui::Window& w = *h.window(t.app());
    EXPECT_TRUE(t.bounds_of(w, "toast-container"));
    EXPECT_FALSE(t.bounds_of(w, "toast-stack"));
}

// Clearing takes every toast out at once, those with a countdown too, and the countdowns end with them.
TEST_F(ToastFixture, ClearTakesEveryToastAndItsCountdownAway)
{
    show(toast("a"));
    show(toast("b", std::nullopt));
    ASSERT_EQ(l().toasts.size(), 2u);
    clear_toasts(t.app());
    EXPECT_TRUE(l().toasts.empty());
    EXPECT_TRUE(l().timers.empty());
    t.advance_clock(10s);
    EXPECT_TRUE(l().toasts.empty());
    show(toast("c"));
    EXPECT_EQ(l().live_count(), 1u);
}

} // namespace
} // namespace vh::primitives
