#include "ui/canvas.h"
#include "ui/div.h"
#include "ui/test/test_app.h"

#include <gtest/gtest.h>

using namespace vh::ui;

namespace {

struct Split {
    int renders { 0 };
    float sidebar_min { 240 };
    AnyElement render(Window&, Context<Split>&)
    {
        ++renders;
        return div()
            .id("root")
            .flex()
            .size_full()
            .child(div().id("sidebar").flex_1().min_w(px(sidebar_min)).h(px(10)))
            .child(div().id("body").flex_1().min_w(px(sidebar_min)).h(px(10)));
    }
};

struct Counter {
    int value { 0 };
};

struct StateProbe {
    bool show { true };
    std::vector<int> seen;
    AnyElement render(Window& window, Context<StateProbe>&)
    {
        if (!show)
            return div();
        return div().id("holder").child(canvas(
            [this](Bounds, Window& w, App&) {
                GlobalElementId gid = w.current_global_id();
                gid.path.push_back(ElementId("probe"));
                int n = w.with_element_state<int>(gid, [](std::optional<int> prev) {
                    int next = prev.value_or(0) + 1;
                    return std::pair { next, next };
                });
                seen.push_back(n);
                return 0;
            },
            [](Bounds, int&, Window&, App&) {}));
        (void)window;
    }
};

} // namespace

TEST(Window, RendersLaysOutAndReportsBoundsById)
{
    test::TestApp t;
    auto h = t.open_window<Split>({ 1000, 600 }, [](Window&, App& app) { return app.new_entity<Split>([] { return Split {}; }); });
    Window& w = *h.window(t.app());
    EXPECT_EQ(t.bounds_of(w, "sidebar"), (Bounds { { 0, 0 }, { 500, 10 } }));
    EXPECT_EQ(t.bounds_of(w, "root.body"), (Bounds { { 500, 0 }, { 500, 10 } }));
    w.resize({ 400, 600 });
    t.draw(w);
    EXPECT_EQ(t.bounds_of(w, "body"), (Bounds { { 240, 0 }, { 240, 10 } }));
}

TEST(Window, NotifyRedrawsOnlyWindowsThatRenderedTheView)
{
    test::TestApp t;
    auto a = t.open_window<Split>({ 300, 200 }, [](Window&, App& app) { return app.new_entity<Split>([] { return Split {}; }); });
    auto b = t.open_window<Split>({ 300, 200 }, [](Window&, App& app) { return app.new_entity<Split>([] { return Split {}; }); });
    Window& wa = *a.window(t.app());
    Window& wb = *b.window(t.app());
    EXPECT_FALSE(wa.is_dirty());
    (void)a.update(t.app(), [](Split&, Window&, Context<Split>& cx) { cx.notify(); });
    EXPECT_TRUE(wa.is_dirty());
    EXPECT_FALSE(wb.is_dirty());
    t.draw_dirty();
    EXPECT_EQ(a.root_entity()->read(t.app()).renders, 2);
    EXPECT_EQ(b.root_entity()->read(t.app()).renders, 1);
}

TEST(Window, NextFrameNestingRunsTwoFramesLater)
{
    test::TestApp t;
    auto h = t.open_window<Split>({ 300, 200 }, [](Window&, App& app) { return app.new_entity<Split>([] { return Split {}; }); });
    Window& w = *h.window(t.app());
    uint64_t start = w.frame_count();
    uint64_t outer_at = 0, inner_at = 0;
    w.on_next_frame([&](Window& win, App&) {
        outer_at = win.frame_count() + 1; // runs at the start of the frame about to be drawn
        win.on_next_frame([&](Window& win2, App&) { inner_at = win2.frame_count() + 1; });
    });
    t.draw(w);
    t.draw(w);
    EXPECT_EQ(outer_at, start + 1);
    EXPECT_EQ(inner_at, start + 2);
}

