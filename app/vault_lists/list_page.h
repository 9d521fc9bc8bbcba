// The page every vault list view draws: the search row, the view's header controls beside the sort select, and a
// body that is the list or the empty state that fits (scoped, no match, empty). Also the header dropdown the list
// pages share, its trigger, and the marker a row in conflict draws.
#pragma once

#include "app/storage/settings.h"
#include "primitives/context_menu/context_menu_entry.h"
#include "primitives/select/select_state.h"
#include "primitives/text/single_line_input.h"
#include "ui/div.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vh::app {

struct EmptyState {
    std::string icon;
    std::string title;
    std::string description;
    bool operator==(const EmptyState&) const = default;
};

// Filled by the view on every render; each setter takes the record and hands it back.
struct ListPageOptions {
    EmptyState empty_state;
    std::optional<EmptyState> no_match_state;
    std::optional<EmptyState> scoped_state;
    ui::Entity<primitives::SingleLineInput> search_input;
    ui::Entity<primitives::SelectState<SortMode>> sort_select;
    std::optional<ui::AnyElement> header;
    std::optional<ui::AnyElement> top;
    std::optional<ui::AnyElement> body;
    bool is_empty { false };
    bool is_searching { false };
    bool body_scrolls_itself { false };

    ListPageOptions(ui::Entity<primitives::SingleLineInput> search, ui::Entity<primitives::SelectState<SortMode>> sort)
        : search_input(std::move(search)), sort_select(std::move(sort))
    {
    }
    // Out of line: the implicit ones would be compiled into every list view.
    ListPageOptions(ListPageOptions&&) noexcept;
    ListPageOptions& operator=(ListPageOptions&&) noexcept;
    ~ListPageOptions();
};

ListPageOptions set_empty_state(ListPageOptions options, std::string icon, std::string title, std::string description);
// Takes the empty state's icon as it is now, so the empty state is set first.
ListPageOptions set_no_match_state(ListPageOptions options, std::string title, std::string description);
ListPageOptions set_scoped_state(ListPageOptions options, std::string icon, std::string title, std::string description);
ListPageOptions set_header(ListPageOptions options, ui::AnyElement header);
ListPageOptions set_top(ListPageOptions options, ui::AnyElement top);
ListPageOptions set_body(ListPageOptions options, ui::AnyElement body);

// The state an empty list shows: scoped first, then (while searching) no match, else empty; none for a list with
// entries.
std::optional<EmptyState> chosen_empty_state(const ListPageOptions& options);

ui::AnyElement list_page_layout(ListPageOptions options, ui::ScrollHandle body_scroll, ui::Window& window, ui::App& app);

// A search input whose left padding keeps room for the magnifier, with the magnifier drawn in that room, inside the
// field's border. `id` names the row.
ui::Div search_field_with_icon(std::string id, ui::Entity<primitives::SingleLineInput> input, ui::App& app);

// --- the header dropdown ---------------------------------------------------------------------------------------
using ListTriggerBuilder = std::function<ui::AnyElement(ui::App&, bool open)>;
using ListMenuBuilder = std::function<std::vector<primitives::ContextMenuEntry>(ui::App&)>;

// What the dropdown shows when it opens: the entries the view's menu builder makes at that moment. Both builders
// are shared with the dropdown for its lifetime.
struct ListHeaderDropdownContent {
    std::shared_ptr<const ListTriggerBuilder> trigger;
    std::shared_ptr<const ListMenuBuilder> menu;

    std::vector<primitives::ContextMenuEntry> entries(ui::App& app) const { return menu ? (*menu)(app) : std::vector<primitives::ContextMenuEntry> {}; }
};

// One fixed id for every list page (each page has its own parent id).
ui::AnyElement list_header_dropdown(ListTriggerBuilder trigger, ListMenuBuilder menu, ui::App& app);
// The list header trigger: a box holding the "chevron-down" icon in the given colour (the same in every view).
ListTriggerBuilder list_header_trigger(ui::Hsla colour);

// "alert-triangle" at 0.875 rem in the theme's yellow, read each time it is drawn.
ui::AnyElement conflict_marker_icon(ui::App& app);
// A card's name line (0.875 rem, weight 500, cut with an ellipsis; the conflict marker after it when conflicted) and
// its muted 0.75 rem second line.
ui::AnyElement vault_card_title(std::string name, bool conflicted, ui::App& app);
ui::AnyElement vault_card_subtitle(std::string text, ui::App& app);

} // namespace vh::app
