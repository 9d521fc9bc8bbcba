// Reopening a remembered account with its stored device token: the start-up check that picks the account the
// unlock screen offers, the restore after a local unlock, and the token's issue time and refresh.
#pragma once

#include "app/accounts/accounts_app.h"

namespace vh::app {

inline constexpr std::string_view sign_in_again_text = "Sign in again to restore access to this account.";

// The account for the unlock route, or none (the sign-in route). Never fails.
std::optional<Uuid> restore_auth_session(AccountsApp& app);
Result<void> restore_device_session(AccountsApp& app, const Uuid& account_id);
// True when the account needs a full sign-in.
bool check_device_session(const RememberedAccount& account);

Result<UtcTime> device_token_issued_at(Connection& db, const Uuid& account_id);
Result<void> set_device_token_issued_at(Connection& db, const Uuid& account_id, UtcTime time);
Result<bool> device_token_refresh_due(AccountsApp& app);
// Keeps a token the server issued for `account_id` (the account the refresh was sent for, whichever is active by
// now): in the credential store with its issue time, and, `live`, in that account's unlocked session and as the
// token in use while it is the active account. Without `live` (quitting: off the UI thread) only the stored copy
// is written. Nothing is written for an account no longer on the device.
Result<void> store_device_token(AccountsApp& app, const Uuid& account_id, const DeviceToken& token, bool live = true);

} // namespace vh::app
