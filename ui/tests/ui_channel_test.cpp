/*
 * Checks how a coroutine on the UI thread reads a vh channel through a UiReceiver. A send queues
 * the message and posts a foreground job to the dispatcher; that job resumes the waiting task,
 * which reads on until the queue is empty or the channel disconnects. The first tests run this on
 * the test app, where nothing resumes until the loop is run by hand. The last two use the platform
 * dispatcher with real threads and Qt's event loop.
 */
#include "ui/test/test_app.h"
#include "ui/ui_channel.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace vh::ui;

// Its own namespace: the file is compiled in a batch with the other tests.
namespace ui_channel_test {

namespace {

// Forwards to the test dispatcher and counts the wakes posted to the UI thread.
class CountingDispatcher final : public Dispatcher {
public:
    // Holds a reference, so the wrapped dispatcher must outlive this one and any receiver built on
    // it.
    explicit CountingDispatcher(Dispatcher& inner) : m_inner(inner) {}
    bool is_ui_thread() const override { return m_inner.is_ui_thread(); }
    void dispatch_foreground(Runnable job) override
    {
        // A plain int without locking: it suits the burst test, where all sends come from the
        // test's own thread.
        ++foreground;
        m_inner.dispatch_foreground(std::move(job));
    }
    void dispatch_background(Runnable job) override { m_inner.dispatch_background(std::move(job)); }
    void dispatch_after(Duration delay, Runnable job) override { m_inner.dispatch_after(delay, std::move(job)); }
    Instant now() const override { return m_inner.now(); }
    int foreground { 0 };

private:
    Dispatcher& m_inner;
};

// Reads every message until the channel disconnects.
Task<void> drain(UiReceiver<std::unique_ptr<std::string>>& rx, std::vector<std::string>& got, bool& ended)
{
    // The coroutine keeps references to the receiver and both results, so they must outlive the
    // task. The messages are unique_ptrs, which shows that recv moves them out and needs no copy.
    for (;;) {
        std::optional<std::unique_ptr<std::string>> message = co_await rx.recv();
        if (!message)
            break;
        got.push_back(**message);
    }
    ended = true;
}

} // namespace

TEST(UiChannel, TaskReceivesInOrderAndEndsWhenSendersGo)
{
    test::TestApp t;
    auto [tx, raw] = vh::channel<std::unique_ptr<std::string>>();
    auto rx = ui_receiver(t.app(), std::move(raw));
    std::vector<std::string> got;
    bool ended = false;
    Task<void> task = drain(rx, got, ended);
    // Runs up to the first recv, which finds the channel empty and suspends.
    task.start();
    t.run_until_parked();
    EXPECT_TRUE(got.empty());

    ASSERT_TRUE(tx.send(std::make_unique<std::string>("a")));
    ASSERT_TRUE(tx.send(std::make_unique<std::string>("b")));
    EXPECT_TRUE(got.empty()); // resumed on the UI loop, not inside send
    t.run_until_parked();
    EXPECT_EQ(got, (std::vector<std::string> { "a", "b" }));
    EXPECT_FALSE(ended);

    // Queued just before the last sender goes. The disconnect must not overtake it: "c" arrives
    // first, then the empty result that ends the loop.
    ASSERT_TRUE(tx.send(std::make_unique<std::string>("c")));
    { auto gone = std::move(tx); }
    t.run_until_parked();
    EXPECT_EQ(got, (std::vector<std::string> { "a", "b", "c" }));
    EXPECT_TRUE(ended);
    EXPECT_TRUE(task.is_ready());
}

TEST(UiChannel, BurstOfSendsCostsOneWake)
{
    test::TestApp t;
    CountingDispatcher counting(t.dispatcher());
    auto [tx, raw] = vh::channel<int>();
    // Built directly, not through ui_receiver, so that its wakes pass through the counting
    // dispatcher.
    UiReceiver<int> rx(counting, std::move(raw));
    int sum = 0;
    // The lambda takes its references as parameters because parameters are kept in the coroutine
    // frame. Captures would live in the closure, a temporary that is gone before the task resumes.
    auto task = [](UiReceiver<int>& r, int& s) -> Task<void> {
        while (std::optional<int> v = co_await r.recv())
            s += *v;
    }(rx, sum);
    task.start();
    for (int i = 1; i <= 100; ++i)
        ASSERT_TRUE(tx.send(i));
    // The loop has not run since the first send, so its wake is still queued and serves the other
    // 99 messages too. The sum is 100 * 101 / 2 = 5050.
    EXPECT_EQ(counting.foreground, 1);
    t.run_until_parked();
    EXPECT_EQ(sum, 5050);
    // After the wake ran, the next send wakes again.
    ASSERT_TRUE(tx.send(1));
    EXPECT_EQ(counting.foreground, 2);
    t.run_until_parked();
    EXPECT_EQ(sum, 5051);
}

TEST(UiChannel, DroppedTaskRunsNothingAfterItsAwait)
{
    test::TestApp t;
    auto [tx, raw] = vh::channel<int>();
    auto rx = ui_receiver(t.app(), std::move(raw));
    int received = 0;
    {
        // The block ends the task's life while the receiver lives on, so the send below still
        // succeeds.
        auto task = [](UiReceiver<int>& r, int& n) -> Task<void> {
            std::optional<int> v = co_await r.recv();
            (void)v;
            ++n;
        }(rx, received);
        task.start();
        // Makes sure the task is really waiting in recv when it is destroyed.
        t.run_until_parked();
    }
    ASSERT_TRUE(tx.send(7));
    t.run_until_parked();
    EXPECT_EQ(received, 0);
    // The message is still there for the next reader.
    EXPECT_EQ(rx.try_recv(), std::optional<int>(7));
}

TEST(UiChannel, OneShotReplyFromABackgroundJob)
{
    test::TestApp t;
    auto [reply_tx, reply_raw] = vh::oneshot<std::string>();
    auto rx = ui_receiver(t.app(), std::move(reply_raw));
    std::optional<std::string> reply;
    // The job owns the only sender and uses it once; mutable lets it call send on its captured
    // copy.
    auto job = t->background_spawn([tx = std::move(reply_tx)]() mutable { (void)tx.send("done"); });
    auto task = [](UiReceiver<std::string>& r, std::optional<std::string>& out) -> Task<void> {
        out = co_await r.recv();
    }(rx, reply);
    task.start();
    t.run_until_parked();
    EXPECT_EQ(reply, std::optional<std::string>("done"));
}

TEST(UiChannel, SendAfterTheReceiverIsGoneFails)
{
    test::TestApp t;
    auto [tx, raw] = vh::channel<int>();
    {
        // The receiver takes over the raw end, so the close of this block is what disconnects the
        // channel.
        auto rx = ui_receiver(t.app(), std::move(raw));
    }
    EXPECT_FALSE(tx.send(1));
    t.run_until_parked();
}

TEST(UiChannel, WaitingTaskEndsWhenTheReceiverGoes)
{
    test::TestApp t;
    auto [tx, raw] = vh::channel<int>();
    // On the heap, so the test can destroy it while the task is still suspended in its recv.
    auto rx = std::make_unique<UiReceiver<int>>(ui_receiver(t.app(), std::move(raw)));
    bool ended = false;
    auto task = [](UiReceiver<int>& r, bool& e) -> Task<void> {
        std::optional<int> v = co_await r.recv();
        // True only for an empty result. The receiver no longer exists at this point, so the body
        // must not touch r after the await.
        e = !v;
    }(*rx, ended);
    task.start();
    t.run_until_parked();
    rx.reset();
    t.run_until_parked();
    EXPECT_TRUE(ended);
    EXPECT_TRUE(task.is_ready());
}

TEST(PlatformUiChannel, ManyThreadsFeedOneUiTask)
{
    // Qt's event loop needs an application object, so this comes first.
    test::ensure_gui_application();
    App app(make_platform_dispatcher());
    constexpr int threads = 4;
    constexpr int per_thread = 2000;
    auto [tx, raw] = vh::channel<int>();
    auto rx = ui_receiver(app, std::move(raw));
    long long sum = 0;
    int count = 0;
    bool ended = false;
    auto task = [](UiReceiver<int>& r, long long& s, int& c, bool& e) -> Task<void> {
        while (std::optional<int> v = co_await r.recv()) {
            s += *v;
            ++c;
        }
        e = true;
        // Runs inside the event loop, on the task's last resume, and makes that loop return.
        QCoreApplication::quit();
    }(rx, sum, count, ended);
    task.start();
    std::vector<std::thread> senders;
    for (int i = 0; i < threads; ++i)
        senders.emplace_back([sender = tx]() mutable {
            for (int k = 1; k <= per_thread; ++k)
                (void)sender.send(k);
        });
    { auto gone = std::move(tx); }
    // Each thread has its own copy of the sender and the original is gone, so the channel
    // disconnects when the last thread finishes.
    test::run_qt_event_loop(5000ms);
    for (auto& s : senders)
        s.join();
    EXPECT_TRUE(ended);
    EXPECT_EQ(count, threads * per_thread);
    // Each thread sends 1 to 2000, so the total is 4 * 2000 * 2001 / 2 = 8004000; a lost or
    // doubled message would change it.
    EXPECT_EQ(sum, static_cast<long long>(threads) * per_thread * (per_thread + 1) / 2);
}

TEST(PlatformUiChannel, ReceiverGoesWhileAThreadKeepsSending)
{
    test::ensure_gui_application();
    App app(make_platform_dispatcher());
    auto [tx, raw] = vh::channel<int>();
    std::atomic<bool> stopped { false };
    std::thread sender([s = std::move(tx), &stopped]() mutable {
        // Ends only when send reports that the receiver is gone; otherwise the join below would
        // never return.
        while (s.send(1)) {
        }
        stopped = true;
    });
    {
        auto rx = ui_receiver(app, std::move(raw));
        // Lets messages and a wake pile up, since no event loop runs meanwhile.
        std::this_thread::sleep_for(20ms);
    }
    sender.join();
    EXPECT_TRUE(stopped);
    QCoreApplication::processEvents(); // queued wakes find no receiver
}

} // namespace ui_channel_test
