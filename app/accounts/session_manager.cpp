/*
 * Connects the UI application to the accounts state: install_accounts builds that state and stores
 * it as a global, and the other functions look it up and pass the call to the overload that takes
 * an `AccountsApp`. Queries and some operations use try_accounts_app and answer "none" or do
 * nothing before set-up. The operations that cannot work without the state use accounts_app, which
 * checks that it is there. Only a few functions add logic of their own, chiefly
 * apply_profile_update, which brings the stored row, the memory copies and the avatar cache into
 * line.
 */
#include "app/accounts/session_manager.h"

#include "app/accounts/account_store.h"
#include "app/accounts/avatar_cache.h"
#include "app/accounts/saved_accounts.h"
#include "app/accounts/sessions.h"
#include "app/storage/database.h"
#include "app/vault/server_events.h"
#include "base/check.h"
#include "ui/app.h"

namespace vh::app {

void install_accounts(ui::App& app, std::shared_ptr<platform::SecretStore> secrets, VaultContext& vault,
                      PhaseAccess phase)
{
    // Takes the store by dereferencing the pointer; the pointer itself moves into the global
    // below, which keeps the store alive. In `AccountsGlobal` the store is declared before the
    // accounts, so it is destroyed after them.
    auto accounts = std::make_shared<AccountsApp>(app.global<AppDatabase>(), *secrets, app.http_client<HttpClient>(),
                                                  vault);
    accounts->ui = &app;
    // Without a cache directory the path is empty; set-up goes on all the same.
    accounts->avatars_dir = avatar_cache_dir().value_or(std::filesystem::path());
    accounts->read_app_phase = std::move(phase.read);
    accounts->write_app_phase = std::move(phase.write);
    app.set_global(AccountsGlobal { std::move(secrets), std::move(accounts) });
}

// Null until install_accounts has run.
AccountsApp* try_accounts_app(ui::App& app)
{
    auto* global = app.try_global<AccountsGlobal>();
    return global ? global->accounts.get() : nullptr;
}

AccountsApp& accounts_app(ui::App& app)
{
    AccountsApp* accounts = try_accounts_app(app);
    check(accounts != nullptr, "the accounts state is installed at set-up");
    return *accounts;
}

std::optional<Uuid> active_account_id(ui::App& app)
{
    AccountsApp* a = try_accounts_app(app);
    return a ? active_account_id(*a) : std::nullopt;
}

bool has_live_session(ui::App& app)
{
    AccountsApp* a = try_accounts_app(app);
    return a && has_live_session(*a);
}

bool is_account_unlocked(ui::App& app, const Uuid& account_id)
{
    AccountsApp* a = try_accounts_app(app);
    return a && is_account_unlocked(*a, account_id);
}

bool has_unlocked_accounts(ui::App& app)
{
    AccountsApp* a = try_accounts_app(app);
    return a && has_unlocked_accounts(*a);
}

std::vector<Uuid> unlocked_account_ids(ui::App& app)
{
    AccountsApp* a = try_accounts_app(app);
    return a ? unlocked_account_ids(*a) : std::vector<Uuid> {};
}

bool can_return_to_vault(ui::App& app)
{
    AccountsApp* a = try_accounts_app(app);
    return a && can_return_to_vault(*a);
}

Result<void> switch_account(ui::App& app, const Uuid& account_id)
{
    return switch_to_account(accounts_app(app), account_id);
}

Result<void> return_to_unlocked_account(ui::App& app) { return return_to_unlocked_account(accounts_app(app)); }

void lock_account(ui::App& app, const Uuid& account_id) { lock_account(accounts_app(app), account_id); }

// `active_id` comes first because it can name an account while `auth_state` is empty or lags
// behind. With neither set there is no single account to lock, so everything is locked.
void lock_current_account(ui::App& app)
{
    AccountsApp& a = accounts_app(app);
    if (a.active_id)
        lock_account(a, *a.active_id);
    else if (a.auth_state)
        lock_account(a, a.auth_state->id);
    else
        lock_all_accounts(a);
}

void lock_all_accounts(ui::App& app)
{
    if (AccountsApp* a = try_accounts_app(app))
        lock_all_accounts(*a);
}

void begin_adding_account(ui::App& app, std::optional<std::string> identifier)
{
    begin_adding_account(accounts_app(app), std::move(identifier));
}

Result<void> forget_current_account(ui::App& app) { return forget_current_account(accounts_app(app)); }

std::string unpushed_changes_warning(ui::App& app, std::optional<Uuid> account_id)
{
    AccountsApp* accounts = try_accounts_app(app);
    if (!accounts)
        return {};
    // An id given by the caller wins; `auth_state` only fills in a missing one. With neither, the
    // result is empty.
    if (!account_id && accounts->auth_state)
        account_id = accounts->auth_state->id;
    return account_id ? unpushed_changes_warning(*accounts, *account_id) : std::string();
}

Result<void> remove_remembered_account(ui::App& app, const Uuid& account_id)
{
    return remove_remembered_account(accounts_app(app), account_id);
}

// Writes the row first and changes memory only after that succeeded, so a database error leaves
// the shown profile as it was. Without a signed-in account it does nothing and reports success.
Result<void> apply_profile_update(ui::App& app, const ProfileUpdate& update)
{
    AccountsApp& a = accounts_app(app);
    if (!a.auth_state)
        return ok();
    {
        auto db = a.database().lock();
        auto st = db->prepare("UPDATE accounts SET username = ?1, avatar_color = ?2, avatar_url = ?3 WHERE id = ?4");
        if (!st)
            return std::move(st).error();
        (void)st->bind_text(1, update.username);
        (void)st->bind_text(2, update.avatar_color);
        if (update.avatar_url)
            (void)st->bind_text(3, *update.avatar_url);
        else
            (void)st->bind_null(3);
        (void)bind_uuid(*st, 4, a.auth_state->id);
        if (auto r = st->run(); !r)
            return r;
    }
    // Kept before it is overwritten: the avatar cache needs both the old and the new URL to move
    // from one to the other.
    std::optional<std::string> old_url = a.auth_state->avatar_url;
    a.auth_state->username = update.username;
    a.auth_state->avatar_color = update.avatar_color;
    a.auth_state->avatar_url = update.avatar_url;
    invalidate_account_caches();
    sync_avatar_cache(a.http(), a.avatars_dir, old_url, update.avatar_url);
    // `unlocked` holds its own copy of the account, which would otherwise keep the old name and
    // picture until the session is next stashed.
    refresh_unlocked_session_account(a);
    return ok();
}

void refresh_unlocked_session_account(ui::App& app)
{
    if (AccountsApp* a = try_accounts_app(app))
        refresh_unlocked_session_account(*a);
}

void park_active_workspace(ui::App& app)
{
    if (AccountsApp* a = try_accounts_app(app))
        park_active_workspace(*a);
}

void restore_parked_workspace(ui::App& app, const Uuid& account_id)
{
    if (AccountsApp* a = try_accounts_app(app))
        restore_parked_workspace(*a, account_id);
}

} // namespace vh::app
