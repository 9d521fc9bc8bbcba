#include "app/snippets/snippets_view.h"

#include "app/components/app_button.h"
#include "app/components/auth_inputs.h"
#include "app/components/controls.h"
#include "app/components/form_elements.h"
#include "app/components/scroll_lists.h"
#include "app/components/theme_access.h"
#include "app/components/vault_card.h"
#include "app/context/app_hosts.h"
#include "app/context/workspace_views.h"
#include "app/storage/settings_state.h"
#include "app/theme/app_theme.h"
#include "app/vault_lists/card_actions.h"
#include "app/vault_lists/dialog_chrome.h"
#include "app/vault_lists/dialog_creation.h"
#include "app/vault_lists/list_handlers.h"
#include "app/vault_lists/list_page.h"
#include "app/vault_lists/select_options.h"
#include "base/log.h"
#include "base/utf8.h"
#include "primitives/dialog/dialog_anchor.h"
#include "primitives/icon/icon.h"
#include "ui/div.h"
#include "ui/text.h"

#include <algorithm>

namespace vh::app {

namespace {

constexpr std::string_view shared_target = "vornhale::screens::app::shared";
constexpr std::string_view snippets_view_target = "vornhale::screens::app::snippets::view";

struct CardEnv {
    std::shared_ptr<std::optional<Uuid>> dragged;
    std::shared_ptr<std::optional<Uuid>> hovered;
    std::shared_ptr<std::optional<Uuid>> open_package;
    ConflictDialogState conflicts;
    CollectionDialogState package_dialog;
    ui::WeakEntity<SnippetsView> self;
};

ui::AnyElement package_badge(const ColourPair& colours, float size_rem, ui::App&)
{
    ui::Hsla tint = to_hsla(colours.colour);
    tint.a = colours.factor;
    return ui::div()
        .flex()
        .items_center()
        .justify_center()
        .flex_shrink_0()
        .size(ui::rems(size_rem))
        .rounded(8)
        .bg(tint)
        .child(primitives::icon("box", ui::rems(size_rem * 0.75f), to_hsla(colours.colour)));
}

ui::AnyElement snippet_card(const CardEnv& env, const SnippetRow& row, float width, ui::Window& window, ui::App& app)
{
    const SnippetCard& data = *row.card;
    std::string subtitle(row.subtitle());
    std::string id = data.id.to_string();
    bool conflicted = data.conflict.has_value();
    auto self = env.self;
    Uuid snippet_id = data.id;

    VaultCard card(id);
    std::move(card.base).min_w(ui::px(0));
    // The dragged card keeps its place in the grid, unseen.
    if (*env.dragged == data.id)
        std::move(card.base).opacity(0);
    (void)track_row_hover(std::move(card.base), env.hovered, self, snippet_id);
    if (!conflicted) {
        SnippetDrag drag { data.id, data.name, subtitle, width };
        (void)start_card_drag(std::move(card.base), std::move(drag), data.id, env.dragged, self);
    }
    card.content = ui::AnyElement(ui::div()
                                      .flex()
                                      .flex_col()
                                      .min_w(ui::px(0))
                                      .child(vault_card_title(data.name, conflicted, app))
                                      .child(vault_card_subtitle(subtitle, app)));
    switch (row_actions_for(conflicted, *env.hovered, data.id)) {
    case RowActions::Conflict: card.actions.push_back(conflict_resolve_button(env.conflicts, *data.conflict, window, app)); break;
    case RowActions::Actions:
        append_row_actions(card, RowKind::Snippet,
            { .remove = [self, data](ui::Window& w, ui::App& a) {
                  (void)self.update(a, [&](SnippetsView& v, auto&) { v.confirm_delete_snippet(data, w, a); });
              },
              .edit = [self, data](ui::Window& w, ui::App& a) {
                  (void)self.update(a, [&](SnippetsView& v, auto&) { v.edit_snippet(data, w, a); });
              } },
            RowActionLook::Entries, app);
        break;
    case RowActions::None: break;
    }
    return std::move(card).render(window, app);
}

ui::AnyElement package_card(const CardEnv& env, const PackageCardData& data, ui::Window& window, ui::App& app)
{
    const ThemeColors& theme = theme_colors(app);
    bool conflicted = data.conflict.has_value();
    auto self = env.self;
    Uuid package_id = data.id;
    std::string id = data.id.to_string();

    VaultCard card(id);
    std::move(card.base).min_w(ui::px(0));
    if (!conflicted)
        std::move(card.base)
            .drag_over<SnippetDrag>([tint = drop_tint(theme)](ui::Refinement r, const SnippetDrag&) { return std::move(r).bg(tint); })
            .on_drop<SnippetDrag>([self, package_id](const SnippetDrag& d, ui::Window&, ui::App& a) {
                       (void)self.update(a, [&](SnippetsView& v, ui::Context<SnippetsView>& c) {
                           v.move_snippet_into_package(d.snippet_id, package_id, c);
                       });
                   });
    (void)open_group_on_double_click(track_row_hover(std::move(card.base), env.hovered, self, package_id),
                                     env.open_package, self, package_id);
    card.leading = package_badge(data.colours, 2, app);
    card.content = ui::AnyElement(ui::div()
                                      .flex()
                                      .flex_col()
                                      .min_w(ui::px(0))
                                      .child(vault_card_title(data.name, conflicted, app))
                                      .child(vault_card_subtitle(data.count_label, app)));
    switch (row_actions_for(conflicted, *env.hovered, data.id)) {
    case RowActions::Conflict: card.actions.push_back(conflict_resolve_button(env.conflicts, *data.conflict, window, app)); break;
    case RowActions::Actions: {
        auto package_dialog = env.package_dialog;
        append_row_actions(card, RowKind::SnippetPackage,
            { .remove = [self, data](ui::Window& w, ui::App& a) {
                  (void)self.update(a, [&](SnippetsView& v, auto&) { v.confirm_delete_package(data, w, a); });
              },
              .edit = [package_dialog, data](ui::Window& w, ui::App& a) {
                  open_collection_dialog(package_dialog, CollectionEditTarget { data.name, data.color, data.id }, w, a);
              } },
            RowActionLook::Entries, app);
        break;
    }
    case RowActions::None: break;
    }
    return std::move(card).render(window, app);
}

EmptyState snippets_empty_state(bool package_open, bool searching)
{
    if (package_open)
        return searching ? EmptyState { "brackets-curly", "No snippets in this package match",
                                        "Try a different search to find a snippet in this package." }
                         : EmptyState { "brackets-curly", "No snippets in this package yet",
                                        "Add a snippet to this package and it will show up here." };
    return searching ? EmptyState { "brackets-curly", "No snippets match", "Try a different search to find a snippet." }
                     : EmptyState { "brackets-curly", "No snippets or packages yet",
                                    "Save reusable terminal commands and notes in your vault." };
}

} // namespace

ui::AnyElement SnippetDrag::render(ui::Window&, ui::Context<SnippetDrag>& cx)
{
    ui::App& app = cx.app();
    return drag_preview_card(width, std::nullopt, vault_card_title(name, false, app), vault_card_subtitle(subtitle, app),
                             app);
}

SnippetsView::SnippetsView(ui::Context<SnippetsView>& cx)
    : m_snippet_dialog_link(nullptr), m_package_dialog(new_collection_dialog_state()), m_confirm(confirm_state_new()),
      m_conflicts(new_conflict_dialog_state()), m_search(new_single_line_input<input::snippets_search>(cx.app())),
      m_sort(new_sort_select_state(cx.app(),
                                   cx.app().has_global<AppSettingsState>() ? app_settings(cx.app()).snippets.sort_mode
                                                                           : SortMode::NewToOld,
                                   SortSection::Snippets)),
      m_list(0, ui::ListAlignment::Top, 64), m_self(cx.weak_entity())
{
    m_snippet_dialog_link = std::make_shared<const primitives::DialogHandle<SnippetDialog>>(m_snippet_dialog);
    m_cells.watch(cx, m_search, m_sort, true);
}

void SnippetsView::set_current_package(std::optional<Uuid> package, ui::Context<SnippetsView>& cx)
{
    if (m_cells.set_open_collection(package))
        cx.notify();
}

void SnippetsView::move_snippet_into_package(const Uuid& snippet_id, const Uuid& package_id, ui::Context<SnippetsView>& cx)
{
    m_dragged_snippet->reset();
    VaultContext& vault = app_vault_context(cx.app());
    // Read now: sync may have moved or removed the snippet since the drag began.
    if (auto batch = move_snippet_writes(vault.items().snippets(), snippet_id, package_id))
        if (auto written = write_vault_item(vault, *batch); !written)
            log::error(snippets_view_target, "failed to move snippet into package: {}", written.error().to_string());
    cx.notify();
}

void SnippetsView::open_new_snippet(ui::Window& window, ui::App& app)
{
    m_editing_snippet->reset();
    *m_new_snippet_package = m_cells.open_collection();
    m_snippet_dialog.set_open(true, window, app);
}

void SnippetsView::edit_snippet(const SnippetCard& card, ui::Window& window, ui::App& app)
{
    *m_editing_snippet = SnippetEditTarget { Snippet { card.name, card.text, card.package_id }, card.id };
    m_snippet_dialog.set_open(true, window, app);
}

void SnippetsView::confirm_delete_snippet(const SnippetCard& card, ui::Window& window, ui::App& app)
{
    confirm_delete_item(m_confirm,
                        { std::string(*delete_confirmation_title(RowKind::Snippet)), delete_snippet_message(card.name), VaultItemKind::Snippet, card.id,
                          shared_target, "snippet", app_vault_context },
                        window, app);
}

void SnippetsView::confirm_delete_package(const PackageCardData& package, ui::Window& window, ui::App& app)
{
    // Its snippets go back to the top level in the same write as the package's deletion.
    auto writes = [](const VaultItems& items, const Uuid& id) {
        std::vector<VaultItemWrite> batch = package_delete_rewrites(items.snippets(), id);
        batch.push_back({ VaultItemWrite::Delete { VaultItemKind::SnippetPackage, id } });
        return batch;
    };
    confirm_delete_collection(
        m_confirm,
        { "Delete package?", delete_package_message(package.name), package.id, writes, snippets_view_target, "package",
          app_vault_context },
        m_cells.open_collection_cell(),
        [self = m_self](ui::App& a) { (void)self.update(a, [](SnippetsView&, ui::Context<SnippetsView>& c) { c.notify(); }); },
        window, app);
}

ui::AnyElement SnippetsView::header(ui::Window& window, ui::App& app)
{
    const ThemeColors& c = theme_colors(app);
    auto self = m_self;
    ui::Div row = ui::div().flex().flex_row().items_center().gap(ui::rems(0.5f)).min_w(ui::px(0)).flex_1();
    if (m_page && m_page->open_package) {
        const SnippetPackage& package = m_page->open_package->record;
        auto all = ui::div()
                       .id("snippets-all-snippets")
                       .text_size(ui::rems(0.875f))
                       .text_color(to_hsla(c.muted_foreground))
                       .child(ui::text("All Snippets"))
                       .on_click([self](const ui::ClickEvent&, ui::Window& w, ui::App& a) {
                           w.stop_propagation();
                           (void)self.update(a, [](SnippetsView& v, ui::Context<SnippetsView>& cx) { v.set_current_package(std::nullopt, cx); });
                       });
        std::move(row)
            .child(with_pointer_cursor(std::move(all), app))
            .child(ui::div().text_size(ui::rems(0.875f)).text_color(to_hsla(c.muted_foreground)).child(ui::text("/")))
            .child(package_badge(collection_colour_pair(package.color, c), 1.25f, app))
            .child(ui::div().text_size(ui::rems(0.875f)).truncate().child(ui::text(package.name)));
    }
    ui::Div split = ui::div().flex().flex_row().items_center().gap(ui::px(1)).flex_shrink_0();
    std::move(split).child(list_text_button("snippets-new-snippet", "New snippet", "plus", ButtonVariant::Primary,
                                              [self](ui::Window& w, ui::App& a) {
                                                  (void)self.update(a, [&](SnippetsView& v, auto&) { v.open_new_snippet(w, a); });
                                              },
                                              window, app));
    auto package_dialog = m_package_dialog;
    std::move(split).child(list_header_dropdown(
        list_header_trigger(to_hsla(c.muted_foreground)),
        [package_dialog](ui::App&) {
            primitives::MenuItem item = primitives::menu_item_new();
            item.label = "Create package";
            item.label_children.push_back([]() -> ui::AnyElement { return primitives::icon("box", ui::rems(0.875f)); });
            item.label_children.push_back([]() -> ui::AnyElement { return ui::AnyElement("Create package"); });
            item.on_click = [package_dialog](ui::Window& w, ui::App& a) { open_collection_dialog(package_dialog, std::nullopt, w, a); };
            return std::vector<primitives::ContextMenuEntry> { std::move(item) };
        },
        app));
    return ui::div().flex().flex_row().items_center().w_full().gap(ui::rems(0.5f)).child(std::move(row)).child(std::move(split));
}

ui::AnyElement SnippetsView::render(ui::Window& window, ui::Context<SnippetsView>& cx)
{
    ui::App& app = cx.app();
    if (!window.has_active_drag())
        m_dragged_snippet->reset();

    uint16_t columns = card_grid_columns(window.viewport_size().width);
    SnippetsPageInput input { lower_unicode(m_search.read(app).text.str()), m_cells.open_collection(),
                              m_sort.read(app).selected.value_or(SortMode::NewToOld), columns };
    if (m_cells.refresh(m_page, m_page_input != input, app_vault_context(app).items(), app, snippets_catalogue,
                        [&](auto catalogue, const SnippetsPage* previous) {
                            return snippets_page(std::move(catalogue), theme_colors(app), input, previous);
                        })) {
        if (m_page->open_package_gone) {
            (void)m_cells.set_open_collection(std::nullopt);
            input.current_package.reset();
        }
        m_page_input = input;
    }
    std::shared_ptr<const SnippetsPage> page = m_page;

    if (!m_list_key || *m_list_key != input) {
        m_list = ui::ListState(page->entries.size(), ui::ListAlignment::Top, 64);
        m_list_key = input;
    } else if (m_list.item_count() != page->entries.size()) {
        m_list.splice({ 0, m_list.item_count() }, page->entries.size());
    }
    float list_width = list_rows_width(m_list, window);
    float card_width = card_grid_card_width(list_width, columns);

    ListPageOptions options(m_search, m_sort);
    options.empty_state = snippets_empty_state(input.current_package.has_value(), !input.query.empty());
    options.is_empty = page->entries.empty();
    options.body_scrolls_itself = true;
    options = set_header(std::move(options), header(window, app));
    if (!page->entries.empty()) {
        auto env = std::make_shared<const CardEnv>(CardEnv { m_dragged_snippet, m_cells.hovered_cell(), m_cells.open_collection_cell(), m_conflicts, m_package_dialog, m_self });
        auto context = std::make_shared<const ListRowContext>(ListRowContext {
            page->entries, page->packages.size(), page->snippets.size(), columns,
            [env, page](size_t i, ui::Window& w, ui::App& a) { return package_card(*env, page->packages[i], w, a); },
            [env, page, card_width](size_t i, ui::Window& w, ui::App& a) {
                return snippet_card(*env, page->snippets[i], card_width, w, a);
            } });
        auto row = [context](size_t index, ui::Window& w, ui::App& a) { return build_list_row(*context, index, w, a); };
        options = set_body(std::move(options), with_drag_autoscroll<SnippetDrag>(scrollable_list(page->entries.size(), m_list, app, std::move(row)),
                                                                             m_list, m_autoscroll_scheduled));
    }

    auto edit = m_editing_snippet;
    auto package = m_new_snippet_package;
    std::weak_ptr<const primitives::DialogHandle<SnippetDialog>> link = m_snippet_dialog_link;
    auto builder = [link, edit, package](ui::Window&, ui::App& a) -> std::optional<ui::Entity<SnippetDialog>> {
        auto handle = link.lock();
        if (!handle)
            return std::nullopt;
        std::optional<Uuid> preselect = take_pending(package);
        return a.new_entity<SnippetDialog>(
            [&](ui::Context<SnippetDialog>& dcx) { return SnippetDialog(*handle, edit, preselect, dcx); });
    };

    return ui::div()
        .id("snippets-view")
        .size_full()
        .flex()
        .flex_col()
        .text_color(to_hsla(theme_colors(app).foreground))
        .child(list_page_layout(std::move(options), ui::ScrollHandle(), window, app))
        .child(list_dialog_anchor<SnippetDialog>("snippet-dialog", m_snippet_dialog, panel_width::snippet, std::move(builder)))
        .child(collection_dialog_anchor(m_package_dialog, package_dialog_texts()))
        .child(conflict_dialog_anchor(m_conflicts))
        .child(Confirm { m_confirm }.render(window, app));
}

void install_snippets_view(ui::App& app)
{
    workspace_view_constructors(app).sections[3] = [](ui::Window&, ui::App& a) {
        return ui::AnyView(a.new_entity<SnippetsView>([](ui::Context<SnippetsView>& cx) { return SnippetsView(cx); }));
    };
}

} // namespace vh::app
