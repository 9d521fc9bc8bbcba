#include "app/snippets/snippets_view.h"

#include "app/auth_screens/auth_inputs.h"
#include "app/components/app_button.h"
#include "app/components/controls.h"
#include "app/components/form_elements.h"
#include "app/components/scroll_lists.h"
#include "app/components/theme_access.h"
#include "app/components/vault_card.h"
#include "app/shell/app_hosts.h"
#include "app/ssh/search_score.h"
#include "app/storage/settings_state.h"
#include "app/theme/app_theme.h"
#include "app/vault_lists/card_actions.h"
#include "app/vault_lists/dialog_chrome.h"
#include "app/vault_lists/dialog_creation.h"
#include "app/vault_lists/list_page.h"
#include "app/vault_lists/select_options.h"
#include "app/workspace/workspace_views.h"
#include "base/log.h"
#include "primitives/dialog/dialog_anchor.h"
#include "primitives/icon/icon.h"
#include "ui/div.h"
#include "ui/text.h"

#include <algorithm>

namespace vh::app {

namespace {

constexpr std::string_view shared_target = "vornhale::screens::app::shared";

using Click = std::function<void(ui::Window&, ui::App&)>;

ui::AnyElement row_entry(const std::string& card_id, std::string_view child, std::string_view icon, std::string label,
                         Click on_click, ui::App& app)
{
    const ThemeColors& c = theme_colors(app);
    ui::Div entry = ui::div()
                        .id(ui::ElementId::child(ui::ElementId(card_id), child))
                        .flex()
                        .items_center()
                        .gap(ui::rems(0.25f))
                        .px(ui::rems(0.5f))
                        .h(ui::rems(1.5f))
                        .rounded(6)
                        .text_size(ui::rems(0.75f))
                        .hover([bg = to_hsla(with_alpha(c.foreground, 0.1f))](ui::Refinement r) { return std::move(r).bg(bg); })
                        .child(primitives::icon(icon, ui::rems(0.875f), to_hsla(c.muted_foreground)))
                        .child(ui::text(std::move(label)))
                        .on_click([on_click = std::move(on_click)](const ui::ClickEvent&, ui::Window& w, ui::App& a) {
                            w.stop_propagation();
                            on_click(w, a);
                        });
    return with_pointer_cursor(std::move(entry), app);
}

ui::AnyElement header_button(std::string id, std::string_view icon, std::string label, Click on_click,
                             ButtonVariant variant, ui::Window& window, ui::App& app)
{
    ui::Div look = small_button_look()
                       .flex()
                       .items_center()
                       .gap(ui::rems(0.375f))
                       .child(primitives::icon(icon, ui::rems(0.875f)))
                       .child(ui::text(std::move(label)))
                       .on_click([on_click = std::move(on_click)](const ui::ClickEvent&, ui::Window& w, ui::App& a) {
                           w.stop_propagation();
                           on_click(w, a);
                       });
    return app_button(with_pointer_cursor(std::move(look), app), ui::ElementId(std::move(id)), variant, app)
        .render(window, app);
}

struct CardEnv {
    std::shared_ptr<std::optional<Uuid>> dragged;
    std::shared_ptr<std::optional<Uuid>> hovered;
    ConflictDialogState conflicts;
    CollectionDialogState package_dialog;
    ui::WeakEntity<SnippetsView> self;
};

ui::AnyElement package_badge(const ColourPair& colours, float size_rem, ui::App&)
{
    ui::Hsla tint = rgb_to_hsla(colours.colour);
    tint.a = colours.factor;
    return ui::div()
        .flex()
        .items_center()
        .justify_center()
        .flex_shrink_0()
        .size(ui::rems(size_rem))
        .rounded(8)
        .bg(tint)
        .child(primitives::icon("box", ui::rems(size_rem * 0.75f), rgb_to_hsla(colours.colour)));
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
    std::move(card.base).on_hover([self, snippet_id](bool hovered, ui::Window&, ui::App& a) {
        (void)self.update(a, [&](SnippetsView& v, ui::Context<SnippetsView>& c) { v.set_hovered(snippet_id, hovered, c); });
    });
    if (!conflicted) {
        SnippetDrag drag { data.id, data.name, subtitle, width };
        auto dragged = env.dragged;
        std::move(card.base).on_drag(drag, [self, dragged](const SnippetDrag& d, ui::Point, ui::Window&, ui::App& a) {
            *dragged = d.snippet_id;
            (void)self.update(a, [](SnippetsView&, ui::Context<SnippetsView>& c) { c.notify(); });
            return a.new_entity<SnippetDrag>([&] { return d; });
        });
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
        card.actions.push_back(row_entry(id, "delete", "trash", "Delete", [self, data](ui::Window& w, ui::App& a) {
            (void)self.update(a, [&](SnippetsView& v, auto&) { v.confirm_delete_snippet(data, w, a); });
        }, app));
        card.actions.push_back(row_entry(id, "edit", "compose", "Edit", [self, data](ui::Window& w, ui::App& a) {
            (void)self.update(a, [&](SnippetsView& v, auto&) { v.open_edit_snippet(data, w, a); });
        }, app));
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
                           v.drop_snippet_on_package(d.snippet_id, package_id, c);
                       });
                   });
    std::move(card.base)
                    .on_hover([self, package_id](bool hovered, ui::Window&, ui::App& a) {
                        (void)self.update(a, [&](SnippetsView& v, ui::Context<SnippetsView>& c) { v.set_hovered(package_id, hovered, c); });
                    })
                    .on_click([self, package_id](const ui::ClickEvent& e, ui::Window&, ui::App& a) {
                        if (e.up.click_count >= 2)
                            (void)self.update(a, [&](SnippetsView& v, ui::Context<SnippetsView>& c) { v.set_current_package(package_id, c); });
                    });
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
        card.actions.push_back(row_entry(id, "delete", "trash", "Delete", [self, data](ui::Window& w, ui::App& a) {
            (void)self.update(a, [&](SnippetsView& v, auto&) { v.confirm_delete_package(data, w, a); });
        }, app));
        card.actions.push_back(row_entry(id, "edit", "compose", "Edit", [package_dialog, data](ui::Window& w, ui::App& a) {
            open_collection_dialog(package_dialog, CollectionEditTarget { data.name, data.color, data.id }, w, a);
        }, app));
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

