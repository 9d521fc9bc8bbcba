// The sync run against the reference server on loopback.
#include "app/sync/tests/sync_fixture.h"

#include "app/vault/vault_sync.h"
#include "base/log.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace std::chrono_literals;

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
        hooks.active_account = [this] { return std::optional<Uuid>(first.user_id); };
        hooks.notify_and_lock = [this](const Uuid&, std::string_view id, std::string_view, std::string_view) {
            notices.emplace_back(id);
        };
        hooks.mark_full_login_required = [this](const Uuid&) -> Result<void> {
            ++full_login_marks;
            return ok();
        };
        hooks.apply_profile = [this](const SyncUserProfile& profile) -> Result<void> {
            profiles.push_back(profile.username);
            return ok();
        };
        hooks.device_token_refresh_due = [this]() -> Result<std::optional<Uuid>> {
            if (!issued_at)
                return fail("Sign in again to restore access to this account.", ErrorKind::NotFound);
            if (!device_token_age_due(std::chrono::seconds(clock - *issued_at)))
                return std::optional<Uuid>();
            return std::optional<Uuid>(first.user_id);
        };
        hooks.save_device_token = [this](const Uuid&, const DeviceRefreshResponse& refreshed, bool) -> Result<void> {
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

TEST_F(SyncCycleTest, PullPageWithANullProfileSyncsAndKeepsTheProfile)
{
    ASSERT_TRUE(server->admin_post("/admin/sync-settings", json::Value { { "null_profile", true } }).has_value());
    write_host(*a, "host");
    sync_a();
    EXPECT_EQ(status(*a), SyncStatus::State::Synced) << a->context->sync_status->error_text;
    EXPECT_EQ(scalar(*a, "SELECT COUNT(*) FROM sync_outbox"), 0);
    EXPECT_EQ(scalar(*a, "SELECT last_pulled_version FROM sync_checkpoints"), 1);
    EXPECT_TRUE(profiles.empty()); // no profile is no profile change
    ASSERT_TRUE(server->admin_post("/admin/sync-settings", json::Value { { "null_profile", false } }).has_value());
    sync_a();
    EXPECT_EQ(profiles, std::vector<std::string> { account });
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


// What another version (or a misbehaving server) puts on the server for an item: a host variant this version does
// not know, or a blob sealed for another item. Pushed as that device's outbox row would be.
class HealingSyncTest : public SyncCycleTest {
protected:
    void push_raw(LocalDevice& device, const Uuid& item_id, const core::Bytes& blob, int64_t base)
    {
        {
            auto db = device.database->lock();
            auto payload = upsert_payload_json(blob);
            ASSERT_TRUE(enqueue_outbox_op(*db, device.context->vault->id, item_id, base, "upsert",
                                          core::as_bytes(payload), now_utc())
                            .has_value());
        }
        sync_a();
        ASSERT_EQ(scalar(device, "SELECT COUNT(*) FROM sync_outbox"), 0);
    }

    core::Bytes seal(const Uuid& item_id, std::string_view content)
    {
        auto sealed = seal_vault_item(a->context->vault->key, first.vault_id, item_id, VaultItemKind::SshHost,
                                      *json::parse(content));
        EXPECT_TRUE(sealed.has_value());
        return *sealed;
    }

    void write_prefs(LocalDevice& device, std::string_view content)
    {
        std::vector<VaultItemWrite> batch { VaultItemWrite {
            VaultItemWrite::Upsert { VaultItemKind::UserPreferences, USER_PREFERENCES_ITEM_ID, *json::parse(content) } } };
        ASSERT_TRUE(write_vault_item(*device.context, batch).has_value());
    }

    json::Value prefs(LocalDevice& device)
    {
        auto item = read_vault_item(*device.context);
        EXPECT_TRUE(item.has_value() && item->has_value());
        return item && *item ? (*item)->content : json::Value();
    }

    std::string conflict_local_name(LocalDevice& device)
    {
        EXPECT_EQ(device.context->conflicts->entries.size(), 1u);
        if (device.context->conflicts->entries.empty() || !device.context->conflicts->entries[0].local)
            return {};
        return device.context->conflicts->entries[0].local->at("name").get<std::string>();
    }
};

// A pulled copy this device cannot read never replaces the copy it can: the lists and the stored version stay as
// they were, the item becomes a conflict with the server's newer copy (on the pushing device too, which reads back
// what it pushed), and a later edit here waits in it instead of overwriting that copy.
TEST_F(HealingSyncTest, UnreadablePullKeepsTheReadableCopyAndItsVersion)
{
    struct Case {
        const char* name;
        bool swapped; // a blob sealed for another item
    } cases[] = { { "a host variant from a newer version", false }, { "a blob swapped from another item", true } };
    sync_a();
    add_second_device();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto id = write_host(*a, "web");
        sync_a();
        sync_b();
        int64_t version = scalar(*b, "SELECT MAX(server_version) FROM vault_items");
        ASSERT_EQ(host_names(*b), std::vector<std::string> { "web" });

        auto newer = c.swapped
                         ? seal(Uuid::new_v7(), R"({"name":"other","hostname":"o","port":22,"auth":{"type":"Password","username":"u","password":"p"}})")
                         : seal(id, R"({"name":"web","hostname":"w","port":22,"auth":{"type":"Passkey","device":"x"}})");
        push_raw(*a, id, newer, version);
        sync_b();
        EXPECT_EQ(host_names(*b), std::vector<std::string> { "web" });
        {
            auto db = b->database->lock();
            auto st = db->prepare("SELECT server_version FROM vault_items WHERE id = ?1");
            ASSERT_TRUE(st.has_value());
            ASSERT_TRUE(bind_uuid(*st, 1, id).has_value());
            ASSERT_TRUE(st->step().value_or(false));
            EXPECT_EQ(st->column_int(0), version) << "the stored copy keeps the version it was read at";
        }
        // Reopening the device still reads the host.
        engine_b.reset();
        b.reset();
        auto reopened = LocalDevice::open(dir.path() / "b", second.vault_id);
        ASSERT_TRUE(reopened.has_value());
        b = std::move(*reopened);
        engine_b = make_engine(*b);
        EXPECT_EQ(host_names(*b), std::vector<std::string> { "web" });

        write_host(*b, "web edited here", id);
        sync_b();
        EXPECT_EQ(scalar(*b, "SELECT remote_version FROM sync_conflicts"), version + 1);
        if (c.swapped) {
            // The server's copy does not decrypt here: the conflict is offered as one whose server side cannot be
            // read, never as one with a deleted side, and the indicator says so.
            EXPECT_EQ(status(*b), SyncStatus::State::Error);
            EXPECT_EQ(b->context->sync_status->text(), "1 vault conflict cannot be read on this device");
            ASSERT_EQ(b->context->conflicts->entries.size(), 1u);
            EXPECT_TRUE(b->context->conflicts->entries[0].remote_unreadable);
            EXPECT_FALSE(b->context->conflicts->entries[0].remote.has_value());
            EXPECT_EQ(b->context->conflicts->unreadable, 0u);
        } else {
            EXPECT_EQ(status(*b), SyncStatus::State::Conflicts);
            ASSERT_EQ(b->context->conflicts->entries.size(), 1u);
            EXPECT_TRUE(b->context->conflicts->entries[0].remote.has_value());
        }
        // A resolution may still put this device's copy over the newer one; then it goes everywhere.
        ASSERT_TRUE(resolve_sync_conflict(*b->context, id, ConflictResolution::KeepLocal, false).has_value());
        sync_b();
        sync_a();
        // The pushing device's own conflict now holds that copy as its server side.
        ASSERT_EQ(a->context->conflicts->entries.size(), 1u);
        ASSERT_TRUE(resolve_sync_conflict(*a->context, id, ConflictResolution::KeepRemote, false).has_value());
        EXPECT_EQ(host_names(*a), std::vector<std::string> { "web edited here" });
        std::vector<VaultItemWrite> batch { VaultItemWrite { VaultItemWrite::Delete { VaultItemKind::SshHost, id } } };
        ASSERT_TRUE(write_vault_item(*a->context, batch).has_value());
        sync_a();
        sync_b();
    }
}

// A change to an item held by a conflict waits in the conflict as its local side; each resolution then settles
// the latest local change, and no later sync brings the conflict back.
TEST_F(HealingSyncTest, WriteToAConflictedItemWaitsForTheResolution)
{
    struct Case {
        ConflictResolution resolution;
        std::vector<std::string> names; // on both devices afterwards
    } cases[] = {
        { ConflictResolution::KeepLocal, { "b later" } },
        { ConflictResolution::KeepRemote, { "from a" } },
        { ConflictResolution::DuplicateLocal, { "b later (Local Copy)", "from a" } },
    };
    sync_a();
    add_second_device();
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.resolution));
        auto id = write_host(*a, "shared");
        sync_a();
        sync_b();
        write_host(*a, "from a", id);
        write_host(*b, "from b", id);
        sync_a();
        sync_b();
        ASSERT_EQ(status(*b), SyncStatus::State::Conflicts);

        write_host(*b, "b later", id); // OS detection, or a key it refers to deleted, writes it again
        EXPECT_EQ(scalar(*b, "SELECT COUNT(*) FROM sync_outbox"), 0);
        EXPECT_EQ(conflict_local_name(*b), "b later");
        sync_b();
        EXPECT_EQ(status(*b), SyncStatus::State::Conflicts);

        ASSERT_TRUE(resolve_sync_conflict(*b->context, id, c.resolution, false).has_value());
        sync_b();
        sync_a();
        sync_b();
        EXPECT_EQ(status(*b), SyncStatus::State::Synced);
        EXPECT_EQ(scalar(*b, "SELECT COUNT(*) FROM sync_conflicts"), 0);
        EXPECT_EQ(scalar(*b, "SELECT COUNT(*) FROM sync_outbox"), 0);
        EXPECT_EQ(host_names(*a), c.names);
        EXPECT_EQ(host_names(*b), c.names);
        // Clean slate for the next case.
        std::vector<VaultItemWrite> batch;
        for (const auto& host : a->context->items().hosts())
            batch.push_back(VaultItemWrite { VaultItemWrite::Delete { VaultItemKind::SshHost, host.id } });
        ASSERT_TRUE(write_vault_item(*a->context, batch).has_value());
        sync_a();
        sync_b();
    }
}

