/*
 * Keeps the sessions of this run: `unlocked` holds a session with its vault key per account,
 * `soft_locked` the ids that need their own unlock again, `active_id` and `auth_state` the account
 * in front. open_account_session unseals the account key, the vault key and the vault name in turn
 * and hands the result to activate_session, through which switching goes as well. Locking, ending
 * a session and adding an account take the same parts down, and the order matters: tabs are parked
 * and the session is stashed while the token, vault and active id still belong to the old account.
 * The phase is 0 for the lock or sign-in screen, 1 for the syncing screen and 2 for the workspace.
 */
#include "app/accounts/sessions.h"

#include "app/accounts/session_manager.h"
#include "app/storage/privacy_state.h"
#include "app/vault/vault_store.h"
#include "terminal_ui/text/text_utils.h"
#include "ui/app.h"

#include "app/accounts/account_store.h"
#include "app/accounts/key_material.h"
#include "app/errors/app_errors.h"
#include "app/storage/credential_store.h"
#include "app/storage/kv.h"
#include "app/vault/vault_access.h"
#include "base/hex.h"
#include "base/log.h"
#include "base/utf8.h"
#include "vornhale_core/crypto/digest.h"
#include "vornhale_core/crypto/protected_string.h"

#include <openssl/crypto.h>

#include <atomic>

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
    // A hex digit is never a quote, so the first character tells the two forms apart: 64
    // characters in the plain form, 66 with the JSON quotes.
    bool old_form = !hex.empty() && hex.front() == '"';
    if (old_form) {
        auto inner = json::from_text<std::string>(hex);
        OPENSSL_cleanse(hex.data(), hex.size());
        if (!inner)
            return std::move(inner).error().with_context(std::string(unreadable));
        hex = std::move(*inner);
    }
    // Each intermediate copy of the key is wiped as soon as the next form exists, before the error
    // checks, so that the early returns are covered too.
    auto bytes = from_hex(hex);
    OPENSSL_cleanse(hex.data(), hex.size());
    if (!bytes)
        return std::move(bytes).error().with_context(std::string(unreadable));
    // The copy below fills a fixed 32-byte array; any other length must stop here.
    if (bytes->size() != 32)
        return invalid_account_key_length_error(std::move(*bytes)).with_context(std::string(unreadable));
    core::Key32 key {};
    std::copy(bytes->begin(), bytes->end(), key.begin());
    OPENSSL_cleanse(bytes->data(), bytes->size());
    // Rewritten only after the key has passed every check. A failed rewrite is just logged, since
    // the key in hand is good and the old form can be read again next time.
    if (old_form) {
        std::string plain = core::to_hex(key);
        if (auto r = secure_storage_set_string(secrets, user, plain); !r)
            log::warn("vornhale::services::auth", "failed to rewrite account key entry: {}", r.error().to_string());
        OPENSSL_cleanse(plain.data(), plain.size());
    }
    return key;
}

// The epoch is the sync's own: a run started before the raise stops at its next check.
void raise_epoch(AccountsApp& app)
{
    // fetch_add returns the value before the raise, so one is added to get the new epoch: from 4
    // the counter goes to 5, and 5 is stored here.
    app.session_epoch = SYNC_EPOCH.fetch_add(1, std::memory_order_seq_cst) + 1;
}

// Null without a UI or before the workspace has installed its hooks. A non-null result therefore
// means `app.ui` is set, which the callers rely on when they dereference it. Each hook in it may
// still be empty.
WorkspaceHooks* workspace_hooks(const AccountsApp& app)
{
    return app.ui ? app.ui->try_global<WorkspaceHooks>() : nullptr;
}

bool adding_account(const AccountsApp& app) { return app.ui && app.ui->has_global<AddingAccount>(); }

void remove_adding_account(AccountsApp& app)
{
    if (adding_account(app))
        (void)app.ui->remove_global<AddingAccount>();
}

void stop_event_stream(AccountsApp& app)
{
    if (app.hooks.stop_event_stream)
        app.hooks.stop_event_stream();
}

void clear_pending_clipboard_of(AccountsApp& app)
{
    if (app.ui)
        clear_pending_clipboard(*app.ui);
}

