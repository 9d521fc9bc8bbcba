// The root view of the main window: the workspace shell underneath and, while the phase is not "ready", the
// authentication screens or the syncing screen over it, faded in and out over 200 ms. It also sets the window's
// rem size from the appearance setting and draws the app-wide overlays (toasts, tooltips).
#pragma once

#include "ui/window.h"

#include <optional>

namespace vh::app {

class Root {
public:
    ui::AnyElement render(ui::Window& window, ui::Context<Root>& cx);

    // The deferred entry after an account's activation: makes sure the shell exists and asks for phase 2 two
    // frames later (and a sync once the syncing screen has faded out).
    void enter_workspace(ui::Context<Root>& cx);
    void on_phase_change(ui::Window& window, ui::Context<Root>& cx);

    ui::AnyView auth_view;
    ui::AnyView main_shell;
    ui::AnyView syncing_screen;
    ui::Subscription activation_subscription;
    ui::Subscription phase_subscription;
    uint8_t phase { 0 };
    bool rendered_once { false };
    bool focus_workspace_pending { false };
    bool sync_after_fade_pending { false };
    // Kept for tests: how many views of each kind this root created.
    int shells_created { 0 };
    int syncing_screens_created { 0 };
    int auth_views_created { 0 };
    // The fade value of the last frame (1: overlays fully shown).
    float layer_opacity { 1 };
};

// Lets services reach the root view.
struct RootViewGlobal {
    ui::WeakEntity<Root> root;
    uint64_t window_id { 0 };
};

inline constexpr std::string_view app_layer_id = "app-layer";
inline constexpr ui::Duration app_layer_fade = std::chrono::milliseconds(200);

// Installs the root's globals (empty vault lists, conflicts, sync status, phase 0), the window's appearance and
// activation observers and the phase observer, and creates the authentication view.
ui::Entity<Root> build_root_state(ui::Window& window, ui::App& app);

// Creates the workspace shell in the live root view when it has none and redraws it; nothing without a root view.
void ensure_workspace_shell(ui::App& app);
// Defers `Root::enter_workspace` when a root view lives; otherwise sets phase 2 and asks for a sync.
void enter_workspace_after_activation(ui::App& app);

// Rem size of the appearance preset: small 14, default 16, large 18.
float rem_for_font_size_preset(uint8_t preset);

} // namespace vh::app