// Two devices change different preferences at once: both changes are kept; the one field both changed keeps this
// device's value, and the user hears when one of this device's values gave way.
TEST_F(HealingSyncTest, PreferencesConflictMergesFieldByField)
{
    std::vector<std::string> told;
    write_prefs(*a, R"({"theme":"dark","font":12,"bell":true})");
    sync_a();
    add_second_device();
    b->context->hooks.notify = [&](std::string_view title, std::string_view) { told.emplace_back(title); };
    sync_b();

    write_prefs(*a, R"({"theme":"light","font":12,"bell":true})"); // a: theme
    write_prefs(*b, R"({"theme":"dark","font":14})");              // b: font, bell back to its default
    sync_a();
    sync_b();
    auto merged = json::parse(R"({"theme":"light","font":14})");
    EXPECT_EQ(prefs(*b), *merged);
    EXPECT_EQ(scalar(*b, "SELECT COUNT(*) FROM sync_conflicts"), 0);
    EXPECT_EQ(told.size(), 1u) << "b's theme was replaced by a's";
    sync_b(); // the merged copy is pushed
    sync_a();
    EXPECT_EQ(prefs(*a), *merged);
    EXPECT_EQ(scalar(*b, "SELECT COUNT(*) FROM sync_outbox"), 0);

    // Both change the same field: this device's value stands, and nothing of its own was replaced.
    told.clear();
    write_prefs(*a, R"({"theme":"light","font":16})");
    write_prefs(*b, R"({"theme":"light","font":18})");
    sync_a();
    sync_b();
    sync_b();
    sync_a();
    EXPECT_EQ(prefs(*a), *json::parse(R"({"theme":"light","font":18})"));
    EXPECT_TRUE(told.empty());

    // Inside a member as well: each device's change of its own part of one object is kept.
    write_prefs(*a, R"({"theme":{"mode":"fixed","name":"Dusk"},"font":18})");
    sync_a();
    sync_b();
    write_prefs(*a, R"({"theme":{"mode":"fixed","name":"Dawn"},"font":18})");
    write_prefs(*b, R"({"theme":{"mode":"system","name":"Dusk"},"font":18})");
    sync_a();
    sync_b();
    sync_b();
    sync_a();
    EXPECT_EQ(prefs(*a), *json::parse(R"({"theme":{"mode":"system","name":"Dawn"},"font":18})"));
    EXPECT_EQ(prefs(*b), prefs(*a));

    // A conflict answer without the server's copy keeps the local preferences rather than the defaults.
    write_prefs(*b, R"({"theme":"solar","font":18})");
    ASSERT_TRUE(move_outbox_op_to_conflict(*b->context, USER_PREFERENCES_ITEM_ID, std::nullopt).has_value());
    EXPECT_EQ(prefs(*b), *json::parse(R"({"theme":"solar","font":18})"));
    EXPECT_EQ(scalar(*b, "SELECT base_version FROM sync_outbox"), -1);
}

