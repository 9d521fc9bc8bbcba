#include "app/shell/root.h"

#include "app/components/form_elements.h"
#include "app/components/theme_access.h"
#include "app/context/app_phase.h"
#include "app/context/root_views.h"
#include "app/shell/theme_scope.h"
#include "app/storage/privacy_state.h"
#include "app/storage/settings_state.h"
#include "app/theme/app_theme.h"
#include "app/vault/vault_context.h"
#include "primitives/actions/misc_actions.h"
#include "primitives/actions/tab_focus.h"
#include "primitives/focus/focus_trap_manager.h"
#include "primitives/overlay/layer_container.h"
#include "primitives/popover/element_listeners.h"
#include "ui/animation.h"
#include "ui/div.h"
#include "ui/transition.h"

#include <algorithm>

namespace vh::app {

namespace {

ui::AnyView construct(const RootViewConstructor& ctor, ui::Window& window, ui::App& app)
{
    return ctor ? ctor(window, app) : ui::AnyView();
}

ui::AnyView new_auth_view(ui::Window& window, ui::App& app, Root& root)
{
    ++root.auth_views_created;
    return construct(root_view_constructors(app).auth_router, window, app);
}

void create_shell(Root& root, ui::Window& window, ui::App& app)
{
    if (root.main_shell || !root_view_constructors(app).main_shell)
        return;
    ++root.shells_created;
    root.main_shell = construct(root_view_constructors(app).main_shell, window, app);
}

void create_syncing_screen(Root& root, ui::Window& window, ui::App& app)
{
    if (root.syncing_screen || !root_view_constructors(app).syncing_screen)
        return;
    ++root.syncing_screens_created;
    root.syncing_screen = construct(root_view_constructors(app).syncing_screen, window, app);
}

// An overlay layer over the whole root: the theme's background, the fixed overlay type, the fade's opacity.
ui::AnyElement overlay_layer(const ui::AnyView& view, const Theme& theme, float opacity, bool leaving)
{
    // A layer fading out gives up the input (and the focus of its field) to the workspace at once.
    return ui::div()
        .inert(leaving)
        .absolute()
        .inset(ui::px(0))
        .bg(to_hsla(theme.colors.background))
        .font_family("Inter")
        .text_size(ui::px(16))
        .opacity(opacity)
        .child(ui::view_element(view));
}

std::optional<ui::Entity<Root>> live_root(ui::App& app)
{
    const RootViewGlobal* global = app.try_global<RootViewGlobal>();
    if (!global)
        return std::nullopt;
    return global->root.upgrade();
}

} // namespace

float rem_for_font_size_preset(uint8_t preset)
{
    switch (static_cast<AppFontSizePreset>(preset)) {
    case AppFontSizePreset::Small: return 14;
    case AppFontSizePreset::Large: return 18;
    case AppFontSizePreset::Default: break;
    }
    return 16;
}

ui::Entity<Root> build_root_state(ui::Window& window, ui::App& app)
{
    app.set_global(VaultItems());
    app.set_global(VaultConflicts());
    app.set_global(SyncStatus());
    app.set_global(AppPhase { 0 });
    // The theme follows the desktop appearance for as long as the window lives.
    window.observe_appearance([](ui::Window& w, ui::App& a) { (void)init_theme(a, w.appearance()); }).detach();
    ui::Entity<Root> entity = app.new_entity<Root>([] { return Root {}; });
    uint64_t window_id = window.id();
    entity.update(app, [&](Root& root, ui::Context<Root>& cx) {
        root.activation_subscription = window.observe_activation([](ui::Window& w, ui::App& a) {
            if (w.is_active())
                record_activity(a);
        });
        root.phase_subscription = cx.template observe_global<AppPhase>([window_id](Root& r, ui::Context<Root>& rcx) {
            if (ui::Window* w = rcx.app().window_by_id(window_id))
                r.on_phase_change(*w, rcx);
        });
        cx.app().set_global(RootViewGlobal { cx.weak_entity(), window_id });
        root.auth_view = new_auth_view(window, cx.app(), root);
    });
    return entity;
}

void Root::on_phase_change(ui::Window& window, ui::Context<Root>& cx)
{
    ui::App& app = cx.app();
    uint8_t previous = phase;
    phase = app_phase(app);
    if (phase == phase_signed_out) {
        // A view still held while the workspace fades in shows the step that just finished: start afresh.
        if (!auth_view || previous != phase_signed_out)
            auth_view = new_auth_view(window, app, *this);
        syncing_screen = ui::AnyView();
    } else if (phase == phase_syncing) {
        create_shell(*this, window, app);
        create_syncing_screen(*this, window, app);
        auth_view = ui::AnyView();
    } else {
        create_shell(*this, window, app);
    }
    cx.notify();
}

void Root::enter_workspace(ui::Context<Root>& cx)
{
    if (!main_shell) {
        if (const RootViewGlobal* g = cx.app().try_global<RootViewGlobal>())
            if (ui::Window* w = cx.app().window_by_id(g->window_id))
                create_shell(*this, *w, cx.app());
    }
    focus_workspace_pending = true;
    sync_after_fade_pending = true;
    cx.notify();
}

ui::AnyElement Root::render(ui::Window& window, ui::Context<Root>& cx)
{
    ui::App& app = cx.app();
    const AppSettings& settings = app_settings(app);
    ui::Pixels rem = rem_for_font_size_preset(static_cast<uint8_t>(settings.appearance.app_font_size));

    float target = phase != phase_ready ? 1.0f : 0.0f;
    // Seen for the first time the transition starts at its target: nothing fades in at start-up.
    float t = ui::use_transition_f32(window, ui::ElementId(std::string(app_layer_id)), app_layer_fade,
                                     ui::easing::ease_out_quint, target, target);
    t = std::clamp(t, 0.0f, 1.0f);
    layer_opacity = t;
    rendered_once = true;

    if (focus_workspace_pending && main_shell) {
        focus_workspace_pending = false;
        ui::WeakEntity<Root> self = cx.weak_entity();
        window.on_next_frame([self](ui::Window& w, ui::App& a) {
            if (auto root = self.upgrade())
                a.notify(root->id());
            w.on_next_frame([](ui::Window&, ui::App& a2) { set_app_phase(a2, phase_ready); });
        });
    }

    bool faded_out = phase == phase_ready && t < 0.001f;
    if (faded_out) {
        auth_view = ui::AnyView();
        syncing_screen = ui::AnyView();
        if (sync_after_fade_pending) {
            sync_after_fade_pending = false;
            app.defer([](ui::App& a) { shell_request_vault_sync(a); });
        }
    }

    bool overlay_shown = !faded_out;
    Theme overlay_theme;
    const Theme* theme = nullptr;
    if (overlay_shown) {
        overlay_theme = default_theme_for_appearance(window.appearance());
        theme = &overlay_theme;
    } else {
        theme = &active_theme(app);
    }

    auto record = [](const auto&, ui::Window&, ui::App& a) { record_activity(a); };
    std::vector<ui::AnyElement> children;
    // Until the workspace is ready (signed out, locked, the first sync) nothing in it takes the focus, keys or the
    // pointer, and nothing of it is painted, its palette, dialogs and menus neither: the screen over it owns the
    // input, even where its own elements leave the pointer through, and shows nothing of the vault.
    bool covered = phase != phase_ready;
    if (main_shell)
        children.push_back(
            ui::AnyElement(ui::div().size_full().conceal(covered).child(ui::view_element(main_shell))));
    // The sign-in screens and the syncing screen draw under the appearance's default theme, whatever theme the
    // workspace underneath has.
    if (overlay_shown) {
        if (auth_view)
            children.push_back(ui::AnyElement(ThemeScope(overlay_layer(auth_view, *theme, t, !covered), *theme, rem)));
        if (syncing_screen)
            children.push_back(
                ui::AnyElement(ThemeScope(overlay_layer(syncing_screen, *theme, t, !covered), *theme, rem)));
    }
    // Once there is a workspace its toasts (a transfer's progress and its Cancel) hide with it, back at the unlock.
    bool hide_toasts = covered && main_shell;
    children.push_back(ui::AnyElement(ui::div().conceal(hide_toasts).child(primitives::toast_layer_root_element())));
    children.push_back(primitives::tooltip_overlay_root_element());
    auto content = ui::div()
        .id(std::string(app_layer_id))
        .relative()
        .size_full()
        .bg(to_hsla(theme->colors.background))
        .text_color(to_hsla(theme->colors.foreground))
        .font_family(settings.appearance.app_font_family)
        .capture_any_mouse_down(record)
        .on_mouse_move(record)
        // A press that nothing kept for itself (a button, a menu) takes the keyboard focus away; the same press
        // then gives it to the focusable element under the pointer, if any.
        .on_mouse_down(ui::MouseButton::Left, primitives::clear_focus_on_press())
        .on_action<primitives::TabNext>([](const primitives::TabNext&, ui::Window& w, ui::App& a) {
            primitives::cycle_focus(w, primitives::FocusTrapManager::active_trap(w, a), true);
        })
        .on_action<primitives::TabPrev>([](const primitives::TabPrev&, ui::Window& w, ui::App& a) {
            primitives::cycle_focus(w, primitives::FocusTrapManager::active_trap(w, a), false);
        })
        .children(std::move(children));
    // The frame around everything drawn: the resize margin and border of a window without system decorations.
    // Everything lays out and paints in the rem size of the settings' font size preset and the active theme.
    return ui::AnyElement(ThemeScope(window_backdrop(std::move(content), window, theme->colors.border),
                                     active_theme(app), rem));
}

void ensure_workspace_shell(ui::App& app)
{
    auto root = live_root(app);
    if (!root)
        return;
    uint64_t window_id = app.global<RootViewGlobal>().window_id;
    ui::Window* window = app.window_by_id(window_id);
    if (!window)
        return;
    root->update(app, [&](Root& r, ui::Context<Root>& cx) {
        create_shell(r, *window, cx.app());
        cx.notify();
    });
}

void enter_workspace_after_activation(ui::App& app)
{
    if (auto root = live_root(app)) {
        ui::WeakEntity<Root> weak = root->downgrade();
        app.defer([weak](ui::App& a) {
            if (auto r = weak.upgrade())
                r->update(a, [](Root& root, ui::Context<Root>& cx) { root.enter_workspace(cx); });
        });
        return;
    }
    if (app_phase(app) != phase_ready)
        set_app_phase(app, phase_ready);
    shell_request_vault_sync(app);
}

} // namespace vh::app
