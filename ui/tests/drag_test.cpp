#include "ui/div.h"
#include "ui/test/test_app.h"

#include <gtest/gtest.h>

#include <functional>

using namespace vh::ui;

// Its own namespace: the file is compiled in a batch with the other tests.
namespace drag_test {

namespace {
struct DraggedTab {
    int index;
};
struct Other {};
struct Preview {
    AnyElement render(Window&, Context<Preview>&) { return div().size(px(10)).bg(rgb(0x00ff00)); }
};
struct Scene {
    std::function<AnyElement(Window&)> build;
    AnyElement render(Window& w, Context<Scene>&) { return build(w); }
};
} // namespace

TEST(DragDrop, ThresholdTypedTargetsEscapeAndExternalPaths)
{
    test::TestApp t;
    std::vector<std::string> log;
    auto h = t.open_window<Scene>({ 300, 100 }, [&](Window&, App& app) {
        return app.new_entity<Scene>([&] {
            return Scene { [&](Window&) {
                return AnyElement(div().flex().size_full()
                                      .child(div().id("tab").size(px(50)).on_drag(DraggedTab { 7 }, [](const DraggedTab&, Point, Window&, App& a) {
                                          return a.new_entity<Preview>([] { return Preview {}; });
                                      }))
                                      .child(div().id("other-target").size(px(50)).on_drop<Other>([&](const Other&, Window&, App&) { log.push_back("other"); }))
                                      .child(div().id("pane").size(px(50))
                                                 .drag_over<DraggedTab>([](Refinement r, const DraggedTab&) { return std::move(r).bg(rgb(0xff0000)); })
                                                 .on_drop<DraggedTab>([&](const DraggedTab& d, Window&, App&) { log.push_back("tab " + std::to_string(d.index)); })
                                                 .on_drop<ExternalPaths>([&](const ExternalPaths& p, Window&, App&) { log.push_back("paths " + p.paths.front()); })));
            } };
        });
    });
    Window& w = *h.window(t.app());
    t.simulate_mouse_down(w, { 10, 10 });
    t.simulate_mouse_move(w, { 12, 10 }, MouseButton::Left);
    EXPECT_FALSE(w.has_active_drag()); // 2 px: not yet
    t.simulate_mouse_move(w, { 13, 10 }, MouseButton::Left);
    ASSERT_TRUE(w.has_active_drag());
    EXPECT_EQ(w.active_drag<DraggedTab>()->index, 7);
    EXPECT_EQ(w.active_drag<Other>(), nullptr);
    t.simulate_mouse_move(w, { 60, 10 }, MouseButton::Left); // over the target that takes Other only
    t.simulate_mouse_up(w, { 60, 10 });
    EXPECT_FALSE(w.has_active_drag()); // released: no target took it
    EXPECT_TRUE(log.empty());

    t.simulate_mouse_down(w, { 10, 10 });
    t.simulate_mouse_move(w, { 110, 10 }, MouseButton::Left);
    auto img = t.capture_frame(w);
    EXPECT_EQ(img.at(140, 40).r, 255); // drag_over style chosen by type
    t.simulate_mouse_up(w, { 110, 10 });
    EXPECT_EQ(log, (std::vector<std::string> { "tab 7" }));

    t.simulate_mouse_down(w, { 10, 10 });
    t.simulate_mouse_move(w, { 30, 10 }, MouseButton::Left);
    ASSERT_TRUE(w.has_active_drag());
    w.stop_active_drag(); // what the Escape handler does
    t.simulate_mouse_up(w, { 110, 10 });
    EXPECT_EQ(log.size(), 1u);

    EXPECT_TRUE(w.dispatch_external_drop({ 110, 10 }, { "/tmp/report.txt" }));
    EXPECT_EQ(log.back(), "paths /tmp/report.txt");
}

// A container that follows drags of one payload type (a split divider does this): it hears every move of such a
// drag, inside or outside its bounds, with its own bounds, and nothing of other drags or plain moves.
TEST(DragDrop, DragMoveListenerHearsOnlyItsTypeWithItsBounds)
{
    test::TestApp t;
    struct Heard {
        Point position;
        Bounds bounds;
        int index;
    };
    std::vector<Heard> heard;
    auto preview = [](const auto&, Point, Window&, App& a) { return a.new_entity<Preview>([] { return Preview {}; }); };
    auto h = t.open_scene(
        [&](Window&) {
            return AnyElement(div().size_full().p(px(20)).child(
                div().id("split").flex().w(px(400)).h(px(60))
                    .on_drag_move<DraggedTab>([&](const DragMoveEvent<DraggedTab>& e, Window&, App&) {
                        heard.push_back({ e.event.position, e.bounds, e.drag.index });
                    })
                    .child(div().id("tab").size(px(40)).on_drag(DraggedTab { 3 }, preview))
                    .child(div().id("other").size(px(40)).on_drag(Other {}, preview))));
        },
        { 500, 120 });
    Window& w = *h.window(t.app());
    const Bounds split { { 20, 20 }, { 400, 60 } };
    ASSERT_EQ(t.bounds_of(w, "split"), split);

    t.simulate_mouse_move(w, { 30, 30 }); // no drag
    t.simulate_drag(w, { 70, 30 }, { 200, 30 }); // an Other drag
    EXPECT_TRUE(heard.empty());

    t.simulate_mouse_down(w, { 30, 30 });
    t.simulate_mouse_move(w, { 31, 30 }, MouseButton::Left); // within the threshold: no drag yet
    EXPECT_TRUE(heard.empty());
    t.simulate_mouse_move(w, { 200, 40 }, MouseButton::Left); // starts the drag
    ASSERT_NE(t.active_drag<DraggedTab>(w), nullptr);
    t.simulate_mouse_move(w, { -50, 40 }, MouseButton::Left); // beyond the window's left edge
    t.simulate_mouse_move(w, { 480, 110 }, MouseButton::Left); // outside the container
    t.simulate_mouse_up(w, { 480, 110 });
    t.simulate_mouse_move(w, { 100, 40 }); // after the drop
    ASSERT_EQ(heard.size(), 3u);
    const Point expected[] = { { 200, 40 }, { -50, 40 }, { 480, 110 } };
    for (size_t i = 0; i < heard.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(heard[i].position, expected[i]);
        EXPECT_EQ(heard[i].bounds, split);
        EXPECT_EQ(heard[i].index, 3);
    }
}

// simulate_drag carries a payload from one element to a drop target; simulate_external_drop delivers paths to the
// target under the pointer only.
TEST(DragDrop, SimulatedDragAndExternalDrop)
{
    test::TestApp t;
    std::vector<std::string> log;
    auto h = t.open_scene(
        [&](Window&) {
            return AnyElement(div().flex().size_full()
                                  .child(div().id("tab").size(px(50)).on_drag(DraggedTab { 5 }, [](const DraggedTab&, Point, Window&, App& a) {
                                      return a.new_entity<Preview>([] { return Preview {}; });
                                  }))
                                  .child(div().id("gap").size(px(50)))
                                  .child(div().id("pane").size(px(50))
                                             .on_drop<DraggedTab>([&](const DraggedTab& d, Window&, App&) { log.push_back("tab " + std::to_string(d.index)); })
                                             .on_drop<ExternalPaths>([&](const ExternalPaths& p, Window&, App&) {
                                                 for (auto& path : p.paths)
                                                     log.push_back("path " + path);
                                             })));
        },
        { 300, 100 });
    Window& w = *h.window(t.app());
    t.simulate_drag(w, { 10, 10 }, { 110, 10 });
    EXPECT_FALSE(w.has_active_drag());
    EXPECT_EQ(log, (std::vector<std::string> { "tab 5" }));

    EXPECT_FALSE(t.simulate_external_drop(w, { 60, 10 }, { "/tmp/a" })); // over the gap: nobody takes it
    EXPECT_TRUE(t.simulate_external_drop(w, { 120, 20 }, { "/tmp/a", "/tmp/b c" }));
    EXPECT_EQ(log, (std::vector<std::string> { "tab 5", "path /tmp/a", "path /tmp/b c" }));
}

} // namespace drag_test