// A preferences change made before a restart merges against the copy it was made on: the other device's change of
// another setting is kept, not taken for this device's own.
TEST_F(HealingSyncTest, PreferencesChangedBeforeARestartStillMergeFieldByField)
{
    write_prefs(*a, R"({"theme":"dark","font":12})");
    sync_a();
    add_second_device();
    sync_b();

    write_prefs(*b, R"({"theme":"dark","font":14})"); // b: font, not pushed before the program ends
    engine_b.reset();
    b.reset();
    auto reopened = LocalDevice::open(dir.path() / "b", second.vault_id);
    ASSERT_TRUE(reopened.has_value()) << reopened.error().to_string();
    b = std::move(*reopened);
    engine_b = make_engine(*b);

    write_prefs(*a, R"({"theme":"light","font":12})"); // a: theme
    sync_a();
    sync_b();
    sync_b();
    sync_a();
    auto merged = *json::parse(R"({"theme":"light","font":14})");
    for (LocalDevice* device : { a.get(), b.get() }) {
        auto item = read_vault_item(*device->context);
        ASSERT_TRUE(item.has_value() && item->has_value());
        EXPECT_EQ((*item)->content, merged) << "a setting changed on the other device was lost";
    }
}

// A pulled copy of the preferences this device cannot read never replaces the copy it can, and is never passed
// over as synced: the indicator says an item cannot be read (there is no conflict to review), a change made here
// meanwhile waits, and the first copy that opens is merged with it; then both devices agree and read as synced.
TEST_F(HealingSyncTest, UnreadablePulledPreferencesAreMarkedUntilACopyOpens)
{
    auto sealed_prefs = [&](const Uuid& sealed_for, std::string_view content) {
        auto sealed = seal_vault_item(a->context->vault->key, first.vault_id, sealed_for, VaultItemKind::UserPreferences,
                                      *json::parse(content));
        EXPECT_TRUE(sealed.has_value());
        return *sealed;
    };
    const std::string unread_text = "1 vault item cannot be read on this device";
    std::string prefs_id = USER_PREFERENCES_ITEM_ID.to_string();
    std::erase(prefs_id, '-');
    const std::string prefs_version_sql = "SELECT server_version FROM vault_items WHERE id = x'" + prefs_id + "'";
    write_prefs(*a, R"({"theme":"dark","font":12})");
    sync_a();
    add_second_device();
    sync_b();
    ASSERT_EQ(prefs(*b), *json::parse(R"({"theme":"dark","font":12})"));
    ASSERT_EQ(status(*b), SyncStatus::State::Synced);
    int64_t version = scalar(*b, prefs_version_sql);

    // Sealed for another item: no device opens it.
    push_raw(*a, USER_PREFERENCES_ITEM_ID, sealed_prefs(Uuid::new_v7(), R"({"theme":"light","font":20})"), version);
    sync_b();
    EXPECT_EQ(prefs(*b), *json::parse(R"({"theme":"dark","font":12})"));
    EXPECT_EQ(scalar(*b, prefs_version_sql), version) << "the readable copy keeps the version it was read at";
    EXPECT_EQ(status(*b), SyncStatus::State::Error);
    EXPECT_EQ(b->context->sync_status->text(), unread_text);
    EXPECT_TRUE(b->context->conflicts->entries.empty());
    EXPECT_NE(status(*a), SyncStatus::State::Synced) << a->context->sync_status->text();

    // A change here waits: nothing goes over the copy this device cannot read, and the next run still says so.
    write_prefs(*b, R"({"theme":"dark","font":14})");
    EXPECT_EQ(scalar(*b, "SELECT COUNT(*) FROM sync_outbox"), 0);
    EXPECT_EQ(prefs(*b), *json::parse(R"({"theme":"dark","font":14})"));
    sync_b();
    EXPECT_EQ(b->context->sync_status->text(), unread_text);

    // A copy that opens (another theme) settles it, with this device's font on top.
    push_raw(*a, USER_PREFERENCES_ITEM_ID, sealed_prefs(USER_PREFERENCES_ITEM_ID, R"({"theme":"light","font":12})"),
             version + 1);
    sync_b();
    auto merged = *json::parse(R"({"theme":"light","font":14})");
    EXPECT_EQ(prefs(*b), merged);
    EXPECT_EQ(scalar(*b, "SELECT COUNT(*) FROM sync_conflicts"), 0);
    EXPECT_EQ(status(*b), SyncStatus::State::Synced) << b->context->sync_status->text();
    sync_b();
    EXPECT_EQ(scalar(*b, "SELECT COUNT(*) FROM sync_outbox"), 0);
    sync_a();
    EXPECT_EQ(prefs(*a), merged);
    EXPECT_EQ(status(*a), SyncStatus::State::Synced) << a->context->sync_status->text();
}

