/*
 * Tests the app's one slot for an HTTP client, which gives the client back only to a caller asking
 * for the type it was set with. A fetch function may be set beside the client, and setting a new
 * client replaces both. Each test builds its own TestApp, so no client passes from one test to the
 * next.
 */
#include "ui/test/test_app.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace vh::ui;

namespace {

// Stands in for the app's own client type, which ui/ never sees.
struct FakeClient {
    std::string user_agent;
};
struct OtherClient {};

} // namespace

TEST(HttpSlot, EmptyUntilSetAndTypedOnTheWayOut)
{
    test::TestApp t;
    EXPECT_EQ(t->http_client<FakeClient>(), nullptr);
    EXPECT_FALSE(t->http_fetch());

    auto client = std::make_shared<FakeClient>(FakeClient { "vornhale/0.1.3" });
    t->set_http_client(client);
    EXPECT_EQ(t->http_client<FakeClient>(), client);
    EXPECT_EQ(t->http_client<OtherClient>(), nullptr); // a wrong type never reinterprets the object
    EXPECT_FALSE(t->http_fetch());
}

TEST(HttpSlot, ReplacingKeepsTheOldClientAliveForItsHolders)
{
    test::TestApp t;
    auto first = std::make_shared<FakeClient>(FakeClient { "one" });
    // The weak pointer tells whether the object still lives without keeping it alive. `first` is
    // moved into the slot below, so no local owner is left to distort the result.
    std::weak_ptr<FakeClient> watch = first;
    t->set_http_client(std::move(first));
    std::shared_ptr<FakeClient> held = t->http_client<FakeClient>(); // e.g. a job in flight

    t->set_http_client(std::make_shared<FakeClient>(FakeClient { "two" }));
    EXPECT_EQ(t->http_client<FakeClient>()->user_agent, "two");
    ASSERT_FALSE(watch.expired());
    EXPECT_EQ(held->user_agent, "one");
    // With "two" in the slot, `held` is the last owner of the first client, so dropping it must
    // free the object.
    held.reset();
    EXPECT_TRUE(watch.expired());

    t->clear_http_client();
    EXPECT_EQ(t->http_client<FakeClient>(), nullptr);
}

TEST(HttpSlot, FetchRunsInABackgroundJobAndGoesWithItsClient)
{
    test::TestApp t;
    auto client = std::make_shared<FakeClient>(FakeClient { "ua" });
    t->set_http_client(client, [client](const std::string& url) -> vh::Result<std::vector<uint8_t>> {
        if (url != "https://example.invalid/a.png")
            return vh::fail("not found", vh::ErrorKind::NotFound);
        return std::vector<uint8_t> { 1, 2, 3 };
    });
    auto fetch = t->http_fetch();
    ASSERT_TRUE(fetch);
    // Each job has its own copy of the fetch function and does not read the app's slot while it
    // runs.
    auto job = t->background_spawn([fetch] { return fetch("https://example.invalid/a.png"); });
    auto missing = t->background_spawn([fetch] { return fetch("https://example.invalid/b.png"); });
    t.run_until_parked();
    ASSERT_TRUE(job.is_ready());
    auto bytes = job.take_result();
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(*bytes, (std::vector<uint8_t> { 1, 2, 3 }));
    auto failed = missing.take_result();
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().message(), "not found");

    t->set_http_client(std::make_shared<OtherClient>());
    EXPECT_FALSE(t->http_fetch()); // a new client without a fetch clears the old one
}
