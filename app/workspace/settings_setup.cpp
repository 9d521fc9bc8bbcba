/*
 * Connects the settings view to the workspace shell by filling the shell's settings slot and the
 * settings operations, each entry only where none is set, so one installed earlier is kept.
 * Through the slot the shell makes the view once, resets it on each opening from closed, asks it
 * for a focus target and draws it as an overlay. The operations lead the other way, from the
 * settings back to the shell and the active account. The installed functions look both up when
 * called, so they follow an account switch.
 */
#include "app/workspace/settings_setup.h"

#include "app/accounts/session_manager.h"
#include "app/context/workspace_views.h"
#include "app/settings/settings_view.h"
#include "app/workspace/account_menu.h"
#include "app/workspace/main_shell.h"
#include "base/log.h"
#include "ui/app.h"

namespace vh::app {

namespace {

// None when the slot's create was replaced and the view is of another type; each caller below has
// its own fallback for that.
std::optional<ui::Entity<SettingsView>> settings_entity(const ui::AnyView& view) { return view.downcast<SettingsView>(); }

// False as soon as a close begins, even while the overlay is still fading out, because the shell
// clears its flag before the fade.
bool shell_shows_settings(ui::App& app)
{
    auto* global = app.try_global<MainShellGlobal>();
    if (!global)
        return false;
    // The global holds the shell weakly and can outlast it; a shell that is gone counts as showing
    // no settings.
    auto shell = global->shell.upgrade();
    return shell && shell->read(app).settings_open();
}

} // namespace

void install_settings_screen(ui::App& app)
{
    SettingsOverlaySlot& slot = workspace_view_constructors(app).settings;
    if (!slot.create)
        slot.create = [](ui::Window& window, ui::App& a) { return ui::AnyView(SettingsView::create(window, a)); };
    if (!slot.reset)
        slot.reset = [](const ui::AnyView& view, ui::Window&, ui::App& a) {
            if (auto entity = settings_entity(view))
                entity->update(a, [&](SettingsView& v, ui::Context<SettingsView>&) { v.reset(a); });
        };
    if (!slot.render_overlay)
        slot.render_overlay = [](const ui::AnyView& view, float progress, ui::Window& window, ui::App& a) -> ui::AnyElement {
            if (auto entity = settings_entity(view))
                return render_settings_overlay(*entity, progress, window, a);
            // A view of another type is drawn as it is, without using the progress, so it does not
            // fade.
            return ui::view_element(view);
        };
    // The settings take the keyboard in their search field: what is typed after opening them searches them.
    if (!slot.focus_handle)
        slot.focus_handle = [](const ui::AnyView& view, ui::App& a) -> std::optional<ui::FocusHandle> {
            if (auto entity = settings_entity(view))
                return entity->read(a).search_input().read(a).focus_handle;
            // With no handle the shell leaves the focus where it was.
            return std::nullopt;
        };

    SettingsOps& ops = settings_ops(app);
    const WorkspaceAccountOps& account = workspace_account_ops(app);
    // The base is taken once, here, so the account operations need theirs set before this call.
    // The lock operation below is looked up at each use and may be set later.
    if (ops.web_site_base.empty())
        ops.web_site_base = account.web_site_base;
    if (!ops.lock_or_switch_accounts)
        ops.lock_or_switch_accounts = [](ui::App& a) {
            if (const auto& lock = workspace_account_ops(a).lock_current_account)
                lock(a);
        };
    if (!ops.current_account)
        ops.current_account = [](ui::App& a) -> std::optional<SettingsAccount> {
            AccountsApp* accounts = try_accounts_app(a);
            // No accounts installed and nobody signed in both give no account.
            if (!accounts || !accounts->auth_state)
                return std::nullopt;
            const RememberedAccount& account = *accounts->auth_state;
            return SettingsAccount { account.username,
                                     settings_created_on_text(std::chrono::time_point_cast<std::chrono::system_clock::duration>(account.created_at)),
                                     account.avatar_color, account.avatar_url };
        };
    if (!ops.forget_current_account)
        ops.forget_current_account = [](ui::App& a) -> Result<void> {
            // Unsaved text in the account's editor windows asks first, as quitting does; Forget goes on only after
            // the last Discard.
            const auto& ask = workspace_view_constructors(a).ask_before_closing_sftp_windows;
            // The answer may come after a switch: it forgets the account Forget was asked for, or nothing.
            auto go_on = [asked_for = active_account_id(a)](ui::App& b) {
                if (!asked_for || active_account_id(b) != asked_for)
                    return;
                // The caller already had its ok when the question was put, so a failure at this
                // point can only be logged.
                if (auto r = forget_current_account(b); !r)
                    log::error("vornhale::screens::settings::content", "failed to forget current account: {}",
                               r.error().to_string());
            };
            // False from the hook means the question is still open: ok is returned though nothing
            // is forgotten yet, and go_on finishes the work later. With no hook, or true from it,
            // the account is forgotten at once and the caller gets any error.
            if (ask && !ask(go_on, a))
                return ok();
            return forget_current_account(a);
        };
    if (!ops.overlay_open)
        ops.overlay_open = shell_shows_settings;
    if (!ops.close_overlay)
        ops.close_overlay = [](ui::Window&, ui::App& a) {
            // Uses the window the shell was created in, not the one passed in, and does nothing
            // when there is no live shell.
            update_main_shell(a, [](MainShell& shell, ui::Window& w, ui::Context<MainShell>& cx) {
                shell.set_settings_open(false, w, cx);
            });
        };
}

} // namespace vh::app
