// Storing a completed sign-in or sign-up on the device, and taking accounts off it again.
#pragma once

#include "app/accounts/accounts_app.h"
#include "app/accounts/api_records.h"
#include "app/accounts/key_material.h"

namespace vh::app {

Result<void> save_signed_in_account(AccountsApp& app, const LoginSuccessResponse& reply,
                                    const LoginKeyMaterial& material, std::shared_ptr<platform::DeviceSigner> key);
Result<void> forget_current_account(AccountsApp& app);
Result<void> remove_remembered_account(AccountsApp& app, const Uuid& account_id);

} // namespace vh::app
