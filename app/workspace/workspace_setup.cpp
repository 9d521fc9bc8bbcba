#include "app/workspace/workspace_setup.h"

#include "app/accounts/account_store.h"
#include "app/accounts/device_session.h"
#include "app/accounts/session_manager.h"
#include "app/context/app_phase.h"
#include "app/context/auto_update_init.h"
#include "app/context/root_views.h"
#include "app/context/workspace_views.h"
#include "app/keybindings/global_actions.h"
#include "app/palette/palette_item.h"
#include "app/sftp_editor/editor_window.h"
#include "app/storage/kv.h"
#include "app/vault/vault_access.h"
#include "app/tabs/tab_manager.h"
#include "app/workspace/main_shell.h"
#include "app/workspace/update_toasts.h"
#include "auto_update/updater/auto_updater.h"
#include "primitives/dialog/dialog_owner.h"
#include "primitives/overlay/toast_layer.h"
#include "base/log.h"

#include <any>
#include <memory>
#include <set>

namespace vh::app {

namespace {

inline constexpr std::string_view product_web_site = "https://vornhale.com";

// The vaults another account on the device opens once `account_id` has left it: the unlocked ones, the one in
// front and each remembered account's last. None without the accounts.
std::optional<std::set<Uuid>> vaults_kept_without(const Uuid& account_id, ui::App& app)
{
    AccountsApp* accounts = try_accounts_app(app);
    if (!accounts)
        return std::nullopt;
    std::set<Uuid> kept;
    for (const auto& [id, session] : accounts->unlocked)
        if (id != account_id)
            kept.insert(session.vault_id);
    if (const Vault* front = app.try_global<Vault>(); front && active_account_id(app) != account_id)
        kept.insert(front->id);
    std::vector<RememberedAccount> remaining = list_remembered_accounts(*accounts);
    auto db = accounts->database().lock();
    for (const RememberedAccount& account : remaining)
        if (account.id != account_id)
            if (auto stored = scoped_kv_get_active_vault_id(*db, account.id); stored && *stored)
                kept.insert(**stored);
    return kept;
}

std::optional<std::vector<WorkspaceAccount>> remembered_workspace_accounts(ui::App& app)
{
    AccountsApp* accounts = try_accounts_app(app);
    if (!accounts)
        return std::nullopt;
    std::optional<Uuid> current = active_account_id(app);
    std::vector<WorkspaceAccount> out;
    for (const RememberedAccount& account : list_remembered_accounts(*accounts)) {
        WorkspaceAccount row;
        row.id = account.id;
        row.profile = AvatarProfile { account.username, account.avatar_color, account.avatar_url };
        row.current = current && *current == account.id;
        row.unlocked = row.current || is_account_unlocked(app, account.id);
        row.full_sign_in_required = check_device_session(account);
        out.push_back(std::move(row));
    }
    return out;
}

void install_account_ops(ui::App& app)
{
    WorkspaceAccountOps& ops = workspace_account_ops(app);
    if (!ops.accounts)
        ops.accounts = remembered_workspace_accounts;
    if (!ops.switch_account)
        ops.switch_account = [](const Uuid& id, ui::App& a) { return switch_account(a, id); };
    if (!ops.sign_out_active_account)
        ops.sign_out_active_account = [](std::optional<std::string> identifier, ui::App& a) {
            begin_adding_account(a, std::move(identifier));
        };
    if (!ops.lock_current_account)
        ops.lock_current_account = [](ui::App& a) { lock_current_account(a); };
    if (!ops.lock_all_accounts)
        ops.lock_all_accounts = [](ui::App& a) { lock_all_accounts(a); };
    if (ops.web_site_base.empty())
        ops.web_site_base = std::string(product_web_site);
}

// What an account leaving the front sets aside in the workspace: its tabs, the Vault tab's section with the
// dialogs it has open (they belong to that account and come back with it, never shown to another), and whether
// its settings were open, so that a question asked there comes back where it was asked.
struct ParkedShell {
    std::optional<ParkedTabs> tabs;
    std::optional<ParkedVaultSection> vault;
    bool settings_open { false };
};

// What the session manager asks of the workspace when accounts switch and lock.
void install_workspace_hooks(ui::App& app)
{
    WorkspaceHooks hooks;
    hooks.take_workspace = [](ui::App& a) -> std::optional<ParkedWorkspace> {
        auto manager = tab_manager(a);
        if (!manager)
            return std::nullopt;
        ParkedShell parked;
        parked.tabs = manager->update(a, [](TabManager& m, ui::Context<TabManager>&) { return m.park_tabs(); });
        update_main_shell(a, [&](MainShell& shell, ui::Window& window, ui::Context<MainShell>& cx) {
            parked.vault = shell.park_vault_section(window, cx);
            parked.settings_open = shell.settings_open();
        });
        if (!parked.tabs && !parked.vault && !parked.settings_open)
            return std::nullopt;
        // std::any needs a copyable value; the tabs hold views and focus handles, so they travel behind a pointer.
        return ParkedWorkspace { std::any(std::make_shared<ParkedShell>(std::move(parked))) };
    };
    hooks.restore_workspace = [](ParkedWorkspace& parked, ui::App& a) {
        auto manager = tab_manager(a);
        auto* shell_parts = std::any_cast<std::shared_ptr<ParkedShell>>(&parked.tabs);
        if (!manager || !shell_parts || !*shell_parts)
            return false;
        ParkedShell& parts = **shell_parts;
        if (parts.tabs)
            manager->update(a, [&](TabManager& m, ui::Context<TabManager>& cx) { m.restore_parked_tabs(std::move(*parts.tabs), cx); });
        if (parts.vault)
            update_main_shell(a, [&](MainShell& shell, ui::Window&, ui::Context<MainShell>& cx) {
                shell.restore_vault_section(std::move(*parts.vault), cx);
            });
        if (parts.settings_open)
            update_main_shell(a, [](MainShell& shell, ui::Window& window, ui::Context<MainShell>& cx) {
                shell.open_settings(window, cx);
            });
        return true;
    };
    hooks.account_activated = [](bool switched, ui::App& a) {
        update_main_shell(a, [&](MainShell& shell, ui::Window& window, ui::Context<MainShell>& cx) {
            shell.reset_for_account(switched, window, cx);
        });
    };
    hooks.refresh = [](ui::App& a) {
        update_main_shell(a, [](MainShell& shell, ui::Window&, ui::Context<MainShell>& cx) { shell.redraw_shell(cx); });
    };
    hooks.end_account = [](ui::App& a) {
        update_main_shell(a, [](MainShell& shell, ui::Window& window, ui::Context<MainShell>& cx) {
            shell.reset_for_account(true, window, cx);
        });
        if (const auto& close = workspace_view_constructors(a).close_sftp_windows)
            close(a);
        primitives::clear_toasts(a);
    };
    // The accounts still on the device keep their editor windows (concealed until they are in front); those of
    // a vault no remaining account opens close, so a removed account's text leaves memory whoever is in front.
    hooks.account_left = [](const Uuid& account_id, ui::App& a) {
        auto kept = vaults_kept_without(account_id, a);
        if (!kept)
            return;
        close_editor_windows_of_gone_vaults([&](const Uuid& vault) { return kept->contains(vault); }, a);
        // Its dialogs and questions, drawn or set aside, end as their Cancel would.
        std::set<std::string> kept_owners;
        for (const Uuid& vault : *kept)
            kept_owners.insert(vault.to_string());
        primitives::end_dialogs_of([&](const std::string& owner) { return !kept_owners.contains(owner); }, a);
    };
    hooks.has_workspace_shell = [](ui::App& a) {
        const MainShellGlobal* global = a.try_global<MainShellGlobal>();
        return global && global->shell.upgrade().has_value();
    };
    app.set_global(std::move(hooks));
    if (auto& unsaved = workspace_view_constructors(app).unsaved_sftp_windows_of_account; !unsaved)
        unsaved = [](const Uuid& account_id, ui::App& a) -> size_t {
            auto kept = vaults_kept_without(account_id, a);
            return kept ? unsaved_editor_windows_of_gone_vaults([&](const Uuid& v) { return kept->contains(v); }, a)
                        : 0;
        };
}

} // namespace

ui::AnyView new_main_shell_view(ui::Window& window, ui::App& app)
{
    return ui::AnyView(MainShell::create(window, app));
}

void install_workspace(ui::App& app)
{
    RootViewConstructors& views = root_view_constructors(app);
    if (!views.main_shell)
        views.main_shell = new_main_shell_view;
    app.set_global(UpdateNoticeSink { show_update_notice });
    if (!app.has_global<PaletteTargets>())
        app.set_global(PaletteTargets {});
    PaletteTargets& targets = app.global<PaletteTargets>();
    if (!targets.check_for_updates)
        targets.check_for_updates = [](ui::App& a) {
            if (auto* updater = a.try_global<update::GlobalAutoUpdater>())
                (void)updater->updater.downgrade().update(a, [](update::AutoUpdater& u, ui::Context<update::AutoUpdater>& cx) {
                    u.check(true, cx);
                });
        };
    if (!targets.lock_account)
        targets.lock_account = [](ui::App& a) {
            if (const auto& lock = workspace_account_ops(a).lock_current_account)
                lock(a);
        };
    if (auto* actions = app.try_global<GlobalActionTargets>(); actions && !actions->lock_all_accounts)
        actions->lock_all_accounts = [](ui::App& a) {
            if (const auto& lock = workspace_account_ops(a).lock_all_accounts)
                lock(a);
        };
    install_account_ops(app);
    install_workspace_hooks(app);
    // Which screens the window shows, in the log: what a check from outside the program can wait on.
    app.observe_global<AppPhase>([last = std::make_shared<uint8_t>(app_phase(app))](ui::App& a) {
           uint8_t now = app_phase(a);
           if (now != *last) {
               *last = now;
               log::debug("vornhale::screens::app", "application phase {}", now);
           }
       })
        .detach();
}

} // namespace vh::app
