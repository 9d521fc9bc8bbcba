#include "app/accounts/sessions.h"

#include "app/accounts/account_store.h"
#include "app/accounts/key_material.h"
#include "app/errors/app_errors.h"
#include "app/storage/credential_store.h"
#include "app/storage/kv.h"
#include "app/vault/vault_access.h"
#include "base/hex.h"
#include "base/log.h"
#include "vornhale_core/crypto/digest.h"
#include "vornhale_core/crypto/protected_string.h"

#include <openssl/crypto.h>

namespace vh::app {

namespace {

// The entry holds the key as 64 hex digits. Versions before this one encoded that text as JSON once more; such an
// entry still opens and is rewritten in the plain form, so no remembered account stops unlocking.
Result<core::Key32> read_account_key(platform::SecretStore& secrets, const Uuid& account_id)
{
    constexpr std::string_view unreadable = "failed to read account encryption key";
    std::string user = account_enc_key_user(account_id);
    auto text = secure_storage_get_string(secrets, user);
    if (!text)
        return std::move(text).error();
    if (!*text)
        return fail("missing account encryption key", ErrorKind::NotFound);
    std::string hex = std::move(**text);
    bool old_form = !hex.empty() && hex.front() == '"';
    if (old_form) {
        auto inner = json::from_text<std::string>(hex);
        OPENSSL_cleanse(hex.data(), hex.size());
        if (!inner)
            return std::move(inner).error().with_context(std::string(unreadable));
        hex = std::move(*inner);
    }
    auto bytes = from_hex(hex);
    OPENSSL_cleanse(hex.data(), hex.size());
    if (!bytes)
        return std::move(bytes).error().with_context(std::string(unreadable));
    if (bytes->size() != 32)
        return invalid_account_key_length_error(std::move(*bytes)).with_context(std::string(unreadable));
    core::Key32 key {};
    std::copy(bytes->begin(), bytes->end(), key.begin());
    OPENSSL_cleanse(bytes->data(), bytes->size());
    if (old_form) {
        std::string plain = core::to_hex(key);
        if (auto r = secure_storage_set_string(secrets, user, plain); !r)
            log::warn("vornhale::services::auth", "failed to rewrite account key entry: {}", r.error().to_string());
        OPENSSL_cleanse(plain.data(), plain.size());
    }
    return key;
}

void activate(AccountsApp& app, const UnlockedSession& session, std::shared_ptr<platform::DeviceSigner> key,
              bool switched, uint8_t phase)
{
    ++app.session_epoch;
    app.install_device_signing();
    set_current_device_token(session.device_token);
    set_current_device_signing_key(std::move(key));
    app.auth_state = session.account;
    app.active_id = session.account.id;
    app.vault().vault = Vault { session.vault_name, session.vault_id, session.vault_key };
    app.vault().reset_items();
    app.phase = phase;
    if (app.hooks.restart_event_stream)
        app.hooks.restart_event_stream();
    if (app.hooks.on_account_activated)
        app.hooks.on_account_activated(session.account.id, switched);
    if (app.hooks.request_vault_sync)
        app.hooks.request_vault_sync();
}

} // namespace

Result<void> open_account_session(AccountsApp& app, const RememberedAccount& account, const DeviceToken& token,
                                  std::shared_ptr<platform::DeviceSigner> key, bool fresh)
{
    auto account_key = read_account_key(app.secrets(), account.id);
    if (!account_key)
        return std::move(account_key).error();
    // The account key only opens the vault key: wiped on every way out, failures included.
    struct WipeOnExit {
        core::Key32& key;
        ~WipeOnExit() { OPENSSL_cleanse(key.data(), key.size()); }
    } wipe_account_key { *account_key };
    UnlockedSession session { account, {}, token, {}, {} };
    bool empty_vault = true;
    {
        auto db = app.database().lock();
        auto vault_id = scoped_kv_get_active_vault_id(*db, account.id);
        if (!vault_id)
            return std::move(vault_id).error();
        if (!*vault_id)
            return fail("No active vault found", ErrorKind::NotFound);
        auto st = db->prepare("SELECT name, key FROM vaults WHERE id = ?1 AND account_id = ?2");
        if (!st)
            return std::move(st).error();
        (void)bind_uuid(*st, 1, **vault_id);
        (void)bind_uuid(*st, 2, account.id);
        auto row = st->step();
        if (!row)
            return std::move(row).error();
        if (!*row)
            return fail("No vault found", ErrorKind::NotFound);
        auto sealed_name = st->column_blob(0);
        auto vault_key = core::open_protected_string(*account_key, local_vault_key_label(**vault_id), st->column_blob(1));
        if (!vault_key)
            return std::move(vault_key).error();
        if (vault_key->size() != 32) {
            OPENSSL_cleanse(vault_key->data(), vault_key->size());
            return fail("decrypted key is not 32 bytes", ErrorKind::Crypto);
        }
        std::copy(vault_key->begin(), vault_key->end(), session.vault_key.begin());
        OPENSSL_cleanse(vault_key->data(), vault_key->size());
        auto name = core::open_protected_string(session.vault_key, account_labels::vault_name, sealed_name);
        session.vault_name = name ? std::string(name->begin(), name->end()) : std::string("Personal");
        session.vault_id = **vault_id;
        auto items = db->prepare("SELECT COUNT(*) FROM vault_items WHERE vault_id = ?1");
        if (items && bind_uuid(*items, 1, session.vault_id) && items->step().value_or(false))
            empty_vault = items->column_int(0) == 0;
        if (auto r = kv_set_active_account(*db, account.id); !r)
            return r;
    }
    bool switched = app.active_id && *app.active_id != account.id;
    app.unlocked[account.id] = session;
    activate(app, session, std::move(key), switched, fresh && empty_vault ? 1 : 2);
    return ok();
}

Result<void> switch_to_account(AccountsApp& app, const Uuid& account_id)
{
    auto it = app.unlocked.find(account_id);
    if (it == app.unlocked.end())
        return fail("Account is not unlocked", ErrorKind::NotFound);
    {
        auto db = app.database().lock();
        if (auto r = kv_set_active_account(*db, account_id); !r)
            return r;
        auto st = db->prepare("UPDATE accounts SET last_used_at = ?1 WHERE id = ?2");
        if (!st)
            return std::move(st).error();
        (void)st->bind_text(1, account_time_text(now_utc()));
        (void)bind_uuid(*st, 2, account_id);
        if (auto r = st->run(); !r)
            return r;
    }
    invalidate_account_caches();
    auto key = platform::cached_device_signing_key(app.secrets());
    if (!key)
        return std::move(key).error();
    if (!*key)
        return fail("No device signing key found", ErrorKind::NotFound);
    activate(app, it->second, *key, app.active_id != account_id, 2);
    return ok();
}

void lock_account(AccountsApp& app, const Uuid& account_id)
{
    auto it = app.unlocked.find(account_id);
    if (it != app.unlocked.end()) {
        OPENSSL_cleanse(it->second.vault_key.data(), it->second.vault_key.size());
        app.unlocked.erase(it);
    }
    if (app.active_id != account_id)
        return;
    ++app.session_epoch;
    set_current_device_token(std::nullopt);
    set_current_device_signing_key(nullptr);
    app.auth_state.reset();
    app.active_id.reset();
    app.vault().vault.reset();
    app.vault().reset_items();
    app.phase = 0;
    if (app.hooks.on_locked)
        app.hooks.on_locked();
}

bool is_account_unlocked(const AccountsApp& app, const Uuid& account_id)
{
    return app.unlocked.contains(account_id);
}

bool has_live_session(const AccountsApp& app)
{
    return app.phase != 0 && current_device_token().has_value() && app.vault().vault.has_value();
}

std::optional<Uuid> active_account_id(const AccountsApp& app)
{
    if (app.active_id)
        return app.active_id;
    if (app.auth_state)
        return app.auth_state->id;
    return std::nullopt;
}

} // namespace vh::app
