// The views the workspace shows but does not build itself: the four vault sections, the SFTP browser and the
// settings overlay. The program's set-up fills them in with the real screens; tests put simple views here. A
// constructor that is missing gives an empty view, so the shell still draws.
#pragma once

#include "base/uuid.h"
#include "ui/window.h"

#include <array>
#include <functional>
#include <optional>

namespace vh::app {

using WorkspaceViewConstructor = std::function<ui::AnyView(ui::Window&, ui::App&)>;

// What the shell needs of the settings screen: its view, made on first use and kept; its reset when the overlay
// opens; the overlay drawn with the open progress (0 to 1); the handle that takes keyboard focus when it opens.
struct SettingsOverlaySlot {
    WorkspaceViewConstructor create;
    std::function<void(const ui::AnyView& view, ui::Window&, ui::App&)> reset;
    std::function<ui::AnyElement(const ui::AnyView& view, float progress, ui::Window&, ui::App&)> render_overlay;
    std::function<std::optional<ui::FocusHandle>(const ui::AnyView& view, ui::App&)> focus_handle;
};

struct WorkspaceViewConstructors {
    // "Hosts", "Known hosts", "Keychain", "Snippets", in the sidebar's order.
    std::array<WorkspaceViewConstructor, 4> sections;
    WorkspaceViewConstructor sftp_view;
    // Brings the SFTP browser back to its start when another account's workspace takes over.
    std::function<void(const ui::AnyView& view, ui::App&)> reset_sftp;
    // Closes the windows the SFTP browser opened (the file editors) when their account leaves the device.
    std::function<void(ui::App&)> close_sftp_windows;
    // Before those windows of the account in front close for good (Forget): unsaved text asks first; `go_on` runs
    // after the last Discard. True when nothing was asked (go on at once).
    std::function<bool(std::function<void(ui::App&)> go_on, ui::App&)> ask_before_closing_sftp_windows;
    // How many of those windows hold unsaved text that an account's removal from the device would drop (its own,
    // concealed while it is not in front), so the removal asks first.
    std::function<size_t(const Uuid& account_id, ui::App&)> unsaved_sftp_windows_of_account;
    SettingsOverlaySlot settings;
};

// The installed constructors (created empty on first use).
WorkspaceViewConstructors& workspace_view_constructors(ui::App& app);

// Runs the constructor, or makes an empty view when there is none.
ui::AnyView construct_workspace_view(const WorkspaceViewConstructor& ctor, ui::Window& window, ui::App& app);

} // namespace vh::app
