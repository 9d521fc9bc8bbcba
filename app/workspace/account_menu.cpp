/*
 * Builds the avatar button of the title bar and the dropdown behind it, taking a new snapshot of
 * the accounts on every call of `account_menu`. Each account becomes a row whose text and click
 * action come from two small functions that test the same flags in the same order. Clicks run
 * later, so the handlers own copies of what they need, hold the shell only weakly and look up the
 * account operations again in the `App` they are given. Unlocking takes two steps: the account id
 * goes into a cell shared with the caller, then the shell opens its unlock dialog.
 */
#include "app/workspace/account_menu.h"

#include "app/components/menu_styles.h"
#include "app/components/theme_access.h"
#include "app/keybindings/keybinding_service.h"
#include "app/palette/palette_root.h"
#include "app/workspace/main_shell.h"
#include "app/workspace/web_links.h"
#include "base/log.h"
#include "primitives/dropdown_menu/dropdown_menu.h"
#include "primitives/icon/icon.h"
#include "ui/div.h"
#include "ui/text.h"

namespace vh::app {

namespace {

// Without a keybinding service there is no label to look up, and the entry is shown without a
// hint.
std::optional<std::string> shortcut_hint(ui::App& app, std::string_view command)
{
    if (!app.has_global<KeybindingService>())
        return std::nullopt;
    return KeybindingService::shortcut_label_in_front(app, command);
}

// The label is used twice, as the item's plain text and inside the drawn content. The drawing
// closure captures icon and label by value because it runs after this function has returned.
primitives::MenuItem entry(std::string label, std::string icon, std::optional<std::string> shortcut,
                           std::function<void(ui::Window&, ui::App&)> on_click)
{
    primitives::MenuItem item;
    item.label = label;
    item.shortcut = std::move(shortcut);
    item.on_click = std::move(on_click);
    item.label_children.push_back([icon, label]() -> ui::AnyElement {
        return ui::div()
            .flex()
            .items_center()
            .gap(ui::px(8))
            .child(primitives::icon(icon, ui::rems(0.875f)))
            .child(ui::text(label));
    });
    return item;
}

// `account` is the copy taken when the menu was built, so the action matches the state the row
// displayed, even if the account has changed since. The operations are read at click time.
void run_row_action(const WorkspaceAccount& account, ui::WeakEntity<MainShell> shell, const UnlockTargetCell& target,
                    ui::Window& window, ui::App& app)
{
    const WorkspaceAccountOps& ops = workspace_account_ops(app);
    switch (account_row_action(account)) {
    case AccountRowAction::OpenDashboard:
        // Without a site address the click does nothing, as a bare "/dashboard" could not be
        // opened.
        if (!ops.web_site_base.empty())
            (void)open_web_address(ops.web_site_base + "/dashboard", app);
        return;
    case AccountRowAction::Switch:
        // The slot is tested first because calling an empty `std::function` throws. A failed
        // switch is only logged; the menu shows no message.
        if (ops.switch_account)
            if (auto switched = ops.switch_account(account.id, app); !switched)
                log::error("vornhale::screens::app", "failed to switch account: {}", switched.error().to_string());
        return;
    // The id is stored before the dialog opens, so whatever reads the shared cell while opening
    // already finds this account and not the one from an earlier click.
    case AccountRowAction::Unlock:
        *target = account.id;
        (void)shell.update(app, [&](MainShell& s, ui::Context<MainShell>& cx) { s.open_unlock_dialog(window, cx); });
        return;
    case AccountRowAction::SignIn:
        // The user name is passed along so that the sign-in form can start with this account
        // filled in.
        if (ops.sign_out_active_account)
            ops.sign_out_active_account(account.profile.username, app);
        return;
    }
}

// `colours` is a reference into the theme, so the colours are copied out here; the closures below
// outlive this call and must not keep the reference.
primitives::MenuItem account_row(const WorkspaceAccount& account, ui::WeakEntity<MainShell> shell,
                                 UnlockTargetCell target, const ThemeColors& colours)
{
    primitives::MenuItem item;
    item.label = account.profile.username;
    item.on_click = [account, shell, target](ui::Window& w, ui::App& a) { run_row_action(account, shell, target, w, a); };
    std::optional<std::pair<std::string, Rgba>> mark;
    // A current account gets the check mark whatever `unlocked` says. An account that is unlocked
    // but not current gets no mark, and any other gets the lock, including one that needs a full
    // sign-in.
    if (account.current)
        mark = std::pair { std::string("check"), colours.green };
    else if (!account.unlocked)
        mark = std::pair { std::string("lock"), colours.muted_foreground };
    // Copies the view into a string that the drawing closure can own.
    std::string state(account_state_text(account));
    Rgba muted = colours.muted_foreground;
    item.label_children.push_back([account, state, muted, mark]() -> ui::AnyElement {
        Avatar avatar;
        avatar.profile = account.profile;
        avatar.style.width = ui::px(24);
        avatar.style.height = ui::px(24);
        ui::Div row = ui::div()
                          .flex()
                          .items_center()
                          .gap(ui::px(8))
                          .min_w(ui::px(180))
                          .child(ui::component(std::move(avatar)))
                          .child(ui::div()
                                     .flex_col()
                                     .flex_1()
                                     .child(ui::text(account.profile.username))
                                     .child(ui::div()
                                                .text_size(ui::rems(0.75f))
                                                .text_color(to_hsla(muted))
                                                .child(ui::text(state))));
        if (mark)
            std::move(row).child(primitives::icon(mark->first, ui::rems(0.875f), to_hsla(mark->second)));
        return row;
    });
    return item;
}

} // namespace

// Creates an empty set of operations on first use, so callers always get a valid reference but
// must still test each slot before calling it.
WorkspaceAccountOps& workspace_account_ops(ui::App& app)
{
    if (!app.has_global<WorkspaceAccountOps>())
        app.set_global(WorkspaceAccountOps {});
    return app.global<WorkspaceAccountOps>();
}

// The order of the tests matters because flags can overlap: an account with both `current` and
// `unlocked` set is "Active", not "Unlocked". `full_sign_in_required` counts only when both are
// false.
std::string_view account_state_text(const WorkspaceAccount& account)
{
    if (account.current)
        return "Active";
    if (account.unlocked)
        return "Unlocked";
    return account.full_sign_in_required ? "Sign in again" : "Locked";
}

// Has to test the flags in the same order as `account_state_text`, so that "Active" opens the
// dashboard, "Unlocked" switches, "Locked" unlocks and "Sign in again" signs in. Changing one
// function alone would make a row promise something other than its click does.
AccountRowAction account_row_action(const WorkspaceAccount& account)
{
    if (account.current)
        return AccountRowAction::OpenDashboard;
    if (account.unlocked)
        return AccountRowAction::Switch;
    if (!account.full_sign_in_required)
        return AccountRowAction::Unlock;
    return AccountRowAction::SignIn;
}

ui::AnyElement account_menu(ui::WeakEntity<MainShell> shell, UnlockTargetCell unlock_target, ui::Window& window,
                            ui::App& app)
{
    const ThemeColors& colours = theme_colors(app);
    const WorkspaceAccountOps& ops = workspace_account_ops(app);
    // An empty slot and a slot that returns no list end the same way, with a menu without entries.
    // An empty list is different: it has no account rows, but the fixed entries below still
    // appear.
    std::optional<std::vector<WorkspaceAccount>> accounts = ops.accounts ? ops.accounts(app) : std::nullopt;

    std::vector<primitives::ContextMenuEntry> entries;
    if (accounts) {
        for (const auto& account : *accounts)
            entries.push_back(account_row(account, shell, unlock_target, colours));
        // Adding an account goes through the same sign-out operation as a row that needs a full
        // sign-in, but without an identifier, so no name is carried into the form.
        entries.push_back(entry("Add account", "plus", std::nullopt, [](ui::Window&, ui::App& a) {
            if (const auto& sign_out = workspace_account_ops(a).sign_out_active_account)
                sign_out(std::nullopt, a);
        }));
        entries.push_back(primitives::MenuSeparator {});
        entries.push_back(entry("Settings", "gear", shortcut_hint(app, "app.settings.open"), [shell](ui::Window& w, ui::App& a) {
            (void)shell.update(a, [&](MainShell& s, ui::Context<MainShell>& cx) { s.set_settings_open(true, w, cx); });
        }));
        entries.push_back(entry("Theme", "palette", std::nullopt, [](ui::Window&, ui::App& a) {
            primitives::open_cmdk(a, open_cmdk_themes());
        }));
        entries.push_back(primitives::MenuSeparator {});
        entries.push_back(entry("Lock", "lock", std::nullopt, [](ui::Window&, ui::App& a) {
            if (const auto& lock = workspace_account_ops(a).lock_current_account)
                lock(a);
        }));
        // The hint for `app.account.lock` belongs to this entry, which locks every account; "Lock"
        // above acts on the current one and shows no shortcut.
        entries.push_back(entry("Lock all", "lock", shortcut_hint(app, "app.account.lock"), [](ui::Window&, ui::App& a) {
            if (const auto& lock = workspace_account_ops(a).lock_all_accounts)
                lock(a);
        }));
    }

    // The trigger shows the active account's own avatar (its initial without a picture).
    std::optional<AvatarProfile> active_profile;
    // Copies the profile, because `accounts` is gone by the time the trigger is drawn. If no
    // account is current, the profile stays empty and the avatar is drawn without one.
    if (accounts)
        for (const auto& account : *accounts)
            if (account.current)
                active_profile = account.profile;
    // Reads the theme from the `App` it is handed when drawn instead of capturing `colours`, which
    // is a reference. The open flag and the menu handle are ignored, so the button looks the same
    // with the menu open.
    auto trigger = [active_profile](ui::App& a, bool, primitives::ContextMenuHandle) -> ui::AnyElement {
        Avatar avatar;
        avatar.profile = active_profile;
        avatar.style.width = ui::px(24);
        avatar.style.height = ui::px(24);
        return ui::div()
            .id("account-menu-trigger")
            .flex()
            .items_center()
            .justify_center()
            .size(ui::px(28))
            .rounded_full()
            .cursor_pointer()
            .child(ui::component(std::move(avatar)))
            .hover([c = theme_colors(a)](ui::Refinement s) { return std::move(s).bg(to_hsla(c.hover_overlay)); });
    };
    (void)window;
    // Not allowed to shrink, so the avatar button keeps its size when the title bar gets narrow.
    return ui::div().id("account-menu").flex_shrink_0().child(
        primitives::DropdownMenu().entries(std::move(entries)).menu_styles(app_menu_styles()).trigger(trigger).into_element());
}

} // namespace vh::app
