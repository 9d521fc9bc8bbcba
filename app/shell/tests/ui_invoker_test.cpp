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

TEST(UiThreadInvoker, OnTheUiThreadAStepRunsAtOnce)
{
    ui::test::TestApp t { ui::test::RealTime {} };
    UiThreadInvoker invoker(t.app());
    int ran = 0;
    invoker.invoker()([&] { ++ran; });
    EXPECT_EQ(ran, 1);
}

} // namespace
