// TestApp: an App on the test dispatcher (virtual time, deterministic order) with a recording fake platform and
// headless windows, plus the simulation and introspection helpers the UI tests of every library use.
#pragma once

#include "ui/app.h"
#include "ui/test/image.h"
#include "ui/window.h"

#include <memory>
#include <optional>
#include <string>

namespace vh::ui::test {

class FakePlatform;

class TestApp {
public:
    explicit TestApp(uint64_t seed = 0);
    ~TestApp();

    App& app() { return *m_app; }
    App* operator->() { return m_app.get(); }
    TestDispatcher& dispatcher() { return *m_dispatcher; }
    FakePlatform& platform();

    // Runs every ready job and effect; timers in the future stay pending.
    void run_until_parked();
    void advance_clock(Duration by);

    // --- windows -------------------------------------------------------------------------------------------------
    // Opens a headless window of `size` whose root view `build(Window&, App&)` creates, and draws it once.
    template<typename V, typename F>
    WindowHandle<V> open_window(Size size, F&& build, float scale = 1)
    {
        WindowOptions options;
        options.bounds = Bounds { {}, size };
        options.scale_factor = scale;
        auto handle = ui::open_window<V>(*m_app, std::move(options), std::forward<F>(build));
        WindowHandle<V> h = std::move(handle).value();
        draw(*h.window(*m_app));
        return h;
    }
    Window& window(uint64_t id);
    void draw(Window& window);
    // Draws every window that asked for a frame (what the platform does on vsync).
    void draw_dirty();
    Image capture_frame(Window& window, float scale = 1);
    std::optional<Bounds> bounds_of(Window& window, const std::string& element_id);

private:
    TestDispatcher* m_dispatcher;
    std::unique_ptr<App> m_app;
};

} // namespace vh::ui::test
