/*
 * Simulates the UI thread, the background pool and timers on the calling thread, with a clock that
 * moves only when told to. Jobs wait in two queues and a time-ordered map; run_until_parked drains
 * what is ready, and advance_clock steps from one timer to the next, draining after each step. A
 * job that keeps queuing ready work keeps either call from returning.
 */
#include "ui/dispatcher.h"

#include <deque>
#include <map>
#include <random>

namespace vh::ui {

struct TestDispatcher::State {
    std::mt19937_64 rng;
    std::deque<Runnable> foreground;
    std::deque<Runnable> background;
    std::multimap<Instant, Runnable> timers; // equal times keep insertion order
    Instant now { Instant() + std::chrono::hours(1) };
    bool seeded { false };
};

TestDispatcher::TestDispatcher(uint64_t seed) : m_state(std::make_unique<State>())
{
    m_state->rng.seed(seed);
    // Seed 0 turns random choice off: foreground work then always goes before background work.
    m_state->seeded = seed != 0;
}

TestDispatcher::~TestDispatcher() = default;

void TestDispatcher::dispatch_foreground(Runnable job) { m_state->foreground.push_back(std::move(job)); }
void TestDispatcher::dispatch_background(Runnable job) { m_state->background.push_back(std::move(job)); }

void TestDispatcher::dispatch_after(Duration delay, Runnable job)
{
    if (delay < Duration::zero())
        delay = Duration::zero();
    m_state->timers.emplace(m_state->now + delay, std::move(job));
}

Instant TestDispatcher::now() const { return m_state->now; }

void TestDispatcher::run_until_parked()
{
    auto& s = *m_state;
    // Timers due now (a zero delay) count as ready work.
    for (;;) {
        bool fg = !s.foreground.empty();
        bool bg = !s.background.empty();
        if (!fg && !bg) {
            auto due = s.timers.begin();
            if (due == s.timers.end() || due->first > s.now)
                return;
            // Taken out of the map before it runs, because the job may itself add timers or run
            // the dispatcher.
            Runnable job = std::move(due->second);
            s.timers.erase(due);
            job();
            continue;
        }
        // The generator is drawn from only when both queues have work, so uncontested jobs do not
        // change the sequence.
        bool pick_bg = bg && (!fg || (s.seeded && (s.rng() & 1)));
        auto& queue = pick_bg ? s.background : s.foreground;
        Runnable job = std::move(queue.front());
        queue.pop_front();
        job();
    }
}

void TestDispatcher::advance_clock(Duration by)
{
    auto& s = *m_state;
    Instant target = s.now + by;
    run_until_parked();
    for (;;) {
        auto due = s.timers.begin();
        if (due == s.timers.end() || due->first > target)
            break;
        // Each timer sees its own due time as now. Advancing by 10 with a timer that re-arms
        // itself every 3 fires at 3, 6 and 9, and the clock then ends at 10.
        if (due->first > s.now)
            s.now = due->first;
        run_until_parked();
    }
    s.now = target;
    run_until_parked();
}

bool TestDispatcher::has_pending_work() const
{
    // Timers are not counted, not even ones already due; pending_timers reports those.
    return !m_state->foreground.empty() || !m_state->background.empty();
}

size_t TestDispatcher::pending_timers() const { return m_state->timers.size(); }

} // namespace vh::ui
