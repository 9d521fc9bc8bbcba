// The three ways terminals reach tabs: the SSH tab of a saved host (opened, or the existing one focused), a local
// shell tab, and the terminal of the active tab for the actions that work on the current terminal.
#pragma once

#include "app/ssh/terminal_session.h"
#include "app/tabs/tab_manager.h"
#include "app/vault/vault_items.h"
#include "terminal_ui/view/terminal_view.h"

#include <optional>

namespace vh::app {

// Time-outs of the SSH tabs' autocomplete preparation; tests install shorter ones as a global.
struct SshTabSettings {
    PreparationTimeouts timeouts;
};

// Credentials that cannot be resolved open no tab and show "Failed to resolve SSH auth for '<name>': <reason>".
void open_ssh_terminal_tab(ui::App& app, const Uuid& host_id, const SshHost& host, bool focus_existing);
// A shell that cannot start opens no tab; the reason is logged and shown. The tab closes when its shell ends.
void open_local_terminal_tab(ui::App& app);
std::optional<ui::Entity<term_ui::TerminalView>> active_terminal_view(ui::App& app);

} // namespace vh::app
