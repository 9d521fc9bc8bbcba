// The "Hosts" section of the vault view: group and host cards in a grid, search, sort, an open group, hover
// actions, dragging a host onto a group, and a double click that opens an SSH tab. The list it draws is worked out
// again only when the vault, the conflicts, the theme or the view's own state changed.
#pragma once

#include "app/components/confirm.h"
#include "app/hosts/host_dialog.h"
#include "app/hosts/hosts_model.h"
#include "app/hosts/install_key_dialog.h"
#include "app/vault_lists/collection_dialog.h"
#include "app/vault_lists/list_view_cells.h"
#include "app/vault_lists/conflict_dialog.h"
#include "primitives/select/select_state.h"
#include "primitives/text/single_line_input.h"
#include "ui/list.h"
#include "ui/window.h"

#include <memory>
#include <optional>

namespace vh::app {

// What a dragged host card carries, and the view that draws it under the pointer.
struct HostDrag {
    Uuid host_id;
    std::string name;
    std::string subtitle;
    std::optional<std::string> icon;
    float width { 320 };

    ui::AnyElement render(ui::Window& window, ui::Context<HostDrag>& cx);
};

class HostsView {
public:
    explicit HostsView(ui::Context<HostsView>& cx);

    ui::AnyElement render(ui::Window& window, ui::Context<HostsView>& cx);

    // For tests and the journeys.
    const std::optional<Uuid>& open_group() const { return m_cells.open_collection(); }
    const std::optional<Uuid>& hovered_card() const { return m_cells.hovered(); }
    const ui::ListState& list_state() const { return m_list; }
    const HostsPage* page() const { return m_page.get(); }
    const ui::Entity<primitives::SingleLineInput>& search_input() const { return m_search; }
    const ui::Entity<primitives::SelectState<SortMode>>& sort_select() const { return m_sort; }
    const ConfirmState& confirm() const { return m_confirm; }
    const primitives::DialogHandle<HostDialog>& host_dialog() const { return m_host_dialog; }
    const primitives::DialogHandle<InstallSshKeyDialog>& install_dialog() const { return m_install_dialog; }

    void set_open_group(std::optional<Uuid> group, ui::Context<HostsView>& cx);
    // The drop of a host onto a group: one write, none when the host is gone or already there.
    void move_host_into_group(const Uuid& host_id, const Uuid& group_id, ui::Context<HostsView>& cx);
    void open_create_host(ui::Window& window, ui::App& app);
    void edit_host(const VaultEntry<SshHost>& host, ui::Window& window, ui::App& app);
    void open_create_group(ui::Window& window, ui::App& app);
    void install_ssh_key_clicked(const VaultEntry<SshHost>& host, ui::Window& window, ui::App& app);
    void confirm_delete_host(const VaultEntry<SshHost>& host, ui::Window& window, ui::App& app);
    void confirm_delete_group(const GroupCardData& group, ui::Window& window, ui::App& app);

private:
    ui::AnyElement header(ui::Window& window, ui::App& app);

    std::optional<HostListLayoutKey> m_layout_key;
    primitives::DialogHandle<HostDialog> m_host_dialog;
    std::shared_ptr<const primitives::DialogHandle<HostDialog>> m_host_dialog_link;
    CollectionDialogState m_group_dialog;
    primitives::DialogHandle<InstallSshKeyDialog> m_install_dialog;
    std::shared_ptr<const primitives::DialogHandle<InstallSshKeyDialog>> m_install_dialog_link;
    HostEditCell m_host_edit_target = std::make_shared<std::optional<HostEditTarget>>();
    std::shared_ptr<std::optional<VaultEntry<SshHost>>> m_install_target =
        std::make_shared<std::optional<VaultEntry<SshHost>>>();
    std::shared_ptr<std::optional<Uuid>> m_new_host_group = std::make_shared<std::optional<Uuid>>();
    std::shared_ptr<std::optional<Uuid>> m_dragged_host = std::make_shared<std::optional<Uuid>>();
    ConfirmState m_confirm;
    ConflictDialogState m_conflicts;
    ui::Entity<primitives::SingleLineInput> m_search;
    ui::Entity<primitives::SelectState<SortMode>> m_sort;
    ui::ListState m_list;
    std::shared_ptr<bool> m_autoscroll_scheduled = std::make_shared<bool>(false);
    ui::WeakEntity<HostsView> m_self;

    ListViewCells m_cells;

    // The list worked out for `m_page_input`; redone when it changes or the cells say the vault made it stale.
    std::shared_ptr<const HostsPage> m_page;
    std::optional<HostsPageInput> m_page_input;
};

// Puts the hosts view into the vault view's first section.
void install_hosts_view(ui::App& app);

} // namespace vh::app
