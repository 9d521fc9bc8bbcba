#include "app/vault/account_row.h"
#include "app/vault/server_events.h"

#include "base/log_filter.h"
#include "vault_fixture.h"

using namespace vh;
using namespace vh::app;
using namespace vh::app::testing;

namespace {

class VaultEvents : public VaultTest {
protected:
    Result<void> send(std::string name, std::string data)
    {
        return apply_sse_event(*context, SseEvent { std::move(name), std::move(data) }, [this](const ProfileUpdate& p) {
            profiles.push_back(p);
            return ok();
        });
    }
    std::string changed(int64_t latest, const Uuid* vault = nullptr)
    {
        return R"({"vault_id":")" + (vault ? *vault : vault_id).to_string() + R"(","latest_version":)" +
               std::to_string(latest) + R"(,"origin_device_id":"0194f1c0-0000-7000-8000-0000000000dd"})";
    }
    void set_checkpoint(int64_t version)
    {
        auto db = database->lock();
        auto s = db->prepare("INSERT OR REPLACE INTO sync_checkpoints (vault_id, last_pulled_version) VALUES (?1, ?2)")
                     .value();
        ASSERT_TRUE(bind_uuid(s, 1, vault_id));
        ASSERT_TRUE(s.bind_int(2, version));
        ASSERT_TRUE(s.run());
    }
    std::vector<ProfileUpdate> profiles;
};

} // namespace

TEST_F(VaultEvents, VaultChangedRequestsASyncOnlyWhenNewer)
{
    // No checkpoint row counts as -1.
    ASSERT_TRUE(send("vault_changed", changed(0)));
    EXPECT_EQ(sync_runs.size(), 1u);

    set_checkpoint(10);
    struct Case {
        int64_t latest;
        size_t runs;
    };
    for (auto c : { Case { 10, 0 }, Case { 9, 0 }, Case { 11, 1 } }) {
        SCOPED_TRACE(c.latest);
        sync_runs.clear();
        ASSERT_TRUE(send("vault_changed", changed(c.latest)));
        EXPECT_EQ(sync_runs.size(), c.runs);
    }

    // While a run is going only the rerun mark is set.
    sync_runs.clear();
    SYNC_RUNNING = true;
    ASSERT_TRUE(send("vault_changed", changed(12)));
    EXPECT_TRUE(sync_runs.empty());
    EXPECT_TRUE(SYNC_RERUN_REQUESTED.load());

    // A closed gate changes nothing, not even the mark.
    SYNC_RUNNING = false;
    SYNC_RERUN_REQUESTED = false;
    gate_open = false;
    ASSERT_TRUE(send("vault_changed", changed(13)));
    EXPECT_TRUE(sync_runs.empty());
    EXPECT_FALSE(SYNC_RERUN_REQUESTED.load());
}

TEST_F(VaultEvents, OtherVaultsAndNoActiveAccountAreIgnored)
{
    auto other = test_id(5);
    ASSERT_TRUE(send("vault_changed", changed(100, &other)));
    context->vault.reset();
    ASSERT_TRUE(send("vault_changed", changed(100)));
    EXPECT_TRUE(sync_runs.empty());
}

TEST_F(VaultEvents, MalformedDataFails)
{
    struct Case {
        const char* name;
        std::string data;
        const char* error;
    };
    const Case cases[] = {
        { "no origin", R"({"vault_id":")" + vault_id.to_string() + R"(","latest_version":3})",
          "missing field `origin_device_id`" },
        { "bad uuid", R"({"vault_id":"x","latest_version":3,"origin_device_id":"y"})", "UUID parsing failed: invalid length" },
        { "second value", changed(3) + " {}", "*" },
        { "not json", "vault", "*" },
        { "null", "null", "invalid type: null, expected struct VaultChanged" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = send("vault_changed", c.data);
        ASSERT_FALSE(r.has_value());
        if (std::string_view(c.error) != "*") {
            EXPECT_EQ(r.error().message(), c.error);
        }
    }
    EXPECT_TRUE(sync_runs.empty());
    ASSERT_TRUE(send("vault_changed", changed(3) + " \t\r\n"));
    EXPECT_EQ(sync_runs.size(), 1u);
}

TEST_F(VaultEvents, ProfileAndUnknownEvents)
{
    ASSERT_TRUE(send("profile", R"({"username":"bob","avatar_color":"red","avatar_url":null})"));
    ASSERT_EQ(profiles.size(), 1u);
    EXPECT_EQ(profiles[0].username, "bob");
    EXPECT_FALSE(profiles[0].avatar_url.has_value());
    EXPECT_EQ(send("profile", R"({"username":"bob"})").error().message(), "missing field `avatar_color`");

    log::set_filter(log::Filter(log::Level::Debug));
    LogCapture capture;
    for (const char* name : { "Vault_changed", "vault_changed ", "vault_changedx", "PROFILE", "ping" }) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(send(name, "not json"));
        EXPECT_TRUE(capture.contains(std::string("vornhale::services::events Ignoring unknown SSE event: ") + name));
    }
    log::set_filter(log::Filter());
    EXPECT_EQ(profiles.size(), 1u);
    EXPECT_TRUE(sync_runs.empty());
}

TEST_F(VaultEvents, AccountRowLookup)
{
    auto account = test_id(60);
    {
        auto db = database->lock();
        auto s = db->prepare("INSERT INTO accounts (id, username, avatar_color, avatar_url, created_at, kdf_salt, "
                             "kdf_memory, kdf_iterations, kdf_parallelism, verification_blob, "
                             "remembered_access_state, last_used_at) VALUES (?1, 'carol', 'green', NULL, 1700000000, "
                             "x'00', 19456, 2, 1, x'00', 'full_login_required', 0)")
                     .value();
        ASSERT_TRUE(bind_uuid(s, 1, account));
        ASSERT_TRUE(s.run());
    }
    auto db = database->lock();
    auto row = load_account_row(*db, account);
    ASSERT_TRUE(row.has_value()) << row.error().to_string();
    EXPECT_EQ(row->id, account);
    EXPECT_EQ(row->username, "carol");
    EXPECT_EQ(row->avatar_color, "green");
    EXPECT_FALSE(row->avatar_url.has_value());
    EXPECT_EQ(row->created_at, UtcTime(std::chrono::seconds(1700000000)));
    EXPECT_EQ(row->remembered_access_state, RememberedAccessState::FullLoginRequired);

    auto missing = load_account_row(*db, test_id(61));
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().message(), "Query returned no rows");
}
