// The device-token refresh of a sync run through the program's own account hooks, with a real SQLite file, the
// in-memory secret store and the reference server on loopback: the session changes while the refresh is answered.
#include "app/accounts/account_store.h"
#include "app/accounts/auth_flows.h"
#include "app/accounts/device_session.h"
#include "app/accounts/saved_accounts.h"
#include "app/accounts/sessions.h"
#include "app/http/tests/request_hook.h"
#include "app/storage/credential_store.h"
#include "app/storage/tests/test_db.h"
#include "app/sync/sync_start.h"
#include "app/sync/tests/sync_fixture.h"

#include <gtest/gtest.h>

namespace vh::app::testing {
namespace {

// Forwards to the program's client; once the refresh has been answered, runs `after_refresh` before the sync sees
// the answer (the user switching account, or locking, while the reply is on its way).
class RefreshHook final : public HttpClient {
public:
    RefreshHook(std::shared_ptr<HttpClient> inner) : m_inner(std::move(inner)) {}
    std::function<void()> after_refresh;

    std::string user_agent() const override { return m_inner->user_agent(); }
    std::future<Result<HttpResponse>> send(HttpRequest request) override
    {
        bool refresh = request.url.ends_with("/auth/device/refresh");
        auto answered = m_inner->send(std::move(request));
        if (!refresh || !after_refresh)
            return answered;
        auto reply = answered.get();
        std::exchange(after_refresh, {})();
        std::promise<Result<HttpResponse>> ready;
        ready.set_value(std::move(reply));
        return ready.get_future();
    }
    Result<void> stream_get(HttpRequest request, const ChunkHandler& on_chunk, StreamOptions options) override
    {
        return m_inner->stream_get(std::move(request), on_chunk, options);
    }

private:
    std::shared_ptr<HttpClient> m_inner;
};

class TokenRefreshTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto started = start_sync_server();
        ASSERT_TRUE(started.has_value()) << started.error().to_string();
        server = std::move(*started);
        auto connection = open_app_database_at(dir.path() / "app.sqlite");
        ASSERT_TRUE(connection.has_value()) << connection.error().to_string();
        database.emplace(std::move(*connection));
        vault.emplace(*database);
        auto client = AppHttpClient::create();
        ASSERT_TRUE(client.has_value());
        http = *client;
        accounts.emplace(*database, secrets, http, *vault);
        platform::reset_device_signing_key_cache();
        reset_account_store_process_state();
        set_current_device_token(std::nullopt);
        set_current_device_signing_key(nullptr);
        vault->hooks.load_sync_gate = [this] { return current_device_token().has_value() && vault->vault.has_value(); };
        full_login_marks = 0;

        held = std::make_shared<RequestHook>(DeviceSigningHttpClient::wrap(http));
        hooked = std::make_shared<RefreshHook>(held);
        SyncHooks hooks;
        hooks.active_account = [this] { return active_account_id(*accounts); };
        hooks.device_token_refresh_due = [this] { return device_token_due(*accounts); };
        hooks.save_device_token = [this](const Uuid& id, const DeviceRefreshResponse& refreshed, bool live) {
            return store_device_token(*accounts, id, refreshed.device_token, live);
        };
        hooks.notify_and_lock = [this](const Uuid& id, std::string_view, std::string_view title, std::string_view) {
            notices.emplace_back(title);
            lock_account(*accounts, id);
        };
        hooks.mark_full_login_required = [this](const Uuid& id) -> Result<void> {
            ++full_login_marks;
            auto db = database->lock();
            return mark_account_full_login_required(*db, id);
        };
        // Quitting closes the UI thread's door: from then on no step runs there.
        engine = std::make_unique<SyncEngine>(*vault, hooked, std::move(hooks), [this](const std::function<void()>& step) {
            if (!quitting)
                step();
        });
    }
    void TearDown() override
    {
        engine.reset();
        set_current_device_token(std::nullopt);
        set_current_device_signing_key(nullptr);
        platform::reset_device_signing_key_cache();
        set_api_base_url(std::string(default_api_base_url));
    }

