// The program's side of a walk with real X input: the program writes each step as a file "<n>.cmd" of input lines
// in window coordinates ("move x y", "click", ...), a script plays it with xdotool and answers with "<n>.done".
// Used by the examples that the real-window tests drive.
#pragma once

#include "ui/app.h"
#include "ui/geometry.h"
#include "ui/task.h"
#include "ui/window.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace vh::app::testing {

struct XvfbSteps {
    std::string dir; // empty: no script is playing, every step fails
    int next = 0;
};

// Hands one step to the script and waits until it has been played (up to 15 s).
inline ui::Task<bool> play_step(ui::AsyncApp cx, XvfbSteps* steps, std::string lines)
{
    using namespace std::chrono_literals;
    if (steps->dir.empty())
        co_return false;
    std::string base = steps->dir + "/" + std::to_string(steps->next++);
    {
        std::ofstream(base + ".tmp") << lines;
    }
    // Renamed whole, so the script never reads half a step.
    std::filesystem::rename(base + ".tmp", base + ".cmd");
    for (int i = 0; i < 300; ++i) {
        if (std::filesystem::exists(base + ".done"))
            co_return true;
        co_await cx.timer(50ms);
    }
    co_return false;
}

// Polls `done` on the UI thread for up to `tenths` tenths of a second.
inline ui::Task<bool> wait_for(ui::AsyncApp cx, std::function<bool(ui::App&)> done, int tenths = 100)
{
    using namespace std::chrono_literals;
    for (int i = 0; i < tenths; ++i) {
        auto r = cx.update([&](ui::App& a) { return done(a); });
        if (r && *r)
            co_return true;
        co_await cx.timer(100ms);
    }
    co_return false;
}

// Where the element `id` was drawn in the window's last frame.
template<typename V>
std::optional<ui::Bounds> drawn_bounds(ui::AsyncApp& cx, ui::WindowHandle<V> win, const std::string& id)
{
    auto r = cx.update_window(win, [&](V&, ui::Window& w, ui::Context<V>&) { return w.bounds_of(id); });
    return r ? *r : std::nullopt;
}

// Where an element rests: the same bounds in two samples 100 ms apart, or nothing after `tenths` of a second.
template<typename V>
ui::Task<std::optional<ui::Bounds>> settled_bounds(ui::AsyncApp cx, ui::WindowHandle<V> win, std::string id,
                                                   int tenths = 100)
{
    using namespace std::chrono_literals;
    std::optional<ui::Bounds> last;
    for (int i = 0; i < tenths; ++i) {
        co_await cx.timer(100ms);
        auto now = drawn_bounds(cx, win, id);
        if (now && last && *now == *last)
            co_return now;
        last = now;
    }
    co_return std::nullopt;
}

// The step line that moves the pointer to the middle of `b`.
inline std::string centre_of(const ui::Bounds& b)
{
    return "move " + std::to_string(int(b.center().x)) + " " + std::to_string(int(b.center().y)) + "\n";
}

} // namespace vh::app::testing
