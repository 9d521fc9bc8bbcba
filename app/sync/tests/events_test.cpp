// The events stream against the reference server: a push by another device starts a sync here, dropped and stalled
// streams reconnect, a rejected subscription stops until the next start, profile events are applied.
#include "app/sync/event_stream.h"
#include "app/sync/tests/sync_fixture.h"
#include "ui/test/test_app.h"

#include <gtest/gtest.h>

#include <thread>

namespace vh::app::testing {
namespace {

using namespace std::chrono_literals;

template<typename Pred>
bool eventually(Pred pred, std::chrono::milliseconds limit = 30s) // generous: a busy machine starves the server process
{
    auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
        if (pred())
            return true;
        std::this_thread::sleep_for(20ms);
    }
    return pred();
}

class EventStreamTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto started = start_sync_server();
        ASSERT_TRUE(started.has_value()) << started.error().to_string();
        server = std::move(*started);
        plain = *AppHttpClient::create();
        signed_client = std::make_shared<DeviceSigningHttpClient>(plain);
        account = unique_name("events");
        auto registered = register_account(*plain, account);
        ASSERT_TRUE(registered.has_value()) << registered.error().to_string();
        session = *registered;
        session.activate();
        auto local = LocalDevice::open(dir.path(), session.vault_id);
        ASSERT_TRUE(local.has_value());
        device = std::move(*local);
        engine = std::make_unique<SyncEngine>(*device->context, signed_client, SyncHooks {});
        engine->install();
        ASSERT_TRUE(server->admin_post("/admin/sync-settings", json::Value { { "keepalive_ms", 100 } }).has_value());
    }
    void TearDown() override
    {
        stream.reset();
        engine.reset();
    }

    void start_stream(EventStreamOptions options = { 3s, 100ms })
    {
        stream = std::make_unique<EventStream>(*engine, *device->context, signed_client, record_profiles(), options);
        stream->start();
    }

    // Applies profile events by noting their user names.
    ProfileUpdateHandler record_profiles()
    {
        return [this](const ProfileUpdate& p) -> Result<void> {
            std::lock_guard lock(mutex);
            profiles.push_back(p.username);
            return ok();
        };
    }

    std::unique_ptr<devserver::DevServerProcess> server;
    std::shared_ptr<AppHttpClient> plain;
    std::shared_ptr<DeviceSigningHttpClient> signed_client;
    std::string account;
    DeviceSession session;
    TempDir dir;
    std::unique_ptr<LocalDevice> device;
    std::unique_ptr<SyncEngine> engine;
    std::unique_ptr<EventStream> stream;
    std::mutex mutex;
    std::vector<std::string> profiles;
};

TEST_F(EventStreamTest, PushElsewhereStartsASyncHere)
{
    start_stream();
    ASSERT_TRUE(eventually([&] { return stream->connections() == 1; }));
    std::this_thread::sleep_for(300ms); // the subscription is registered once the stream's first wait begins

    // Another device of the account pushes one item.
    PushRequest push { session.vault_id, {} };
    push.ops.push_back(PushOp { PushOp::Kind::Upsert, Uuid::new_v7(), Uuid::new_v7(), -1, UpsertPayload { { 1, 2, 3 } } });
    std::string text = json::to_text(push);
    auto pushed = send_api_request(*signed_client, ApiMethod::Post, "vaults/push", text_bytes(text));
    ASSERT_TRUE(pushed.has_value());
    ASSERT_EQ(pushed->status, 200);

    auto checkpoint = [&] {
        std::lock_guard lock(mutex);
        auto db = device->database->lock();
        auto v = load_sync_checkpoint(*db, session.vault_id);
        return v ? *v : -2;
    };
    EXPECT_TRUE(eventually([&] { return checkpoint() == 1; }));

    ASSERT_TRUE(server->admin_post("/admin/profile", json::Value { { "identifier", account }, { "username", "renamed" } })
                    .has_value());
    EXPECT_TRUE(eventually([&] {
        std::lock_guard lock(mutex);
        return profiles == std::vector<std::string> { "renamed" };
    }));
}

