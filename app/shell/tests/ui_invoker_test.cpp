// The sync engine's UI-thread invoker: steps from other threads run on the UI thread, and a UI thread that joins
// such a thread while it waits for a step does not deadlock.
#include "app/shell/ui_invoker.h"
#include "ui/test/test_app.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace vh;
using namespace vh::app;
using namespace std::chrono_literals;

namespace {

TEST(UiThreadInvoker, StepsFromAnotherThreadRunOnTheUiThread)
{
    ui::test::TestApp t { ui::test::RealTime {} };
    UiThreadInvoker invoker(t.app());
    auto invoke = invoker.invoker();
    std::atomic<int> on_ui { 0 };
    std::atomic<bool> done { false };
    std::thread worker([&] {
        for (int i = 0; i < 20; ++i)
            invoke([&] {
                if (t->dispatcher().is_ui_thread())
                    ++on_ui;
            });
        done = true;
    });
    EXPECT_TRUE(t.wait_until([&] { return done.load(); }, 20s));
    worker.join();
    EXPECT_EQ(on_ui.load(), 20);
    EXPECT_EQ(invoker.skipped(), 0u);
}

TEST(UiThreadInvoker, JoiningAWaitingThreadWhilePausedDoesNotDeadlock)
{
    ui::test::TestApp t { ui::test::RealTime {} };
    UiThreadInvoker invoker(t.app());
    auto invoke = invoker.invoker();
    std::atomic<bool> stop { false };
    std::atomic<int> ran { 0 };
    std::atomic<bool> waiting { false };
    // A stand-in for the events stream's reader: it keeps handing steps to the UI thread until told to stop.
    std::thread reader([&] {
        while (!stop) {
            waiting = true;
            invoke([&] { ++ran; });
        }
    });
    ASSERT_TRUE(t.wait_until([&] { return ran.load() > 3; }, 20s));
    // The UI thread stops the reader and joins it without turning its loop: the waiting step is given up.
    EXPECT_TRUE(t.wait_until([&] { return waiting.load(); }, 20s));
    invoker.paused([&] {
        stop = true;
        reader.join();
    });
    int after_join = ran.load();
    t.pump_for(50ms);
    // Nothing given up runs later (its captures are gone).
    EXPECT_EQ(ran.load(), after_join);
}

// A step given up during a pause is made up for once the pause ends (the program asks for a new sync run then);
// a pause that gave nothing up, an inner pause and a pause after quitting has begun call for nothing.
TEST(UiThreadInvoker, APauseThatGaveUpAStepCallsForTheMakeUpWhenItEnds)
{
    ui::test::TestApp t { ui::test::RealTime {} };
    UiThreadInvoker invoker(t.app());
    auto invoke = invoker.invoker();
    int make_ups = 0;
    invoker.on_given_up([&] { ++make_ups; });
    std::atomic<bool> ran { false };
    auto worker_step_while_paused = [&] {
        std::thread worker([&] { invoke([&] { ran = true; }); });
        worker.join();
    };

    invoker.paused([] {});
    EXPECT_EQ(make_ups, 0);

    invoker.paused([&] {
        invoker.paused(worker_step_while_paused);
        EXPECT_EQ(make_ups, 0); // the outer pause still holds
    });
    EXPECT_EQ(make_ups, 1);
    EXPECT_FALSE(ran.load());

    // A step that was waiting for the UI thread when the pause began is given up as well.
    std::atomic<bool> asked { false };
    std::thread waiting([&] {
        asked = true;
        invoke([&] { ran = true; });
    });
    while (!asked)
        std::this_thread::yield();
    invoker.paused([&] { waiting.join(); });
    EXPECT_EQ(make_ups, 2);
    EXPECT_FALSE(ran.load());
    t.pump_for(50ms);
    EXPECT_FALSE(ran.load());

    t->quit();
    invoker.paused(worker_step_while_paused);
    EXPECT_EQ(make_ups, 2);
}

TEST(UiThreadInvoker, OnTheUiThreadAStepRunsAtOnce)
{
    ui::test::TestApp t { ui::test::RealTime {} };
    UiThreadInvoker invoker(t.app());
    int ran = 0;
    invoker.invoker()([&] { ++ran; });
    EXPECT_EQ(ran, 1);
}

} // namespace
