/*
 * Checks when spawned coroutines start, resume and stop. Most tests run on a TestApp whose clock
 * they move by hand, so a deadline can be tested to the millisecond without real waiting. Control
 * passes from spawn to a queue, then to the coroutine up to its first suspending co_await. Holding
 * the Task keeps it going, dropping or overwriting the Task cancels it, and detach lets it run on
 * without a holder. The platform test at the end uses real threads, real time and Qt's event loop
 * instead.
 */
#include "ui/test/test_app.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace vh::ui;

// Its own namespace: the file is compiled in a batch with the other tests.
namespace executor_test {

namespace {

struct Tooltip {
    bool shown { false };
    Task<void> show_task;

    void hover(Context<Tooltip>& cx)
    {
        // A new hover replaces the pending task, which cancels it.
        show_task = cx.spawn([](WeakEntity<Tooltip> self, AsyncApp app) -> Task<void> {
            // A cancelled hover stays stopped here, so the code below never runs for it.
            co_await app.timer(700ms);
            (void)app.update([&](App& a) {
                (void)self.update(a, [](Tooltip& t, Context<Tooltip>& cx) {
                    t.shown = true;
                    cx.notify();
                });
            });
        });
    }
};

// The arguments are taken by value because they must live in the coroutine's frame across the
// timer; references to a caller's temporaries could dangle by then.
Task<int> add_later(AsyncApp app, int a, int b)
{
    co_await app.timer(10ms);
    co_return a + b;
}

} // namespace

TEST(Executor, SpawnedTaskWithoutAwaitRunsOnTheNextTurn)
{
    test::TestApp t;
    bool ran = false;
    auto task = t->spawn([&](AsyncApp) -> Task<void> {
        ran = true;
        co_return;
    });
    // spawn only queues the body, so nothing has run yet.
    EXPECT_FALSE(ran);
    t.run_until_parked();
    EXPECT_TRUE(ran);
    EXPECT_TRUE(task.is_ready());
}

TEST(Executor, TooltipShowsAtSevenHundredMillisecondsNotBefore)
{
    test::TestApp t;
    auto tip = t->new_entity<Tooltip>([] { return Tooltip {}; });
    tip.update(t.app(), [](Tooltip& tt, Context<Tooltip>& cx) { tt.hover(cx); });
    t.advance_clock(699ms);
    EXPECT_FALSE(tip.read(t.app()).shown);
    t.advance_clock(1ms);
    EXPECT_TRUE(tip.read(t.app()).shown);
}

TEST(Executor, StoringANewTaskCancelsTheOld)
{
    test::TestApp t;
    auto tip = t->new_entity<Tooltip>([] { return Tooltip {}; });
    tip.update(t.app(), [](Tooltip& tt, Context<Tooltip>& cx) { tt.hover(cx); });
    t.advance_clock(500ms);
    tip.update(t.app(), [](Tooltip& tt, Context<Tooltip>& cx) { tt.hover(cx); });
    t.advance_clock(300ms); // the first would have fired at 700
    EXPECT_FALSE(tip.read(t.app()).shown);
    // The second hover began at 500 and is due at 1200: 500 + 300 + 400 reaches it exactly.
    t.advance_clock(400ms);
    EXPECT_TRUE(tip.read(t.app()).shown);
}

TEST(Executor, DroppedTaskRunsNothingAfterItsAwait)
{
    test::TestApp t;
    int steps = 0;
    {
        auto task = t->spawn([&](AsyncApp app) -> Task<void> {
            ++steps;
            co_await app.timer(50ms);
            ++steps;
        });
        // Brings the coroutine to its timer before the scope ends; otherwise the drop would come
        // before the first step and steps would be 0.
        t.run_until_parked();
        EXPECT_EQ(steps, 1);
    }
    t.advance_clock(1s);
    EXPECT_EQ(steps, 1);
}

TEST(Executor, DetachedTaskRunsToItsEnd)
{
    test::TestApp t;
    int result = 0;
    // Without detach the temporary Task would die at the end of this statement and cancel the
    // work.
    t->spawn([&](AsyncApp app) -> Task<void> { result = co_await add_later(app, 2, 3); }).detach();
    // One call both starts the queued task and fires its timer, so the start must come before the
    // clock moves.
    t.advance_clock(10ms);
    EXPECT_EQ(result, 5);
}

TEST(Executor, DetachedTaskStillWaitingAtShutdownIsFreed)
{
    // Runs under the leak checker: a coroutine parked on a timer must not leak when the App goes.
    test::TestApp t;
    t->spawn([](AsyncApp app) -> Task<void> { co_await app.timer(1h); }).detach();
    t.run_until_parked();
}

TEST(Executor, TaskDroppedFromInsideItsOwnChainStopsAtTheNextAwait)
{
    test::TestApp t;
    Task<void> slot;
    int steps = 0;
    // The body runs on a later turn, so slot already holds this task when the body empties it.
    slot = t->spawn([&](AsyncApp app) -> Task<void> {
        ++steps;
        slot = Task<void>(); // replaces its own slot while running
        co_await app.timer(10ms);
        ++steps;
    });
    t.advance_clock(1s);
    EXPECT_EQ(steps, 1);
}

TEST(Executor, BackgroundResultResumesOnTheUiThread)
{
    test::TestApp t;
    int got = 0;
    auto task = t->spawn([&](AsyncApp app) -> Task<void> {
        got = co_await app.background_spawn([] { return 21 * 2; });
    });
    t.run_until_parked();
    EXPECT_EQ(got, 42);
}

TEST(Executor, AsyncUpdateFailsOnceTheAppIsGone)
{
    // Declared outside the block so that it outlives the app.
    AsyncApp async;
    {
        test::TestApp t;
        async = t->to_async();
        EXPECT_TRUE(async.update([](App&) { return 1; }).has_value());
    }
    EXPECT_FALSE(async.update([](App&) { return 1; }).has_value());
}

TEST(Executor, SameSeedGivesTheSameOrder)
{
    auto run = [](uint64_t seed) {
        TestDispatcher d(seed);
        std::string order;
        for (int i = 0; i < 8; ++i) {
            // Lower case marks foreground work and upper case background work, so the string shows
            // how the two were interleaved.
            d.dispatch_foreground([&order, i] { order += char('a' + i); });
            d.dispatch_background([&order, i] { order += char('A' + i); });
        }
        d.run_until_parked();
        return order;
    };
    EXPECT_EQ(run(7), run(7));
    // With seed 0 the foreground queue empties first, though the jobs were queued as a, A, b, B.
    EXPECT_EQ(run(0), "abcdefghABCDEFGH");
}

TEST(PlatformExecutor, BlockingBackgroundJobsDoNotDelayTimers)
{
    test::ensure_gui_application();
    App app(make_platform_dispatcher());
    // Atomic because several worker threads add to it while this thread reads it.
    std::atomic<int> finished_jobs { 0 };
    auto start = std::chrono::steady_clock::now();
    std::vector<Task<void>> jobs;
    for (int i = 0; i < 6; ++i) // more than the pool's minimum, all blocking
        jobs.push_back(app.background_spawn([&] {
            std::this_thread::sleep_for(400ms);
            ++finished_jobs;
        }));
    Duration timer_fired {};
    auto timer = app.spawn([&](AsyncApp a) -> Task<void> {
        co_await a.timer(30ms);
        timer_fired = std::chrono::steady_clock::now() - start;
        QCoreApplication::quit();
    });
    test::run_qt_event_loop(5000ms);
    // Each job blocks for 400 ms, so a timer that had to wait for one could not fire within 300.
    EXPECT_LT(timer_fired, 300ms);
    // A timer that never fired would leave the initial zero, which passes the check above.
    EXPECT_GT(timer_fired, 0ms);
    // Every blocking job got its own thread, so all finish in about one job's time.
    auto waited = std::chrono::steady_clock::now();
    while (finished_jobs < 6 && std::chrono::steady_clock::now() - waited < 3s)
        std::this_thread::sleep_for(5ms);
    EXPECT_EQ(finished_jobs, 6);
}

} // namespace executor_test
