#include "app/accounts/device_session.h"

#include "app/accounts/account_store.h"
#include "app/accounts/sessions.h"
#include "app/storage/credential_store.h"
#include "app/storage/kv.h"
#include "app/storage/privacy_state.h"
#include "app/vault/vault_access.h"

namespace vh::app {

namespace {

Result<void> touch_last_used(Connection& db, const Uuid& account_id)
{
    auto st = db.prepare("UPDATE accounts SET last_used_at = ?1 WHERE id = ?2");
    if (!st)
        return std::move(st).error();
    (void)st->bind_text(1, account_time_text(now_utc()));
    (void)bind_uuid(*st, 2, account_id);
    return st->run();
}

Result<void> mark_and_refuse(Connection& db, const Uuid& account_id)
{
    if (auto r = mark_account_full_login_required(db, account_id); !r)
        return r;
    return fail(std::string(sign_in_again_text), ErrorKind::NotFound);
}

} // namespace

bool check_device_session(const RememberedAccount& account)
{
    return account.remembered_access_state == RememberedAccessState::FullLoginRequired;
}

std::optional<Uuid> restore_auth_session(AccountsApp& app)
{
    auto db = app.database().lock();
    auto active = kv_get_active_account(*db);
    if (!active || !*active)
        return std::nullopt;
    Uuid id = **active;
    auto give_up = [&] {
        (void)mark_account_full_login_required(*db, id);
        (void)kv_delete(*db, kv_key::active_account);
        return std::nullopt;
    };
    auto token = secure_storage_get_json(app.secrets(), device_token_user(id));
    if (!token)
        return std::nullopt;
    if (!*token) {
        (void)kv_delete(*db, kv_key::active_account);
        return std::nullopt;
    }
    auto key = platform::cached_device_signing_key(app.secrets());
    if (!key)
        return std::nullopt;
    if (!*key)
        return give_up();
    if (!device_token_issued_at(*db, id))
        return give_up();
    auto account = load_account_row(*db, id);
    if (!account)
        return std::nullopt;
    if (check_device_session(*account))
        return give_up();
    return id;
}

Result<void> restore_device_session(AccountsApp& app, const Uuid& account_id)
{
    if (has_live_session(app) && active_account_id(app) == account_id) {
        auto account = load_remembered_account(app, account_id);
        if (!account)
            return std::move(account).error();
        {
            auto db = app.database().lock();
            if (check_device_session(*account))
                return mark_and_refuse(*db, account_id);
            if (auto r = touch_last_used(*db, account_id); !r)
                return r;
        }
        invalidate_account_caches();
        // Its own unlock opens the session again: it is among the unlocked ones once more (the idle lock reads its
        // time-out from those), and no longer locked.
        app.soft_locked.erase(account_id);
        stash_active_session(app);
        app.set_phase(2);
        // A lock of this account from its menu set its tabs aside: they come back with the session.
        restore_parked_workspace(app, account_id);
        // The idle lock that locked this session re-arms with the privacy settings, as a fresh activation does (the
        // database lock is released first: loading them takes it).
        if (app.ui)
            load_privacy_for_account(*app.ui);
        return ok();
    }
    DeviceToken token {};
    std::shared_ptr<platform::DeviceSigner> signer;
    RememberedAccount account;
    {
        auto db = app.database().lock();
        auto stored = secure_storage_get_json(app.secrets(), device_token_user(account_id));
        if (!stored)
            return std::move(stored).error();
        if (!*stored)
            return fail("No device token found", ErrorKind::NotFound);
        token = **stored;
        auto key = platform::cached_device_signing_key(app.secrets());
        if (!key)
            return std::move(key).error();
        if (!*key)
            return mark_and_refuse(*db, account_id);
        signer = *key;
        if (!device_token_issued_at(*db, account_id))
            return mark_and_refuse(*db, account_id);
        auto row = load_account_row(*db, account_id);
        if (!row)
            return std::move(row).error();
        account = std::move(*row);
        if (check_device_session(account))
            return mark_and_refuse(*db, account_id);
        if (auto r = kv_set_active_account(*db, account_id); !r)
            return r;
        if (auto r = touch_last_used(*db, account_id); !r)
            return r;
    }
    invalidate_account_caches();
    return open_account_session(app, account, token, std::move(signer), false);
}

Result<UtcTime> device_token_issued_at(Connection& db, const Uuid& account_id)
{
    auto text = scoped_kv_get_text(db, account_id, kv_key::device_token_issued_at);
    if (!text)
        return std::move(text).error();
    if (!*text)
        return fail(std::string(sign_in_again_text), ErrorKind::NotFound);
    return json::from_text<UtcTime>(**text);
}

Result<void> set_device_token_issued_at(Connection& db, const Uuid& account_id, UtcTime time)
{
    return scoped_kv_set_json(db, account_id, kv_key::device_token_issued_at, time);
}

Result<bool> device_token_refresh_due(AccountsApp& app)
{
    if (!app.auth_state)
        return fail("No active account", ErrorKind::NotFound);
    auto db = app.database().lock();
    auto issued = device_token_issued_at(*db, app.auth_state->id);
    if (!issued)
        return std::move(issued).error();
    auto age = std::chrono::duration_cast<std::chrono::seconds>(now_utc() - *issued);
    return device_token_age_due(age);
}

Result<void> store_device_token(AccountsApp& app, const Uuid& account_id, const DeviceToken& token, bool live)
{
    UtcTime now = now_utc();
    {
        // An account that left the device while its refresh was answered gets no token back into the store.
        auto db = app.database().lock();
        auto st = db->prepare("SELECT 1 FROM accounts WHERE id = ?1");
        if (!st)
            return std::move(st).error();
        (void)bind_uuid(*st, 1, account_id);
        auto row = st->step();
        if (!row)
            return std::move(row).error();
        if (!*row)
            return ok();
    }
    if (auto r = secure_storage_set_json(app.secrets(), device_token_user(account_id), token); !r)
        return r;
    {
        auto db = app.database().lock();
        if (auto r = set_device_token_issued_at(*db, account_id, now); !r)
            return r;
    }
    if (!live)
        return ok();
    // An unlocked account keeps its token in its session (switching back and a soft unlock reuse it); only the
    // active account's token signs requests now.
    if (auto it = app.unlocked.find(account_id); it != app.unlocked.end())
        it->second.device_token = token;
    if (active_account_id(app) == account_id && current_device_token())
        set_current_device_token(token);
    return ok();
}

} // namespace vh::app
