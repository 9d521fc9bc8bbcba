// Unlocked sessions: opening an account's session from its stored secrets, making it the active account (device
// token and key holders, "active_account", the open vault, the phase), switching between unlocked accounts and
// locking them. The steps that touch views go through AccountsApp::hooks.
#pragma once

#include "app/accounts/accounts_app.h"

namespace vh::app {

// Reads the account's active vault and account key, opens the vault key and activates the account. `fresh` is a
// sign-in or sign-up of this run (phase 1 when its vault holds no items yet, else 2).
Result<void> open_account_session(AccountsApp& app, const RememberedAccount& account, const DeviceToken& token,
                                  std::shared_ptr<platform::DeviceSigner> key, bool fresh);
// Makes an unlocked account the active one again, without a password.
Result<void> switch_to_account(AccountsApp& app, const Uuid& account_id);
// Removes the account's session; locking the active one clears the holders, the vault and the phase.
void lock_account(AccountsApp& app, const Uuid& account_id);
bool is_account_unlocked(const AccountsApp& app, const Uuid& account_id);
// The workspace is up with a token and a vault.
bool has_live_session(const AccountsApp& app);
std::optional<Uuid> active_account_id(const AccountsApp& app);

} // namespace vh::app