    Uuid sign_up(const std::string& name)
    {
        auto done = run_sign_up(*http, secrets, { name, name + "@example.org", "pw " + name, "pw " + name });
        EXPECT_TRUE(done.has_value()) << done.error().to_string();
        if (!done)
            return {};
        auto stored = complete_login(*accounts, done->reply, done->material);
        EXPECT_TRUE(stored.has_value()) << stored.error().to_string();
        return done->reply.user_id;
    }
    void make_token_a_day_old(const Uuid& id)
    {
        auto db = database->lock();
        ASSERT_TRUE(set_device_token_issued_at(*db, id, now_utc() - std::chrono::hours(49)).has_value());
    }
    std::optional<DeviceToken> stored_token(const Uuid& id)
    {
        auto stored = secure_storage_get_json(secrets, device_token_user(id));
        return stored && *stored ? std::optional<DeviceToken>(**stored) : std::nullopt;
    }
    void sync()
    {
        ASSERT_TRUE(vault->vault.has_value());
        Uuid vault_id = vault->vault->id; // a copy: the context's own changes with the session
        engine->run_vault_sync(vault_id, SYNC_EPOCH.load());
    }

    TempDir dir;
    std::unique_ptr<devserver::DevServerProcess> server;
    platform::MemorySecretStore secrets;
    std::optional<AppDatabase> database;
    std::optional<VaultContext> vault;
    std::shared_ptr<AppHttpClient> http;
    std::optional<AccountsApp> accounts;
    std::shared_ptr<RequestHook> held;
    std::shared_ptr<RefreshHook> hooked;
    std::unique_ptr<SyncEngine> engine;
    std::vector<std::string> notices;
    int full_login_marks = 0;
    bool quitting = false;
};

// The server replaces the token when it answers the refresh: the new one is kept for the account it was issued to
// though another account is active by then, so going back to the first one syncs without "Session expired".
TEST_F(TokenRefreshTest, AccountSwitchedDuringTheRefreshKeepsTheNewToken)
{
    Uuid first = sign_up("wren");
    Uuid second = sign_up("yara");
    ASSERT_FALSE(first.is_nil());
    ASSERT_FALSE(second.is_nil());
    ASSERT_EQ(active_account_id(*accounts), second);
    ASSERT_TRUE(switch_to_account(*accounts, first).has_value());
    ASSERT_EQ(accounts->auth_state->id, first);
    ASSERT_EQ(vault->vault->id, accounts->unlocked.at(first).vault_id);
    ASSERT_NE(accounts->unlocked.at(first).vault_id, accounts->unlocked.at(second).vault_id);
    auto first_old = current_device_token();
    auto second_token = stored_token(second);
    ASSERT_TRUE(first_old && second_token);
    make_token_a_day_old(first);

    Uuid first_vault = vault->vault->id;
    hooked->after_refresh = [&] {
        ASSERT_TRUE(switch_to_account(*accounts, second).has_value());
        ASSERT_NE(vault->vault->id, first_vault) << "the session did not change";
    };
    sync();
    EXPECT_FALSE(hooked->after_refresh) << "no refresh was sent";
    auto first_new = stored_token(first);
    ASSERT_TRUE(first_new);
    EXPECT_NE(*first_new, *first_old);
    EXPECT_EQ(accounts->unlocked.at(first).device_token, *first_new);
    // The active account's token is not touched.
    EXPECT_EQ(current_device_token(), second_token);
    EXPECT_EQ(stored_token(second), second_token);
    {
        auto db = database->lock();
        auto issued = device_token_issued_at(*db, first);
        ASSERT_TRUE(issued.has_value());
        EXPECT_LT(now_utc() - *issued, std::chrono::hours(1));
    }

    // Back to the first account: its requests carry the new token, which the server accepts.
    ASSERT_TRUE(switch_to_account(*accounts, first).has_value());
    EXPECT_EQ(current_device_token(), first_new);
    sync();
    EXPECT_EQ(notices, std::vector<std::string> {});
    ASSERT_TRUE(vault->sync_status.has_value());
    EXPECT_EQ(vault->sync_status->state, SyncStatus::State::Synced) << vault->sync_status->error_text;
}

