// The account flows end to end against the reference server on loopback, with a real SQLite file and the
// in-memory secret store.
#include "app/accounts/account_store.h"
#include "app/accounts/auth_flows.h"
#include "app/accounts/avatar_cache.h"
#include "app/accounts/device_session.h"
#include "app/accounts/saved_accounts.h"
#include "app/accounts/session_manager.h"
#include "app/accounts/sessions.h"
#include "app/http/api.h"
#include "app/http/tests/request_hook.h"
#include "app/storage/credential_store.h"
#include "app/storage/kv.h"
#include "app/storage/tests/test_db.h"
#include "app/vault/vault_sync.h"
#include "devserver/testing/dev_server_process.h"
#include "ui/test/test_app.h"
#include "vornhale_core/crypto/digest.h"
#include "vornhale_core/crypto/protected_string.h"
#include "vornhale_core/opaque/totp.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>

using namespace vh;
using namespace vh::app;

namespace {

// Gives a test its own reference server and, beside it, a client: an SQLite file, an in-memory
// secret store, an HTTP client and the accounts state built over them. The tests call the account
// functions directly on that state; the password unlock alone runs through a UI application. The
// current device token, its signing key, the caches and the API base URL belong to the process, so
// SetUp puts them in a known state and would otherwise hand a test the session of the one before.
class AccountFlows : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto started = devserver::DevServerProcess::start();
        ASSERT_TRUE(started.has_value()) << started.error().to_string();
        server = std::move(*started);
        // The base URL is process-wide. It has to point at this test's server before the first
        // request, and TearDown puts the default back.
        set_api_base_url(server->base_url());
        // The client's files get a folder of their own inside the server's data folder, apart from
        // the server's devserver.sqlite, which one of the tests opens as well.
        dir = server->data_dir() / "client";
        std::filesystem::create_directories(dir);
        auto connection = open_app_database_at(dir / "app.sqlite");
        ASSERT_TRUE(connection.has_value()) << connection.error().to_string();
        database.emplace(std::move(*connection));
        vault.emplace(*database);
        auto client = AppHttpClient::create();
        ASSERT_TRUE(client.has_value());
        http = *client;
        // Built last, because it takes the database, the secret store, the HTTP client and the
        // vault context made above.
        app.emplace(*database, secrets, http, *vault);
        app->avatars_dir = dir / "avatars";
        // From here on state that outlives a test is cleared. A signing key cached from an earlier
        // test would not match this test's empty secret store.
        platform::reset_device_signing_key_cache();
        reset_account_store_process_state();
        reset_avatar_cache();
        set_current_device_token(std::nullopt);
        set_current_device_signing_key(nullptr);
    }
    void TearDown() override
    {
        set_current_device_token(std::nullopt);
        set_current_device_signing_key(nullptr);
        platform::reset_device_signing_key_cache();
        set_api_base_url(std::string(default_api_base_url));
    }

    // Signs up and stores the account; returns its id.
    Uuid sign_up(const std::string& username, const std::string& email, const std::string& password)
    {
        // A sign-up has two halves: run_sign_up talks to the server and returns its reply with the
        // key material, and complete_login stores the account on the device and makes it the
        // active one. Tests that need the state in between call the halves themselves.
        auto done = run_sign_up(*http, secrets, { username, email, password, password });
        EXPECT_TRUE(done.has_value()) << done.error().to_string();
        // A failed sign-up returns a nil id, which is what the callers' is_nil checks look for.
        // When complete_login fails, the test is marked as failed but the id still comes back.
        if (!done)
            return {};
        auto stored = complete_login(*app, done->reply, done->material);
        EXPECT_TRUE(stored.has_value()) << stored.error().to_string();
        return done->reply.user_id;
    }

    // The text of the account key's credential entry exactly as stored.
    std::string raw_key_entry(const Uuid& id)
    {
        auto raw = secrets.get(credential_service, account_enc_key_user(id));
        return raw && *raw ? **raw : std::string("<none>");
    }

    // The program's password unlock, awaited on a UI application of the test's own that holds the accounts state.
    Result<UnlockOutcome> unlock_with_password(const Uuid& id, std::string password)
    {
        // Made at the first unlock and kept for the rest of the test, so tests without an unlock
        // never create a UI application.
        if (!ui_app) {
            ui_app.emplace(ui::test::RealTime {});
            // The fixture owns the accounts state; the global only points at it.
            (*ui_app)->set_global(AccountsGlobal { nullptr, std::shared_ptr<AccountsApp>(std::shared_ptr<void>(), &*app) });
        }
        std::optional<Result<UnlockOutcome>> outcome;
        (*ui_app)->spawn([&, id, password = std::move(password)](ui::AsyncApp cx) mutable -> ui::Task<void> {
                  // The qualified name is needed: inside the fixture the plain name would find
                  // this method and not the program's function.
                  ui::Task<Result<UnlockOutcome>> unlocking = vh::app::unlock_with_password(cx, id, std::move(password));
                  outcome = co_await std::move(unlocking);
              })
            .detach();
        // The unlock runs on the application's own loop, so the test has to keep that loop turning
        // until the outcome is there. The limit turns an unlock that never ends into an error
        // result instead of a hanging test.
        if (!ui_app->wait_until([&] { return outcome.has_value(); }, std::chrono::minutes(2)))
            return fail("the unlock did not end");
        return std::move(*outcome);
    }

    // A failed load returns its error message in place of the state, so a comparison with
    // "unlockable" then fails showing the reason.
    std::string state_of(const Uuid& id)
    {
        auto account = load_remembered_account(*app, id);
        if (!account)
            return account.error().message();
        return std::string(remembered_access_state_text(account->remembered_access_state));
    }

    // The order matters, since members are destroyed from the last to the first: the UI
    // application, which points at `app`, goes before it, `app` goes before the vault context and
    // the database it was built from, and the server goes last.
    std::unique_ptr<devserver::DevServerProcess> server;
    std::filesystem::path dir;
    platform::MemorySecretStore secrets;
    std::optional<AppDatabase> database;
    std::optional<VaultContext> vault;
    std::shared_ptr<AppHttpClient> http;
    std::optional<AccountsApp> app;
    std::optional<ui::test::TestApp> ui_app;
};

} // namespace

