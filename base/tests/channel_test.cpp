/*
 * Exercises a channel between threads: order of delivery, blocking at capacity, and what each end
 * sees once the other has gone. Dropping the last sender is what ends the stream, so the tests
 * control when each sender is destroyed.
 */
#include "base/channel.h"

#include <gtest/gtest.h>
#include <thread>

using namespace vh;

TEST(Channel, DeliversInOrderAcrossThreads)
{
    auto [tx, rx] = channel<int>();
    std::thread producer([tx = std::move(tx)]() mutable {
        for (int i = 0; i < 1000; ++i)
            ASSERT_TRUE(tx.send(i));
    });
    for (int i = 0; i < 1000; ++i)
        EXPECT_EQ(rx.recv(), i);
    producer.join();
    EXPECT_EQ(rx.recv(), std::nullopt); // every sender gone
    EXPECT_TRUE(rx.is_disconnected());
}

TEST(Channel, SendFailsWhenReceiverGone)
{
    auto [tx, rx] = channel<std::unique_ptr<int>>();
    rx.close();
    EXPECT_FALSE(tx.send(std::make_unique<int>(1)));
    EXPECT_TRUE(tx.is_closed());
}

TEST(Channel, BoundedBlocksUntilRead)
{
    auto [tx, rx] = channel<int>(1);
    ASSERT_TRUE(tx.try_send(1));
    EXPECT_FALSE(tx.try_send(2));
    std::thread reader([&] { EXPECT_EQ(rx.recv(), 1); });
    // The one slot still holds 1, so this send can return only after the reader has taken it.
    EXPECT_TRUE(tx.send(2)); // waits for the reader
    reader.join();
    EXPECT_EQ(rx.try_recv(), 2);
}

TEST(Channel, WakerRunsOnSendAndOnLastSenderDrop)
{
    auto [tx, rx] = channel<int>();
    int wakes = 0;
    rx.set_waker([&] { ++wakes; });
    tx.send(1);
    { auto copy = tx; }
    // The copy's end adds no wake, because tx is still a sender.
    EXPECT_EQ(wakes, 1);
    tx = Sender<int>();
    EXPECT_EQ(wakes, 2);
    // A value queued before the disconnect can still be received.
    EXPECT_EQ(rx.recv_for(std::chrono::milliseconds(1)), 1);
    EXPECT_TRUE(rx.is_disconnected());
}
