// The sync run against the reference server on loopback.
#include "app/sync/tests/sync_fixture.h"

#include "app/vault/vault_sync.h"

#include <gtest/gtest.h>

#include <atomic>

namespace vh::app::testing {
namespace {

class SyncCycleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto started = start_sync_server();
        ASSERT_TRUE(started.has_value()) << started.error().to_string();
        server = std::move(*started);
        auto plain_client = AppHttpClient::create();
        ASSERT_TRUE(plain_client.has_value());
        plain = *plain_client;
        signed_client = std::make_shared<DeviceSigningHttpClient>(plain);
        account = unique_name("alice");
        auto registered = register_account(*plain, account);
        ASSERT_TRUE(registered.has_value()) << registered.error().to_string();
        first = *registered;
        auto local = LocalDevice::open(dir.path() / "a", first.vault_id);
        ASSERT_TRUE(local.has_value()) << local.error().to_string();
        a = std::move(*local);
        engine_a = make_engine(*a);
    }

    void TearDown() override
    {
        engine_a.reset();
        engine_b.reset();
        set_current_device_token(std::nullopt);
        set_current_device_signing_key(nullptr);
    }

    std::unique_ptr<SyncEngine> make_engine(LocalDevice& device)
    {
        SyncHooks hooks;
        hooks.notify_and_lock = [this](std::string_view id, std::string_view, std::string_view) {
            notices.emplace_back(id);
        };
        hooks.mark_full_login_required = [this]() -> Result<void> {
            ++full_login_marks;
            return ok();
        };
        hooks.apply_profile = [this](const SyncUserProfile& profile) -> Result<void> {
            profiles.push_back(profile.username);
            return ok();
        };
        hooks.device_token_issued_at = [this]() -> Result<std::optional<int64_t>> { return issued_at; };
        hooks.now_unix = [this] { return clock; };
        hooks.save_device_token = [this](const DeviceRefreshResponse& refreshed) -> Result<void> {
            ++refreshes;
            set_current_device_token(refreshed.device_token);
            issued_at = clock;
            return ok();
        };
        return std::make_unique<SyncEngine>(*device.context, signed_client, std::move(hooks));
    }

    void add_second_device()
    {
        auto logged_in = login_device(*plain, account);
        ASSERT_TRUE(logged_in.has_value()) << logged_in.error().to_string();
        second = *logged_in;
        auto local = LocalDevice::open(dir.path() / "b", second.vault_id);
        ASSERT_TRUE(local.has_value()) << local.error().to_string();
        b = std::move(*local);
        engine_b = make_engine(*b);
    }

    void sync_a()
    {
        first.activate();
        engine_a->run_vault_sync(first.vault_id, SYNC_EPOCH.load());
    }
    void sync_b()
    {
        second.activate();
        engine_b->run_vault_sync(second.vault_id, SYNC_EPOCH.load());
    }

    Uuid write_host(LocalDevice& device, std::string_view name, std::optional<Uuid> id = std::nullopt)
    {
        std::vector<VaultItemWrite> batch;
        auto content = json::parse(std::string(R"({"name":")") + std::string(name) +
                                   R"(","hostname":"example.org","port":22,"auth":{"type":"Password","username":"u","password":"p"}})");
        batch.push_back(VaultItemWrite { VaultItemWrite::Upsert { VaultItemKind::SshHost, id, *content } });
        auto written = write_vault_item(*device.context, batch);
        EXPECT_TRUE(written.has_value()) << written.error().to_string();
        return *std::get<VaultItemWrite::Upsert>(batch[0].change).id;
    }

    std::vector<std::string> host_names(LocalDevice& device)
    {
        std::vector<std::string> names;
        for (const auto& host : device.context->items().hosts())
            names.push_back(host.record.name);
        std::sort(names.begin(), names.end());
        return names;
    }

    int64_t scalar(LocalDevice& device, std::string_view sql)
    {
        auto db = device.database->lock();
        auto st = db->prepare(sql);
        EXPECT_TRUE(st.has_value());
        EXPECT_TRUE(*st->step());
        return st->column_int(0);
    }

    SyncStatus::State status(LocalDevice& device) { return device.context->sync_status->state; }

    TempDir dir;
    std::unique_ptr<devserver::DevServerProcess> server;
    std::shared_ptr<AppHttpClient> plain;
    std::shared_ptr<DeviceSigningHttpClient> signed_client;
    std::string account;
    DeviceSession first;
    DeviceSession second;
    std::unique_ptr<LocalDevice> a;
    std::unique_ptr<LocalDevice> b;
    std::unique_ptr<SyncEngine> engine_a;
    std::unique_ptr<SyncEngine> engine_b;
    std::vector<std::string> notices;
    std::vector<std::string> profiles;
    int full_login_marks = 0;
    int refreshes = 0;
    std::optional<int64_t> issued_at = 1'000'000;
    int64_t clock = 1'000'000;
};