// A push the server applied whose answer never arrived is pushed again: the server answers its op id with the
// version it gave, and a server without that answer meets a conflict of two equal sides, which settles itself.
TEST_F(HealingSyncTest, RepeatedPushIsHarmless)
{
    struct Case {
        const char* name;
        bool new_op_id; // a server that does not know the op id answers a conflict
    } cases[] = { { "the server knows the op id", false }, { "equal sides settle", true } };
    sync_a();
    add_second_device();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_host(*a, c.name);
        // The push reaches the server; its answer is lost.
        Result<std::vector<OutboxRow>> rows = std::vector<OutboxRow> {};
        {
            auto db = a->database->lock();
            rows = load_outbox(*db, first.vault_id);
        }
        ASSERT_TRUE(rows.has_value());
        ASSERT_EQ(rows->size(), 1u);
        PushRequest request { first.vault_id, {} };
        PushOp op;
        op.id = (*rows)[0].op_id;
        op.item_id = (*rows)[0].item_id;
        op.base_version = (*rows)[0].base_version;
        op.payload = *json::from_text<UpsertPayload>(
            std::string_view(reinterpret_cast<const char*>((*rows)[0].payload->data()), (*rows)[0].payload->size()));
        request.ops.push_back(op);
        first.activate();
        ASSERT_TRUE(post_json(*signed_client, "vaults/push", json::to_value(request)).has_value());
        if (c.new_op_id) {
            auto db = a->database->lock();
            auto st = db->prepare("UPDATE sync_outbox SET op_id = ?1");
            ASSERT_TRUE(st.has_value());
            ASSERT_TRUE(bind_uuid(*st, 1, Uuid::new_v7()).has_value());
            ASSERT_TRUE(st->run().has_value());
        }
        sync_a();
        EXPECT_EQ(status(*a), SyncStatus::State::Synced);
        EXPECT_EQ(scalar(*a, "SELECT COUNT(*) FROM sync_conflicts"), 0);
        EXPECT_EQ(scalar(*a, "SELECT COUNT(*) FROM sync_outbox"), 0);
        EXPECT_EQ(scalar(*a, "SELECT COUNT(*) FROM vault_items WHERE server_version < 0"), 0);
        sync_b();
        EXPECT_EQ(host_names(*b), host_names(*a));
    }
}