TEST_F(AccountFlows, SignUpSignInUnlockAndRestore)
{
    // The blanks and capitals are part of the test: the name is kept as "Alice", without the
    // blanks but with its capital, and the sign-ins below use other spellings of the name and the
    // address.
    Uuid id = sign_up("  Alice ", "  Alice@Example.ORG ", "correct horse");
    ASSERT_FALSE(id.is_nil());
    EXPECT_EQ(app->auth_state->username, "Alice");
    EXPECT_EQ(app->phase(), 1); // a fresh sign-up into an empty vault
    ASSERT_TRUE(app->vault().vault.has_value());
    EXPECT_EQ(app->vault().vault->name, "Personal");
    EXPECT_EQ(state_of(id), "unlockable");

    // A signed request of the active account: the device token refresh.
    auto refreshed = api_post_json<json::Value>(*app->http(), "auth/device/refresh", json::Value::object());
    ASSERT_TRUE(refreshed.has_value()) << refreshed.error().to_string();

    // Wrong password, then the right one with a differently written identifier.
    auto wrong = run_sign_in(*http, secrets, "alice", "wrong horse");
    ASSERT_FALSE(wrong.has_value());
    EXPECT_EQ(wrong.error().message(), invalid_credentials_text);
    // The address differs from the one at sign-up in its capitals and in the blanks around it, and
    // must still find the same account.
    auto right = run_sign_in(*http, secrets, "  ALICE@example.org ", "correct horse");
    ASSERT_TRUE(right.has_value()) << right.error().to_string();
    ASSERT_TRUE(std::holds_alternative<SignInCompleted>(*right));
    auto& completed = std::get<SignInCompleted>(*right);
    EXPECT_EQ(completed.reply.user_id, id);
    ASSERT_TRUE(complete_login(*app, completed.reply, completed.material).has_value());
    // A completed sign-in counts as fresh too and the vault still holds no items, so the phase is
    // 1 again. The password unlock at the end of the test is not fresh and therefore ends in phase
    // 2.
    EXPECT_EQ(app->phase(), 1);

    // Locking the only account soft-locks its live session (the token stays, the phase goes to 0); the start-up
    // check offers the account and the password resumes it.
    lock_account(*app, id);
    EXPECT_EQ(app->phase(), 0);
    EXPECT_TRUE(current_device_token().has_value());
    EXPECT_FALSE(app->unlocked.contains(id));
    EXPECT_EQ(restore_auth_session(*app), id);
    // The trailing blank is the whole difference: a password is taken as typed, while blanks
    // around an identifier are dropped.
    auto bad = unlock_with_password(id, "correct horse ");
    // A wrong password is an outcome and not an error: the call succeeds and carries
    // WrongPassword. The error side is left for an unlock that could not be carried out.
    ASSERT_TRUE(bad.has_value()) << bad.error().to_string();
    EXPECT_EQ(*bad, UnlockOutcome::WrongPassword);
    auto good = unlock_with_password(id, "correct horse");
    ASSERT_TRUE(good.has_value()) << good.error().to_string();
    EXPECT_EQ(*good, UnlockOutcome::Unlocked);
    EXPECT_EQ(app->phase(), 2);
    EXPECT_TRUE(current_device_token().has_value());
    // The account went through complete_login twice, at the sign-up and at the sign-in, and must
    // still be a single row.
    EXPECT_EQ(list_remembered_accounts(*app).size(), 1u);
}

TEST_F(AccountFlows, SecondFactorWithTotp)
{
    Uuid id = sign_up("bob", "bob@example.org", "pw-bob-123");
    ASSERT_FALSE(id.is_nil());
    // From here on the server asks this account for a code. The returned secret lets the test
    // compute the codes an authenticator would show.
    auto secret = server->require_totp("bob");
    ASSERT_TRUE(secret.has_value()) << secret.error().to_string();

    auto first = run_sign_in(*http, secrets, "bob", "pw-bob-123");
    ASSERT_TRUE(first.has_value()) << first.error().to_string();
    // The password was right, but there is no login reply yet: the sign-in stops with a state id
    // and the key material. The test keeps the material until a code is accepted and then passes
    // it to complete_login with the reply.
    ASSERT_TRUE(std::holds_alternative<SecondFactorRequired>(*first));
    auto& pending = std::get<SecondFactorRequired>(*first);

    // Taken once, so the codes below belong to the same moment and the reused code at the end is
    // the very one accepted before.
    auto now = static_cast<uint64_t>(std::time(nullptr));
    // Picks a code that is certain to differ from the one for this moment: "000000", or "111111"
    // should "000000" happen to be the right one.
    auto wrong = submit_totp_code(*http, pending.mfa_state_id, "000000" == core::opaque::totp_code(*secret, now)
                                                                  ? "111111" : "000000");
    ASSERT_FALSE(wrong.has_value());
    // The blanks around the code are deliberate and must not count as part of it. The state id is
    // the one the wrong code was sent with, so one wrong try does not end the sign-in.
    auto reply = submit_totp_code(*http, pending.mfa_state_id, " " + core::opaque::totp_code(*secret, now) + " ");
    ASSERT_TRUE(reply.has_value()) << reply.error().to_string();
    EXPECT_EQ(reply->user_id, id);
    ASSERT_TRUE(complete_login(*app, *reply, pending.material).has_value());

    // A code is good once.
    auto again = run_sign_in(*http, secrets, "bob", "pw-bob-123");
    ASSERT_TRUE(again.has_value());
    auto reused = submit_totp_code(*http, std::get<SecondFactorRequired>(*again).mfa_state_id,
                                   core::opaque::totp_code(*secret, now));
    ASSERT_FALSE(reused.has_value());
}

TEST_F(AccountFlows, PasswordResetChangesThePasswordEverywhere)
{
    Uuid id = sign_up("carol", "carol@example.org", "old password");
    ASSERT_FALSE(id.is_nil());
    auto token = server->issue_reset_token("carol");
    ASSERT_TRUE(token.has_value()) << token.error().to_string();
    // The reset is given the vault's id and key, which are at hand because the account is
    // unlocked. The copy of the key also serves the comparison after the unlock below.
    Uuid vault_id = app->vault().vault->id;
    core::Key32 vault_key = app->vault().vault->key;

    auto bad_token = run_password_reset(*http, secrets, "carol", { "nope", "new password", "new password" }, vault_id,
                                        vault_key);
    ASSERT_FALSE(bad_token.has_value());
    EXPECT_EQ(bad_token.error().message(), "Invalid or expired reset token");

    // Unicode white space around the token (ideographic space, no-break space) is not part of it.
    auto material = run_password_reset(*http, secrets, "carol",
                                       { "\u3000 " + *token + "\u00a0\n", "new password", "new password" },
                                       vault_id, vault_key);
    // So far the new password is known to the server; apply_password_reset then brings the
    // device's stored state in line with it.
    ASSERT_TRUE(material.has_value()) << material.error().to_string();
    ASSERT_TRUE(apply_password_reset(*app, *material).has_value());

    // Locks the account so that the next unlocks have to work from what the reset stored.
    lock_account(*app, id);
    EXPECT_EQ(*unlock_with_password(id, "old password"), UnlockOutcome::WrongPassword);
    auto unlocked = unlock_with_password(id, "new password");
    ASSERT_TRUE(unlocked.has_value()) << unlocked.error().to_string();
    EXPECT_EQ(app->vault().vault->key, vault_key); // the vault key itself never changes

    auto old_login = run_sign_in(*http, secrets, "carol", "old password");
    ASSERT_FALSE(old_login.has_value());
    auto new_login = run_sign_in(*http, secrets, "carol", "new password");
    ASSERT_TRUE(new_login.has_value()) << new_login.error().to_string();
    // The token was spent.
    auto reused = run_password_reset(*http, secrets, "carol", { *token, "third", "third" }, vault_id, vault_key);
    ASSERT_FALSE(reused.has_value());
}

