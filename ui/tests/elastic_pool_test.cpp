#include "ui/private/elastic_pool.h"

#include <atomic>
#include <chrono>
#include <latch>
#include <thread>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// Submits `n` jobs that each wait until all have started, so the pool must grow to `n` threads. Each job notes how
// many threads were live while all `n` ran: once they are done, idle threads may leave at any moment.
void pool_blocking_burst(vh::ui::ElasticPool& pool, int n, std::atomic<int>& done, std::atomic<size_t>& live_at_peak)
{
    auto started = std::make_shared<std::latch>(n);
    for (int i = 0; i < n; ++i)
        pool.submit([started, &done, &live_at_peak, &pool] {
            started->arrive_and_wait();
            size_t live = pool.live_threads();
            for (size_t seen = live_at_peak; seen < live && !live_at_peak.compare_exchange_weak(seen, live);) { }
            ++done;
        });
}

bool pool_wait_until(const auto& condition)
{
    for (int i = 0; i < 3000 && !condition(); ++i)
        std::this_thread::sleep_for(10ms);
    return condition();
}

} // namespace

// Threads that leave idle after a burst are joined by the next job (each held an unjoined stack for the life of
// the program before), and the pool grows again for the next burst.
TEST(ElasticPool, ThreadsThatLeaveIdleAreJoined)
{
    vh::ui::ElasticPool pool(20ms);
    std::atomic<int> done { 0 };
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        std::atomic<size_t> live_at_peak { 0 };
        pool_blocking_burst(pool, 12, done, live_at_peak);
        ASSERT_TRUE(pool_wait_until([&] { return done == 12 * round; }));
        EXPECT_GE(live_at_peak.load(), 12u);
        // Idle: all but the minimum leave.
        ASSERT_TRUE(pool_wait_until([&] { return pool.live_threads() == vh::ui::ElasticPool::min_threads; }));
        EXPECT_GE(pool.unjoined_threads(), 1u);
        pool.submit([&done] { ++done; });
        EXPECT_EQ(pool.unjoined_threads(), 0u);
        ASSERT_TRUE(pool_wait_until([&] { return done == 12 * round + 1; }));
        done = 12 * round;
    }
}

// The pool's end runs what was queued and joins every thread, the ones that left too.
TEST(ElasticPool, EndJoinsEveryThread)
{
    std::atomic<int> done { 0 };
    {
        vh::ui::ElasticPool pool(10ms);
        std::atomic<size_t> live_at_peak { 0 };
        pool_blocking_burst(pool, 8, done, live_at_peak);
        ASSERT_TRUE(pool_wait_until([&] { return done == 8; }));
        ASSERT_TRUE(pool_wait_until([&] { return pool.unjoined_threads() >= 1; }));
        for (int i = 0; i < 20; ++i)
            pool.submit([&done] { ++done; });
    }
    EXPECT_EQ(done, 28);
}
