// tab_bar_frame: a 1000×120 headless window whose top row is the workspace's tab bar over 50 closable tabs (plus
// "Vault" and "SFTP"). Two series of whole frames (input, layout, prepaint and paint): the strip wheel-scrolled
// 40 px at a time from one end to the other and back, and a tab dragged from the start of the strip to its right
// edge and held there while edge scrolling carries the strip to its end. Prints the median and the 95th
// percentile of each; goal ≤ 8 ms for both. With VH_BENCH_SMOKE set it runs one short round (CI's smoke run).
#include "app/tabs/tab_bar.h"
#include "app/theme/app_theme.h"
#include "bench/programs.h"
#include "primitives/actions/register_actions.h"
#include "primitives/text/text_bindings.h"
#include "ui/div.h"
#include "ui/test/test_app.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace tab_bar_frame {

using namespace vh;
using namespace vh::app;
using Clock = std::chrono::steady_clock;

struct Blank {
    ui::AnyElement render(ui::Window&, ui::Context<Blank>&) { return ui::AnyElement(""); }
};

struct Workspace {
    ui::Entity<TabManager> manager;
    ui::AnyElement render(ui::Window&, ui::Context<Workspace>&)
    {
        return ui::div().size_full().flex_col().child(
            ui::div().h(ui::px(40)).w_full().flex().items_center().px(ui::px(8)).child(ui::component(TabBar(manager))));
    }
};

double ms_since(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

struct Stat {
    double median { 0 }, p95 { 0 };
};

Stat summarise(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    return { times[times.size() / 2], times[std::min(times.size() - 1, size_t(double(times.size()) * 0.95))] };
}

int run()
{
    bool quick = std::getenv("VH_BENCH_SMOKE") != nullptr;
    constexpr double goal_ms = 8;
    ui::test::TestApp t;
    primitives::register_widget_actions();
    primitives::single_line_input_bindings(t.app());
    init_theme(t.app(), ThemeChoice {}, WindowAppearance::Dark);
    auto blank = [&] { return ui::AnyView(t->new_entity<Blank>([] { return Blank {}; })); };
    auto manager = t->new_entity<TabManager>([&] { return TabManager("Vault", TabIcon::named("vault"), blank()); });
    manager.update(t.app(), [&](TabManager& m, ui::Context<TabManager>& cx) {
        m.add_tab("SFTP", TabIcon::named("folder-transfer"), blank(), cx);
        for (int i = 0; i < 50; ++i)
            m.open_tab(i % 3 ? "deploy@web-" + std::to_string(i) : "Terminal", TabIcon::named("square-terminal"), blank(),
                       std::nullopt, cx);
        m.activate_tab(0, cx);
    });
    auto h = t.open_window<Workspace>({ 1000, 120 }, [&](ui::Window&, ui::App& app) {
        return app.new_entity<Workspace>([&] { return Workspace { manager }; });
    });
    ui::Window& w = *h.window(t.app());
    w.set_active(true);
    t.draw(w);
    auto strip = t.bounds_of(w, "tab-bar-strip");
    if (!strip) {
        std::fprintf(stderr, "the tab strip was not laid out\n");
        return 1;
    }
    float y = strip->origin.y + strip->size.height / 2;

    // Wheel scrolling, end to end and back.
    std::vector<double> wheel;
    int wheel_steps = quick ? 10 : 120;
    for (int round = 0; round < (quick ? 1 : 3); ++round) {
        for (int dir : { 1, -1 }) {
            for (int i = 0; i < wheel_steps; ++i) {
                auto t0 = Clock::now();
                // The simulated input draws the frame it causes (and only that one).
                t.simulate_scroll(w, { strip->origin.x + 200, y }, { 0, float(-40 * dir) });
                t.draw_dirty();
                wheel.push_back(ms_since(t0));
            }
        }
    }

    // A drag from the start of the strip to its right edge, held there while the strip scrolls to its end.
    std::vector<double> drag;
    for (int round = 0; round < (quick ? 1 : 3); ++round) {
        t.simulate_scroll(w, { strip->origin.x + 200, y }, { 0, 100000 });
        t.draw(w);
        // The first closable tab in the strip (the previous round's drop moved the one dragged before).
        std::string first_id = "tab#" + std::to_string(manager.read(t.app()).tabs()[2].id);
        auto first = t.bounds_of(w, first_id);
        if (!first) {
            std::fprintf(stderr, "the first closable tab was not laid out\n");
            return 1;
        }
        ui::Point from { first->origin.x + first->size.width / 2, y };
        t.simulate_mouse_down(w, from);
        float edge = strip->origin.x + strip->size.width - 1;
        int moves = quick ? 20 : 400;
        for (int i = 0; i < moves; ++i) {
            float x = std::min(edge, from.x + 4 + float(i) * 8);
            auto t0 = Clock::now();
            t.simulate_mouse_move(w, { x, y }, ui::MouseButton::Left);
            t.draw_dirty();
            drag.push_back(ms_since(t0));
        }
        t.simulate_mouse_up(w, { edge, y });
        t.draw(w);
    }

    Stat ws = summarise(wheel);
    Stat ds = summarise(drag);
    std::printf("tab_bar_frame wheel: median %.3f ms, p95 %.3f ms over %zu frames (goal <= %.0f ms)\n", ws.median, ws.p95,
                wheel.size(), goal_ms);
    std::printf("tab_bar_frame drag:  median %.3f ms, p95 %.3f ms over %zu frames (goal <= %.0f ms)\n", ds.median, ds.p95,
                drag.size(), goal_ms);
    bool met = ws.median <= goal_ms && ws.p95 <= goal_ms && ds.median <= goal_ms && ds.p95 <= goal_ms;
    if (!met)
        std::printf("tab_bar_frame: goal missed\n");
    return quick || met ? 0 : 1;
}

} // namespace tab_bar_frame

int tab_bar_frame_main(int, char**)
{
    return tab_bar_frame::run();
}