TEST_F(SyncCycleTest, PushThenPagedFirstPullOnAnotherDevice)
{
    for (int i = 0; i < 5; ++i)
        write_host(*a, "host" + std::to_string(i));
    EXPECT_EQ(scalar(*a, "SELECT COUNT(*) FROM sync_outbox"), 5);
    sync_a();
    EXPECT_EQ(scalar(*a, "SELECT COUNT(*) FROM sync_outbox"), 0);
    EXPECT_EQ(scalar(*a, "SELECT MIN(server_version) FROM vault_items"), 1);
    EXPECT_EQ(scalar(*a, "SELECT last_pulled_version FROM sync_checkpoints"), 5);
    EXPECT_EQ(status(*a), SyncStatus::State::Synced);
    EXPECT_EQ(profiles, std::vector<std::string> { account });

    ASSERT_TRUE(server->admin_post("/admin/sync-settings", json::Value { { "page_size", 2 } }).has_value());
    add_second_device();
    sync_b();
    EXPECT_EQ(host_names(*b), host_names(*a));
    EXPECT_EQ(scalar(*b, "SELECT last_pulled_version FROM sync_checkpoints"), 5);
    EXPECT_EQ(scalar(*b, "SELECT COUNT(*) FROM vault_items WHERE server_version > 0"), 5);
    auto acks = server->admin_post("/admin/acks", json::Value { { "vault_id", first.vault_id.to_string() } });
    ASSERT_TRUE(acks.has_value());
    EXPECT_EQ((*acks)["versions"].size(), 2u); // one per device
    for (const auto& v : (*acks)["versions"])
        EXPECT_EQ(v.get<int64_t>(), 5);
}

TEST_F(SyncCycleTest, DeletesAndEditsTravel)
{
    auto id = write_host(*a, "one");
    write_host(*a, "two");
    sync_a();
    add_second_device();
    sync_b();
    write_host(*a, "uno", id);
    std::vector<VaultItemWrite> batch;
    auto two = std::find_if(a->context->items().hosts().begin(), a->context->items().hosts().end(),
                            [](const auto& h) { return h.record.name == "two"; });
    batch.push_back(VaultItemWrite { VaultItemWrite::Delete { VaultItemKind::SshHost, two->id } });
    ASSERT_TRUE(write_vault_item(*a->context, batch).has_value());
    sync_a();
    sync_b();
    EXPECT_EQ(host_names(*b), std::vector<std::string> { "uno" });
    EXPECT_EQ(host_names(*a), host_names(*b));
}

TEST_F(SyncCycleTest, ConcurrentEditsConflictAndResolve)
{
    auto id = write_host(*a, "shared");
    sync_a();
    add_second_device();
    sync_b();

    write_host(*a, "from a", id);
    write_host(*b, "from b", id);
    sync_a();
    sync_b(); // b's push meets a's version
    EXPECT_EQ(status(*b), SyncStatus::State::Conflicts);
    ASSERT_EQ(b->context->conflicts->entries.size(), 1u);
    EXPECT_EQ(b->context->conflicts->entries[0].item_id, id);
    EXPECT_EQ(b->context->conflicts->entries[0].remote->at("name"), "from a");
    EXPECT_EQ(scalar(*b, "SELECT COUNT(*) FROM sync_outbox"), 0);

    ASSERT_TRUE(resolve_sync_conflict(*b->context, id, ConflictResolution::DuplicateLocal, false).has_value());
    sync_b();
    sync_a();
    EXPECT_EQ(host_names(*a), (std::vector<std::string> { "from a", "from b (Local Copy)" }));
    EXPECT_EQ(host_names(*a), host_names(*b));
    EXPECT_EQ(status(*b), SyncStatus::State::Synced);

    write_host(*a, "a again", id);
    write_host(*b, "b wins", id);
    sync_a();
    sync_b();
    ASSERT_TRUE(resolve_sync_conflict(*b->context, id, ConflictResolution::KeepLocal, false).has_value());
    sync_b();
    sync_a();
    EXPECT_EQ(host_names(*a), (std::vector<std::string> { "b wins", "from b (Local Copy)" }));
    EXPECT_EQ(host_names(*a), host_names(*b));
}