bool workspace_shell_installed(const AccountsApp& app)
{
    auto* hooks = workspace_hooks(app);
    return hooks && hooks->has_workspace_shell && hooks->has_workspace_shell(*app.ui);
}

// Wipes the key before the erase, which would only free the memory. The iterator is invalid
// afterwards.
void drop_session(AccountsApp& app, std::map<Uuid, UnlockedSession>::iterator it)
{
    core::wipe(it->second.vault_key);
    app.unlocked.erase(it);
}

// Unlocked and not locked by the user or the idle lock since: what another account may switch to.
bool session_open(const AccountsApp& app, const Uuid& id)
{
    return app.unlocked.contains(id) && !app.soft_locked.contains(id);
}

// `unlocked` is ordered by id, so this is the open session with the lowest id, not the one used
// last.
std::optional<Uuid> first_open_session(const AccountsApp& app)
{
    for (const auto& [id, session] : app.unlocked)
        if (!app.soft_locked.contains(id))
            return id;
    return std::nullopt;
}

void clear_vault(AccountsApp& app)
{
    app.vault().vault.reset();
    app.vault().reset_items();
    app.vault().conflicts = VaultConflicts {};
    app.vault().sync_status = SyncStatus::synced();
}

} // namespace

uint64_t session_epoch() { return SYNC_EPOCH.load(std::memory_order_seq_cst); }

// Files the tabs under the active account's id, so it must run before `active_id` or `auth_state`
// changes; later they would land under the wrong account.
void park_active_workspace(AccountsApp& app)
{
    auto id = active_account_id(app);
    auto* hooks = workspace_hooks(app);
    if (!id || !hooks || !hooks->take_workspace)
        return;
    auto parked = hooks->take_workspace(*app.ui);
    if (!parked)
        return;
    if (!app.ui->has_global<ParkedWorkspaces>())
        app.ui->set_global(ParkedWorkspaces {});
    // Replaces whatever was parked for this account before.
    app.ui->global<ParkedWorkspaces>().workspaces[*id] = std::move(*parked);
}

void restore_parked_workspace(AccountsApp& app, const Uuid& account_id)
{
    auto* hooks = workspace_hooks(app);
    if (!hooks || !hooks->restore_workspace || !app.ui->has_global<ParkedWorkspaces>())
        return;
    auto& parked = app.ui->global<ParkedWorkspaces>().workspaces;
    auto it = parked.find(account_id);
    if (it == parked.end())
        return;
    // Erased only when the shell took the tabs; otherwise they stay parked for the next
    // activation.
    if (hooks->restore_workspace(it->second, *app.ui))
        parked.erase(it);
}

// Copies the live account, token and vault into `unlocked`. It needs all three, so clearing the
// token beforehand is enough to keep a session from being stashed; lock_account relies on that.
void stash_active_session(AccountsApp& app)
{
    auto token = current_device_token();
    if (!app.auth_state || !app.vault().vault || !token)
        return;
    // A locked session is not put back among the unlocked ones behind its lock (by an added account's sign-in).
    if (app.soft_locked.contains(app.auth_state->id))
        return;
    const Vault& vault = *app.vault().vault;
    UnlockedSession session { *app.auth_state, vault.name, *token, vault.id, vault.key };
    Uuid id = app.auth_state->id;
    app.unlocked.insert_or_assign(id, std::move(session));
    app.active_id = id;
}

