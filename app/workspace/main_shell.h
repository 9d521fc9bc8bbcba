// The workspace shell: the view that fills the main window while an account is signed in. It owns the tab manager
// with the fixed "Vault" and "SFTP" tabs, the in-window menu bar, the sync indicator, the account menu and the
// settings overlay, and draws the title bar (menu, tabs, update chip, sync indicator, account menu) over the
// active tab. The root view creates one through the constructor `install_workspace` registers.
#pragma once

#include "app/workspace/account_menu.h"
#include "app/workspace/vault_view.h"
#include "primitives/dialog/dialog_handle.h"
#include "ui/window.h"

#include <memory>
#include <optional>

namespace vh::app {

class TabManager;
class SyncIndicator;
class ApplicationMenu;
class UnlockAccountDialog;

class MainShell {
public:
    // Builds the workspace and installs `TabManagerGlobal` and `MainShellGlobal` (replacing earlier ones).
    static ui::Entity<MainShell> create(ui::Window& window, ui::App& app);

    MainShell() = default;

    // The settings view, made on first use and then kept.
    ui::AnyView settings_view(ui::Window& window, ui::Context<MainShell>& cx);
    // Opening resets the settings view only when the overlay was closed; the focus moves into its search field after
    // this update. Closing gives the keyboard at once to the tab in front (or to nothing, the fixed tabs having no
    // focus target); the overlay fades out inert.
    void set_settings_open(bool open, ui::Window& window, ui::Context<MainShell>& cx);
    void open_settings(ui::Window& window, ui::Context<MainShell>& cx) { set_settings_open(true, window, cx); }
    void close_settings(ui::Window& window, ui::Context<MainShell>& cx) { set_settings_open(false, window, cx); }
    void redraw_shell(ui::Context<MainShell>& cx) { cx.notify(); }
    // Opens the unlock-account dialog for the account in `unlock_target`.
    void open_unlock_dialog(ui::Window& window, ui::Context<MainShell>& cx);
    // With `replaced` (another account's workspace takes over): the SFTP view back to its start, only the fixed
    // tabs left, the settings closed and the vault's current section afresh. Without it only the settings close.
    void reset_for_account(bool replaced, ui::Window& window, ui::Context<MainShell>& cx);
    // The Vault tab's section as the account leaving the front has it (its open dialogs keep what was typed), set
    // aside with the account's tabs; none when there is nothing of that account to set aside.
    std::optional<ParkedVaultSection> park_vault_section(ui::Window& window, ui::Context<MainShell>& cx);
    void restore_vault_section(ParkedVaultSection parked, ui::Context<MainShell>& cx);

    bool settings_open() const { return m_settings_open; }
    const ui::Entity<TabManager>& tab_manager() const { return *m_tab_manager; }
    const ui::Entity<VaultView>& vault_view() const { return *m_vault_view; }
    const ui::AnyView& sftp_view() const { return m_sftp_view; }
    const UnlockTargetCell& unlock_target() const { return m_unlock_target; }
    // How many times the settings view was reset (tests).
    int settings_resets() const { return m_settings_resets; }
    // Whether the last frame drew the workspace and the settings overlay (drawn whenever open, from the first frame).
    bool drew_workspace() const { return m_drew_workspace; }
    bool drew_settings() const { return m_drew_settings; }
    float settings_progress() const { return m_settings_progress; }

    ui::AnyElement render(ui::Window& window, ui::Context<MainShell>& cx);

private:
    ui::Subscription m_updater_subscription;
    std::optional<ui::Entity<TabManager>> m_tab_manager;
    std::optional<ui::Entity<VaultView>> m_vault_view;
    ui::AnyView m_sftp_view;
    std::optional<ui::Entity<SyncIndicator>> m_sync_indicator;
    std::optional<ui::Entity<ApplicationMenu>> m_application_menu;
    primitives::DialogHandle<UnlockAccountDialog> m_unlock_dialog;
    std::shared_ptr<const primitives::DialogHandle<UnlockAccountDialog>> m_unlock_link =
        std::make_shared<const primitives::DialogHandle<UnlockAccountDialog>>(m_unlock_dialog);
    UnlockTargetCell m_unlock_target = std::make_shared<std::optional<Uuid>>();
    ui::AnyView m_settings_view;
    bool m_settings_open { false };
    int m_settings_resets { 0 };
    bool m_drew_workspace { false };
    bool m_drew_settings { false };
    float m_settings_progress { 0 };
};

// Lets other parts reach the shell (account locking asks it to redraw).
struct MainShellGlobal {
    ui::WeakEntity<MainShell> shell;
    uint64_t window_id { 0 };
};

// Runs `fn(shell, window, cx)` on the live shell in its window; nothing without one.
void update_main_shell(ui::App& app, const std::function<void(MainShell&, ui::Window&, ui::Context<MainShell>&)>& fn);

inline constexpr ui::Duration settings_transition = std::chrono::milliseconds(200);

} // namespace vh::app
