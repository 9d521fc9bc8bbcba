// The real-time TestApp (posts from other threads, real timers, waiting on conditions) and the drawn-text records.
#include "ui/div.h"
#include "ui/test/test_app.h"
#include "ui/text.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace vh::ui;
using namespace vh::ui::test;
using namespace std::chrono_literals;

namespace {

TEST(RealTimeTestApp, PostsFromManyThreadsAllRunOnTheUiThread)
{
    TestApp t { RealTime {} };
    // A plain int is enough while the closures run on the UI thread, the thread that also reads it
    // in the wait below. The other counter is atomic because it is raised just when a closure runs
    // somewhere else.
    int ran = 0;
    std::atomic<int> off_thread { 0 };
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&] {
            for (int j = 0; j < 100; ++j)
                t->post_to_ui([&] {
                    if (!t->dispatcher().is_ui_thread())
                        ++off_thread;
                    ++ran;
                });
        });
    // After the joins all 4 * 100 = 400 posts have been made, so the wait below is only for
    // closures still queued. They hold references to this test's locals, which must outlive them.
    for (auto& th : threads)
        th.join();
    EXPECT_TRUE(t.wait_until([&] { return ran == 400; }, 20s));
    EXPECT_EQ(off_thread.load(), 0);
}

TEST(RealTimeTestApp, TimersAndBackgroundJobsFinishOnTheRealClock)
{
    TestApp t { RealTime {} };
    bool timer_done = false;
    int background_result = 0;
    t->spawn([&](AsyncApp cx) -> Task<void> {
         co_await cx.timer(30ms);
         timer_done = true;
         background_result = co_await cx.background_spawn([] { return 42; });
     }).detach();
    // The timer needs 30 ms, so right after the spawn the flag is still false.
    EXPECT_FALSE(timer_done);
    // The result is the last thing the task writes, so seeing 42 means the timer step before it is
    // over too.
    EXPECT_TRUE(t.wait_until([&] { return background_result == 42; }, 20s));
    EXPECT_TRUE(timer_done);
}

TEST(RealTimeTestApp, WaitUntilGivesUpAfterItsLimit)
{
    TestApp t { RealTime {} };
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(t.wait_until([] { return false; }, 50ms));
    // Only the lower bound is checked: a slow machine may take longer than 50 ms, but giving up
    // earlier would be wrong.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 50ms);
}

TEST(RealTimeTestApp, SimulatedClicksReachTheWindow)
{
    TestApp t { RealTime {} };
    int clicks = 0;
    auto h = t.open_scene(
        [&](Window&) -> AnyElement {
            return div()
                .id("button")
                .w(px(100))
                .h(px(40))
                .on_click([&](const ClickEvent&, Window&, App&) { ++clicks; });
        },
        { 200, 100 });
    Window& w = *h.window(t.app());
    // (50, 20) is the middle of the 100 by 40 button. The count is read straight after, with no
    // wait, so the click has to be handled within this call.
    t.simulate_click(w, { 50, 20 });
    EXPECT_EQ(clicks, 1);
}

// Three texts for the tests below. The clipping box covers y 60 to 80 and its child starts 40
// further down, at y 100, level with the paragraph that wraps in 60 px. If clipping failed, that
// hidden text would turn up among the paragraph's lines.
struct TextScene {
    AnyElement render(Window&, Context<TextScene>&)
    {
        return div()
            .size_full()
            .text_size(px(16))
            .child(div().id("greeting").absolute().left(px(10)).top(px(20)).child(text("Hello there")))
            // Scrolled out of its clipping parent: never on screen.
            .child(div()
                       .absolute()
                       .left(px(10))
                       .top(px(60))
                       .w(px(80))
                       .h(px(20))
                       .overflow_hidden()
                       .child(div().absolute().top(px(40)).child(text("Hidden away"))))
            .child(div().absolute().left(px(10)).top(px(100)).w(px(60)).child(text("alpha beta gamma")));
    }
};

TEST(DrawnTexts, LinesWithTheirBoundsAndNothingOutsideTheClip)
{
    for (bool real_time : { false, true }) {
        SCOPED_TRACE(real_time ? "real time" : "virtual time");
        // Held by pointer so that one loop body can serve both constructors.
        std::unique_ptr<TestApp> owner = real_time ? std::make_unique<TestApp>(RealTime {}) : std::make_unique<TestApp>();
        TestApp& t = *owner;
        auto h = t.open_window<TextScene>({ 300, 200 }, [](Window&, App& app) {
            return app.new_entity<TextScene>([] { return TextScene {}; });
        });
        Window& w = *h.window(t.app());
        auto hello = t.find_text(w, "Hello there");
        ASSERT_TRUE(hello.has_value());
        EXPECT_NEAR(hello->left(), 10, 0.5);
        EXPECT_NEAR(hello->top(), 20, 0.5);
        EXPECT_GT(hello->size.width, 40);
        EXPECT_FALSE(t.find_text(w, "Hidden away").has_value());
        // The wrapped paragraph is drawn line by line, each below the one before.
        std::vector<DrawnText> wrapped;
        // The greeting sits at y 20, so a top of 100 or more picks out the wrapped paragraph.
        for (const auto& d : t.drawn_texts(w))
            if (d.bounds.top() >= 100)
                wrapped.push_back(d);
        // The exact number of lines depends on the font, so the test asks for at least two.
        ASSERT_GE(wrapped.size(), 2u);
        EXPECT_EQ(wrapped.front().text.rfind("alpha", 0), 0u);
        EXPECT_GT(wrapped[1].bounds.top(), wrapped[0].bounds.top());
        // A substring finds its line.
        EXPECT_TRUE(t.find_text(w, "there").has_value());
    }
}

TEST(DrawnTexts, OffUnlessAsked)
{
    TestApp t;
    auto h = t.open_window<TextScene>({ 300, 200 }, [](Window&, App& app) {
        return app.new_entity<TextScene>([] { return TextScene {}; });
    });
    Window& w = *h.window(t.app());
    t.draw(w);
    // This is the free function, not the TestApp member used in the test above: after a plain draw
    // it has no records to give.
    EXPECT_TRUE(drawn_texts(w).empty());
}

} // namespace
