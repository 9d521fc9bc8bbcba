#include "ui/div.h"
#include "ui/test/test_app.h"

#include <gtest/gtest.h>

#include <functional>

using namespace vh::ui;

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