TEST(Window, CloseVetoKeepsTheWindowOpenAndHandlesFailAfterClose)
{
    test::TestApp t;
    auto h = t.open_window<Split>({ 300, 200 }, [](Window&, App& app) { return app.new_entity<Split>([] { return Split {}; }); });
    Window& w = *h.window(t.app());
    bool allow = false;
    w.on_should_close([&](Window&, App&) { return allow; });
    EXPECT_FALSE(w.request_close());
    EXPECT_EQ(t->windows().size(), 1u);
    EXPECT_TRUE(h.update(t.app(), [](Split&, Window&, Context<Split>&) { return 1; }).has_value());
    allow = true;
    EXPECT_TRUE(w.request_close());
    t.run_until_parked();
    EXPECT_TRUE(t->windows().empty());
    EXPECT_FALSE(h.update(t.app(), [](Split&, Window&, Context<Split>&) { return 1; }).has_value());
    EXPECT_TRUE(t->is_quitting()); // the last window closed
}

TEST(Window, ElementStateSurvivesExactlyWhileRendered)
{
    test::TestApp t;
    auto h = t.open_window<StateProbe>({ 100, 100 }, [](Window&, App& app) { return app.new_entity<StateProbe>([] { return StateProbe {}; }); });
    Window& w = *h.window(t.app());
    t.draw(w);
    t.draw(w);
    (void)h.update(t.app(), [](StateProbe& p, Window&, Context<StateProbe>&) { p.show = false; });
    t.draw(w); // not rendered: the state is dropped
    (void)h.update(t.app(), [](StateProbe& p, Window&, Context<StateProbe>&) { p.show = true; });
    t.draw(w);
    EXPECT_EQ(h.root_entity()->read(t.app()).seen, (std::vector<int> { 1, 2, 3, 1 }));
}

TEST(WindowDeathTest, KeyedStateTypeClashIsFatal)
{
    test::TestApp t;
    struct Clash {
        AnyElement render(Window& w, Context<Clash>&)
        {
            (void)w.use_keyed_state<int>("x", [] { return 1; });
            (void)w.use_keyed_state<std::string>("x", [] { return std::string("a"); });
            return div();
        }
    };
    EXPECT_DEATH(t.open_window<Clash>({ 10, 10 }, [](Window&, App& app) { return app.new_entity<Clash>([] { return Clash {}; }); }),
                 "keyed state .*x is a int, not a std::");
}

TEST(Window, KeyedStateLivesWhileRenderedAndItsNotifyRedraws)
{
    test::TestApp t;
    struct Owner {
        bool show { true };
        std::optional<Entity<Counter>> last;
        AnyElement render(Window& w, Context<Owner>&)
        {
            if (show)
                last = w.use_keyed_state<Counter>("counter", [] { return Counter {}; });
            return div();
        }
    };
    auto h = t.open_window<Owner>({ 10, 10 }, [](Window&, App& app) { return app.new_entity<Owner>([] { return Owner {}; }); });
    Window& w = *h.window(t.app());
    auto first = *h.root_entity()->read(t.app()).last;
    first.update(t.app(), [](Counter& c, Context<Counter>& cx) {
        c.value = 5;
        cx.notify();
    });
    EXPECT_TRUE(w.is_dirty());
    t.draw(w);
    EXPECT_EQ(h.root_entity()->read(t.app()).last->id(), first.id());
}

TEST(Window, RemOverrideStack)
{
    test::TestApp t;
    struct Rem {
        AnyElement render(Window& w, Context<Rem>&)
        {
            w.set_rem_size(16);
            auto inner = w.with_rem_size(18.0f, [&] { return w.rem_size(); });
            EXPECT_EQ(inner, 18);
            EXPECT_EQ(w.rem_size(), 16);
            return div().id("box").w(rems(2)).h(rems(1));
        }
    };
    auto h = t.open_window<Rem>({ 100, 100 }, [](Window&, App& app) { return app.new_entity<Rem>([] { return Rem {}; }); });
    EXPECT_EQ(t.bounds_of(*h.window(t.app()), "box"), (Bounds { { 0, 0 }, { 32, 16 } }));
}
