// Runs the sync engine's steps on the UI thread. A step from another thread waits until the UI thread has run it.
// While the UI thread itself waits for such a thread (stopping the events stream joins its reader), the invoker is
// paused: waiting steps and new ones return without running, so the join cannot deadlock; once the pause ends, the
// make-up set with `on_given_up` runs if any step was given up. After the application starts quitting it stays
// paused.
#pragma once

#include <functional>
#include <memory>

namespace vh::ui {
class App;
}

namespace vh::app {

class UiThreadInvoker {
public:
    explicit UiThreadInvoker(ui::App& app);

    // The function the sync engine takes as its UI invoker. Runs the step at once on the UI thread.
    std::function<void(const std::function<void()>&)> invoker() const;
    // UI thread: runs `fn`, which may join threads that use the invoker, with the invoker paused.
    void paused(const std::function<void()>& fn);
    // What the UI thread runs after a pause that gave steps up (a sync run's: the run ended without them), never
    // once quitting has started.
    void on_given_up(std::function<void()> make_up);
    // Steps skipped because the invoker was paused (tests).
    uint64_t skipped() const;

    struct State;

private:
    std::shared_ptr<State> m_state;
};

// The application's invoker (created on first use).
UiThreadInvoker& app_ui_invoker(ui::App& app);

} // namespace vh::app