// Makes `session` the one in front. Callers must not hold the database lock, which is taken here.
// Once the active account is stored, nothing below returns an error.
Result<void> activate_session(AccountsApp& app, const UnlockedSession& session,
                              std::shared_ptr<platform::DeviceSigner> key, bool fresh)
{
    const Uuid& id = session.account.id;
    // The one fallible write comes before any change in memory, so that a failure leaves everything as it was.
    {
        auto db = app.database().lock();
        if (auto r = kv_set_active_account(*db, id); !r)
            return r;
    }
    auto previous = active_account_id(app);
    // False when no account was active and when the same account is opened again; in both cases
    // there are no foreign tabs or clipboard contents to put away.
    bool switched = previous && *previous != id;
    if (switched) {
        park_active_workspace(app);
        // A secret the previous account copied does not stay on the clipboard for this one.
        clear_pending_clipboard_of(app);
    }
    // The epoch goes up and the stream stops before the token and vault are exchanged, so work
    // begun for the previous account does not carry on into this one. The stash follows while the
    // old token and vault are still in place.
    raise_epoch(app);
    stop_event_stream(app);
    stash_active_session(app);
    app.install_device_signing();
    set_current_device_token(session.device_token);
    set_current_device_signing_key(std::move(key));
    app.auth_state = session.account;
    // Replaces an earlier session of this account, so a new token takes the place of the old one.
    // The soft lock is lifted here, after a switch or an unlock has led to activation.
    app.unlocked.insert_or_assign(id, session);
    app.soft_locked.erase(id);
    // Set after the stash, which points `active_id` at the previous account.
    app.active_id = id;
    remove_adding_account(app);
    app.vault().vault = Vault { session.vault_name, session.vault_id, session.vault_key };
    // The indicator and the syncing screen wait for this account's first sync, whatever the last one ended in.
    app.vault().sync_status = SyncStatus {};
    app.vault().reset_items();
    app.vault().conflicts = VaultConflicts {};
    // Needs the vault set above, and must come before the phase is chosen, which looks at whether
    // any items were loaded.
    load_vault_items(app.vault());
    // A fresh sign-in into a vault with nothing stored on this device shows the syncing screen until its first
    // sync; everything else enters the workspace at once.
    app.set_phase(fresh && app.vault().items().all_empty() ? 1 : 2);
    if (app.hooks.request_vault_sync)
        app.hooks.request_vault_sync();
    if (app.hooks.restart_event_stream)
        app.hooks.restart_event_stream();
    if (app.ui)
        load_privacy_for_account(*app.ui);
    if (auto* hooks = workspace_hooks(app); hooks && hooks->account_activated && workspace_shell_installed(app))
        hooks->account_activated(switched, *app.ui);
    if (app.hooks.on_account_activated)
        app.hooks.on_account_activated(id, switched);
    // Comes last, when the shell knows the new account and can take its tabs.
    restore_parked_workspace(app, id);
    return ok();
}

Result<void> switch_to_account(AccountsApp& app, const Uuid& account_id)
{
    invalidate_account_caches();
    // A session locked by the user or the idle lock opens only through its own unlock.
    if (app.soft_locked.contains(account_id))
        return fail("account is not unlocked", ErrorKind::NotFound);
    // The account is already in front, so only the screen and its tabs may need bringing back. The
    // token matters: while another account is being added, `active_id` still names the stashed one
    // but the token is cleared, and that case needs the full activation below.
    if (active_account_id(app) == account_id && current_device_token()) {
        if (app.phase() != 2)
            app.set_phase(2);
        // Tabs set aside by a lock of this account come back with it.
        restore_parked_workspace(app, account_id);
        return ok();
    }
    auto it = app.unlocked.find(account_id);
    if (it == app.unlocked.end())
        return fail("account is not unlocked", ErrorKind::NotFound);
    // A copy, because activate_session assigns into `unlocked` while it reads the session.
    UnlockedSession session = it->second;
    // Fetched before anything changes, so a missing signing key leaves the current session
    // running.
    auto key = platform::cached_device_signing_key(app.secrets());
    if (!key)
        return std::move(key).error();
    if (!*key)
        return fail("No device signing key found", ErrorKind::NotFound);
    {
        auto db = app.database().lock();
        auto st = db->prepare("UPDATE accounts SET last_used_at = ?1 WHERE id = ?2");
        if (!st)
            return std::move(st).error();
        (void)st->bind_text(1, account_time_text(now_utc()));
        (void)bind_uuid(*st, 2, account_id);
        if (auto r = st->run(); !r)
            return r;
    }
    return activate_session(app, session, *key, false);
}

// Leaves the adding of an account and goes back to the account that was active before, or to the
// first open one if that is locked or gone. With no open session it still succeeds, and the caller
// stays where it is.
Result<void> return_to_unlocked_account(AccountsApp& app)
{
    remove_adding_account(app);
    std::optional<Uuid> target = app.active_id && session_open(app, *app.active_id) ? app.active_id
                                                                                   : first_open_session(app);
    if (!target)
        return ok();
    return switch_to_account(app, *target);
}