// Locked while the refresh is answered (the soft lock keeps the session): unlocking resumes with the new token.
TEST_F(TokenRefreshTest, LockedDuringTheRefreshUnlocksWithTheNewToken)
{
    Uuid id = sign_up("zola");
    ASSERT_FALSE(id.is_nil());
    auto old_token = current_device_token();
    make_token_a_day_old(id);
    hooked->after_refresh = [&] { accounts->set_phase(0); };
    vault->hooks.load_sync_gate = [this] { return accounts->phase() != 0 && vault->vault.has_value(); };
    sync();
    EXPECT_FALSE(hooked->after_refresh) << "no refresh was sent";
    auto new_token = stored_token(id);
    ASSERT_TRUE(new_token);
    EXPECT_NE(new_token, old_token);
    EXPECT_EQ(current_device_token(), new_token);

    ASSERT_TRUE(restore_device_session(*accounts, id).has_value());
    sync();
    EXPECT_EQ(notices, std::vector<std::string> {});
    ASSERT_TRUE(vault->sync_status.has_value());
    EXPECT_EQ(vault->sync_status->state, SyncStatus::State::Synced) << vault->sync_status->error_text;
}

// Quitting while the refresh is answered: the UI thread takes no more steps, and the new token is still stored
// (with its issue time), so the next start opens the account with a token the server accepts.
TEST_F(TokenRefreshTest, QuitDuringTheRefreshStillStoresTheNewToken)
{
    Uuid id = sign_up("ines");
    ASSERT_FALSE(id.is_nil());
    auto old_token = current_device_token();
    make_token_a_day_old(id);
    hooked->after_refresh = [&] { quitting = true; };
    sync();
    EXPECT_FALSE(hooked->after_refresh) << "no refresh was sent";
    auto new_token = stored_token(id);
    ASSERT_TRUE(new_token);
    EXPECT_NE(new_token, old_token);
    {
        auto db = database->lock();
        auto issued = device_token_issued_at(*db, id);
        ASSERT_TRUE(issued.has_value());
        EXPECT_LT(now_utc() - *issued, std::chrono::hours(1));
    }
    set_current_device_token(*new_token);
    auto signed_in = api_call(*hooked, ApiMethod::Post, "auth/device/refresh", std::vector<uint8_t> { '{', '}' });
    EXPECT_TRUE(signed_in.has_value()) << signed_in.error().to_string();
}

// The switch comes after the due check and before the refresh is sent: the request is signed with the token that
// was checked, so it is that account's token the server renews and the program stores, and the other account's
// token stays as it was and keeps working.
TEST_F(TokenRefreshTest, RefreshSentAfterASwitchSignsWithTheCheckedToken)
{
    Uuid first = sign_up("tove");
    Uuid second = sign_up("ulla");
    ASSERT_FALSE(first.is_nil() || second.is_nil());
    ASSERT_TRUE(switch_to_account(*accounts, first).has_value());
    auto first_old = stored_token(first);
    auto second_token = stored_token(second);
    ASSERT_TRUE(first_old && second_token);
    make_token_a_day_old(first);

    held->hold("auth/device/refresh", [&] { ASSERT_TRUE(switch_to_account(*accounts, second).has_value()); });
    sync();
    EXPECT_FALSE(held->pending()) << "no refresh was sent";
    ASSERT_EQ(active_account_id(*accounts), second);
    auto first_new = stored_token(first);
    ASSERT_TRUE(first_new);
    EXPECT_NE(*first_new, *first_old) << "the first account's token was not renewed";
    EXPECT_EQ(stored_token(second), second_token) << "the other account's token was filed anew";
    EXPECT_EQ(current_device_token(), second_token);

    // Both accounts sync with what is stored for them.
    sync();
    EXPECT_EQ(notices, std::vector<std::string> {});
    ASSERT_TRUE(switch_to_account(*accounts, first).has_value());
    EXPECT_EQ(current_device_token(), first_new);
    sync();
    EXPECT_EQ(notices, std::vector<std::string> {});
    EXPECT_EQ(vault->sync_status->state, SyncStatus::State::Synced) << vault->sync_status->error_text;
}

