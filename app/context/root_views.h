// The constructors of the views the root view shows: the authentication router, the workspace shell and the
// syncing screen. The screens' own code fills them in at set-up; a constructor that is not there leaves its layer
// empty, and tests put their own views here.
#pragma once

#include "ui/window.h"

#include <functional>

namespace vh::app {

using RootViewConstructor = std::function<ui::AnyView(ui::Window&, ui::App&)>;

struct RootViewConstructors {
    RootViewConstructor auth_router;    // the authentication router over the sign-in or unlock route
    RootViewConstructor main_shell;     // `MainShell`, the workspace
    RootViewConstructor syncing_screen; // shown over the workspace while an account's first sync runs
};

// The installed constructors; all empty when none were registered.
RootViewConstructors& root_view_constructors(ui::App& app);

// What the root asks when a vault sync should start (after the syncing screen has faded out). The sync wiring sets
// it; without it nothing is requested.
struct VaultSyncRequester {
    std::function<void(ui::App&)> request;
};
void shell_request_vault_sync(ui::App& app);

} // namespace vh::app