// A reset token of another account is refused before the server takes anything: neither account's password, KDF
// salt or vault key changes on the server or on the device, and the token is not spent (its own account can still
// use it). The same for an identifier no account has.
TEST_F(AccountFlows, PasswordResetRefusesATokenOfAnotherAccount)
{
    Uuid fern = sign_up("fern", "fern@example.org", "pw fern");
    Uuid gus = sign_up("gus", "gus@example.org", "pw gus");
    ASSERT_FALSE(fern.is_nil() || gus.is_nil());
    // Gus signed up last and is therefore the active account. Fern has to be active for her open
    // vault to be the one offered with the token of gus.
    ASSERT_TRUE(switch_to_account(*app, fern).has_value());
    Vault fern_vault = *app->vault().vault;
    auto token = server->issue_reset_token("gus");
    ASSERT_TRUE(token.has_value()) << token.error().to_string();
    // Reads the server's own database file. Each row joins one account's KDF salt, password record
    // and vault key, so a change to any of the three shows, and the ordering by name keeps two
    // readings comparable.
    auto server_rows = [&] {
        auto db = Connection::open(server->data_dir() / "devserver.sqlite");
        EXPECT_TRUE(db.has_value());
        auto st = db->prepare("SELECT hex(u.kdf_salt) || hex(u.opaque_record) || hex(v.key) FROM users u "
                              "JOIN vaults v ON v.user_id = u.id ORDER BY u.username");
        EXPECT_TRUE(st.has_value());
        std::vector<std::string> rows;
        while (st->step().value_or(false))
            rows.push_back(st->column_text(0));
        return rows;
    };
    // The same for the device's database. The lock is held within the lambda alone and is free
    // again when the reset is tried.
    auto local_rows = [&] {
        auto db = database->lock();
        auto st = db->prepare("SELECT hex(a.kdf_salt) || hex(a.verification_blob) || hex(v.key) FROM accounts a "
                              "JOIN vaults v ON v.account_id = a.id ORDER BY a.username");
        EXPECT_TRUE(st.has_value());
        std::vector<std::string> rows;
        while (st->step().value_or(false))
            rows.push_back(st->column_text(0));
        return rows;
    };
    auto server_before = server_rows();
    auto local_before = local_rows();
    // A failed step ends the reading loops early, and two empty lists would compare equal. The
    // counts make sure that both accounts are really in the comparison.
    ASSERT_EQ(server_before.size(), 2u);
    ASSERT_EQ(local_before.size(), 2u);

    // The first identifier belongs to an account other than the token's, the second to none. Both
    // must give the same error text.
    for (const char* identifier : { "fern", "nobody" }) {
        SCOPED_TRACE(identifier);
        auto refused = run_password_reset(*http, secrets, identifier, { *token, "stolen pw 1", "stolen pw 1" },
                                          fern_vault.id, fern_vault.key);
        ASSERT_FALSE(refused.has_value());
        EXPECT_EQ(refused.error().message(), reset_token_of_another_account_text);
        EXPECT_EQ(server_rows(), server_before);
        EXPECT_EQ(local_rows(), local_before);
    }
    // Signing in shows the same from outside: the old passwords still work and the refused one
    // does not.
    EXPECT_TRUE(run_sign_in(*http, secrets, "gus", "pw gus").has_value());
    EXPECT_FALSE(run_sign_in(*http, secrets, "gus", "stolen pw 1").has_value());
    EXPECT_TRUE(run_sign_in(*http, secrets, "fern", "pw fern").has_value());

    // The token's own account resets with it.
    ASSERT_TRUE(switch_to_account(*app, gus).has_value());
    Vault gus_vault = *app->vault().vault;
    // The token was offered twice above and must still be good here. The identifier is written
    // with capitals and a trailing blank, which must not make it count as another account.
    auto material = run_password_reset(*http, secrets, "GUS ", { *token, "gus new pw", "gus new pw" }, gus_vault.id,
                                       gus_vault.key);
    ASSERT_TRUE(material.has_value()) << material.error().to_string();
    EXPECT_TRUE(run_sign_in(*http, secrets, "gus", "gus new pw").has_value());
}

TEST_F(AccountFlows, ServerRefusesBadSignatures)
{
    Uuid id = sign_up("dave", "dave@example.org", "pw dave");
    ASSERT_FALSE(id.is_nil());
    auto token = current_device_token();
    auto key = current_device_signing_key();
    ASSERT_TRUE(token && key);

    // Builds the request by hand so that a test can send a token, headers and a target that do not
    // belong together. It returns the HTTP status, or 0 when no response came.
    auto send = [&](const DeviceSignatureHeaders& h, std::string_view token_hex) {
        HttpRequest request;
        request.method = "POST";
        request.url = server->base_url() + "/auth/device/refresh";
        request.body = { '{', '}' };
        request.set_header("Authorization", "Bearer " + std::string(token_hex));
        request.set_header("X-Vornhale-Device-Timestamp", h.timestamp);
        request.set_header("X-Vornhale-Device-Nonce", h.nonce);
        request.set_header("X-Vornhale-Device-Signature", h.signature);
        request.set_header("X-Vornhale-Body-Sha256", h.body_sha256);
        auto response = http->send(request).get();
        return response ? response->status : 0;
    };
    std::vector<uint8_t> body = { '{', '}' };
    // One fixed time for the signatures below, so that the old timestamp is the only one that
    // differs.
    int64_t now = std::time(nullptr);
    std::string token_hex = core::to_hex(*token);

    auto good = sign_request(*key, *token, "POST", "/auth/device/refresh", body, now);
    ASSERT_TRUE(good.has_value());
    auto replay = *good;
    // The refresh is a real one and replaces the token. The reply with the new token is not read
    // here, which is why the test signs in again below.
    EXPECT_EQ(send(*good, token_hex), 200);
    EXPECT_EQ(send(replay, token_hex), 401) << "a replayed nonce"; // the token was also replaced by the refresh

    // Fresh token for the remaining cases.
    auto next = run_sign_in(*http, secrets, "dave", "pw dave");
    ASSERT_TRUE(next.has_value());
    auto& completed = std::get<SignInCompleted>(*next);
    DeviceToken fresh = completed.reply.device_token.value;
    std::string fresh_hex = core::to_hex(fresh);

    // Each refused case from here on differs from the valid request at the end in one respect:
    // first the time, 301 seconds back, then the signature, then the target.
    auto old = sign_request(*key, fresh, "POST", "/auth/device/refresh", body, now - 301);
    EXPECT_EQ(send(*old, fresh_hex), 401) << "an old timestamp";
    auto tampered = *sign_request(*key, fresh, "POST", "/auth/device/refresh", body, now);
    // Changes one character and makes sure that it does change: an 'A' becomes 'B' and anything
    // else becomes 'A'.
    tampered.signature[10] = tampered.signature[10] == 'A' ? 'B' : 'A';
    EXPECT_EQ(send(tampered, fresh_hex), 401) << "a tampered signature";
    // The signature covers a target with a query, while send posts to the path without it.
    auto other_target = sign_request(*key, fresh, "POST", "/auth/device/refresh?x=1", body, now);
    EXPECT_EQ(send(*other_target, fresh_hex), 401) << "signed for another target";
    // The same token passes with a correct signature, so the refusals above were not the token's
    // doing and did not use it up.
    auto valid = sign_request(*key, fresh, "POST", "/auth/device/refresh", body, now);
    EXPECT_EQ(send(*valid, fresh_hex), 200);
}

