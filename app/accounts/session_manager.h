// The session manager on the UI application: which remembered accounts are unlocked in this run, which one is
// active (its token signs requests, its vault is open, its events stream runs), and the operations that switch,
// lock and add accounts. Everything runs on the UI thread with the application; the workspace's share (parking
// tabs, telling the shell) goes through `WorkspaceHooks`, which the workspace installs.
#pragma once

#include "app/accounts/accounts_app.h"

#include <any>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vh::ui {
class App;
}

namespace vh::app {

struct ProfileUpdate;

// The accounts services of the application (database, secret store, HTTP client, vault context) and the state
// of its sessions. Installed once at set-up.
struct AccountsGlobal {
    std::shared_ptr<platform::SecretStore> secrets;
    std::shared_ptr<AccountsApp> accounts;
};
// Creates the accounts state over the application's database, HTTP client and vault context, with this secret
// store, binds its phase to `AppPhase` through `phase` and installs it.
struct PhaseAccess {
    std::function<uint8_t(ui::App&)> read;
    std::function<void(ui::App&, uint8_t)> write;
};
void install_accounts(ui::App& app, std::shared_ptr<platform::SecretStore> secrets, VaultContext& vault,
                      PhaseAccess phase);
// The installed accounts state; a bug when missing.
AccountsApp& accounts_app(ui::App& app);
AccountsApp* try_accounts_app(ui::App& app);

// A further account's sign-in is under way (the previous active session is stashed).
struct AddingAccount {};
// The identifier the sign-in form starts with; taken (removed) by the sign-in screen.
struct PendingSigninIdentifier {
    std::optional<std::string> identifier;
};

// The tabs of an account that is not the active one, as the tab manager hands them out; opaque here.
struct ParkedWorkspace {
    std::any tabs;
};
struct ParkedWorkspaces {
    std::map<Uuid, ParkedWorkspace> workspaces;
};

// What the workspace does for the session manager; each may be empty (no workspace yet).
struct WorkspaceHooks {
    // The tab manager gives up the active account's non-fixed tabs; none when it has none.
    std::function<std::optional<ParkedWorkspace>(ui::App&)> take_workspace;
    // Appends an account's parked tabs; false when there is no workspace shell to take them (they stay parked).
    std::function<bool(ParkedWorkspace&, ui::App&)> restore_workspace;
    // The workspace shell learns that an account was activated (switched: from another account).
    std::function<void(bool switched, ui::App&)> account_activated;
    // The workspace shell re-renders (its account menu shows a lock).
    std::function<void(ui::App&)> refresh;
    // True while the workspace shell is installed.
    std::function<bool(ui::App&)> has_workspace_shell;
    // The account the workspace shows leaves the device: everything it opened there ends (the SFTP browser's
    // sessions, transfers and questions, the file editor windows, its toasts, the settings overlay).
    std::function<void(ui::App&)> end_account;
    // An account left the device (its rows are gone), in front or not: the windows it opened close, unseen.
    std::function<void(const Uuid& account_id, ui::App&)> account_left;
};

// --- queries -------------------------------------------------------------------------------------------------
std::optional<Uuid> active_account_id(ui::App& app);
bool has_live_session(ui::App& app);
bool is_account_unlocked(ui::App& app, const Uuid& account_id);
bool has_unlocked_accounts(ui::App& app);
std::vector<Uuid> unlocked_account_ids(ui::App& app);
bool can_return_to_vault(ui::App& app);
// Raised at every activation, at begin_adding_account and at a full lock; a sync applies its results only while
// the value it started with is current.
uint64_t session_epoch();

// --- operations ----------------------------------------------------------------------------------------------
Result<void> switch_account(ui::App& app, const Uuid& account_id);
Result<void> return_to_unlocked_account(ui::App& app);
void lock_account(ui::App& app, const Uuid& account_id);
void lock_current_account(ui::App& app);
void lock_all_accounts(ui::App& app);
void begin_adding_account(ui::App& app, std::optional<std::string> identifier);
// Sign-out: the active account and its secrets leave the device; its live session ends.
Result<void> forget_current_account(ui::App& app);
// " N changes not yet synced will be lost." for the confirmation of forgetting or removing the account; empty
// when nothing would be lost. The active account's when no id is given.
std::string unpushed_changes_warning(ui::App& app, std::optional<Uuid> account_id = std::nullopt);
// Takes a remembered account off the device; a live or stashed session of it ends.
Result<void> remove_remembered_account(ui::App& app, const Uuid& account_id);
Result<void> apply_profile_update(ui::App& app, const ProfileUpdate& update);
void refresh_unlocked_session_account(ui::App& app);
void park_active_workspace(ui::App& app);
void restore_parked_workspace(ui::App& app, const Uuid& account_id);

} // namespace vh::app
