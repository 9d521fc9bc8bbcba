#include "app/workspace/main_shell.h"

#include "app/accounts/session_manager.h"
#include "app/keybindings/global_actions.h"
#include "app/components/theme_access.h"
#include "app/keybindings/application_menu.h"
#include "app/components/title_bar.h"
#include "app/tabs/tab_bar.h"
#include "app/tabs/tab_manager.h"
#include "app/workspace/sync_indicator.h"
#include "app/workspace/unlock_account_dialog.h"
#include "app/workspace/update_chip.h"
#include "app/workspace/vault_view.h"
#include "app/context/workspace_views.h"
#include "auto_update/updater/auto_updater.h"
#include "base/log.h"
#include "primitives/cmdk/cmdk.h"
#include "ui/animation.h"
#include "ui/div.h"
#include "ui/transition.h"

#include <algorithm>

namespace vh::app {

namespace {

constexpr std::string_view settings_transition_id = "main-shell-settings";

void open_settings_from_anywhere(ui::App& app)
{
    update_main_shell(app, [](MainShell& shell, ui::Window& window, ui::Context<MainShell>& cx) {
        shell.set_settings_open(true, window, cx);
    });
}

} // namespace

ui::Entity<MainShell> MainShell::create(ui::Window& window, ui::App& app)
{
    ui::Entity<MainShell> entity = app.new_entity<MainShell>([] { return MainShell(); });
    entity.update(app, [&](MainShell& shell, ui::Context<MainShell>& cx) {
        WorkspaceViewConstructors& views = workspace_view_constructors(app);
        shell.m_vault_view = app.new_entity<VaultView>([&](ui::Context<VaultView>& vcx) { return VaultView(window, vcx); });
        shell.m_sftp_view = construct_workspace_view(views.sftp_view, window, app);
        ui::AnyView vault_any(*shell.m_vault_view);
        ui::AnyView sftp_any = shell.m_sftp_view;
        shell.m_tab_manager = app.new_entity<TabManager>([&] { return TabManager("Vault", TabIcon::named("vault"), vault_any); });
        shell.m_tab_manager->update(app, [&](TabManager& m, ui::Context<TabManager>& tcx) {
            m.add_tab("SFTP", TabIcon::named("folder-transfer"), sftp_any, tcx);
        });
        app.set_global(TabManagerGlobal { *shell.m_tab_manager });
        app.set_global(MainShellGlobal { cx.weak_entity(), window.id() });
        // The tabs the active account left open when another account took over come back behind the fixed ones.
        if (try_accounts_app(app))
            if (auto active = active_account_id(app))
                restore_parked_workspace(app, *active);
        if (auto* updater = app.try_global<update::GlobalAutoUpdater>())
            shell.m_updater_subscription = cx.observe(updater->updater, [](MainShell&, ui::Entity<update::AutoUpdater>,
                                                                           ui::Context<MainShell>& c) { c.notify(); });
        shell.m_sync_indicator = app.new_entity<SyncIndicator>([](ui::Context<SyncIndicator>& scx) { return SyncIndicator(scx); });
        shell.m_application_menu = app.new_entity<ApplicationMenu>([&] { return ApplicationMenu(app); });
        if (auto* targets = app.try_global<GlobalActionTargets>())
            targets->open_settings = open_settings_from_anywhere;
        // A redraw of the shell follows the tabs: the sync indicator shows only over the fixed tabs.
        cx.observe(*shell.m_tab_manager, [](MainShell&, ui::Entity<TabManager>, ui::Context<MainShell>& c) {
              c.notify();
          }).detach();
    });
    return entity;
}

ui::AnyView MainShell::settings_view(ui::Window& window, ui::Context<MainShell>& cx)
{
    if (!m_settings_view)
        m_settings_view = construct_workspace_view(workspace_view_constructors(cx.app()).settings.create, window, cx.app());
    return m_settings_view;
}

void MainShell::set_settings_open(bool open, ui::Window& window, ui::Context<MainShell>& cx)
{
    ui::App& app = cx.app();
    const SettingsOverlaySlot& slot = workspace_view_constructors(app).settings;
    if (open) {
        const bool opening = !m_settings_open;
        if (opening) {
            ui::AnyView view = settings_view(window, cx);
            ++m_settings_resets;
            if (slot.reset)
                slot.reset(view, window, app);
        }
        m_settings_open = true;
        cx.notify();
        if (opening)
            log::debug("vornhale::workspace", "settings opened");
        // Already open, they keep the focus where it is: a dialog of theirs holds the keyboard.
        if (!opening)
            return;
        ui::AnyView view = m_settings_view;
        auto focus = slot.focus_handle;
        window.defer([view, focus](ui::Window& w, ui::App& a) {
            if (focus)
                if (auto handle = focus(view, a))
                    w.focus(*handle);
        });
        return;
    }
    const bool closing = m_settings_open;
    m_settings_open = false;
    cx.notify();
    if (!closing)
        return;
    log::debug("vornhale::workspace", "settings closed");
    // The keys typed right after the close are the tab's in front, not the settings field's that had them (a field
    // that saves on every key would store them): the focus moves now, not once the fading overlay stops drawing.
    if (m_settings_view && !m_tab_manager->read(app).focus_front_tab(window))
        window.blur();
}

void MainShell::reset_for_account(bool replaced, ui::Window& window, ui::Context<MainShell>& cx)
{
    if (replaced) {
        ui::App& app = cx.app();
        if (const auto& reset = workspace_view_constructors(app).reset_sftp; reset && m_sftp_view)
            reset(m_sftp_view, app);
        m_tab_manager->update(app, [](TabManager& m, ui::Context<TabManager>& tcx) { m.keep_fixed_tabs(tcx); });
        m_vault_view->update(app, [&](VaultView& v, ui::Context<VaultView>& vcx) {
            v.select_section(v.active_section(), window, vcx);
        });
    }
    set_settings_open(false, window, cx);
}

std::optional<ParkedVaultSection> MainShell::park_vault_section(ui::Window& window, ui::Context<MainShell>& cx)
{
    return m_vault_view->update(cx.app(), [&](VaultView& v, ui::Context<VaultView>& vcx) { return v.park_section(window, vcx); });
}

void MainShell::restore_vault_section(ParkedVaultSection parked, ui::Context<MainShell>& cx)
{
    m_vault_view->update(cx.app(), [&](VaultView& v, ui::Context<VaultView>& vcx) { v.restore_section(std::move(parked), vcx); });
}

namespace {
constexpr float workspace_titlebar_height = 40;
} // namespace

ui::AnyElement MainShell::render(ui::Window& window, ui::Context<MainShell>& cx)
{
    ui::App& app = cx.app();
    const ThemeColors& colours = theme_colors(app);
    float target = m_settings_open ? 1.0f : 0.0f;
    float p = ui::use_transition_f32(window, ui::ElementId(std::string(settings_transition_id)), settings_transition,
                                     ui::easing::ease_out_quint, target, 0.0f);
    p = std::clamp(p, 0.0f, 1.0f);
    m_settings_progress = p;
    // Drawn again from the frame the settings close in, before the fade has moved: the tab given the keyboard by the
    // close is then drawn, and takes the keys typed at once.
    m_drew_workspace = !m_settings_open || p < 0.999f;
    // Drawn from the frame they open in, when the fade has not started yet: the field given the keyboard is then
    // drawn, so the tab in front does not take it back as a focus on nothing drawn.
    m_drew_settings = m_settings_open || p > 0.001f;

    ui::Div root = ui::div().id("main-shell").relative().size_full().bg(to_hsla(colours.background)).text_color(
        to_hsla(colours.foreground));
    if (m_drew_workspace) {
        const TabManager& tabs = m_tab_manager->read(app);
        bool fixed_tab_active = tabs.active_index() < tabs.fixed_count();

        ui::Div right = ui::div().id("titlebar-status").flex().items_center().flex_shrink_0().gap(ui::px(6)).px(ui::px(8));
        if (auto chip = update_chip(window, app))
            std::move(right).child(std::move(*chip));
        if (fixed_tab_active)
            std::move(right).child(ui::view_element(ui::AnyView(*m_sync_indicator)));
        std::move(right).child(account_menu(cx.weak_entity(), m_unlock_target, window, app));

        Titlebar bar = themed_titlebar("workspace-titlebar", workspace_titlebar_height, app);
        bar.content_style.gap_x = ui::px(6);
        bar.content_style.padding_left = ui::px(6);
        bar.children.push_back(ui::view_element(ui::AnyView(*m_application_menu)));
        bar.children.push_back(ui::div().flex_1().min_w(ui::px(0)).h_full().flex().items_center().child(
            ui::component(TabBar(*m_tab_manager))));
        bar.children.push_back(std::move(right));

        ui::Div workspace = ui::div()
                                .id("workspace")
                                .absolute()
                                .inset(ui::px(0))
                                .flex_col()
                                .child(std::move(bar).render(window, app))
                                .child(ui::div().flex_1().min_h(ui::px(0)).w_full().child(
                                    ui::view_element(ui::AnyView(*m_tab_manager))));
        if (auto* palette = app.try_global<primitives::CmdkGlobal>())
            std::move(workspace).child(ui::view_element(ui::AnyView(palette->cmdk)));
        std::move(root).child(std::move(workspace));
    }
    if (m_drew_settings) {
        const SettingsOverlaySlot& slot = workspace_view_constructors(app).settings;
        ui::AnyView view = settings_view(window, cx);
        ui::AnyElement overlay = slot.render_overlay ? slot.render_overlay(view, p, window, app)
                                                     : ui::AnyElement(ui::div().size_full().opacity(p).bg(to_hsla(colours.background)).child(ui::view_element(view)));
        // The settings open under the title bar: the window keeps its controls and its drag area. Once the
        // workspace is no longer drawn, a bar of the window controls alone stands in for its title bar.
        if (!m_drew_workspace) {
            std::move(root).child(themed_titlebar("settings-titlebar", workspace_titlebar_height, app).render(window, app));
        }
        // Fading out, the overlay takes no keys or clicks: they go to the workspace coming back under it.
        std::move(root).child(ui::div()
                                  .id("settings-overlay")
                                  .inert(!m_settings_open)
                                  .absolute()
                                  .top(ui::px(workspace_titlebar_height))
                                  .left(ui::px(0))
                                  .right(ui::px(0))
                                  .bottom(ui::px(0))
                                  .child(std::move(overlay)));
    }
    // The unlock dialog's host wraps everything the shell draws.
    return ui::div().size_full().child(std::move(root)).child(unlock_dialog_anchor(m_unlock_link, m_unlock_target));
}

void MainShell::open_unlock_dialog(ui::Window& window, ui::Context<MainShell>& cx)
{
    if (*m_unlock_target)
        m_unlock_dialog.set_open(true, window, cx.app());
}

void update_main_shell(ui::App& app, const std::function<void(MainShell&, ui::Window&, ui::Context<MainShell>&)>& fn)
{
    const MainShellGlobal* global = app.try_global<MainShellGlobal>();
    if (!global)
        return;
    ui::Window* window = app.window_by_id(global->window_id);
    if (!window)
        return;
    ui::WeakEntity<MainShell> weak = global->shell;
    (void)weak.update(app, [&](MainShell& shell, ui::Context<MainShell>& cx) { fn(shell, *window, cx); });
}

} // namespace vh::app