// Drops the session and wipes its vault key, unlike the soft lock in lock_all_accounts, which
// keeps sessions in memory. If the account was in front, the next open one takes over.
void lock_account(AccountsApp& app, const Uuid& account_id)
{
    invalidate_account_caches();
    // Read before `active_id` is reset below, which can change the answer.
    bool was_active = active_account_id(app) == account_id;
    if (was_active)
        park_active_workspace(app);
    if (auto it = app.unlocked.find(account_id); it != app.unlocked.end())
        drop_session(app, it);
    if (app.active_id == account_id)
        app.active_id.reset();
    if (!was_active) {
        clear_pending_clipboard_of(app);
        if (auto* hooks = workspace_hooks(app); hooks && hooks->refresh)
            hooks->refresh(*app.ui);
        return;
    }
    std::optional<Uuid> target = first_open_session(app);
    // The token and vault have not been cleared at this point, so with the shell present
    // lock_all_accounts still sees a live session and takes its soft path.
    if (!target) {
        lock_all_accounts(app);
        return;
    }
    clear_pending_clipboard_of(app);
    // With no token, the stash inside activate_session does nothing. Otherwise it would put the
    // account just locked back among the unlocked ones, as `auth_state` and the vault still belong
    // to it.
    set_current_device_token(std::nullopt);
    set_current_device_signing_key(nullptr);
    if (auto r = switch_to_account(app, *target); !r) {
        log::error("vornhale::services::auth::sessions", "failed to switch after locking account: {}",
                   r.error().to_string());
        // The token is gone, so there is no live session any more and this becomes a full lock.
        lock_all_accounts(app);
    }
}

// Has two outcomes. With a live session it only marks the sessions as locked and shows the lock
// screen; without one it wipes the vault keys and clears the token, vault and account.
void lock_all_accounts(AccountsApp& app)
{
    invalidate_account_caches();
    clear_pending_clipboard_of(app);
    remove_adding_account(app);
    if (has_live_session(app)) {
        // Soft lock: every session stays; unlocking the active account again resumes it. Each is locked all the
        // same: only its own unlock opens it, whoever signs in meanwhile.
        for (const auto& [id, session] : app.unlocked)
            app.soft_locked.insert(id);
        // Added on its own because the account in front may no longer be in `unlocked`:
        // lock_account drops it there before it comes here.
        if (app.auth_state)
            app.soft_locked.insert(app.auth_state->id);
        if (app.phase() != 0)
            app.set_phase(0);
        return;
    }
    park_active_workspace(app);
    raise_epoch(app);
    stop_event_stream(app);
    set_current_device_token(std::nullopt);
    set_current_device_signing_key(nullptr);
    // drop_session erases the entry it is given, so the loop takes the first one afresh each time
    // until the map is empty.
    while (!app.unlocked.empty())
        drop_session(app, app.unlocked.begin());
    app.soft_locked.clear();
    app.active_id.reset();
    if (app.phase() != 0)
        app.set_phase(0);
    clear_vault(app);
    app.auth_state.reset();
    if (app.hooks.on_locked)
        app.hooks.on_locked();
}

