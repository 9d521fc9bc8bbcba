// Who is in front for the overlay layers (primitives/overlay/front_owner.h): the open vault's id while an
// account's workspace is shown, nobody on the sign-in and lock screens. Toasts and dialogs an account opened wait
// unseen, or end, while it is not in front. Installed once at set-up.
#pragma once

#include <string>

namespace vh::ui {
class App;
}

namespace vh::app {

// The owner in front as the watch computes it, whether or not it is installed.
std::string front_account_owner(ui::App& app);
// Gives the layers that source, and tells them when the vault or the phase changes; a drag in progress ends with
// each change.
void install_front_owner_watch(ui::App& app);

} // namespace vh::app
