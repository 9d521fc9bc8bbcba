#include "ui/pointer_follow.h"

#include "ui/canvas.h"
#include "ui/div.h"
#include "ui/test/test_app.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace vh::ui;

// Its own namespace: the file is compiled in a batch with the other tests.
namespace pointer_follow_test {

namespace {

struct FollowScene {
    std::function<AnyElement(Window&)> build;
    AnyElement render(Window& w, Context<FollowScene>&) { return build(w); }
};

} // namespace

// A gesture's listeners hear the pointer over an element that keeps the move to itself (as a window frame's content
// does), past the window's edges with the button held, and the release out there; a bubble-phase window listener
// hears none of the stopped moves. Registered while painting, they last one frame, as every paint-time listener.
TEST(PointerFollow, MovesAndReleasesEverywhereWhileRegistered)
{
    test::TestApp t;
    std::vector<Point> followed, bubbled, released;
    bool follow = true;
    auto h = t.open_window<FollowScene>({ 200, 200 }, [&](Window&, App& app) {
        return app.new_entity<FollowScene>([&] {
            return FollowScene { [&](Window&) {
                auto listeners = canvas([](Bounds, Window&, App&) { return 0; }, [&](Bounds, int&, Window& w, App&) {
                    if (!follow)
                        return;
                    follow_pointer_moves(w, [&](const MouseMoveEvent& e, Window&, App&) { followed.push_back(e.position); });
                    follow_pointer_releases(w, [&](const MouseUpEvent& e, Window&, App&) { released.push_back(e.position); });
                    w.on_mouse_event<MouseMoveEvent>([&](const MouseMoveEvent& e, DispatchPhase phase, Window&, App&) {
                        if (phase == DispatchPhase::Bubble)
                            bubbled.push_back(e.position);
                    });
                });
                return AnyElement(div()
                                      .id("frame-content")
                                      .size_full()
                                      .on_mouse_move([](const MouseMoveEvent&, Window& w, App&) { w.stop_propagation(); })
                                      .child(div().id("strip").h(px(40)).w_full())
                                      .child(std::move(listeners).size(px(100))));
            } };
        });
    });
    Window& w = *h.window(t.app());
    t.draw(w);

    const std::vector<Point> path { { 50, 80 }, { 50, 20 }, { 50, -30 }, { 260, 100 }, { 100, 340 } };
    for (Point p : path)
        t.simulate_mouse_move(w, p, MouseButton::Left);
    t.simulate_mouse_up(w, { 100, 340 });
    EXPECT_EQ(followed, path);
    EXPECT_EQ(released, (std::vector<Point> { { 100, 340 } }));
    // Only the moves outside the window, over no element, got past the frame's content.
    EXPECT_EQ(bubbled, (std::vector<Point> { { 50, -30 }, { 260, 100 }, { 100, 340 } }));

    follow = false;
    w.refresh();
    t.draw(w);
    t.simulate_mouse_move(w, { 60, 60 }, MouseButton::Left);
    t.simulate_mouse_up(w, { 60, 60 });
    EXPECT_EQ(followed.size(), path.size());
    EXPECT_EQ(released.size(), 1u);
}

} // namespace pointer_follow_test
