// The sync indicator of the workspace title bar: the state of the vault sync as an icon (its tooltip the status
// line) beside the current vault's name. It keeps no state; it reads `SyncStatus` and `Vault` on every render and
// draws nothing while either is missing.
#pragma once

#include "ui/window.h"

namespace vh::app {

class SyncIndicator {
public:
    // Re-renders whenever the sync status or the current vault changes.
    explicit SyncIndicator(ui::Context<SyncIndicator>& cx);

    ui::AnyElement render(ui::Window& window, ui::Context<SyncIndicator>& cx);

private:
    ui::Subscription m_status_subscription;
    ui::Subscription m_vault_subscription;
    std::string m_logged; // the status line last logged
};

inline constexpr std::string_view sync_indicator_icon_id = "sync-indicator-icon";

} // namespace vh::app
