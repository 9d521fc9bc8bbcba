/*
 * Writes a completed sign-in to the database and the credential store and then opens its session,
 * and undoes all of that when an account is taken off the device. Saving runs in one transaction,
 * with the account key entry written last before the commit, and only then stores the device token
 * and calls open_account_session, which reads the stored rows and key back. Removal goes the other
 * way: stored data first, under the database lock, then the caches, then end_account_session,
 * which may switch to another account and so must find the removed one already gone.
 */
#include "app/accounts/saved_accounts.h"

#include "app/accounts/account_store.h"
#include "app/accounts/avatar_cache.h"
#include "app/accounts/device_session.h"
#include "app/accounts/sessions.h"
#include "app/errors/app_errors.h"
#include "app/storage/credential_store.h"
#include "app/storage/database.h"
#include "app/storage/kv.h"
#include "app/vault/vault_access.h"
#include "base/log.h"
#include "vornhale_core/crypto/digest.h"
#include "vornhale_core/crypto/protected_string.h"

#include <openssl/crypto.h>

namespace vh::app {

namespace {

// Deletes in the order of dependence: the key-value entry and the vaults refer to the account, so
// its own row goes last. The caller holds the database lock. The first failing statement ends the
// loop and its error is returned.
Result<void> delete_account_rows(Connection& db, const Uuid& account_id)
{
    // The vault rows and the account's own key-value entries go with the account (also where foreign keys are
    // off), so a forgotten account leaves nothing that points at it.
    for (std::string_view sql : { "DELETE FROM scoped_kv_store WHERE key = 'active_vault_id' AND account_id = ?1",
                                  "DELETE FROM vaults WHERE account_id = ?1", "DELETE FROM accounts WHERE id = ?1" }) {
        auto st = db.prepare(sql);
        if (!st)
            return std::move(st).error();
        (void)bind_uuid(*st, 1, account_id);
        if (auto r = st->run(); !r)
            return r;
    }
    return ok();
}

// The deleted rows' old pages stay in the write-ahead log until a checkpoint: it is cut at once, so the forgotten
// account cannot be read back from the log while the program runs.
void cut_database_log(Connection& db)
{
    if (auto r = truncate_app_database_log(db); !r)
        log::warn("vornhale::services::auth", "Failed to clear the database log after removing an account: {}",
                  r.error().to_string());
}

} // namespace

// Needs the account key in `material` to match the reply: it must open the vault key the server
// sent, and that vault key must open the vault name. Saving an account that is already remembered
// updates its row and keeps the first `created_at`, which the conflict clause leaves out.
Result<void> save_signed_in_account(AccountsApp& app, const LoginSuccessResponse& reply,
                                    const LoginKeyMaterial& material, std::shared_ptr<platform::DeviceSigner> key)
{
    const Uuid& id = reply.user_id;
    std::string key_user = account_enc_key_user(id);
    {
        // Held until the commit, so the rows and the key entry change together as far as other
        // users of this database lock can see. It is let go before open_account_session, which
        // takes the lock itself.
        auto db = app.database().lock();
        // What the entry held before, so a failed save can put it back.
        auto previous = secure_storage_get_string(app.secrets(), key_user);
        if (!previous)
            return std::move(previous).error();
        auto tx = db->transaction();
        if (!tx)
            return std::move(tx).error();
        auto st = db->prepare(
            "INSERT INTO accounts (id, username, avatar_color, avatar_url, created_at, kdf_salt, kdf_memory, "
            "kdf_iterations, kdf_parallelism, verification_blob, remembered_access_state, last_used_at) "
            "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12) ON CONFLICT (id) DO UPDATE SET "
            "username = excluded.username, avatar_color = excluded.avatar_color, avatar_url = excluded.avatar_url, "
            "kdf_salt = excluded.kdf_salt, kdf_memory = excluded.kdf_memory, kdf_iterations = excluded.kdf_iterations, "
            "kdf_parallelism = excluded.kdf_parallelism, verification_blob = excluded.verification_blob, "
            "remembered_access_state = excluded.remembered_access_state, last_used_at = excluded.last_used_at");
        if (!st)
            return std::move(st).error();
        (void)bind_uuid(*st, 1, id);
        (void)st->bind_text(2, reply.username);
        (void)st->bind_text(3, reply.avatar_color);
        (void)(reply.avatar_url ? st->bind_text(4, *reply.avatar_url) : st->bind_null(4));
        (void)st->bind_text(5, account_time_text(reply.created_at));
        (void)st->bind_blob(6, material.kdf_salt);
        (void)st->bind_int(7, material.kdf_memory);
        (void)st->bind_int(8, material.kdf_iterations);
        (void)st->bind_int(9, material.kdf_parallelism);
        (void)st->bind_blob(10, material.verification_blob);
        (void)st->bind_text(11, "unlockable");
        (void)st->bind_text(12, account_time_text(now_utc()));
        if (auto r = st->run(); !r)
            return r;
        auto vault_key = core::open_protected_string(material.account_key, account_labels::account_vault_key,
                                                     reply.vault.key);
        if (!vault_key)
            return std::move(vault_key).error();
        // The copy below writes into a fixed 32-byte array, so a longer value would run past its
        // end and a shorter one would leave zero bytes in the key.
        if (vault_key->size() != 32)
            return decrypted_key_length_error(std::move(*vault_key));
        core::Key32 plain {};
        std::copy(vault_key->begin(), vault_key->end(), plain.begin());
        OPENSSL_cleanse(vault_key->data(), vault_key->size());
        // The session opens the vault with this key once everything is stored: a key that is not this vault's
        // would leave an account behind that no unlock can open, so it fails the save here, before the commit.
        if (auto name = open_vault_name(plain, reply.vault.name); !name) {
            OPENSSL_cleanse(plain.data(), plain.size());
            return std::move(name).error();
        }
        // The vault key came sealed under the account-wide label; it is stored sealed again under
        // a label that carries the vault id. open_account_session builds the same label, so the
        // two must change together.
        auto local = core::seal_protected_string(material.account_key, local_vault_key_label(reply.vault.id), plain);
        OPENSSL_cleanse(plain.data(), plain.size());
        if (!local)
            return std::move(local).error();
        auto vault = db->prepare("INSERT INTO vaults (id, account_id, name, key) VALUES (?1, ?2, ?3, ?4) "
                                 "ON CONFLICT (id) DO UPDATE SET name = excluded.name, key = excluded.key");
        if (!vault)
            return std::move(vault).error();
        (void)bind_uuid(*vault, 1, reply.vault.id);
        (void)bind_uuid(*vault, 2, id);
        (void)vault->bind_blob(3, reply.vault.name);
        (void)vault->bind_blob(4, *local);
        if (auto r = vault->run(); !r)
            return r;
        // open_account_session finds the vault through this entry and fails with "missing active
        // vault id" without it.
        if (auto r = scoped_kv_set_active_vault_id(*db, id, reply.vault.id); !r)
            return r;
        if (auto r = kv_set_active_account(*db, id); !r)
            return r;
        // 32 key bytes become 64 hex digits, the form read_account_key expects. The entry is
        // written after the other fallible steps, so an error before this point leaves the earlier
        // entry as it was and only a failed commit has to restore it.
        std::string hex = core::to_hex(material.account_key);
        auto written = secure_storage_set_string(app.secrets(), key_user, hex);
        OPENSSL_cleanse(hex.data(), hex.size());
        if (!written)
            return written;
        if (auto committed = tx->commit(); !committed) {
            // The rows are gone again; the key entry must not outlive them with a key nobody can use.
            auto restored = *previous ? secure_storage_set_string(app.secrets(), key_user, **previous)
                                      : keyring_delete_entry(app.secrets(), key_user);
            if (!restored)
                log::warn("vornhale::services::auth", "failed to restore account key entry: {}",
                          restored.error().to_string());
            return committed;
        }
    }
    invalidate_account_caches();
    // The account is committed by now: an error from here on is returned to the caller, but the
    // rows and the key entry stay.
    if (auto r = secure_storage_set_json(app.secrets(), device_token_user(id), reply.device_token.value); !r)
        return r;
    {
        auto db = app.database().lock();
        if (auto r = set_device_token_issued_at(*db, id, now_utc()); !r)
            return r;
    }
    RememberedAccount account { id, reply.username, reply.avatar_color, reply.avatar_url, reply.created_at,
                            RememberedAccessState::Unlockable };
    // The last argument marks a fresh sign-in, which lets activate_session show the syncing screen
    // when the vault has no items on this device yet.
    if (auto r = open_account_session(app, account, reply.device_token.value, std::move(key), true); !r)
        return r;
    if (reply.avatar_url)
        ensure_avatar_cached(app.http(), app.avatars_dir, *reply.avatar_url);
    return ok();
}

// Works on the account in `auth_state`. An error while the stored data is being removed returns
// before end_account_session, so the session in memory is then still there.
Result<void> forget_current_account(AccountsApp& app)
{
    if (!app.auth_state)
        return fail("No active account", ErrorKind::NotFound);
    // Copies, because end_account_session resets `auth_state` and would take the id and the URL
    // with it.
    Uuid id = app.auth_state->id;
    std::optional<std::string> avatar = app.auth_state->avatar_url;
    {
        auto db = app.database().lock();
        if (auto r = kv_delete(*db, kv_key::active_account); !r)
            return r;
        if (auto r = forget_account_secrets(*db, app.secrets(), id); !r)
            return r;
        if (auto r = delete_account_rows(*db, id); !r)
            return r;
        cut_database_log(*db);
    }
    invalidate_account_caches();
    if (avatar) {
        // Counted after the account's own row is gone, so a result above zero means another
        // account uses the same picture. With two accounts on one URL, forgetting the first still
        // counts 1 and the file stays; forgetting the second counts 0 and it goes.
        bool shared = false;
        {
            auto db = app.database().lock();
            auto st = db->prepare("SELECT COUNT(*) > 0 FROM accounts WHERE avatar_url = ?1");
            if (st && st->bind_text(1, *avatar) && st->step().value_or(false))
                shared = st->column_int(0) != 0;
            else
                log::warn("vornhale::services::auth", "Failed to check avatar references: {}",
                          st ? "query failed" : st.error().to_string());
        }
        if (!shared)
            forget_cached_avatar(app.avatars_dir, *avatar);
    }
    // Must follow the removal of `active_account` above: ending the session can activate another
    // unlocked account, which writes its own id to that entry, and a later delete would erase it.
    // The database lock is released by now, as that switch takes it again.
    end_account_session(app, id);
    return ok();
}

// Adds two counts, each joined through `vaults` to reach the account: 2 queued changes and 1
// conflict give 3. It has to run before the account is removed, since without its vault rows the
// joins match nothing.
Result<size_t> unpushed_change_count(AccountsApp& app, const Uuid& account_id)
{
    auto db = app.database().lock();
    auto st = db->prepare(
        "SELECT (SELECT COUNT(*) FROM sync_outbox o JOIN vaults v ON v.id = o.vault_id WHERE v.account_id = ?1) + "
        "(SELECT COUNT(*) FROM sync_conflicts c JOIN vaults v ON v.id = c.vault_id WHERE v.account_id = ?1)");
    if (!st)
        return std::move(st).error();
    if (auto r = bind_uuid(*st, 1, account_id); !r)
        return std::move(r).error();
    auto row = st->step();
    if (!row)
        return std::move(row).error();
    return *row ? static_cast<size_t>(st->column_int(0)) : size_t { 0 };
}

std::string unpushed_changes_warning(AccountsApp& app, const Uuid& account_id)
{
    auto count = unpushed_change_count(app, account_id);
    if (!count) {
        log::warn("vornhale::services::auth", "Failed to count unsynced changes: {}", count.error().to_string());
        return {};
    }
    if (*count == 0)
        return {};
    // The leading space lets the text follow directly after another sentence.
    return *count == 1 ? std::string(" 1 change not yet synced will be lost.")
                       : " " + std::to_string(*count) + " changes not yet synced will be lost.";
}

// Unlike forget_current_account, takes any remembered account, whether or not it has a session in
// this run.
Result<void> remove_remembered_account(AccountsApp& app, const Uuid& account_id)
{
    {
        auto db = app.database().lock();
        auto active = kv_get_active_account(*db);
        if (!active)
            return std::move(active).error();
        // Cleared only when it names this account, so removing another one leaves the active
        // account as it is. With no active account stored, the comparison is false.
        if (*active == account_id) {
            if (auto r = kv_delete(*db, kv_key::active_account); !r)
                return r;
        }
        if (auto r = forget_account_secrets(*db, app.secrets(), account_id); !r)
            return r;
        if (auto r = delete_account_rows(*db, account_id); !r)
            return r;
        cut_database_log(*db);
    }
    invalidate_account_caches();
    end_account_session(app, account_id);
    return ok();
}

} // namespace vh::app