TEST_F(AccountFlows, DeviceRefreshStoresTheNewToken)
{
    Uuid id = sign_up("erin", "erin@example.org", "pw erin");
    ASSERT_FALSE(id.is_nil());
    auto before = current_device_token();
    auto due = device_token_refresh_due(*app);
    ASSERT_TRUE(due.has_value());
    // The token was issued a moment ago by the sign-up, so no refresh is due yet. The test asks
    // for one anyway.
    EXPECT_FALSE(*due);
    // The call itself returns the new token without installing it. Until store_device_token runs,
    // the device still holds the token that the server has just replaced.
    auto reply = api_post_json<json::Value>(*app->http(), "auth/device/refresh", json::Value::object());
    ASSERT_TRUE(reply.has_value()) << reply.error().to_string();
    auto token = json::from_value<Bytes32>((*reply)["device_token"]);
    ASSERT_TRUE(token.has_value());
    ASSERT_TRUE(store_device_token(*app, id, token->value).has_value());
    EXPECT_EQ(current_device_token(), token->value);
    EXPECT_NE(current_device_token(), before);
    // The new token has to be in both places: in memory for the next request and in the secret
    // store for the next start.
    auto stored = secure_storage_get_json(secrets, device_token_user(id));
    EXPECT_EQ(**stored, token->value);
    // The new token works; the old one is gone.
    EXPECT_TRUE(api_call(*app->http(), ApiMethod::Post, "auth/device/refresh", std::vector<uint8_t> { '{', '}' })
                    .has_value());
}

TEST_F(AccountFlows, StartUpCheckFallsBackToSignIn)
{
    Uuid id = sign_up("fay", "fay@example.org", "pw fay");
    ASSERT_FALSE(id.is_nil());
    lock_account(*app, id);

    // The device key vanished: the account needs a full sign-in and "active_account" is cleared.
    ASSERT_TRUE(secrets.remove(platform::device_key_service, platform::device_key_name).has_value());
    platform::reset_device_signing_key_cache();
    // No account is offered. The loss is also written to the account's row, which the next check
    // reads back.
    EXPECT_EQ(restore_auth_session(*app), std::nullopt);
    EXPECT_EQ(state_of(id), "full_login_required");
    auto db = database->lock();
    EXPECT_EQ(*kv_get_active_account(*db), std::nullopt);
}

TEST_F(AccountFlows, MissingTokenClearsActiveAccountOnly)
{
    Uuid id = sign_up("gus", "gus@example.org", "pw gus");
    ASSERT_FALSE(id.is_nil());
    lock_account(*app, id);
    ASSERT_TRUE(secrets.remove(credential_service, device_token_user(id)).has_value());
    EXPECT_EQ(restore_auth_session(*app), std::nullopt);
    // Unlike a lost device key, a missing token leaves the account's state as it was. The start-up
    // check just does not offer the account, and restoring its session directly gives the error
    // below.
    EXPECT_EQ(state_of(id), "unlockable");
    auto restored = restore_device_session(*app, id);
    ASSERT_FALSE(restored.has_value());
    EXPECT_EQ(restored.error().message(), "No device token found");
}

TEST_F(AccountFlows, ForgetRemovesRowsSecretsAndVaults)
{
    Uuid id = sign_up("hal", "hal@example.org", "pw hal");
    ASSERT_FALSE(id.is_nil());
    // The confirmation says how many changes not yet pushed would go with the account: none, then queued ones and
    // one waiting in a conflict.
    EXPECT_EQ(unpushed_changes_warning(*app, id), "");
    {
        auto db = database->lock();
        // Two queued deletions and one conflict make the 3 of the warning. The item ids are new
        // ones, so the count does not depend on items being in the vault. The block gives the
        // database lock back before the warning is asked for.
        const Uuid vault_id = app->vault().vault->id;
        for (int i = 0; i < 2; ++i)
            ASSERT_TRUE(enqueue_outbox_op(*db, vault_id, Uuid::new_v7(), -1, "delete", std::nullopt, now_utc()));
        auto st = db->prepare("INSERT INTO sync_conflicts (item_id, vault_id, remote_version, detected_at) "
                              "VALUES (?1, ?2, 1, '')");
        ASSERT_TRUE(st.has_value());
        ASSERT_TRUE(bind_uuid(*st, 1, Uuid::new_v7()));
        ASSERT_TRUE(bind_uuid(*st, 2, vault_id));
        ASSERT_TRUE(st->run());
    }
    EXPECT_EQ(unpushed_changes_warning(*app, id), " 3 changes not yet synced will be lost.");
    EXPECT_EQ(unpushed_changes_warning(*app, Uuid::new_v7()), "") << "another account's changes are not counted";
    // Takes no id: it forgets the active account, which is the one just signed up.
    ASSERT_TRUE(forget_current_account(*app).has_value());
    EXPECT_FALSE(app->auth_state.has_value());
    EXPECT_EQ(app->phase(), 0);
    EXPECT_EQ(*secure_storage_get_string(secrets, account_enc_key_user(id)), std::nullopt);
    EXPECT_EQ(*secure_storage_get_string(secrets, device_token_user(id)), std::nullopt);
    auto db = database->lock();
    // Counts whole tables instead of looking for the id. That works because this was the only
    // account in the database, so a row left over anywhere must be its own.
    for (std::string_view sql : { "SELECT COUNT(*) FROM accounts", "SELECT COUNT(*) FROM vaults",
                                  "SELECT COUNT(*) FROM scoped_kv_store", "SELECT COUNT(*) FROM kv_store WHERE "
                                                                           "key = 'active_account'" }) {
        SCOPED_TRACE(sql);
        auto st = db->prepare(sql);
        ASSERT_TRUE(st.has_value());
        ASSERT_TRUE(*st->step());
        EXPECT_EQ(st->column_int(0), 0);
    }
}