// The invoker of a quitting program skips the step that stores the push's answer: the run says it failed, not
// "Flushed", and the next run (after a restart) finds the change applied, with nothing to review.
TEST_F(HealingSyncTest, SkippedAnswerStepIsNotReportedDone)
{
    sync_a();
    write_host(*a, "quitting");
    int calls = 0;
    SyncHooks hooks;
    hooks.device_token_refresh_due = [] { return Result<std::optional<Uuid>>(std::nullopt); };
    // The run's session, load_outbox, the token check, then the answer's step, which is skipped; everything after
    // runs.
    SyncEngine quitting(*a->context, signed_client, std::move(hooks), [&](const std::function<void()>& step) {
        if (++calls != 4)
            step();
    });
    std::vector<std::string> logged;
    log::set_sink([&](log::Level, std::string_view, std::string_view message) { logged.emplace_back(message); });
    first.activate();
    quitting.run_vault_sync(first.vault_id, SYNC_EPOCH.load());
    log::set_sink(nullptr);
    for (const auto& line : logged)
        EXPECT_EQ(line.find("Flushed"), std::string::npos) << line;
    EXPECT_EQ(status(*a), SyncStatus::State::Error);
    EXPECT_EQ(scalar(*a, "SELECT COUNT(*) FROM sync_outbox"), 1);
    sync_a();
    EXPECT_EQ(scalar(*a, "SELECT COUNT(*) FROM sync_outbox"), 0);
    EXPECT_EQ(scalar(*a, "SELECT COUNT(*) FROM sync_conflicts"), 0);
    EXPECT_EQ(status(*a), SyncStatus::State::Synced);
}

