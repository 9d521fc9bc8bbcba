/*
 * Connects the sync engine to the running app: it wraps the app's HTTP client for signing, builds
 * one engine on it, and fills in the callbacks through which accounts code, vault context and
 * engine reach each other. A sync request goes from the accounts hook to the vault context, which
 * starts a run of the installed engine; the run comes back through the account hooks for tokens,
 * locking and profile changes. Engine, client and wiring are kept in one app global, which stream
 * restarts and shutdown look up when they are called. Steps that stop the event stream or wait for
 * runs go through the wiring's paused hook when it is set.
 */
#include "app/sync/sync_start.h"

#include "app/accounts/account_store.h"
#include "app/accounts/device_session.h"
#include "app/accounts/session_manager.h"
#include "app/accounts/sessions.h"
#include "app/components/toast_card.h"
#include "app/http/device_signing_client.h"
#include "app/storage/credential_store.h"
#include "app/vault/server_events.h"
#include "base/log.h"
#include "ui/app.h"

#include <chrono>

namespace vh::app {

namespace {

ui::Task<void> nothing_to_wait_for() { co_return; }

// Falls back to a direct call when the global is not set yet or the wiring has no paused hook, so
// the closure is handed on in either case.
void run_paused(ui::App& app, const std::function<void()>& fn)
{
    const VaultSyncGlobal* global = app.try_global<VaultSyncGlobal>();
    if (global && global->wiring.paused)
        global->wiring.paused(fn);
    else
        fn();
}

// The closures keep a reference to the app and a raw pointer to its accounts state, so both must
// outlive the engine that holds these hooks.
SyncHooks account_hooks(ui::App& app)
{
    SyncHooks hooks;
    // Taken once: the token's store may run on the sync thread while quitting, where the globals are not read.
    AccountsApp* accounts = &accounts_app(app);
    hooks.active_account = [accounts] { return active_account_id(*accounts); };
    hooks.device_token_refresh_due = [accounts] { return device_token_due(*accounts); };
    hooks.save_device_token = [accounts](const Uuid& account_id, const DeviceRefreshResponse& refreshed, bool live) {
        return store_device_token(*accounts, account_id, refreshed.device_token, live);
    };
    hooks.mark_full_login_required = [accounts](const Uuid& account_id) -> Result<void> {
        auto db = accounts->database().lock();
        return mark_account_full_login_required(*db, account_id);
    };
    hooks.notify_and_lock = [&app](const Uuid& account_id, std::string_view id, std::string_view title,
                                   std::string_view text) {
        // With the gate closed there is neither a notice nor a lock. With it open but no active
        // window, only the notice is skipped and the account is still locked.
        if (!vault_sync_gate_open(app))
            return;
        if (ui::Window* window = app.active_window()) {
            AppToast toast;
            toast.key = primitives::ToastKey(std::string(id));
            toast.title = std::string(title);
            toast.message = std::string(text);
            toast.kind = ToastKind::Error;
            (void)show_app_toast(app, std::move(toast), window);
        }
        lock_account(app, account_id);
    };
    hooks.apply_profile = [&app](const SyncUserProfile& profile) {
        return apply_profile_update(app, ProfileUpdate { profile.username, profile.avatar_color, profile.avatar_url });
    };
    return hooks;
}

void restart_stream(ui::App& app)
{
    VaultSyncGlobal* global = app.try_global<VaultSyncGlobal>();
    if (!global)
        return;
    // The old reader may be waiting for a UI step: it is ended with the invoker paused, then the new one starts.
    run_paused(app, [&app] { stop_event_stream(app); });
    AccountsApp& accounts = accounts_app(app);
    start_event_stream(
        app, *global->engine, accounts.vault(), global->client,
        [&app](const ProfileUpdate& update) { return apply_profile_update(app, update); }, global->wiring.events);
}

void shut_down(ui::App& app)
{
    VaultSyncGlobal* global = app.try_global<VaultSyncGlobal>();
    if (!global)
        return;
    // This copy, also captured by the closure, keeps the engine alive until the wait ends,
    // whatever happens to the global meanwhile.
    std::shared_ptr<SyncEngine> engine = global->engine;
    run_paused(app, [&app, engine] {
        stop_event_stream(app);
        // Goes before the wait: wait_idle joins only the runs started so far, so a retry firing
        // after it could start one that nobody joins here.
        engine->stop_retry();
        engine->wait_idle();
    });
}

} // namespace

Result<std::optional<Uuid>> device_token_due(AccountsApp& accounts)
{
    auto due = device_token_refresh_due(accounts);
    if (!due)
        return std::move(due).error();
    // Three results are kept apart: an error when the check failed, an empty optional when nothing
    // is due, and the account's id when a refresh is. The auth state is read only in the last
    // case.
    if (!*due)
        return std::optional<Uuid>();
    return std::optional<Uuid>(accounts.auth_state->id);
}

bool vault_sync_gate_open(ui::App& app)
{
    AccountsApp* accounts = try_accounts_app(app);
    return accounts && current_device_token().has_value() && accounts->vault().vault.has_value() &&
           accounts->phase() != 0;
}

void install_vault_sync(ui::App& app, VaultSyncWiring wiring)
{
    AccountsApp& accounts = accounts_app(app);
    VaultContext& context = accounts.vault();
    // Every request of the sync and the stream carries the active device's token and signature.
    auto client = DeviceSigningHttpClient::wrap(app.http_client<HttpClient>());
    // The client is copied here, not moved, because the event stream later uses the same one from
    // the global.
    auto engine = std::make_shared<SyncEngine>(context, client, account_hooks(app), wiring.ui);
    context.hooks.load_sync_gate = [&app] { return vault_sync_gate_open(app); };
    context.hooks.notify = [&app](std::string_view title, std::string_view text) {
        ui::Window* window = app.active_window();
        if (!window)
            return;
        AppToast toast;
        toast.title = std::string(title);
        toast.message = std::string(text);
        toast.kind = ToastKind::Info;
        (void)show_app_toast(app, std::move(toast), window);
    };
    engine->install();

    accounts.hooks.request_vault_sync = [&app] { request_vault_sync(accounts_app(app).vault()); };
    accounts.hooks.restart_event_stream = [&app] { restart_stream(app); };
    accounts.hooks.stop_event_stream = [&app] { run_paused(app, [&app] { stop_event_stream(app); }); };
    if (wiring.set_requester)
        wiring.set_requester([](ui::App& a) { request_vault_sync(accounts_app(a).vault()); });

    // Comes last because it moves engine, client and wiring away; the steps above still need them.
    // Until it has run, restart_stream and shut_down return without doing anything.
    app.set_global(VaultSyncGlobal { std::move(engine), std::move(client), std::move(wiring) });
    app.on_quit([](ui::App& a) {
           shut_down(a);
           // The shutdown has already blocked until the runs were joined, so the quit handler has
           // only a finished task to hand back.
           return nothing_to_wait_for();
       })
        .detach();
    log::debug(sync_log_target, "vault sync installed");
}

} // namespace vh::app