// Ends whatever this run still holds of an account whose stored data has been removed. An account
// that is not live only loses its stashed session, and the screen stays as it is; for the live one
// the workspace passes to another open session or to the lock screen.
void end_account_session(AccountsApp& app, const Uuid& account_id)
{
    if (app.ui && app.ui->has_global<ParkedWorkspaces>())
        app.ui->global<ParkedWorkspaces>().workspaces.erase(account_id);
    // Both flags are taken before anything is reset. `shown_here` without `live_here` is the
    // account set aside while another is being added: still the active id, but with no token in
    // use.
    bool shown_here = active_account_id(app) == account_id;
    bool live_here = shown_here && current_device_token().has_value();
    app.soft_locked.erase(account_id);
    // What the account opened in the workspace and beside it ends with it, live or set aside for an added account:
    // the next account must find none of it.
    if (auto* hooks = workspace_hooks(app); shown_here && hooks && hooks->end_account)
        hooks->end_account(*app.ui);
    if (auto* hooks = workspace_hooks(app); hooks && hooks->account_left)
        hooks->account_left(account_id, *app.ui);
    if (!live_here) {
        if (auto it = app.unlocked.find(account_id); it != app.unlocked.end())
            drop_session(app, it);
        if (app.active_id == account_id)
            app.active_id.reset();
        // `auth_state` and the vault keep the set-aside account's data during that time, so they
        // are cleared here as well.
        if (app.auth_state && app.auth_state->id == account_id) {
            app.auth_state.reset();
            clear_vault(app);
        }
        return;
    }
    // The live session of an account that leaves the device ends completely: no stream or sync runs on against
    // its deleted rows, and its tabs close with their SSH sessions (taken and dropped, never shown again). Other
    // unlocked accounts stay unlocked.
    if (auto* hooks = workspace_hooks(app); hooks && hooks->take_workspace)
        (void)hooks->take_workspace(*app.ui);
    raise_epoch(app);
    stop_event_stream(app);
    set_current_device_token(std::nullopt);
    set_current_device_signing_key(nullptr);
    if (auto it = app.unlocked.find(account_id); it != app.unlocked.end())
        drop_session(app, it);
    app.active_id.reset();
    clear_vault(app);
    // With the token, `active_id` and `auth_state` all empty, activate_session sees no previous
    // account and neither parks tabs nor stashes a session under the id that has left. It then
    // skips its own clipboard clearing too, which is why that is done here.
    app.auth_state.reset();
    clear_pending_clipboard_of(app);
    // Another unlocked account takes the workspace, as a lock of this one would switch to it.
    if (auto target = first_open_session(app)) {
        auto switched = switch_to_account(app, *target);
        if (switched)
            return;
        // After a failed switch the code goes on to the lock screen below, as it does when no open
        // session was found.
        log::error("vornhale::services::auth::sessions", "failed to switch after locking account: {}",
                   switched.error().to_string());
    }
    if (app.phase() != 0)
        app.set_phase(0);
    if (app.hooks.on_locked)
        app.hooks.on_locked();
}

// Sets the active session aside and shows the sign-in form. `active_id` keeps naming the stashed
// account, so return_to_unlocked_account can find its way back to it.
void begin_adding_account(AccountsApp& app, std::optional<std::string> identifier)
{
    clear_pending_clipboard_of(app);
    park_active_workspace(app);
    // Must come before the token is cleared, as a stash without a token saves nothing.
    stash_active_session(app);
    raise_epoch(app);
    stop_event_stream(app);
    set_current_device_token(std::nullopt);
    set_current_device_signing_key(nullptr);
    {
        auto db = app.database().lock();
        (void)kv_delete(*db, kv_key::active_account);
    }
    if (app.ui) {
        app.ui->set_global(PendingSigninIdentifier { std::move(identifier) });
        // Tells this phase 0 from a locked screen: while the flag is set, is_account_unlocked and
        // can_return_to_vault still count the open sessions.
        app.ui->set_global(AddingAccount {});
    }
    if (app.phase() != 0)
        app.set_phase(0);
}

void refresh_unlocked_session_account(AccountsApp& app)
{
    if (!app.auth_state)
        return;
    if (auto it = app.unlocked.find(app.auth_state->id); it != app.unlocked.end())
        it->second.account = *app.auth_state;
}

bool is_account_unlocked(const AccountsApp& app, const Uuid& account_id)
{
    // Phase 0 normally means locked, whatever the map holds; the sign-in of a further account is
    // the exception.
    return (app.phase() != 0 || adding_account(app)) && session_open(app, account_id);
}

bool has_unlocked_accounts(const AccountsApp& app)
{
    return (app.phase() != 0 || adding_account(app)) && first_open_session(app).has_value();
}

std::vector<Uuid> unlocked_account_ids(const AccountsApp& app)
{
    // After a soft lock every id in the map is also in `soft_locked`, so the list is empty.
    std::vector<Uuid> ids;
    for (const auto& [id, session] : app.unlocked)
        if (!app.soft_locked.contains(id))
            ids.push_back(id);
    return ids;
}