// Forgotten while its refresh is answered: the server's new token is not written back for the removed account.
TEST_F(TokenRefreshTest, RefreshAnsweredAfterForgetStoresNothing)
{
    Uuid id = sign_up("vera");
    ASSERT_FALSE(id.is_nil());
    make_token_a_day_old(id);
    held->hold("auth/device/refresh", {}, [&] { ASSERT_TRUE(forget_current_account(*accounts).has_value()); });
    sync();
    EXPECT_FALSE(held->pending()) << "no refresh was sent";
    EXPECT_FALSE(accounts->auth_state.has_value());
    EXPECT_EQ(stored_token(id), std::nullopt) << "a token of the forgotten account is back in the store";
    auto db = database->lock();
    EXPECT_FALSE(scoped_kv_get_text(*db, id, kv_key::device_token_issued_at).value_or(std::nullopt).has_value());
}

// A refusal that answers the first account's pull once the user has switched to the second: the second account is
// neither marked for a full sign-in nor locked, and no notice is shown in its workspace; the same for a 403.
TEST_F(TokenRefreshTest, RefusalAnsweredAfterASwitchTouchesNoAccount)
{
    Uuid first = sign_up("wim");
    Uuid second = sign_up("xena");
    ASSERT_FALSE(first.is_nil() || second.is_nil());
    for (int status : { 401, 403 }) {
        SCOPED_TRACE(status);
        ASSERT_TRUE(switch_to_account(*accounts, first).has_value());
        held->hold("vaults/pull/", [&] {
            ASSERT_TRUE(switch_to_account(*accounts, second).has_value());
            ASSERT_TRUE(server->fail_next(status).has_value());
        });
        sync();
        EXPECT_FALSE(held->pending()) << "no pull was sent";
        EXPECT_EQ(notices, std::vector<std::string> {});
        EXPECT_EQ(full_login_marks, 0);
        EXPECT_EQ(active_account_id(*accounts), second);
        EXPECT_TRUE(accounts->unlocked.contains(second));
        EXPECT_TRUE(current_device_token().has_value());
        auto row = load_remembered_account(*accounts, second);
        ASSERT_TRUE(row.has_value());
        EXPECT_EQ(row->remembered_access_state, RememberedAccessState::Unlockable);
    }
    // A refusal of the session in front still marks and locks it, and only it.
    ASSERT_TRUE(server->fail_next(401).has_value());
    sync();
    EXPECT_EQ(notices, std::vector<std::string> { "Session expired" });
    EXPECT_EQ(full_login_marks, 1);
    EXPECT_FALSE(accounts->unlocked.contains(second));
    EXPECT_EQ(load_remembered_account(*accounts, first)->remembered_access_state, RememberedAccessState::Unlockable);
    EXPECT_EQ(load_remembered_account(*accounts, second)->remembered_access_state,
              RememberedAccessState::FullLoginRequired);
}

// A server error or an unreachable server that answers the first account's pull once the user has switched to the
// second: the second account's indicator keeps waiting for its own first sync (its syncing screen stays up) rather
// than showing the first account's failure.
TEST_F(TokenRefreshTest, FailureAnsweredAfterASwitchLeavesTheIndicator)
{
    Uuid first = sign_up("wanda");
    Uuid second = sign_up("xavi");
    ASSERT_FALSE(first.is_nil() || second.is_nil());
    struct Case {
        const char* name;
        std::function<void()> fail;    // on the pull's way out, after the switch
        std::function<void()> recover; // once it is answered
    };
    const Case cases[] = {
        { "server error", [&] { ASSERT_TRUE(server->fail_next(500).has_value()); }, {} },
        { "unreachable", [&] { server->stop(); }, [&] { ASSERT_TRUE(server->restart().has_value()); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(switch_to_account(*accounts, first).has_value());
        std::optional<SyncStatus> after_switch;
        held->hold("vaults/pull/", [&] {
            ASSERT_TRUE(switch_to_account(*accounts, second).has_value());
            after_switch = *vault->sync_status;
            c.fail();
        }, c.recover);
        sync();
        EXPECT_FALSE(held->pending()) << "no pull was sent";
        ASSERT_EQ(active_account_id(*accounts), second);
        ASSERT_TRUE(after_switch && after_switch->state == SyncStatus::State::Syncing);
        EXPECT_TRUE(*vault->sync_status == *after_switch) << vault->sync_status->error_text;
    }
    // A failure of the session in front is still shown.
    ASSERT_TRUE(server->fail_next(500).has_value());
    sync();
    EXPECT_EQ(vault->sync_status->state, SyncStatus::State::Error);
}

} // namespace
} // namespace vh::app::testing
