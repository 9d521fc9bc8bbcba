// Storing a completed sign-in or sign-up on the device, and taking accounts off it again.
#pragma once

#include "app/accounts/accounts_app.h"
#include "app/accounts/api_records.h"
#include "app/accounts/key_material.h"

namespace vh::app {

Result<void> save_signed_in_account(AccountsApp& app, const LoginSuccessResponse& reply,
                                    const LoginKeyMaterial& material, std::shared_ptr<platform::DeviceSigner> key);
Result<void> forget_current_account(AccountsApp& app);
// The changes of the account's vaults that this device holds and the server does not (queued, or waiting in a
// conflict): forgetting or removing the account drops them.
Result<size_t> unpushed_change_count(AccountsApp& app, const Uuid& account_id);
// What the confirmation of forgetting or removing the account adds when changes would be lost: " 2 changes not
// yet synced will be lost."; empty when there are none (or they cannot be counted).
std::string unpushed_changes_warning(AccountsApp& app, const Uuid& account_id);
Result<void> remove_remembered_account(AccountsApp& app, const Uuid& account_id);

} // namespace vh::app