// A change made while the server was away is pushed as soon as the stream is open again, without waiting for a
// retry or another change.
TEST_F(EventStreamTest, StreamOpenAgainAfterTheServerWasDownSyncsAtOnce)
{
    engine->set_retry_delays(SyncRetryDelays { 1h, 1h }); // only the stream can bring the change out in time
    start_stream();
    ASSERT_TRUE(eventually([&] { return stream->connections() == 1; }));
    server->stop();
    std::vector<VaultItemWrite> batch;
    auto content = json::parse(R"({"name":"away","hostname":"h","port":22,"auth":{"type":"Password","username":"u","password":"p"}})");
    batch.push_back(VaultItemWrite { VaultItemWrite::Upsert { VaultItemKind::SshHost, std::nullopt, *content } });
    Result<void> written = ok();
    engine->on_ui([&] { written = write_vault_item(*device->context, batch); }); // its run fails: the server is down
    ASSERT_TRUE(written.has_value());
    auto outbox = [&] {
        bool pending = false;
        engine->on_ui([&] {
            auto db = device->database->lock();
            pending = outbox_count(*db, session.vault_id);
        });
        return pending;
    };
    ASSERT_TRUE(eventually([&] { return engine->retry_pending().has_value(); }));
    EXPECT_TRUE(outbox());
    ASSERT_TRUE(server->restart().has_value());
    EXPECT_TRUE(eventually([&] { return !outbox(); }, 20s));
}

TEST_F(EventStreamTest, DroppedStreamReconnects)
{
    start_stream();
    ASSERT_TRUE(eventually([&] { return stream->connections() == 1; }));
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(server->admin_post("/admin/drop-streams", json::Value::object()).has_value());
    EXPECT_TRUE(eventually([&] { return stream->connections() >= 2; }));
    EXPECT_FALSE(stream->rejected());
}

TEST_F(EventStreamTest, StalledStreamReconnects)
{
    // Keep-alives far apart: the stream sees no byte within its stall limit.
    ASSERT_TRUE(server->admin_post("/admin/sync-settings", json::Value { { "keepalive_ms", 60000 } }).has_value());
    start_stream({ 1s, 100ms });
    EXPECT_TRUE(eventually([&] { return stream->connections() >= 2; }, 8s));

    // With keep-alives inside the limit the connection stays.
    ASSERT_TRUE(server->admin_post("/admin/sync-settings", json::Value { { "keepalive_ms", 100 } }).has_value());
    start_stream({ 1s, 100ms });
    std::this_thread::sleep_for(2500ms);
    EXPECT_EQ(stream->connections(), 1u);
}

// A server that sends data lines and never the empty line ending the event (16 MiB of them) breaks the stream, which
// reconnects, instead of having the client keep the event whole; events after the reconnection are heard.
TEST_F(EventStreamTest, AnEventThatNeverEndsBreaksTheStream)
{
    start_stream({ 30s, 100ms });
    ASSERT_TRUE(eventually([&] { return stream->connections() == 1; }));
    std::this_thread::sleep_for(300ms); // the subscription is registered once the stream's first wait begins
    const std::string line = "data: " + std::string(1017, 'x') + "\n"; // 1 KiB
    ASSERT_TRUE(server->admin_post("/admin/stream-raw", json::Value { { "text", line }, { "repeat", 16384 } })
                    .has_value());
    EXPECT_TRUE(eventually([&] { return stream->connections() >= 2; }));
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(server->admin_post("/admin/profile", json::Value { { "identifier", account }, { "username", "after" } })
                    .has_value());
    EXPECT_TRUE(eventually([&] {
        std::lock_guard lock(mutex);
        return profiles == std::vector<std::string> { "after" };
    }));
}

// The stall rule is "no byte for the limit", not an average speed: keep-alives of three bytes every 5 s (0.6 bytes a
// second) keep a stream with an 8 s limit open. (The program's own 45 s limit against the server's 15 s keep-alive
// is proven by the idle stream journey.)
TEST_F(EventStreamTest, SparseKeepAlivesKeepTheStream)
{
    ASSERT_TRUE(server->admin_post("/admin/sync-settings", json::Value { { "keepalive_ms", 5000 } }).has_value());
    start_stream({ 8s, 100ms });
    ASSERT_TRUE(eventually([&] { return stream->connections() == 1; }));
    std::this_thread::sleep_for(25s);
    EXPECT_EQ(stream->connections(), 1u);
}