bool can_return_to_vault(const AccountsApp& app) { return adding_account(app) && first_open_session(app).has_value(); }

bool has_live_session(const AccountsApp& app)
{
    auto* hooks = workspace_hooks(app);
    // The shell decides when its hook is set, so a session can count as live behind the lock
    // screen, where the phase is 0. That is what lets a repeated lock stay a soft one. The phase
    // stands in only when there is no such hook.
    bool shell = hooks && hooks->has_workspace_shell ? hooks->has_workspace_shell(*app.ui) : app.phase() != 0;
    return shell && current_device_token().has_value() && app.vault().vault.has_value();
}

std::optional<Uuid> active_account_id(const AccountsApp& app)
{
    if (app.active_id)
        return app.active_id;
    // Answers for the moments when `active_id` has been reset but the account is still loaded, as
    // in lock_account just before it switches.
    if (app.auth_state)
        return app.auth_state->id;
    return std::nullopt;
}

// Expects the account's rows and key entry to be stored already. Nothing in memory changes until
// activate_session, so an error on the way leaves the current session untouched.
Result<void> open_account_session(AccountsApp& app, const RememberedAccount& account, const DeviceToken& token,
                                  std::shared_ptr<platform::DeviceSigner> key, bool fresh)
{
    std::optional<Uuid> vault_id;
    std::vector<uint8_t> sealed_name;
    std::vector<uint8_t> sealed_key;
    {
        auto db = app.database().lock();
        auto stored = scoped_kv_get_active_vault_id(*db, account.id);
        if (!stored)
            return std::move(stored).error();
        if (!*stored)
            return fail("missing active vault id", ErrorKind::NotFound);
        vault_id = **stored;
        auto st = db->prepare("SELECT name, key FROM vaults WHERE id = ?1");
        if (!st)
            return std::move(st).error();
        (void)bind_uuid(*st, 1, *vault_id);
        auto row = st->step();
        if (!row)
            return std::move(row).error();
        if (!*row)
            return fail("No vault found", ErrorKind::NotFound);
        // Copied out so that the statement and the lock can end with this block; activate_session
        // takes the lock again.
        sealed_name = st->column_blob(0);
        sealed_key = st->column_blob(1);
    }
    auto account_key = read_account_key(app.secrets(), account.id);
    if (!account_key)
        return std::move(account_key).error();
    // The account key only opens the vault key: wiped on every way out, failures included.
    struct WipeOnExit {
        core::Key32& key;
        ~WipeOnExit() { OPENSSL_cleanse(key.data(), key.size()); }
    } wipe_account_key { *account_key };
    // The name and the vault key start empty and are filled in as they are unsealed below; the
    // name needs the vault key, so the key comes first.
    UnlockedSession session { account, {}, token, *vault_id, {} };
    auto vault_key = core::open_protected_string(*account_key, local_vault_key_label(*vault_id), sealed_key);
    if (!vault_key)
        return std::move(vault_key).error();
    // `session.vault_key` has room for exactly 32 bytes.
    if (vault_key->size() != 32)
        return decrypted_key_length_error(std::move(*vault_key));
    std::copy(vault_key->begin(), vault_key->end(), session.vault_key.begin());
    OPENSSL_cleanse(vault_key->data(), vault_key->size());
    auto name = open_vault_name(session.vault_key, sealed_name);
    if (!name)
        return std::move(name).error();
    session.vault_name = std::move(*name);
    return activate_session(app, session, std::move(key), fresh);
}

// Also serves save_signed_in_account as a test that a vault key belongs to its vault, so a failure
// here has to stay an error and not become a placeholder name.
Result<std::string> open_vault_name(const core::Key32& vault_key, std::span<const uint8_t> sealed_name)
{
    auto name = core::open_protected_string(vault_key, account_labels::vault_name, sealed_name);
    if (!name)
        return std::move(name).error();
    std::string text(name->begin(), name->end());
    // Decrypted bytes can be anything, so they are checked before they are passed on as text.
    if (!is_valid_utf8(text))
        return fail("vault name is not valid UTF-8", ErrorKind::InvalidInput);
    return text;
}

} // namespace vh::app
