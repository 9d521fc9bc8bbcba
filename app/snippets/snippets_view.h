// The "Snippets" section of the vault view: package and snippet cards in a grid, search with scores, sort, an open
// package, hover actions, dragging a snippet onto a package, and the snippet and package dialogs.
#pragma once

#include "app/components/confirm.h"
#include "app/snippets/snippet_dialog.h"
#include "app/snippets/snippets_model.h"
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

// What a dragged snippet card carries, and the view that draws it under the pointer.
struct SnippetDrag {
    Uuid snippet_id;
    std::string name;
    std::string subtitle;
    float width { 320 };
    ui::AnyElement render(ui::Window& window, ui::Context<SnippetDrag>& cx);
};

class SnippetsView {
public:
    explicit SnippetsView(ui::Context<SnippetsView>& cx);
    ui::AnyElement render(ui::Window& window, ui::Context<SnippetsView>& cx);

    // For tests and the journeys.
    const std::optional<Uuid>& current_package() const { return m_cells.open_collection(); }
    const std::optional<Uuid>& hovered_card() const { return m_cells.hovered(); }
    const ui::ListState& list_state() const { return m_list; }
    const SnippetsPage* page() const { return m_page.get(); }
    const ui::Entity<primitives::SingleLineInput>& search_input() const { return m_search; }
    const ui::Entity<primitives::SelectState<SortMode>>& sort_select() const { return m_sort; }
    const primitives::DialogHandle<SnippetDialog>& snippet_dialog() const { return m_snippet_dialog; }
    const CollectionDialogState& package_dialog() const { return m_package_dialog; }

    void set_current_package(std::optional<Uuid> package, ui::Context<SnippetsView>& cx);
    // The drop of a snippet onto a package: one write, none when the snippet is gone or already there.
    void move_snippet_into_package(const Uuid& snippet_id, const Uuid& package_id, ui::Context<SnippetsView>& cx);
    void open_new_snippet(ui::Window& window, ui::App& app);
    void edit_snippet(const SnippetCard& card, ui::Window& window, ui::App& app);
    void confirm_delete_snippet(const SnippetCard& card, ui::Window& window, ui::App& app);
    void confirm_delete_package(const PackageCardData& package, ui::Window& window, ui::App& app);

private:
    ui::AnyElement header(ui::Window& window, ui::App& app);

    std::optional<SnippetsPageInput> m_list_key;
    primitives::DialogHandle<SnippetDialog> m_snippet_dialog;
    std::shared_ptr<const primitives::DialogHandle<SnippetDialog>> m_snippet_dialog_link;
    CollectionDialogState m_package_dialog;
    SnippetEditCell m_editing_snippet = std::make_shared<std::optional<SnippetEditTarget>>();
    std::shared_ptr<std::optional<Uuid>> m_new_snippet_package = std::make_shared<std::optional<Uuid>>();
    std::shared_ptr<std::optional<Uuid>> m_dragged_snippet = std::make_shared<std::optional<Uuid>>();
    ConfirmState m_confirm;
    ConflictDialogState m_conflicts;
    ui::Entity<primitives::SingleLineInput> m_search;
    ui::Entity<primitives::SelectState<SortMode>> m_sort;
    ui::ListState m_list;
    std::shared_ptr<bool> m_autoscroll_scheduled = std::make_shared<bool>(false);
    ui::WeakEntity<SnippetsView> m_self;
    ListViewCells m_cells;
    // The list worked out for `m_page_input`; redone when it changes or the cells say the vault made it stale.
    std::shared_ptr<const SnippetsPage> m_page;
    std::optional<SnippetsPageInput> m_page_input;
};

// Puts the snippets view into the vault view's fourth section.
void install_snippets_view(ui::App& app);

} // namespace vh::app
