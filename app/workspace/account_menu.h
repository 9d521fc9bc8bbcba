// The account menu of the workspace title bar: one row per remembered account (its avatar, name and state, and a
// check or lock mark) followed by "Add account", "Settings", "Theme", "Lock" and "Lock all". The account
// operations themselves belong to the sign-in code, which fills `WorkspaceAccountOps`; an empty slot does nothing.
#pragma once

#include "app/components/avatar.h"
#include "base/uuid.h"
#include "ui/window.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vh::app {

class MainShell;

// One remembered account as the menu shows it.
struct WorkspaceAccount {
    Uuid id;
    AvatarProfile profile;
    bool current { false };
    bool unlocked { false };
    bool full_sign_in_required { false };
};

struct WorkspaceAccountOps {
    // The remembered accounts, most recently used first; none while no account state exists (no rows at all).
    std::function<std::optional<std::vector<WorkspaceAccount>>(ui::App&)> accounts;
    std::function<Result<void>(const Uuid& account_id, ui::App&)> switch_account;
    // Back to the sign-in screens, with the identifier carried into the form when given.
    std::function<void(std::optional<std::string> identifier, ui::App&)> sign_out_active_account;
    std::function<void(ui::App&)> lock_current_account;
    std::function<void(ui::App&)> lock_all_accounts;
    // The web address of the service's site, no trailing slash ("dashboard" is joined to it).
    std::string web_site_base;
};

WorkspaceAccountOps& workspace_account_ops(ui::App& app);

// "Active", "Unlocked", "Locked" or "Sign in again".
std::string_view account_state_text(const WorkspaceAccount& account);

// What a click on a row does, decided in this order: current, unlocked, locked, full sign-in.
enum class AccountRowAction : uint8_t { OpenDashboard, Switch, Unlock, SignIn };
AccountRowAction account_row_action(const WorkspaceAccount& account);

using UnlockTargetCell = std::shared_ptr<std::optional<Uuid>>;

// The menu's trigger and entries for this render.
ui::AnyElement account_menu(ui::WeakEntity<MainShell> shell, UnlockTargetCell unlock_target, ui::Window& window,
                            ui::App& app);

} // namespace vh::app