// Forget cuts the database's write-ahead log: the account's rows are in neither file once it returns (deleted
// content is overwritten in the database file as it is freed).
TEST_F(AccountFlows, ForgetLeavesTheAccountInNeitherDatabaseFile)
{
    // A long and unusual name, so that finding its bytes in a file cannot be chance.
    const std::string name = "quillon-marsh-forgotten";
    Uuid id = sign_up(name, name + "@example.org", "pw quillon");
    ASSERT_FALSE(id.is_nil());
    // Searches the raw bytes, which also finds content that SQL no longer reaches. A file that
    // cannot be opened reads as empty and counts as not holding the name.
    auto holds_name = [&](const std::filesystem::path& file) {
        std::ifstream in(file, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return bytes.find(name) != std::string::npos;
    };
    // Shows first that the search can find the name at all; without this the two checks after the
    // forget could pass on the wrong files. The connection stays open throughout, so the log is
    // not emptied by closing the database.
    ASSERT_TRUE(holds_name(dir / "app.sqlite-wal") || holds_name(dir / "app.sqlite")) << "the row was never written";
    ASSERT_TRUE(forget_current_account(*app).has_value());
    EXPECT_FALSE(holds_name(dir / "app.sqlite-wal")) << "the forgotten account is still readable in the log";
    EXPECT_FALSE(holds_name(dir / "app.sqlite"));
}

// A password reset answered once the user has switched to another account: the new key material goes to the account
// the reset was for, the other account's password and vault key keep working; a reset whose account was forgotten
// meanwhile writes nothing.
TEST_F(AccountFlows, PasswordResetAnsweredAfterASwitchChangesOnlyItsAccount)
{
    Uuid dana = sign_up("dana", "dana@example.org", "pw dana");
    Uuid emil = sign_up("emil", "emil@example.org", "pw emil");
    ASSERT_FALSE(dana.is_nil() || emil.is_nil());
    // Emil signed up last and was active. With dana active again, emil's session is a stashed one,
    // from which the next lines read his vault key.
    ASSERT_TRUE(switch_to_account(*app, dana).has_value());
    Vault dana_vault = *app->vault().vault;
    core::Key32 emil_key = app->unlocked.at(emil).vault_key;
    auto token = server->issue_reset_token("dana");
    ASSERT_TRUE(token.has_value()) << token.error().to_string();
    // Wraps the client so that the switch to emil happens at the finish request, after dana's
    // reset has begun and before its result is applied.
    auto held = std::make_shared<vh::app::testing::RequestHook>(app->http());
    held->hold("auth/password-reset/finish", {}, [&] { ASSERT_TRUE(switch_to_account(*app, emil).has_value()); });
    auto material = run_password_reset(*held, secrets, "dana", { *token, "dana new", "dana new" }, dana_vault.id,
                                       dana_vault.key);
    ASSERT_TRUE(material.has_value()) << material.error().to_string();
    // With nothing pending the hook has run, so the reset really did cross the switch. The next
    // check confirms that emil is the active account.
    ASSERT_FALSE(held->pending());
    ASSERT_EQ(active_account_id(*app), emil);
    // The call names no account and the active one is emil, so whose reset this is has to come
    // from the material.
    ASSERT_TRUE(apply_password_reset(*app, *material).has_value());

    lock_all_accounts(*app);
    lock_all_accounts(*app); // the soft lock, then the full one: both unlock from the stored state
    // Had the reset gone to the active account, dana's new password would open emil here. Both
    // accounts are tried with the wrong and the right password, and both vault keys must be
    // unchanged.
    auto emil_wrong = unlock_with_password(emil, "dana new");
    ASSERT_TRUE(emil_wrong.has_value()) << emil_wrong.error().to_string();
    EXPECT_EQ(*emil_wrong, UnlockOutcome::WrongPassword);
    auto emil_back = unlock_with_password(emil, "pw emil");
    ASSERT_TRUE(emil_back.has_value()) << emil_back.error().to_string();
    ASSERT_EQ(*emil_back, UnlockOutcome::Unlocked);
    EXPECT_EQ(app->vault().vault->key, emil_key);
    auto dana_old = unlock_with_password(dana, "pw dana");
    ASSERT_TRUE(dana_old.has_value()) << dana_old.error().to_string();
    EXPECT_EQ(*dana_old, UnlockOutcome::WrongPassword);
    auto dana_back = unlock_with_password(dana, "dana new");
    ASSERT_TRUE(dana_back.has_value()) << dana_back.error().to_string();
    ASSERT_EQ(*dana_back, UnlockOutcome::Unlocked);
    EXPECT_EQ(app->vault().vault->key, dana_vault.key);

    // Forgotten while the reset is answered: nothing is written for it.
    auto again = server->issue_reset_token("dana");
    ASSERT_TRUE(again.has_value()) << again.error().to_string();
    // Dana was unlocked last and is therefore the account that is forgotten at the finish request.
    held->hold("auth/password-reset/finish", {}, [&] { ASSERT_TRUE(forget_current_account(*app).has_value()); });
    auto late = run_password_reset(*held, secrets, "dana", { *again, "dana third", "dana third" }, dana_vault.id,
                                   dana_vault.key);
    // The server has already taken the new password, so the reset itself succeeds. Applying it
    // must fail, and no account key may appear in the secret store for an account that has left
    // the device.
    ASSERT_TRUE(late.has_value()) << late.error().to_string();
    EXPECT_FALSE(apply_password_reset(*app, *late).has_value());
    EXPECT_EQ(*secure_storage_get_string(secrets, account_enc_key_user(dana)), std::nullopt);
}

// A device token the server has replaced (the refresh's answer was lost) stays installed until the account's session
// ends; no sign-in or sign-up carries it, so every account can still sign in on the device.
TEST_F(AccountFlows, StaleDeviceTokenDoesNotReachASignIn)
{
    Uuid fay = sign_up("fay", "fay@example.org", "pw fay");
    ASSERT_FALSE(fay.is_nil());
    // The reply holds the new token, but nothing here stores it. That leaves the device as a lost
    // answer would: the server has moved on and the replaced token is still installed.
    auto lost = api_call(*app->http(), ApiMethod::Post, "auth/device/refresh", std::vector<uint8_t> { '{', '}' });
    ASSERT_TRUE(lost.has_value()) << lost.error().to_string();
    ASSERT_TRUE(current_device_token().has_value());
    auto refused = api_call(*app->http(), ApiMethod::Post, "auth/device/refresh", std::vector<uint8_t> { '{', '}' });
    // Confirms the starting point: a signed request with the installed token is refused. A sign-in
    // or sign-up that carried this token could be refused as well.
    ASSERT_FALSE(refused.has_value()) << "the installed token still works";

    // The sign-up and the sign-in use the same client that still has the replaced token. The
    // sign-up is not completed on the device, so the installed token is the same for the sign-in.
    auto signed_up = run_sign_up(*app->http(), secrets, { "gil", "gil@example.org", "pw gil", "pw gil" });
    ASSERT_TRUE(signed_up.has_value()) << signed_up.error().to_string();
    auto signed_in = run_sign_in(*app->http(), secrets, "fay", "pw fay");
    ASSERT_TRUE(signed_in.has_value()) << signed_in.error().to_string();
    ASSERT_TRUE(std::holds_alternative<SignInCompleted>(*signed_in));
    // Completing the sign-in installs its token in place of the replaced one, which the request
    // below then shows.
    ASSERT_TRUE(complete_login(*app, std::get<SignInCompleted>(*signed_in).reply,
                               std::get<SignInCompleted>(*signed_in).material)
                    .has_value());
    EXPECT_TRUE(api_call(*app->http(), ApiMethod::Post, "auth/device/refresh", std::vector<uint8_t> { '{', '}' })
                    .has_value())
        << "the new sign-in's token does not work";
}

TEST_F(AccountFlows, CompleteLoginWithoutDeviceKeyWritesNothing)
{
    auto done = run_sign_up(*http, secrets, { "ivy", "ivy@example.org", "pw ivy", "pw ivy" });
    ASSERT_TRUE(done.has_value()) << done.error().to_string();
    // The key is taken away between the two halves, after the server has accepted the sign-up and
    // before anything is stored on the device.
    ASSERT_TRUE(secrets.remove(platform::device_key_service, platform::device_key_name).has_value());
    platform::reset_device_signing_key_cache();
    auto stored = complete_login(*app, done->reply, done->material);
    ASSERT_FALSE(stored.has_value());
    EXPECT_EQ(stored.error().message(), "No device signing key found");
    // The missing key must be noticed before the account's row is written, or the list would offer
    // an account that cannot sign its requests.
    EXPECT_TRUE(list_remembered_accounts(*app).empty());
}

TEST_F(AccountFlows, SignUpWipesTheVaultKeyOnEveryWayOut)
{
    // The cases build on one another: the base URL set by the first stays in force during the
    // second, and the third removes the damaged entry and puts the server's URL back. `arrange` is
    // a plain function pointer, so what it needs comes in as arguments.
    struct Case {
        const char* name;
        void (*arrange)(platform::MemorySecretStore&, const std::string& base_url);
        bool succeeds;
    } cases[] = {
        { "server unreachable",
          [](platform::MemorySecretStore&, const std::string&) { set_api_base_url("http://127.0.0.1:9"); }, false },
        { "unreadable device fingerprint",
          [](platform::MemorySecretStore& s, const std::string&) {
              ASSERT_TRUE(s.set(credential_service, "device_fingerprint", "not json").has_value());
          },
          false },
        { "signed up",
          [](platform::MemorySecretStore& s, const std::string& base_url) {
              ASSERT_TRUE(s.remove(credential_service, "device_fingerprint").has_value());
              set_api_base_url(base_url);
          },
          true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange(secrets, server->base_url());
        core::Key32 vault_key;
        // A filling that is not zero, so that the comparison after the call can tell a wiped key
        // from an untouched one.
        vault_key.fill(0xa5);
        // Takes the caller's key by reference and must clear it in place, on failure as well as on
        // success. The same name serves for the three cases because the first two end without an
        // account on the server.
        auto done = run_sign_up_with_vault_key(*http, secrets, { "kim", "kim@example.org", "pw kim", "pw kim" },
                                               vault_key);
        EXPECT_EQ(done.has_value(), c.succeeds) << (done ? std::string() : done.error().to_string());
        EXPECT_EQ(vault_key, core::Key32 {});
    }
}

TEST_F(AccountFlows, FailedCommitRemovesTheNewAccountKey)
{
    auto done = run_sign_up(*http, secrets, { "jon", "jon@example.org", "pw jon", "pw jon" });
    ASSERT_TRUE(done.has_value()) << done.error().to_string();
    // A vault key that does not open to 32 bytes fails the save before the commit; nothing may stay behind.
    auto reply = done->reply;
    // Sealed under the right account key and the right label, but holding 16 bytes instead of 32.
    // It therefore opens correctly and fails at the length check, later than a damaged envelope
    // would.
    auto short_key = core::seal_protected_string(done->material.account_key, account_labels::account_vault_key,
                                                 std::vector<uint8_t>(16, 7));
    reply.vault.key = *short_key;
    auto stored = complete_login(*app, reply, done->material);
    ASSERT_FALSE(stored.has_value());
    EXPECT_EQ(stored.error().message(), "decrypted key is not 32 bytes");
    // The secret store is not part of the database transaction, so a key written there has to be
    // taken back separately when the save fails.
    EXPECT_EQ(*secure_storage_get_string(secrets, account_enc_key_user(reply.user_id)), std::nullopt);
    EXPECT_TRUE(list_remembered_accounts(*app).empty());
}

TEST_F(AccountFlows, AvatarDownloadedAndForgotten)
{
    Uuid id = sign_up("kim", "kim@example.org", "pw kim");
    ASSERT_FALSE(id.is_nil());
    // The first bytes are a PNG's and the rest is filler. That is enough here, where the picture
    // is fetched and stored but not drawn.
    std::vector<uint8_t> png = { 0x89, 'P', 'N', 'G', 1, 2, 3 };
    ASSERT_TRUE(server->set_avatar("kim", "kim face.png", png).has_value());
    EXPECT_EQ(cached_avatar_path(app->avatars_dir, "kim face.png"), std::nullopt);
    // While nothing is cached, the picture's source is the server's address, with the blank in the
    // name written as %20.
    EXPECT_EQ(avatar_image_source(app->avatars_dir, "kim face.png"), server->base_url() + "/avatars/kim%20face.png");
    ASSERT_TRUE(download_avatar(*app->http(), app->avatars_dir, "kim face.png").has_value());
    auto path = cached_avatar_path(app->avatars_dir, "kim face.png");
    ASSERT_TRUE(path.has_value());
    // The file is named by the hash of the avatar's name, so characters of that name do not become
    // part of a path.
    EXPECT_EQ(path->filename().string(), core::sha256_hex(core::as_bytes("kim face.png")) + ".png");
    auto missing = download_avatar(*app->http(), app->avatars_dir, "nobody.png");
    ASSERT_FALSE(missing.has_value());
    EXPECT_NE(missing.error().message().find("HTTP 404"), std::string::npos);
    forget_cached_avatar(app->avatars_dir, "kim face.png");
    EXPECT_FALSE(std::filesystem::exists(*path));

    // Names with a path separator, a parent folder or a line break: the name check refuses them
    // and the download fails too.
    for (const char* hostile : { "../app.sqlite", "a/b.png", "a\\b.png", "..", "x\ny" }) {
        SCOPED_TRACE(hostile);
        EXPECT_FALSE(is_valid_avatar_name(hostile));
        EXPECT_FALSE(download_avatar(*app->http(), app->avatars_dir, hostile).has_value());
    }
}

TEST_F(AccountFlows, SignInErrorTexts)
{
    // A failing keyring is an I/O error too, but not the server's absence: it shows in its own words.
    secrets.fail_with("the keyring is locked");
    auto no_store = run_sign_in(*http, secrets, "someone@example.org", "pw");
    // Lets the store work again. Otherwise the sign-in to the stopped server below would meet the
    // keyring's failure instead of the missing connection.
    secrets.fail_with(std::nullopt);
    ASSERT_FALSE(no_store.has_value());
    EXPECT_EQ(signin_error_text(no_store.error()).message(),
              "Vornhale couldn't access secure storage: the keyring is locked");

    server->stop();
    auto unreachable = run_sign_in(*http, secrets, "someone@example.org", "pw");
    ASSERT_FALSE(unreachable.has_value());
    // The error's full text must not repeat the typed address, since such a text can end up where
    // the address does not belong.
    EXPECT_EQ(unreachable.error().to_string().find("someone"), std::string::npos);
    EXPECT_EQ(signin_error_text(unreachable.error()).message(), unreachable_server_text);
    // An error that the server itself answered with keeps its own words; the text about an
    // unreachable server is for the case without an answer.
    Error server_said("Invalid credentials", ErrorKind::Http, 401);
    EXPECT_EQ(signin_error_text(server_said).message(), "Invalid credentials");

    // A vault key that does not open under the typed password's key (the server had taken the password) keeps the
    // envelope's own words.
    core::Key32 sealing {}, opening {};
    // Two different keys under the same label, so the envelope is whole and fails to open because
    // of the key alone.
    sealing.fill(0x11);
    opening.fill(0x22);
    auto sealed = core::seal_protected_string(sealing, account_labels::account_vault_key, std::vector<uint8_t>(32, 7));
    ASSERT_TRUE(sealed.has_value());
    auto not_opened = core::open_protected_string(opening, account_labels::account_vault_key, *sealed);
    ASSERT_FALSE(not_opened.has_value());
    Error shown = signin_error_text(not_opened.error());
    EXPECT_EQ(shown.message(), "failed to decrypt blob");
    EXPECT_EQ(shown.kind(), not_opened.error().kind());
}

TEST_F(AccountFlows, RememberedListOrderCacheAndLostDeviceKey)
{
    Uuid first = sign_up("lee", "lee@example.org", "pw lee");
    Uuid second = sign_up("max", "max@example.org", "pw max");
    ASSERT_FALSE(first.is_nil() || second.is_nil());
    auto list = list_remembered_accounts(*app);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].id, second); // the last used first
    {
        // A row changed behind the cache's back is not seen until the cache is emptied.
        auto db = database->lock();
        // There is no WHERE, so both rows are renamed and the check does not depend on which of
        // them comes first.
        ASSERT_TRUE(db->execute_batch("UPDATE accounts SET username = 'renamed'").has_value());
    }
    EXPECT_EQ(list_remembered_accounts(*app)[0].username, "max");
    invalidate_account_caches();
    EXPECT_EQ(list_remembered_accounts(*app)[0].username, "renamed");

    // A new process on a device whose signing key is gone: every account needs a full sign-in.
    ASSERT_TRUE(secrets.remove(platform::device_key_service, platform::device_key_name).has_value());
    platform::reset_device_signing_key_cache();
    // Stands for a new start of the program: the caches are emptied and the once-per-process check
    // for the device key is due again. Without it the list would still show the states from before
    // the key was lost.
    reset_account_store_process_state();
    for (const auto& account : list_remembered_accounts(*app))
        EXPECT_EQ(account.remembered_access_state, RememberedAccessState::FullLoginRequired);
    auto restored = restore_device_session(*app, first);
    ASSERT_FALSE(restored.has_value());
    EXPECT_EQ(restored.error().message(), sign_in_again_text);

    // A row with an unknown state fails to load and empties the list.
    {
        auto db = database->lock();
        // The known text is "unlockable"; with a capital letter it is an unknown state. One such
        // row makes the whole list come back empty, while loading the account by itself says which
        // column was at fault.
        ASSERT_TRUE(db->execute_batch("UPDATE accounts SET remembered_access_state = 'Unlockable'").has_value());
    }
    invalidate_account_caches();
    EXPECT_TRUE(list_remembered_accounts(*app).empty());
    auto bad = load_remembered_account(*app, first);
    ASSERT_FALSE(bad.has_value());
    EXPECT_NE(bad.error().message().find("remembered_access_state"), std::string::npos);
}

