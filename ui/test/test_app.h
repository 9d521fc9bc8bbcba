// TestApp: an App on the test dispatcher (virtual time, deterministic order) with a recording fake platform and
// headless windows, plus the simulation and introspection helpers the UI tests of every library use.
// TestApp(RealTime{}) runs the same App on the platform dispatcher instead: real clock, real background pool, and
// posts from any thread; `wait_until` pumps the Qt loop, runs timers and draws until a condition holds. The
// simulate helpers work in both modes; `dispatcher()` exists only in virtual time.
#pragma once

#include "ui/app.h"
#include "ui/drawn_texts.h"
#include "ui/input.h"
#include "ui/test/image.h"
#include "ui/window.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vh::ui::test {

class FakePlatform;

// Painting, fonts and the Qt event loop need a QGuiApplication; every test in a process shares one (on the
// offscreen platform unless QT_QPA_PLATFORM says otherwise). A second application object would break them all.
void ensure_gui_application();
// Runs the Qt event loop until something quits it or `limit` has passed. The limit's timer goes with the call, so
// it cannot end a later test's loop.
void run_qt_event_loop(std::chrono::milliseconds limit);

class TestApp;

// A view whose render is a function, for tests that draw one element tree without a view type of their own.
struct Scene {
    std::function<AnyElement(Window&)> build;
    AnyElement render(Window& w, Context<Scene>&) { return build(w); }
};

struct RealTime {};

class TestApp {
public:
    explicit TestApp(uint64_t seed = 0);
    explicit TestApp(RealTime);
    ~TestApp();

    App& app() { return *m_app; }
    App* operator->() { return m_app.get(); }
    TestDispatcher& dispatcher();
    FakePlatform& platform();
    bool is_real_time() const { return m_dispatcher == nullptr; }

    // Runs every ready job and effect; timers in the future stay pending. In real time: whatever the Qt loop has
    // ready now (posts from other threads included).
    void run_until_parked();
    // In real time this pumps the loop for that long.
    void advance_clock(Duration by);
    // Real time only: pumps the loop, runs timers and posts and draws the windows that asked for a frame until
    // `condition` holds (true) or `limit` has passed (false). The condition runs on the UI thread between pumps.
    bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds limit);
    // Real time only: the same for a fixed time, without a condition.
    void pump_for(std::chrono::milliseconds duration);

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

    // --- simulated input (each draws a pending frame first, then runs effects and redraws) ------------------
    // Space-separated keystrokes: "secondary-shift-p enter".
    void simulate_keystrokes(Window& window, std::string_view keystrokes);
    // Types text, one key per character.
    void simulate_input(Window& window, std::string_view text);
    void simulate_mouse_down(Window& window, Point position, MouseButton button = MouseButton::Left,
                             Modifiers modifiers = {}, int click_count = 1);
    void simulate_mouse_up(Window& window, Point position, MouseButton button = MouseButton::Left,
                           Modifiers modifiers = {}, int click_count = 1);
    void simulate_mouse_move(Window& window, Point position, std::optional<MouseButton> pressed = std::nullopt,
                             Modifiers modifiers = {});
    void simulate_click(Window& window, Point position, Modifiers modifiers = {}, int click_count = 1);
    // A raw press as the platform delivers it: the framework counts clicks on the virtual clock.
    int simulate_raw_press(Window& window, Point position, MouseButton button = MouseButton::Left);
    void simulate_scroll(Window& window, Point position, Point pixel_delta, Modifiers modifiers = {});
    void simulate_modifiers(Window& window, Modifiers modifiers);
    void simulate_resize(Window& window, Size size);
    bool simulate_close_request(Window& window);
    // The desktop brings a minimised window back.
    void simulate_restore(Window& window);
    void dispatch(Window& window, const InputEvent& event);
    // Input method steps: a preedit (composition), a commit, or a cancel (an empty preedit).
    void simulate_ime_preedit(Window& window, std::string_view preedit, std::optional<size_t> cursor = std::nullopt);
    void simulate_ime_commit(Window& window, std::string_view text);
    void simulate_ime_cancel(Window& window);
    // Press at `from`, moves past the drag threshold and on to `to`, release there.
    void simulate_drag(Window& window, Point from, Point to);
    // Paths dropped from the desktop at `position`; true if a drop target took them.
    bool simulate_external_drop(Window& window, Point position, std::vector<std::string> paths);
    std::optional<Bounds> bounds_of(Window& window, const std::string& element_id);
    // What the window's last frame drew as text (recording starts with the first call; it draws a frame then).
    const std::vector<DrawnText>& drawn_texts(Window& window);
    // The first drawn line whose text equals `text`, else the first that contains it.
    std::optional<Bounds> find_text(Window& window, std::string_view text);

    // --- introspection -------------------------------------------------------------------------------------------
    // The name of every action dispatched in any window or globally, in order, since the start or the last clear.
    const std::vector<std::string>& action_log() const { return m_action_log; }
    void clear_action_log() { m_action_log.clear(); }
    std::optional<FocusId> focused(const Window& window) const { return window.focused(); }
    // The value of the window's active drag when it is a T.
    template<typename T>
    const T* active_drag(const Window& window) const
    {
        return window.active_drag<T>();
    }

    // Opens a headless window of `size` showing `build(Window&)`.
    template<typename F>
    WindowHandle<Scene> open_scene(F build, Size size)
    {
        return open_window<Scene>(size, [&](Window&, App& app) { return app.new_entity<Scene>([&] { return Scene { build }; }); });
    }

private:
    // Draws a dirty window, runs `input`, lets the tasks it started run, and draws again unless it closed the window.
    void deliver(Window& window, const std::function<void()>& input);

    void pump_once(std::chrono::milliseconds wait);

    TestDispatcher* m_dispatcher { nullptr };
    std::unique_ptr<App> m_app;
    std::vector<std::string> m_action_log;
};

} // namespace vh::ui::test