// Removing the stream happens on the UI thread (sign-out, locking, a new activation): it must not wait for the
// next keep-alive of a quiet stream.
TEST_F(EventStreamTest, StoppingAQuietStreamDoesNotWaitForItsNextByte)
{
    ASSERT_TRUE(server->admin_post("/admin/sync-settings", json::Value { { "keepalive_ms", 60000 } }).has_value());
    start_stream({ 45s, 100ms });
    ASSERT_TRUE(eventually([&] { return stream->connections() == 1; }));
    std::this_thread::sleep_for(500ms); // connected and waiting for bytes that do not come
    auto before = std::chrono::steady_clock::now();
    stream->stop();
    EXPECT_LT(std::chrono::steady_clock::now() - before, 10s); // the next keep-alive is a minute away
    EXPECT_EQ(stream->connections(), 1u);
}

TEST_F(EventStreamTest, RejectedSubscriptionStopsUntilStartedAgain)
{
    for (int status : { 401, 403 }) {
        SCOPED_TRACE(status);
        ASSERT_TRUE(server->fail_next(status).has_value());
        start_stream();
        ASSERT_TRUE(eventually([&] { return stream->rejected(); }));
        std::this_thread::sleep_for(300ms);
        EXPECT_EQ(stream->connections(), 1u);
        stream->start(); // the account is activated again
        EXPECT_TRUE(eventually([&] { return stream->connections() == 1 && !stream->rejected(); }));
        std::this_thread::sleep_for(300ms); // connected, so the next forced status is not its own
        EXPECT_FALSE(stream->rejected());
    }
}

TEST_F(EventStreamTest, ServerErrorReconnects)
{
    ASSERT_TRUE(server->fail_next(500).has_value());
    start_stream();
    EXPECT_TRUE(eventually([&] { return stream->connections() >= 2; }));
    EXPECT_FALSE(stream->rejected());
}

// The stream as the UI application's `SseSubscription` global: replacing it ends the old stream before the new
// one runs, and removing it ends the stream; each is told once to the global's observers.
TEST_F(EventStreamTest, GlobalHoldsTheOneRunningStream)
{
    ui::test::TestApp t;
    int notified = 0;
    auto sub = t->observe_global<SseSubscription>([&](ui::App&) { ++notified; });
    auto running = [&] { return t->global<SseSubscription>().stream.get(); };

    start_event_stream(t.app(), *engine, *device->context, signed_client, record_profiles(), { 3s, 100ms });
    t.run_until_parked();
    EXPECT_EQ(notified, 1);
    ASSERT_TRUE(eventually([&] { return running()->connections() == 1; }));

    // Activation again: a new stream, and only one of them hears the next profile event.
    start_event_stream(t.app(), *engine, *device->context, signed_client, record_profiles(), { 3s, 100ms });
    t.run_until_parked();
    EXPECT_EQ(notified, 2);
    ASSERT_TRUE(eventually([&] { return running()->connections() == 1; }));
    std::this_thread::sleep_for(300ms); // the subscription is registered once the stream's first wait begins
    ASSERT_TRUE(server->admin_post("/admin/profile", json::Value { { "identifier", account }, { "username", "one" } })
                    .has_value());
    EXPECT_TRUE(eventually([&] {
        std::lock_guard lock(mutex);
        return !profiles.empty();
    }));
    std::this_thread::sleep_for(500ms);
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(profiles, std::vector<std::string> { "one" });
    }

    // Sign-out: the global goes and the stream with it; nothing more arrives.
    stop_event_stream(t.app());
    EXPECT_FALSE(t->has_global<SseSubscription>());
    stop_event_stream(t.app()); // nothing to stop
    // (The account is now found by its new name.)
    ASSERT_TRUE(server->admin_post("/admin/profile", json::Value { { "identifier", "one" }, { "username", "two" } })
                    .has_value());
    std::this_thread::sleep_for(500ms);
    std::lock_guard lock(mutex);
    EXPECT_EQ(profiles, std::vector<std::string> { "one" });
}

} // namespace
} // namespace vh::app::testing
