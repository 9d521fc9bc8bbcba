// The install-on-hosts dialog: puts one saved key's public half into the authorized_keys of several saved hosts,
// one host after another on a background thread, with a status per host, and can make those hosts log in with the
// key afterwards.
#pragma once

#include "app/components/dialog_records.h"
#include "app/ssh/key_install.h"
#include "primitives/dialog/dialog_handle.h"
#include "primitives/text/single_line_input.h"
#include "ui/lists.h"
#include "ui/window.h"

#include <functional>
#include <optional>
#include <string>

namespace vh::app {

class InstallOnHostsDialog;
using InstallOnHostsHandle = primitives::DialogHandle<InstallOnHostsDialog>;

// The job one host's install runs (on a background thread); install_public_key_blocking unless a test set another.
using HostKeyInstaller = std::function<Result<KeyInstallStatus>(const Uuid& host_id, const Uuid& key_id,
                                                                std::optional<core::SecretBytes> passphrase,
                                                                KeyInstallLists lists)>;
struct HostKeyInstallerGlobal {
    HostKeyInstaller install;
};

// "Install Key" for fewer than two ticked hosts, else "Install on {n} Hosts"; while installing
// "Installing {max(started, 1)} of {selected}...".
std::string install_on_hosts_label(size_t selected, size_t started, bool installing);

// Whether some ticked trusted row's connection key is encrypted without a saved passphrase.
bool install_on_hosts_needs_passphrase(const InstallOnHostsState& state, const VaultItems& items);

class InstallOnHostsDialog {
public:
    InstallOnHostsDialog(InstallOnHostsHandle dialog, VaultEntry<SshKey> key, ui::Context<InstallOnHostsDialog>& cx);

    ui::FocusHandle focus_handle() const { return m_focus; }
    const InstallOnHostsState& state() const { return m_state; }
    // The host whose job is running now.
    const std::optional<Uuid>& current_host() const { return m_current; }
    const ui::Entity<primitives::SingleLineInput>& passphrase_input() const { return m_passphrase; }

    void toggle_host(const Uuid& host_id, ui::Context<InstallOnHostsDialog>& cx);
    void select_all_trusted(ui::Context<InstallOnHostsDialog>& cx);
    void clear_selection(ui::Context<InstallOnHostsDialog>& cx);
    void set_link_after_install(bool value, ui::Context<InstallOnHostsDialog>& cx);
    void start_install(ui::Context<InstallOnHostsDialog>& cx);

    void mark_host_installing(const Uuid& host_id, ui::Context<InstallOnHostsDialog>& cx);
    void record_host_result(const Uuid& host_id, Result<KeyInstallStatus> result, ui::Context<InstallOnHostsDialog>& cx);
    void finish_install(ui::Context<InstallOnHostsDialog>& cx);

    ui::AnyElement render(ui::Window& window, ui::Context<InstallOnHostsDialog>& cx);

private:
    InstallOnHostsState m_state;
    std::optional<Uuid> m_current;
    // Whose run it is: the account in front when it started, told its result and switched in its vault.
    std::string m_toast_owner;
    std::optional<Uuid> m_vault_id;
    InstallOnHostsHandle m_dialog;
    ui::Entity<primitives::SingleLineInput> m_passphrase;
    ui::FocusHandle m_focus;
    ui::ScrollHandle m_scroll;
    ui::ScrollHandle m_body_scroll;
};

ui::Entity<InstallOnHostsDialog> new_install_on_hosts_dialog(InstallOnHostsHandle dialog, VaultEntry<SshKey> key,
                                                             ui::Window& window, ui::App& app);

} // namespace vh::app
