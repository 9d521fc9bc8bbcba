// The accounts' share of the application state: the database, the secret store, the HTTP client (wrapped by the
// device-signing layer at the first activation), the active account, the unlocked sessions and the phase. The
// screens own one and pass it to every account operation; the steps that touch views are hooks they fill in.
#pragma once

#include "app/http/device_signing_client.h"
#include "app/storage/database.h"
#include "app/vault/account_row.h"
#include "app/vault/vault_context.h"
#include "platform/device_key/device_signer.h"
#include "platform/secret_store/secret_store.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace vh::ui {
class App;
}

namespace vh::app {

struct UnlockedSession {
    RememberedAccount account;
    std::string vault_name;
    DeviceToken device_token {};
    Uuid vault_id;
    core::Key32 vault_key {}; // every copy wipes its key when dropped

    ~UnlockedSession() { core::wipe(vault_key); }
};

// The view steps of activation and locking; each may be left empty.
struct AccountHooks {
    std::function<void(const Uuid& account_id, bool switched)> on_account_activated; // park/restore tabs, shell
    std::function<void()> restart_event_stream;
    std::function<void()> stop_event_stream;
    std::function<void()> request_vault_sync;
    std::function<void()> on_locked;
};

class AccountsApp {
public:
    AccountsApp(AppDatabase database, platform::SecretStore& secrets, std::shared_ptr<HttpClient> http,
                VaultContext& vault);

    const AppDatabase& database() const { return m_database; }
    platform::SecretStore& secrets() { return m_secrets; }
    VaultContext& vault() { return m_vault; }
    const VaultContext& vault() const { return m_vault; }

    // The application's HTTP client of this moment.
    std::shared_ptr<HttpClient> http() const { return m_http; }
    // Wraps the client in the device-signing layer once per process.
    void install_device_signing();

    // The window's phase: 0 sign-in screens, 1 syncing, 2 workspace. Bound to the UI application's `AppPhase`
    // when `ui` is set, else kept here.
    uint8_t phase() const;
    void set_phase(uint8_t phase);

    AccountHooks hooks;
    std::optional<RememberedAccount> auth_state;        // `AuthState`: the active account
    std::map<Uuid, UnlockedSession> unlocked;        // `UnlockedSessions`: unlocked accounts of this run
    std::optional<Uuid> active_id;                   // ... and its active id
    // Sessions the user or the idle lock locked. They stay in memory for their own unlock (the soft lock), but no
    // other account's menu, switch or "Back to vault" is handed them.
    std::set<Uuid> soft_locked;
    uint64_t session_epoch = 0;
    std::filesystem::path avatars_dir;               // empty: no avatar cache on disk
    // The UI application whose globals (phase, markers, parked workspaces) the sessions use; none in tests of the
    // flows alone.
    ui::App* ui = nullptr;
    std::function<uint8_t(ui::App&)> read_app_phase;
    std::function<void(ui::App&, uint8_t)> write_app_phase;

private:
    AppDatabase m_database;
    platform::SecretStore& m_secrets;
    std::shared_ptr<HttpClient> m_http;
    bool m_signing_installed = false;
    uint8_t m_phase = 0;
    VaultContext& m_vault;
};

} // namespace vh::app
