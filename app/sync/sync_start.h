// Starts the vault sync of the running program: one sync engine over the application's vault context, the session
// gate that account activation opens and locking or signing out closes, the events stream of the active account
// (restarted at every activation, stopped at locking and sign-out) and the shell's sync requests. On quit the stream
// ends and the sync threads are joined.
#pragma once

#include "app/http/device_signing_client.h"
#include "app/sync/event_stream.h"
#include "app/sync/sync_cycle.h"

#include <functional>
#include <memory>

namespace vh::ui {
class App;
}

namespace vh::app {

struct VaultSyncWiring {
    // Runs the engine's and the stream's steps on the UI thread.
    UiInvoker ui;
    // Runs a function on the UI thread that joins threads using `ui` (stopping the stream, quitting), with `ui`
    // paused so the join cannot wait on a step the UI thread would have to run. Empty: the function runs as is.
    std::function<void(const std::function<void()>&)> paused;
    // Sets the shell's sync request (what the root calls once the workspace is shown).
    std::function<void(std::function<void(ui::App&)>)> set_requester;
    EventStreamOptions events;
};

// The installed engine and what it was built with; one per application.
struct VaultSyncGlobal {
    std::shared_ptr<SyncEngine> engine;
    std::shared_ptr<HttpClient> client; // the device-signing layer over the application's client
    VaultSyncWiring wiring;
};

class AccountsApp;

// The active account when its device token is a day old (the sync's due check), none when it is not.
Result<std::optional<Uuid>> device_token_due(AccountsApp& accounts);

// Needs the accounts state (install_accounts) and the application's HTTP client.
void install_vault_sync(ui::App& app, VaultSyncWiring wiring);

// The session gate: an account's session is active (a device token, an open vault) and the window is not on the
// sign-in or unlock screens.
bool vault_sync_gate_open(ui::App& app);

} // namespace vh::app