TEST_F(SyncCycleTest, CompactedHistoryPullsEverythingOnce)
{
    write_host(*a, "one");
    write_host(*a, "two");
    sync_a();
    add_second_device();
    sync_b();
    write_host(*a, "three");
    sync_a();
    ASSERT_TRUE(server->admin_post("/admin/compact", json::Value { { "vault_id", first.vault_id.to_string() },
                                                                   { "min_retained_version", 3 } })
                    .has_value());
    sync_b(); // b's checkpoint 2 is below what the server keeps
    EXPECT_EQ(status(*b), SyncStatus::State::Synced);
    EXPECT_EQ(host_names(*b), host_names(*a));
    EXPECT_EQ(scalar(*b, "SELECT last_pulled_version FROM sync_checkpoints"), 3);
}

TEST_F(SyncCycleTest, ForcedStatuses)
{
    struct Case {
        int status;
        bool with_outbox;
        SyncStatus::State state;
        std::string text;
        std::string notice;
    } cases[] = {
        { 413, true, SyncStatus::State::Error, "Request too large.", "" },
        { 500, true, SyncStatus::State::Error, "Server error (500). forced failure 500", "" },
        { 500, false, SyncStatus::State::Error, "Server error (500). forced failure 500", "" },
        { 401, true, SyncStatus::State::Synced, "", "vault-session-expired" },
        { 403, false, SyncStatus::State::Synced, "", "vault-access-revoked" },
    };
    sync_a();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        a->context->sync_status = SyncStatus::synced();
        notices.clear();
        if (c.with_outbox)
            write_host(*a, "pending");
        ASSERT_TRUE(server->fail_next(c.status).has_value());
        sync_a();
        EXPECT_EQ(status(*a), c.state);
        EXPECT_EQ(a->context->sync_status->error_text, c.text);
        EXPECT_EQ(notices, c.notice.empty() ? std::vector<std::string> {} : std::vector<std::string> { c.notice });
        EXPECT_FALSE(SYNC_RUNNING.load());
        sync_a(); // the next run clears it all
        EXPECT_EQ(scalar(*a, "SELECT COUNT(*) FROM sync_outbox"), 0);
    }
    EXPECT_EQ(full_login_marks, 1);
}

TEST_F(SyncCycleTest, DeviceTokenRefreshedAfterADay)
{
    write_host(*a, "x");
    clock = *issued_at + 86399;
    sync_a();
    EXPECT_EQ(refreshes, 0);
    clock = *issued_at + 86400;
    write_host(*a, "y");
    sync_a(); // push and pull phase: one refresh, then the token is fresh again
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(status(*a), SyncStatus::State::Synced);
    EXPECT_EQ(scalar(*a, "SELECT COUNT(*) FROM sync_outbox"), 0);

    issued_at.reset();
    write_host(*a, "z");
    sync_a();
    EXPECT_EQ(a->context->sync_status->error_text, "Sign in again to restore access to this account.");
}

TEST_F(SyncCycleTest, UnreachableServer)
{
    sync_a();
    write_host(*a, "offline");
    server->stop();
    sync_a();
    EXPECT_EQ(status(*a), SyncStatus::State::Unreachable);
    EXPECT_EQ(scalar(*a, "SELECT COUNT(*) FROM sync_outbox"), 1);

    // The first sync of a session must end in a state the syncing screen takes as final.
    a->context->sync_status = SyncStatus {};
    sync_a();
    EXPECT_EQ(status(*a), SyncStatus::State::Error);
    EXPECT_TRUE(a->context->sync_status->error_text.starts_with("Can't reach sync server"));
}

} // namespace
} // namespace vh::app::testing