float snippet_card_width(float list_width, uint16_t columns)
{
    float gaps = 8.0f * float(std::max<uint16_t>(columns, 1) - 1);
    if (list_width <= gaps)
        return 320;
    return (list_width - gaps) / float(std::max<uint16_t>(columns, 1));
}

ui::AnyElement SnippetDrag::render(ui::Window&, ui::Context<SnippetDrag>& cx)
{
    ui::App& app = cx.app();
    const ThemeColors& c = theme_colors(app);
    ui::Hsla shadow { 0, 0, 0, 0.1f };
    return ui::div()
        .w(ui::px(width))
        .rounded(12)
        .bg(to_hsla(c.surface_strong))
        .shadow({ ui::BoxShadow { shadow, { 0, 4 }, 6, -1 }, ui::BoxShadow { shadow, { 0, 2 }, 4, -2 } })
        .text_color(to_hsla(c.foreground))
        .child(ui::div()
                   .w_full()
                   .flex()
                   .flex_col()
                   .p(ui::rems(0.625f))
                   .min_w(ui::px(0))
                   .child(vault_card_title(name, false, app))
                   .child(vault_card_subtitle(subtitle, app)));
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

void SnippetsView::set_hovered(const Uuid& id, bool hovered, ui::Context<SnippetsView>& cx)
{
    if (m_cells.set_hovered(id, hovered))
        cx.notify();
}

void SnippetsView::drop_snippet_on_package(const Uuid& snippet_id, const Uuid& package_id, ui::Context<SnippetsView>& cx)
{
    m_dragged_snippet->reset();
    VaultContext& vault = app_vault_context(cx.app());
    // Read now: sync may have moved or removed the snippet since the drag began.
    if (auto batch = move_snippet_writes(vault.items().snippets(), snippet_id, package_id))
        if (auto written = write_vault_item(vault, *batch); !written)
            log::error(shared_target, "failed to move snippet into package: {}", written.error().to_string());
    cx.notify();
}

void SnippetsView::open_new_snippet(ui::Window& window, ui::App& app)
{
    m_editing_snippet->reset();
    *m_new_snippet_package = m_cells.open_collection();
    m_snippet_dialog.set_open(true, window, app);
}

void SnippetsView::open_edit_snippet(const SnippetCard& card, ui::Window& window, ui::App& app)
{
    *m_editing_snippet = SnippetEditTarget { Snippet { card.name, card.text, card.package_id }, card.id };
    m_snippet_dialog.set_open(true, window, app);
}

void SnippetsView::confirm_delete_snippet(const SnippetCard& card, ui::Window& window, ui::App& app)
{
    ConfirmOptions options { "Delete snippet?", delete_snippet_message(card.name), "Delete", true };
    Uuid id = card.id;
    open_confirm(m_confirm, std::move(options), window, app, [id](bool confirmed, ui::App& a) {
        if (!confirmed)
            return;
        std::vector<VaultItemWrite> batch { { VaultItemWrite::Delete { VaultItemKind::Snippet, id } } };
        if (auto written = write_vault_item(app_vault_context(a), batch); !written)
            log::error(shared_target, "failed to delete snippet: {}", written.error().to_string());
    });
}

void SnippetsView::confirm_delete_package(const PackageCardData& package, ui::Window& window, ui::App& app)
{
    ConfirmOptions options { "Delete package?", delete_package_message(package.name), "Delete", true };
    Uuid id = package.id;
    auto open = m_cells.open_collection_cell();
    auto self = m_self;
    open_confirm(m_confirm, std::move(options), window, app, [id, open, self](bool confirmed, ui::App& a) {
        if (!confirmed)
            return;
        VaultContext& vault = app_vault_context(a);
        // Its snippets go back to the top level in the same write as the package's deletion.
        std::vector<VaultItemWrite> batch = package_delete_rewrites(vault.items().snippets(), id);
        batch.push_back({ VaultItemWrite::Delete { VaultItemKind::SnippetPackage, id } });
        if (auto written = write_vault_item(vault, batch); !written) {
            log::error(shared_target, "failed to delete snippet_package: {}", written.error().to_string());
            return;
        }
        if (*open == id)
            open->reset();
        (void)self.update(a, [](SnippetsView&, ui::Context<SnippetsView>& c) { c.notify(); });
    });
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
    std::move(split).child(header_button("snippets-new-snippet", "plus", "New snippet", [self](ui::Window& w, ui::App& a) {
        (void)self.update(a, [&](SnippetsView& v, auto&) { v.open_new_snippet(w, a); });
    }, ButtonVariant::Primary, window, app));
    auto package_dialog = m_package_dialog;
    std::move(split).child(list_header_dropdown(
        list_header_trigger(to_hsla(c.muted_foreground)),
        [package_dialog](ui::App&) {
            primitives::MenuItem item = primitives::menu_item_new();
            item.label = "Create package";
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
    SnippetsPageInput input { lower_case_text(m_search.read(app).text.str()), m_cells.open_collection(),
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
    float card_width = snippet_card_width(list_width, columns);

    ListPageOptions options(m_search, m_sort);
    options.empty_state = snippets_empty_state(input.current_package.has_value(), !input.query.empty());
    options.is_empty = page->entries.empty();
    options.body_scrolls_itself = true;
    options = set_header(std::move(options), header(window, app));
    if (!page->entries.empty()) {
        auto env = std::make_shared<const CardEnv>(CardEnv { m_dragged_snippet, m_cells.hovered_cell(), m_conflicts, m_package_dialog, m_self });
        auto row = [env, page, card_width, columns](size_t index, ui::Window& w, ui::App& a) -> ui::AnyElement {
            const SnippetListEntry& entry = page->entries[index];
            if (entry.kind == SnippetListEntry::Kind::Header)
                return ui::div().pt(ui::rems(0.5f)).pb(ui::rems(0.5f)).child(form_field_label(std::string(entry.header), false, a));
            std::vector<ui::AnyElement> cards;
            for (size_t i = entry.start; i < entry.end; ++i)
                cards.push_back(entry.kind == SnippetListEntry::Kind::PackageRow
                                    ? package_card(*env, page->packages[i], w, a)
                                    : snippet_card(*env, page->snippets[i], card_width, w, a));
            return ui::div().w_full().min_w(ui::px(0)).grid(columns).gap(ui::rems(0.5f)).pb(ui::rems(0.5f)).children(std::move(cards));
        };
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
        .child(primitives::DialogAnchor<SnippetDialog>(ui::ElementId("snippet-dialog"))
                   .handle(m_snippet_dialog)
                   .panel_style(panel_width_style(panel_width::snippet,
                                                  [previous = primitives::themed_panel_style()](ui::StyleRefinement r, ui::App& a) {
                                                      return previous && *previous ? (*previous)(std::move(r), a) : r;
                                                  }))
                   .content(std::move(builder))
                   .child([](bool, primitives::DialogHandle<SnippetDialog>) -> ui::AnyElement { return ui::div(); }))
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
