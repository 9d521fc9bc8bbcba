// The install-SSH-key dialog: puts one saved key's public half into a saved host's authorized_keys on a background
// thread and, when asked, makes the host log in with that key afterwards.
#pragma once

#include "app/components/dialog_records.h"
#include "app/ssh/key_install.h"
#include "primitives/dialog/dialog_handle.h"
#include "primitives/select/select_state.h"
#include "primitives/text/single_line_input.h"
#include "ui/lists.h"
#include "ui/window.h"

#include <optional>
#include <string>
#include <vector>

namespace vh::app {

class InstallSshKeyDialog;
using InstallKeyDialogHandle = primitives::DialogHandle<InstallSshKeyDialog>;

// The key a host logs in with (its own, or its profile's); none for a password host.
std::optional<Uuid> host_connection_key(const SshHost& host, const VaultItems& items);
// The passphrase field shows for an encrypted connection key in the vault without a saved passphrase.
bool install_needs_passphrase(const SshHost& host, const VaultItems& items);
// "Add a saved public key to {name} ({hostname}:{port})." with name and hostname cut to 48 characters.
std::string install_key_description(const SshHost& host);

class InstallSshKeyDialog {
public:
    InstallSshKeyDialog(InstallKeyDialogHandle dialog, VaultEntry<SshHost> host, ui::Context<InstallSshKeyDialog>& cx);

    ui::FocusHandle focus_handle() const { return m_focus; }
    const InstallSshKeyState& state() const { return m_state; }
    const ui::Entity<primitives::SelectState<InstallableKeyOption>>& key_select() const { return m_key_select; }

    void install(ui::Window& window, ui::Context<InstallSshKeyDialog>& cx);
    void set_link_after_install(bool value, ui::Context<InstallSshKeyDialog>& cx);
    // The install ended (its toast and the switch to the key are already under way): the dialog closes, or on an
    // error keeps it as its message.
    void finish_install(std::optional<std::string> error, ui::Context<InstallSshKeyDialog>& cx);
    ui::AnyElement render(ui::Window& window, ui::Context<InstallSshKeyDialog>& cx);

private:
    InstallSshKeyState m_state;
    InstallKeyDialogHandle m_dialog;
    ui::Entity<primitives::SelectState<InstallableKeyOption>> m_key_select;
    ui::Entity<primitives::SingleLineInput> m_passphrase;
    ui::FocusHandle m_focus;
    ui::ScrollHandle m_scroll;
    ui::Subscription m_select_observer;
};

} // namespace vh::app
