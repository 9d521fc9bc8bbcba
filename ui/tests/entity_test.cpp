/*
 * Pins down the order and lifetime rules of entities. Changes go through update, which lends the
 * value and a Context; notices, events and deferred calls raised there are queued and run when the
 * outermost update ends. An entity lives as long as a strong handle does, and its release is
 * handled by the app, hence run_until_parked before release is checked. A Subscription works while
 * its handle is held, unless it is detached or its callback returns false.
 */
#include "ui/test/test_app.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vh::ui;

// Its own namespace: the file is compiled in a batch with the other tests.
namespace entity_test {

namespace {

struct Counter {
    int value { 0 };
    std::vector<std::string>* log { nullptr };
};

struct Changed {
    int to;
};

struct Watcher {
    std::vector<std::string> seen;
    // Kept in the entity so that the observation lasts as long as the watcher; a dropped handle
    // would unsubscribe at once.
    Subscription sub;
};

} // namespace

TEST(Entity, ConstructorHasItsOwnWeakHandle)
{
    test::TestApp t;
    EntityId seen = 0;
    auto e = t->new_entity<Counter>([&](Context<Counter>& cx) {
        // The builder runs before there is a Counter, yet the id is already assigned.
        seen = cx.weak_entity().id();
        return Counter {};
    });
    EXPECT_EQ(seen, e.id());
    // Zero is the starting value of seen, so this also rules out a match between two unset ids.
    EXPECT_NE(e.id(), 0u);
}

TEST(Entity, UpdateAndRead)
{
    test::TestApp t;
    auto e = t->new_entity<Counter>([] { return Counter { 3 }; });
    // update passes on what the callback returns: 3 is incremented first, so r is 4.
    int r = e.update(t.app(), [](Counter& c, Context<Counter>&) { return ++c.value; });
    EXPECT_EQ(r, 4);
    EXPECT_EQ(e.read(t.app()).value, 4);
}

TEST(EntityDeathTest, NestedUpdateOfTheSameEntityIsFatal)
{
    test::TestApp t;
    auto e = t->new_entity<Counter>([] { return Counter {}; });
    // The statement runs in a child process, so its death leaves this entity usable for the second
    // check. The pattern allows for a namespace before Counter.
    EXPECT_DEATH(e.update(t.app(), [&](Counter&, Context<Counter>& cx) { (void)e.read(cx.app()); }),
                 "cannot read .*Counter while it is being updated");
    EXPECT_DEATH(e.update(t.app(), [&](Counter&, Context<Counter>& cx) { e.update(cx.app(), [](Counter&, Context<Counter>&) {}); }),
                 "cannot update .*Counter while it is already being updated");
}

TEST(Entity, EffectsAreDeliveredAfterTheOutermostUpdate)
{
    test::TestApp t;
    std::vector<std::string> log;
    auto e = t->new_entity<Counter>([] { return Counter {}; });
    auto sub = t->observe(e, [&](Entity<Counter>, App&) { log.push_back("notified"); });
    auto sub2 = t->subscribe<Changed>(e, [&](Entity<Counter>, const Changed& c, App&) {
        log.push_back("changed " + std::to_string(c.to));
    });
    // The outer update holds the queue back: when the inner one returns, the notice and the event
    // are still waiting, and both log lines come first. They are then delivered in the order they
    // were raised.
    t->update([&](App& app) {
        e.update(app, [&](Counter& c, Context<Counter>& cx) {
            c.value = 1;
            cx.notify();
            cx.emit(Changed { 1 });
            log.push_back("inner update done");
        });
        log.push_back("outer update done");
    });
    EXPECT_EQ(log, (std::vector<std::string> { "inner update done", "outer update done", "notified", "changed 1" }));
}

TEST(Entity, WeakUpdateAfterReleaseReturnsEntityReleased)
{
    test::TestApp t;
    WeakEntity<Counter> weak;
    {
        auto e = t->new_entity<Counter>([] { return Counter {}; });
        weak = e.downgrade();
        // A weak update wraps its result, since the entity may be gone; here the strong handle e
        // still holds it.
        EXPECT_TRUE(weak.update(t.app(), [](Counter& c, Context<Counter>&) { return c.value; }).has_value());
    }
    t.run_until_parked();
    auto r = weak.update(t.app(), [](Counter& c, Context<Counter>&) { return c.value; });
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(t->entity_count(), 0u);
}

TEST(Entity, ReleaseRunsOnReleaseAndEndsSubscriptions)
{
    test::TestApp t;
    int released_value = -1;
    int notifications = 0;
    auto watcher = t->new_entity<Watcher>([] { return Watcher {}; });
    {
        auto e = t->new_entity<Counter>([] { return Counter { 7 }; });
        auto sub = t->observe_release(e, [&](Counter& c, App&) { released_value = c.value; });
        // Locals die in reverse order, so without detach this subscription would end just before e
        // is released and the callback would not run.
        sub.detach();
        watcher.update(t.app(), [&](Watcher& w, Context<Watcher>& cx) {
            w.sub = cx.observe(e, [&](Watcher&, Entity<Counter>, Context<Watcher>&) { ++notifications; });
        });
        e.update(t.app(), [](Counter&, Context<Counter>& cx) { cx.notify(); });
        // No outer update is open, so the notice has been delivered by the time update returns.
        EXPECT_EQ(notifications, 1);
    }
    t.run_until_parked();
    EXPECT_EQ(released_value, 7);
    // The watcher is the one entity left.
    EXPECT_EQ(t->entity_count(), 1u);
}

TEST(Entity, SubscriptionNeverDeliversToAReleasedSubscriber)
{
    test::TestApp t;
    auto source = t->new_entity<Counter>([] { return Counter {}; });
    int calls = 0;
    {
        auto watcher = t->new_entity<Watcher>([] { return Watcher {}; });
        auto sub = watcher.update(t.app(), [&](Watcher&, Context<Watcher>& cx) {
            return cx.observe(source, [&](Watcher&, Entity<Counter>, Context<Watcher>&) { ++calls; });
        });
        // Detached so that dropping the handle cannot be what silences the callback; that leaves
        // the watcher's release as the cause.
        sub.detach();
    }
    t.run_until_parked();
    source.update(t.app(), [](Counter&, Context<Counter>& cx) { cx.notify(); });
    EXPECT_EQ(calls, 0);
}

TEST(Entity, DroppingASubscriptionUnsubscribesAndFalseEndsIt)
{
    test::TestApp t;
    auto e = t->new_entity<Counter>([] { return Counter {}; });
    int dropped_calls = 0, once_calls = 0;
    {
        auto sub = t->observe(e, [&](Entity<Counter>, App&) { ++dropped_calls; });
    }
    // The handle once stays alive through all three notices, so it is the false result that ends
    // the subscription after the first call.
    auto once = t->observe(e, [&](Entity<Counter>, App&) {
        ++once_calls;
        return false;
    });
    for (int i = 0; i < 3; ++i)
        e.update(t.app(), [](Counter&, Context<Counter>& cx) { cx.notify(); });
    EXPECT_EQ(dropped_calls, 0);
    EXPECT_EQ(once_calls, 1);
}

TEST(Entity, SubscriptionCreatedDuringAnUpdateMissesEarlierNotices)
{
    test::TestApp t;
    auto e = t->new_entity<Counter>([] { return Counter {}; });
    int calls = 0;
    Subscription sub;
    t->update([&](App& app) {
        e.update(app, [](Counter&, Context<Counter>& cx) { cx.notify(); });
        // The notice above is still queued at this point, but it was raised before the
        // subscription existed and so is not delivered to it.
        sub = app.observe(e, [&](Entity<Counter>, App&) { ++calls; });
    });
    EXPECT_EQ(calls, 0);
    e.update(t.app(), [](Counter&, Context<Counter>& cx) { cx.notify(); });
    EXPECT_EQ(calls, 1);
}

TEST(Entity, DeferRunsAtTheEndOfTheCycleInOrder)
{
    test::TestApp t;
    std::vector<int> order;
    auto e = t->new_entity<Counter>([] { return Counter {}; });
    t->update([&](App& app) {
        e.update(app, [&](Counter&, Context<Counter>& cx) {
            // The callback reads the value when it runs, not when it is queued. The last update
            // has set it to 1 by then, so the order is -1 at once, then 1, then 2 from the app's
            // own defer.
            cx.defer([&](Counter& c, Context<Counter>&) { order.push_back(c.value); });
            order.push_back(-1);
        });
        app.defer([&](App&) { order.push_back(2); });
        e.update(app, [](Counter& c, Context<Counter>&) { c.value = 1; });
    });
    EXPECT_EQ(order, (std::vector<int> { -1, 1, 2 }));
}

TEST(Entity, ObserveNewSeesEveryCreatedEntity)
{
    test::TestApp t;
    std::vector<int> created;
    // The callback gets the finished value, so it sees the 1 and 2 that the builders returned.
    auto sub = t->observe_new<Counter>([&](Counter& c, Window*, Context<Counter>&) { created.push_back(c.value); });
    auto a = t->new_entity<Counter>([] { return Counter { 1 }; });
    auto b = t->new_entity<Counter>([] { return Counter { 2 }; });
    EXPECT_EQ(created, (std::vector<int> { 1, 2 }));
}

TEST(Entity, SubscribeIsChosenByEventType)
{
    test::TestApp t;
    struct Other {};
    auto e = t->new_entity<Counter>([] { return Counter {}; });
    int changed = 0, other = 0;
    auto s1 = t->subscribe<Changed>(e, [&](Entity<Counter>, const Changed&, App&) { ++changed; });
    auto s2 = t->subscribe<Other>(e, [&](Entity<Counter>, const Other&, App&) { ++other; });
    // Both subscriptions watch the same entity; the type of the emitted value alone decides which
    // one is called.
    e.update(t.app(), [](Counter&, Context<Counter>& cx) { cx.emit(Changed { 5 }); });
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(other, 0);
}

} // namespace entity_test
