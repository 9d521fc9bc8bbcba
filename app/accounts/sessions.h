// Unlocked sessions on the accounts state: opening an account's session from its stored secrets, activating it
// (device token and key holders, "active_account", the open vault, the phase), switching between unlocked
// accounts, locking them and adding a further one. The UI application's forms of these operations are in
// session_manager.h; the view steps go through AccountsApp::hooks and the `WorkspaceHooks` global.
#pragma once

#include "app/accounts/accounts_app.h"

#include <span>
#include <string>
#include <vector>

namespace vh::app {

// Reads the account's active vault and account key, opens the vault key and activates the account. `fresh` is a
// sign-in or sign-up of this run (phase 1 when its vault holds no items yet, else 2). Nothing changes on a failure.
Result<void> open_account_session(AccountsApp& app, const RememberedAccount& account, const DeviceToken& token,
                                  std::shared_ptr<platform::DeviceSigner> key, bool fresh);
// The vault's name opened with its key: what shows that a vault key is the key of that vault.
Result<std::string> open_vault_name(const core::Key32& vault_key, std::span<const uint8_t> sealed_name);
Result<void> activate_session(AccountsApp& app, const UnlockedSession& session,
                              std::shared_ptr<platform::DeviceSigner> key, bool fresh);
// Makes an unlocked account the active one again, without a password.
Result<void> switch_to_account(AccountsApp& app, const Uuid& account_id);
Result<void> return_to_unlocked_account(AccountsApp& app);
void lock_account(AccountsApp& app, const Uuid& account_id);
void lock_all_accounts(AccountsApp& app);
void begin_adding_account(AccountsApp& app, std::optional<std::string> identifier);
// Ends an account's session for good (it leaves the device): a live one is torn down, a stashed one dropped.
void end_account_session(AccountsApp& app, const Uuid& account_id);
void refresh_unlocked_session_account(AccountsApp& app);
void park_active_workspace(AccountsApp& app);
void restore_parked_workspace(AccountsApp& app, const Uuid& account_id);
void stash_active_session(AccountsApp& app);

bool is_account_unlocked(const AccountsApp& app, const Uuid& account_id);
bool has_unlocked_accounts(const AccountsApp& app);
std::vector<Uuid> unlocked_account_ids(const AccountsApp& app);
bool can_return_to_vault(const AccountsApp& app);
// The workspace is up with a token and a vault.
bool has_live_session(const AccountsApp& app);
std::optional<Uuid> active_account_id(const AccountsApp& app);

} // namespace vh::app
