// Where the UI's work runs: the foreground queue (the UI thread), the background pool, and timers. The platform
// dispatcher drives them from Qt's event loop; the test dispatcher runs them on virtual time, deterministically.
#pragma once

#include "ui/time.h"
#include "ui/unique_function.h"

#include <cstdint>
#include <memory>

namespace vh::ui {

using Runnable = UniqueFunction<void()>;

class Dispatcher {
public:
    virtual ~Dispatcher() = default;

    virtual bool is_ui_thread() const = 0;
    // Any thread: queues work for the UI thread (the next loop turn).
    virtual void dispatch_foreground(Runnable job) = 0;
    // Any thread: queues work for the background pool.
    virtual void dispatch_background(Runnable job) = 0;
    // UI thread: runs `job` on the UI thread once `delay` has passed.
    virtual void dispatch_after(Duration delay, Runnable job) = 0;
    virtual Instant now() const = 0;
};

// Runs foreground, background and timer work on one thread under a virtual clock. Which ready queue runs next is
// drawn from a seeded generator, so ordering bugs show up under some seed and repeat under the same seed.
class TestDispatcher final : public Dispatcher {
public:
    explicit TestDispatcher(uint64_t seed = 0);
    ~TestDispatcher() override;

    bool is_ui_thread() const override { return true; }
    void dispatch_foreground(Runnable job) override;
    void dispatch_background(Runnable job) override;
    void dispatch_after(Duration delay, Runnable job) override;
    Instant now() const override;

    // Runs queued work until nothing is ready (timers in the future stay pending).
    void run_until_parked();
    // Moves the virtual clock forward, firing each timer at its own time.
    void advance_clock(Duration by);
    bool has_pending_work() const;
    size_t pending_timers() const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// The Qt event loop's dispatcher, with an elastic background pool (at least four threads; a new one starts whenever
// every thread is busy, so a job that blocks for seconds does not hold up the others).
std::unique_ptr<Dispatcher> make_platform_dispatcher();

} // namespace vh::ui