// An outbox row or a conflict this device cannot decode is shown in the indicator, and the rest of the outbox is
// pushed all the same.
TEST_F(HealingSyncTest, UndecodableRowsAreShownAndDoNotBlockTheRest)
{
    sync_a();
    {
        auto db = a->database->lock();
        ASSERT_TRUE(enqueue_outbox_op(*db, first.vault_id, Uuid::new_v7(), -1, "upsert", core::as_bytes("not json"),
                                      now_utc())
                        .has_value());
    }
    write_host(*a, "still pushed");
    sync_a();
    EXPECT_EQ(scalar(*a, "SELECT COUNT(*) FROM sync_outbox"), 1);
    EXPECT_EQ(status(*a), SyncStatus::State::Error);
    EXPECT_TRUE(a->context->sync_status->error_text.starts_with("1 vault change cannot be pushed"))
        << a->context->sync_status->error_text;
    add_second_device();
    sync_b();
    EXPECT_EQ(host_names(*b), std::vector<std::string> { "still pushed" });

    {
        auto db = b->database->lock();
        auto st = db->prepare("INSERT INTO sync_conflicts (item_id, vault_id, local_payload, remote_blob, "
                              "remote_is_deleted, remote_version, detected_at) VALUES (?1, ?2, x'00', x'01', 0, 3, '')");
        ASSERT_TRUE(st.has_value());
        ASSERT_TRUE(bind_uuid(*st, 1, Uuid::new_v7()).has_value());
        ASSERT_TRUE(bind_uuid(*st, 2, second.vault_id).has_value());
        ASSERT_TRUE(st->run().has_value());
    }
    write_host(*a, "another");
    sync_a();
    sync_b();
    EXPECT_EQ(status(*b), SyncStatus::State::Error);
    EXPECT_EQ(b->context->sync_status->error_text, "1 vault conflict cannot be read on this device");
}

// With the server down the change waits; the sync tries again by itself, backing off, and pushes it once the
// server is back, without another change or a restart.
TEST_F(HealingSyncTest, RetriesUntilTheServerIsBack)
{
    sync_a();
    engine_a->set_retry_delays(SyncRetryDelays { std::chrono::milliseconds(100), std::chrono::milliseconds(400) });
    first.activate();
    engine_a->install();
    server->stop();
    write_host(*a, "offline"); // asks for a run, which fails
    auto wait_for = [&](const std::function<bool()>& done, std::chrono::seconds limit) {
        auto until = std::chrono::steady_clock::now() + limit;
        while (!done() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return done();
    };
    EXPECT_TRUE(wait_for([&] { return engine_a->retry_pending() == std::chrono::milliseconds(400); }, 10s))
        << "the wait doubles up to the longest";
    EXPECT_EQ(scalar(*a, "SELECT COUNT(*) FROM sync_outbox"), 1);
    ASSERT_TRUE(server->restart().has_value());
    EXPECT_TRUE(wait_for([&] { return scalar(*a, "SELECT COUNT(*) FROM sync_outbox") == 0; }, 20s));
    EXPECT_TRUE(wait_for([&] { return !engine_a->retry_pending() && !SYNC_RUNNING.load(); }, 10s));
    engine_a->wait_idle();
    EXPECT_EQ(status(*a), SyncStatus::State::Synced);
    add_second_device();
    sync_b();
    EXPECT_EQ(host_names(*b), std::vector<std::string> { "offline" });
}

} // namespace
} // namespace vh::app::testing
