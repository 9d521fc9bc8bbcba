// The "Keychain" section of the vault view: login profiles and SSH keys as cards under one search and sort, with
// the buttons that create them, "Import Local", each card's hover actions and a key's context menu. The view hosts
// the keychain's dialogs and the cells through which they learn which record they show.
#pragma once

#include "app/components/confirm.h"
#include "app/keychain/local_keys.h"
#include "app/storage/settings.h"
#include "app/vault/records.h"
#include "app/vault_lists/conflict_dialog.h"
#include "app/vault_lists/dialog_creation.h"
#include "app/vault_lists/list_view_cells.h"
#include "primitives/dialog/dialog_handle.h"
#include "primitives/select/select_state.h"
#include "primitives/text/single_line_input.h"
#include "ui/list.h"
#include "ui/window.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vh::app {

class KeyDialog;
class IdentityDialog;
class LocalSshKeysImportDialog;
class InstallOnHostsDialog;

struct EditingKey {
    SshKey key;
    Uuid id;
};
struct EditingIdentity {
    SshIdentity identity;
    Uuid id;
};

// --- what a render plans -----------------------------------------------------------------------------------------
// The rows of the page: "Profiles" and "SSH Keys" headings (both kinds present in the vault) and card chunks.
std::vector<VaultListRow> keychain_list_rows(size_t identity_rows, size_t key_rows, uint16_t columns,
                                             bool show_headers);

// A row is kept when its search text holds the query (already lower-cased, not trimmed); an empty query keeps all.
template<typename Row>
bool keychain_row_matches(const Row& row, std::string_view query)
{
    return query.empty() || row.search_text.find(query) != std::string::npos;
}
template<typename Row>
void filter_keychain_rows(std::vector<Row>& rows, std::string_view query)
{
    std::erase_if(rows, [&](const Row& r) { return !keychain_row_matches(r, query); });
}

// What makes the list start again at its top when it changes.
struct KeychainListKey {
    std::string query;
    uint16_t columns { 1 };
    bool show_headers { false };
    uint8_t sort_mode { 0 };
    bool operator==(const KeychainListKey&) const = default;
};

struct KeychainPage;

// What the page's rows are worked out from, besides the vault.
struct KeychainPageInput {
    std::string query;
    SortMode sort { SortMode::NewToOld };
    uint16_t columns { 1 };
    bool operator==(const KeychainPageInput&) const = default;
};

class KeychainView {
public:
    KeychainView(ui::Window& window, ui::Context<KeychainView>& cx);

    ui::AnyElement render(ui::Window& window, ui::Context<KeychainView>& cx);

    // The steps the cards, the key menu and the local scan take on the view.
    void create_identity(ui::Window& window, ui::App& app);
    void create_key(ui::Window& window, ui::App& app);
    void edit_identity(EditingIdentity target, ui::Window& window, ui::App& app);
    void edit_key(EditingKey target, ui::Window& window, ui::App& app);
    void install_on_hosts(EditingKey target, ui::Window& window, ui::App& app);
    void export_key(const SshKey& key, ui::Window& window, ui::App& app);
    void import_local(ui::Window& window, ui::App& app);
    void confirm_delete_identity(const SshIdentity& identity, const Uuid& id, ui::Window& window, ui::App& app);
    // `from_context_menu`: asked from the key's right-click menu rather than the row's "Delete".
    void confirm_delete_key(const SshKey& key, const Uuid& id, bool from_context_menu, ui::Window& window, ui::App& app);

    const ui::Entity<primitives::SingleLineInput>& search_input() const { return m_search; }
    const ui::Entity<primitives::SelectState<SortMode>>& sort_select() const { return m_sort; }
    const primitives::DialogHandle<KeyDialog>& key_dialog() const { return m_key_dialog; }
    const primitives::DialogHandle<IdentityDialog>& identity_dialog() const { return m_identity_dialog; }
    const primitives::DialogHandle<LocalSshKeysImportDialog>& import_dialog() const { return m_import_dialog; }
    const primitives::DialogHandle<InstallOnHostsDialog>& install_dialog() const { return m_install_dialog; }
    const ConfirmState& confirm() const { return m_confirm; }
    const std::optional<KeychainListKey>& list_key() const { return m_list_key; }
    const ui::ListState& list_state() const { return m_list; }
    const std::optional<Uuid>& hovered_card() const { return m_cells.hovered(); }

private:
    ui::Entity<primitives::SingleLineInput> m_search;
    ui::Entity<primitives::SelectState<SortMode>> m_sort;
    ui::ListState m_list;
    std::optional<KeychainListKey> m_list_key;
    primitives::DialogHandle<IdentityDialog> m_identity_dialog;
    primitives::DialogHandle<KeyDialog> m_key_dialog;
    primitives::DialogHandle<LocalSshKeysImportDialog> m_import_dialog;
    primitives::DialogHandle<InstallOnHostsDialog> m_install_dialog;
    std::shared_ptr<const primitives::DialogHandle<IdentityDialog>> m_identity_link;
    std::shared_ptr<const primitives::DialogHandle<KeyDialog>> m_key_link;
    std::shared_ptr<const primitives::DialogHandle<LocalSshKeysImportDialog>> m_import_link;
    std::shared_ptr<const primitives::DialogHandle<InstallOnHostsDialog>> m_install_link;
    PendingCell<EditingIdentity> m_editing_identity = pending_cell<EditingIdentity>();
    PendingCell<EditingKey> m_editing_key = pending_cell<EditingKey>();
    PendingCell<EditingKey> m_install_target = pending_cell<EditingKey>();
    PendingCell<std::vector<LocalKeyCandidate>> m_pending_local_keys = pending_cell<std::vector<LocalKeyCandidate>>();
    ConfirmState m_confirm;
    ConflictDialogState m_conflict_dialog;
    // The rows worked out for `m_page_input`; redone when the input changes or a vault write marks them stale.
    std::shared_ptr<const KeychainPage> m_page;
    std::optional<KeychainPageInput> m_page_input;
    ListViewCells m_cells;
};

// Puts the view into the vault view's "Keychain" slot.
void install_keychain_view(ui::App& app);

} // namespace vh::app
