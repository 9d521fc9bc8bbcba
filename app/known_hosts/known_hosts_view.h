// The "Known hosts" section of the vault view: the trusted host keys as cards in a grid, searched by hostname and
// sorted, each deletable from its hovered card; and "Import Local", which offers the entries of this computer's
// known_hosts that the vault lacks in the import dialog.
#pragma once

#include "app/components/confirm.h"
#include "app/known_hosts/known_hosts_import.h"
#include "app/storage/settings.h"
#include "app/vault_lists/conflict_dialog.h"
#include "app/vault_lists/dialog_creation.h"
#include "app/vault_lists/list_view_cells.h"
#include "primitives/dialog/dialog_handle.h"
#include "primitives/select/select_state.h"
#include "primitives/text/single_line_input.h"
#include "ui/list.h"
#include "ui/window.h"

#include <memory>
#include <optional>
#include <utility>

namespace vh::app {

class KnownHostsImportDialog {
public:
    // `skipped`: what the file held that cannot be imported, told under the entries.
    KnownHostsImportDialog(ImportCandidates entries, primitives::DialogHandle<KnownHostsImportDialog> dialog,
                           ui::App& app, std::optional<std::string> skipped = std::nullopt);
    ui::FocusHandle focus_handle() const { return m_focus; }
    const ImportCandidates& entries() const { return m_entries; }
    // Writes every entry in one call into the vault the dialog was opened for: on success a toast and the dialog
    // closes; on failure the error toast and the dialog stays. Nothing while another vault is open.
    void import_clicked(ui::Window& window, ui::App& app);
    ui::AnyElement render(ui::Window& window, ui::Context<KnownHostsImportDialog>& cx);

private:
    ImportCandidates m_entries;
    std::optional<std::string> m_skipped;
    primitives::DialogHandle<KnownHostsImportDialog> m_dialog;
    std::optional<Uuid> m_vault_id;
    ui::FocusHandle m_focus;
    ui::ScrollHandle m_scroll;
};

// "Delete known host?"'s message: the host cut to 48 characters, its port, and the warning.
std::string delete_known_host_message(std::string_view hostname, uint16_t port);

// The parameters of the last list layout: a change returns the list to its top.
struct KnownHostsListKey {
    std::string query;
    uint16_t columns { 1 };
    SortMode sort { SortMode::AlphabeticalAsc };
    bool operator==(const KnownHostsListKey&) const = default;
};

// One card: "host:port", "key type — fingerprint", and the conflict it carries.
struct KnownHostCard {
    std::string hostname;
    std::string address;
    std::string detail;
    uint16_t port { 0 };
    Uuid id;
    std::optional<VaultConflictEntry> conflict;
    std::string lowered_hostname; // what the search looks in
};
inline std::string_view sort_name_key(const KnownHostCard& card) { return card.hostname; }

// Every card of one version of the vault: the known hosts with the conflict-only items, in list order.
std::vector<KnownHostCard> known_host_catalogue(std::span<const VaultEntry<SshKnownHost>> known_hosts,
                                                const VaultConflicts& conflicts);

// The cards one query shows, kept between frames: the matches as indices in the catalogue's order (which the
// next query narrows when it only grew) and the shown cards, sorted.
struct KnownHostsShown {
    std::shared_ptr<const std::vector<KnownHostCard>> catalogue;
    std::string query; // lower-cased
    std::vector<uint32_t> matches;
    std::vector<const KnownHostCard*> cards;
};
// `previous` lends its matches when the catalogue is the same and the query only grew.
KnownHostsShown known_hosts_shown(std::shared_ptr<const std::vector<KnownHostCard>> catalogue, std::string query_lower,
                                  SortMode sort, const KnownHostsShown* previous);

// The cards the view shows: listed (with conflict-only items), filtered by the lower-cased query on the
// lower-cased hostname, sorted.
std::vector<KnownHostCard> known_host_cards(std::span<const VaultEntry<SshKnownHost>> known_hosts,
                                            const VaultConflicts& conflicts, std::string_view query_lower,
                                            SortMode sort);

class KnownHostsView {
public:
    explicit KnownHostsView(ui::Context<KnownHostsView>& cx);
    ui::AnyElement render(ui::Window& window, ui::Context<KnownHostsView>& cx);

    // "Import Local": reads the file on a background task, then a toast or the dialog.
    void import_local(ui::Window& window, ui::App& app);
    // The read's outcome, back on the UI thread; `window` is null once the window is gone. It is checked against
    // the vault the import started in, and dropped when another vault is open by then.
    void finish_import(const Result<LocalKnownHosts>& loaded, ui::Window* window, ui::App& app);
    void confirm_delete(const KnownHostCard& card, ui::Window& window, ui::App& app);

    // For tests and the journeys.
    bool importing() const { return m_importing; }
    const std::vector<const KnownHostCard*>& cards() const { return m_shown->cards; }
    const std::optional<Uuid>& hovered_card() const { return m_cells.hovered(); }
    const ui::ListState& list_state() const { return m_list; }
    const ui::Entity<primitives::SingleLineInput>& search_input() const { return m_search; }
    const ui::Entity<primitives::SelectState<SortMode>>& sort_select() const { return m_sort; }
    const ConfirmState& confirm() const { return m_confirm; }
    const primitives::DialogHandle<KnownHostsImportDialog>& import_dialog() const { return m_import_dialog; }

private:
    bool m_importing = false; // a read is under way: another click waits for it
    std::optional<Uuid> m_import_vault; // the vault open when the read started
    primitives::DialogHandle<KnownHostsImportDialog> m_import_dialog;
    std::shared_ptr<const primitives::DialogHandle<KnownHostsImportDialog>> m_import_link;
    PendingCell<ImportCandidates> m_pending_import = pending_cell<ImportCandidates>();
    PendingCell<std::string> m_pending_skipped = pending_cell<std::string>();
    ConfirmState m_confirm;
    ConflictDialogState m_conflicts;
    ui::Entity<primitives::SingleLineInput> m_search;
    ui::Entity<primitives::SelectState<SortMode>> m_sort;
    std::optional<KnownHostsListKey> m_list_key;
    ui::ListState m_list;
    ListViewCells m_cells;
    // The cards shown for `m_shown_sort` and the query they hold; redone when either changes, and from a new
    // catalogue when the cells say the vault made them stale. Shared with the row closures of the last render.
    std::shared_ptr<const KnownHostsShown> m_shown = std::make_shared<const KnownHostsShown>();
    SortMode m_shown_sort { SortMode::AlphabeticalAsc };
    ui::WeakEntity<KnownHostsView> m_self;
};

// Puts the known hosts view into the vault view's second section.
void install_known_hosts_view(ui::App& app);

} // namespace vh::app