namespace {

// True for a JSON string of exactly `digits` lower-case hex characters. An entry encoded twice
// does not pass: decoded once, 64 digits still have quotes around them and count 66 characters.
bool is_plain_hex_entry(const std::string& raw, size_t digits)
{
    auto text = json::from_text<std::string>(raw);
    return text && text->size() == digits
        && text->find_first_not_of("0123456789abcdef") == std::string::npos;
}

// An SQLite commit hook; a return value other than zero turns the commit into a rollback. The
// statements of the transaction succeed and just the last step fails.
int fail_commit(void*)
{
    return 1;
}

} // namespace

TEST_F(AccountFlows, AccountKeyEntryHoldsPlainHex)
{
    Uuid id = sign_up("nia", "nia@example.org", "pw nia");
    ASSERT_FALSE(id.is_nil());
    std::string signed_in = raw_key_entry(id);
    // 64 digits are the 32 bytes of the account key.
    EXPECT_TRUE(is_plain_hex_entry(signed_in, 64)) << signed_in;

    auto token = server->issue_reset_token("nia");
    ASSERT_TRUE(token.has_value()) << token.error().to_string();
    core::Key32 vault_key = app->vault().vault->key;
    auto material = run_password_reset(*http, secrets, "nia", { *token, "pw nia 2", "pw nia 2" },
                                       app->vault().vault->id, vault_key);
    ASSERT_TRUE(material.has_value()) << material.error().to_string();
    // The reset replaces the account key, and the new entry must have the same plain form as the
    // one from the sign-up.
    ASSERT_TRUE(apply_password_reset(*app, *material).has_value());
    std::string after_reset = raw_key_entry(id);
    EXPECT_TRUE(is_plain_hex_entry(after_reset, 64)) << after_reset;
    EXPECT_EQ(after_reset, json::to_text(core::to_hex(material->account_key)));
    lock_account(*app, id);

    // Entries as older versions wrote them, and damaged ones.
    std::string hex = core::to_hex(material->account_key);
    struct Case {
        const char* name;
        std::string stored;
        bool unlocks;
        std::string stored_after; // the entry's text after the unlock
    };
    // The last column is the rule: an entry encoded twice that still holds a full key is rewritten
    // in the plain form, and a damaged one stays exactly as it was. 63 digits are no whole number
    // of bytes; 62 digits are, but make 31 bytes instead of 32.
    const Case cases[] = {
        { "plain hex", json::to_text(hex), true, json::to_text(hex) },
        { "hex encoded twice", json::to_text(json::to_text(hex)), true, json::to_text(hex) },
        { "63 digits", json::to_text(hex.substr(0, 63)), false, json::to_text(hex.substr(0, 63)) },
        { "62 digits", json::to_text(hex.substr(0, 62)), false, json::to_text(hex.substr(0, 62)) },
        { "twice, 62 digits", json::to_text(json::to_text(hex.substr(0, 62))), false,
          json::to_text(json::to_text(hex.substr(0, 62))) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(secrets.set(credential_service, account_enc_key_user(id), c.stored).has_value());
        auto unlocked = unlock_with_password(id, "pw nia 2");
        if (c.unlocks) {
            ASSERT_TRUE(unlocked.has_value()) << unlocked.error().to_string();
            EXPECT_EQ(*unlocked, UnlockOutcome::Unlocked);
            EXPECT_EQ(app->vault().vault->key, vault_key);
        } else {
            // A damaged entry must be an error and not WrongPassword, since typing the password
            // again would not help.
            ASSERT_FALSE(unlocked.has_value());
            EXPECT_NE(unlocked.error().to_string().find("failed to read account encryption key"), std::string::npos)
                << unlocked.error().to_string();
        }
        EXPECT_EQ(raw_key_entry(id), c.stored_after);
        // Locks the account again so that the next case has to read its own entry.
        lock_account(*app, id);
    }
}

TEST_F(AccountFlows, FailedResetCommitRestoresTheOldKeyEntry)
{
    Uuid id = sign_up("oda", "oda@example.org", "pw oda");
    ASSERT_FALSE(id.is_nil());
    std::string before = raw_key_entry(id);
    auto token = server->issue_reset_token("oda");
    ASSERT_TRUE(token.has_value()) << token.error().to_string();
    // On the server the reset is complete from here on. The rest of the test is about the device
    // failing to follow.
    auto material = run_password_reset(*http, secrets, "oda", { *token, "pw oda 2", "pw oda 2" },
                                       app->vault().vault->id, app->vault().vault->key);
    ASSERT_TRUE(material.has_value()) << material.error().to_string();

    struct Case {
        const char* name;
        // Whether the secret store holds an account key when the reset is applied. Undoing the
        // write means putting the old entry back in one case and leaving no entry in the other.
        bool had_entry;
    };
    for (const auto& c : { Case { "an earlier entry is written back", true },
                           Case { "a new entry is removed again", false } }) {
        SCOPED_TRACE(c.name);
        if (!c.had_entry) {
            ASSERT_TRUE(secrets.remove(credential_service, account_enc_key_user(id)).has_value());
        }
        // The commit itself fails, after the new key was written.
        sqlite3_commit_hook(database->lock()->handle(), fail_commit, nullptr);
        auto applied = apply_password_reset(*app, *material);
        // Taken off straight after the call, or later commits on this connection would fail as
        // well.
        sqlite3_commit_hook(database->lock()->handle(), nullptr, nullptr);
        ASSERT_FALSE(applied.has_value());
        EXPECT_EQ(raw_key_entry(id), c.had_entry ? before : "<none>");
    }
    // The database kept the old password's parameters.
    ASSERT_TRUE(secrets.set(credential_service, account_enc_key_user(id), before).has_value());
    lock_account(*app, id);
    // The old password still opens the account on the device, although the server has taken the
    // new one: the stored parameters and the stored key still belong together.
    EXPECT_EQ(*unlock_with_password(id, "pw oda 2"), UnlockOutcome::WrongPassword);
    auto unlocked = unlock_with_password(id, "pw oda");
    ASSERT_TRUE(unlocked.has_value()) << unlocked.error().to_string();
    EXPECT_EQ(*unlocked, UnlockOutcome::Unlocked);
}

TEST_F(AccountFlows, StoredTimeWithoutOffsetIsUtc)
{
    Uuid id = sign_up("pia", "pia@example.org", "pw pia");
    ASSERT_FALSE(id.is_nil());
    {
        auto db = database->lock();
        ASSERT_TRUE(db->execute_batch("UPDATE accounts SET created_at = '2025-03-04 05:06:07.250'").has_value());
    }
    invalidate_account_caches();
    auto list = list_remembered_accounts(*app);
    ASSERT_EQ(list.size(), 1u);
    // The same clock time with "+00:00" added: the text was read as UTC and not shifted by the
    // machine's time zone. The milliseconds survive as well.
    EXPECT_EQ(format_time_text(list[0].created_at), "2025-03-04 05:06:07.250+00:00");
}

// Switching writes "active_account" before anything in memory changes: when that write fails, the active account,
// its token, its vault, the phase and the epoch stay as they were.
TEST_F(AccountFlows, FailedActiveAccountWriteChangesNothing)
{
    Uuid first = sign_up("nia", "nia@example.org", "pw nia 1");
    Uuid second = sign_up("oli", "oli@example.org", "pw oli 2");
    ASSERT_FALSE(first.is_nil());
    ASSERT_FALSE(second.is_nil());
    ASSERT_EQ(active_account_id(*app), second);
    // The second sign-up made its account the active one and left the first unlocked but stashed,
    // so the switch below needs no password.
    ASSERT_TRUE(is_account_unlocked(*app, first));
    {
        // The write can reach the table as an insert or as an update, so both are refused. The
        // triggers look at the key, which leaves other entries of kv_store writable, and ABORT
        // makes the statement fail with an error.
        auto db = database->lock();
        for (std::string_view sql :
             { "CREATE TRIGGER refuse_active_insert BEFORE INSERT ON kv_store WHEN NEW.key = 'active_account' "
               "BEGIN SELECT RAISE(ABORT, 'refused'); END",
               "CREATE TRIGGER refuse_active_update BEFORE UPDATE ON kv_store WHEN NEW.key = 'active_account' "
               "BEGIN SELECT RAISE(ABORT, 'refused'); END" }) {
            auto st = db->prepare(sql);
            ASSERT_TRUE(st.has_value()) << st.error().to_string();
            ASSERT_TRUE(st->run().has_value());
        }
    }
    // Takes down what a half-done switch could have changed, for comparison after the refused one.
    auto token = current_device_token();
    auto vault_id = app->vault().vault ? std::optional<Uuid>(app->vault().vault->id) : std::nullopt;
    auto phase = app->phase();
    auto epoch = app->session_epoch;

    auto switched = switch_to_account(*app, first);
    ASSERT_FALSE(switched.has_value());
    EXPECT_EQ(active_account_id(*app), second);
    ASSERT_TRUE(app->auth_state.has_value());
    EXPECT_EQ(app->auth_state->id, second);
    EXPECT_EQ(current_device_token(), token);
    ASSERT_TRUE(app->vault().vault.has_value());
    EXPECT_EQ(app->vault().vault->id, vault_id);
    EXPECT_EQ(app->phase(), phase);
    EXPECT_EQ(app->session_epoch, epoch);
    // Neither session may be lost on the way: the active one is not torn down and the stashed one
    // can still be switched to.
    EXPECT_TRUE(is_account_unlocked(*app, first));
    EXPECT_TRUE(is_account_unlocked(*app, second));
}

namespace {

// Counts the look-ups that reach the store: each is a round trip to the desktop's keyring.
class CountingSecretStore final : public platform::SecretStore {
public:
    Result<std::optional<std::string>> get(std::string_view service, std::string_view user) override
    {
        ++gets;
        return inner.get(service, user);
    }
    Result<void> set(std::string_view service, std::string_view user, std::string_view secret) override
    {
        return inner.set(service, user, secret);
    }
    Result<void> remove(std::string_view service, std::string_view user) override
    {
        return inner.remove(service, user);
    }

    platform::MemorySecretStore inner;
    int gets = 0;
};

} // namespace

TEST(AccountStore, DeviceKeyIsLookedUpOnlyOnceThereAreRememberedAccounts)
{
    vh::app::testing::TestDatabase db;
    VaultContext vault(db.database());
    CountingSecretStore secrets;
    // There is no HTTP client because listing accounts sends no request.
    AccountsApp app(db.database(), secrets, nullptr, vault);
    platform::reset_device_signing_key_cache();
    reset_account_store_process_state();

    // A first start: the sign-in screen lists nothing and the keyring is left alone.
    EXPECT_TRUE(list_remembered_accounts(app).empty());
    // Without this the second listing could be answered from the cache and would show nothing
    // about the keyring.
    invalidate_account_caches();
    EXPECT_TRUE(list_remembered_accounts(app).empty());
    EXPECT_EQ(secrets.gets, 0);

    // With an account the check runs once, and the missing device key sends it to a full sign-in.
    db.add_account();
    invalidate_account_caches();
    auto listed = list_remembered_accounts(app);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].remembered_access_state, RememberedAccessState::FullLoginRequired);
    // The list is read afresh, but the count stays at 1: the device key is checked once for the
    // process and not once for each reading of the list.
    invalidate_account_caches();
    EXPECT_EQ(list_remembered_accounts(app).size(), 1u);
    EXPECT_EQ(secrets.gets, 1);

    // Leaves the process as it was found, so that the finished check does not carry over into a
    // later test.
    platform::reset_device_signing_key_cache();
    reset_account_store_process_state();
}
