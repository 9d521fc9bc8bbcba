// The accounts this device remembers: `accounts` and `vaults` rows, key-value entries and secret-store entries, the
// cached list the menus read, and the device record sent at sign-in and sign-up.
#pragma once

#include "app/accounts/accounts_app.h"
#include "app/accounts/api_records.h"

#include <vector>

namespace vh::app {

// Exactly one row, read under the application's database lock.
Result<RememberedAccount> load_remembered_account(AccountsApp& app, const Uuid& account_id);
// Never fails: a problem is logged and gives an empty list. Served from a cache until invalidated.
std::vector<RememberedAccount> list_remembered_accounts(AccountsApp& app);
void invalidate_account_caches();
// For tests that simulate a new process.
void reset_account_store_process_state();

Result<void> mark_account_full_login_required(Connection& db, const Uuid& account_id);
Result<void> forget_account_secrets(Connection& db, platform::SecretStore& secrets, const Uuid& account_id);
Result<DeviceInfo> build_device_info(platform::SecretStore& secrets);

// Timestamps of `accounts` columns.
std::string account_time_text(UtcTime time);

} // namespace vh::app
