#include "app/known_hosts/known_hosts_view.h"

#include "app/ssh/host_auth.h"

#include "app/components/app_button.h"
#include "app/components/auth_inputs.h"
#include "app/components/controls.h"
#include "app/components/dialog_header.h"
#include "app/components/scroll_lists.h"
#include "app/components/theme_access.h"
#include "app/components/toast_card.h"
#include "app/components/vault_card.h"
#include "app/context/app_hosts.h"
#include "app/context/workspace_views.h"
#include "app/storage/settings_state.h"
#include "app/theme/app_theme.h"
#include "app/vault/vault_context.h"
#include "app/vault_lists/card_actions.h"
#include "app/vault_lists/conflicted.h"
#include "app/vault_lists/dialog_chrome.h"
#include "app/vault_lists/dialog_creation.h"
#include "app/vault_lists/host_key_prompt_dialog.h"
#include "app/vault_lists/list_handlers.h"
#include "app/vault_lists/list_page.h"
#include "app/vault_lists/list_search.h"
#include "app/vault_lists/row_data.h"
#include "app/vault_lists/select_options.h"
#include "app/vault_lists/sorting.h"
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

ui::AnyElement card_text(std::string title, std::string subtitle, bool conflicted, ui::App& app)
{
    return ui::div()
        .flex()
        .flex_col()
        .min_w(ui::px(0))
        .child(vault_card_title(std::move(title), conflicted, app))
        .child(vault_card_subtitle(std::move(subtitle), app));
}

// One known host's card: its address and key line, the hover tracking, and "Delete" (or "Resolve" in conflict)
// on the hovered card.
ui::AnyElement known_host_card(const KnownHostCard& k, const std::shared_ptr<std::optional<Uuid>>& hovered,
                               const ConflictDialogState& conflicts, const ui::WeakEntity<KnownHostsView>& self,
                               ui::Window& window, ui::App& app)
{
    std::string id = k.id.to_string();
    VaultCard card(id);
    (void)track_row_hover(std::move(card.base).min_w(ui::px(0)), hovered, self, k.id);
    card.content = card_text(k.address, k.detail, k.conflict.has_value(), app);
    switch (row_actions_for(k.conflict.has_value(), *hovered, k.id)) {
    case RowActions::Conflict: card.actions.push_back(conflict_resolve_button(conflicts, *k.conflict, window, app)); break;
    case RowActions::Actions:
        append_row_actions(card, RowKind::KnownHost,
            { .remove = [self, k](ui::Window& w, ui::App& a) {
                  (void)self.update(a, [&](KnownHostsView& v, auto&) { v.confirm_delete(k, w, a); });
              } },
            RowActionLook::Entries, app);
        break;
    case RowActions::None: break;
    }
    return std::move(card).render(window, app);
}

ui::AnyElement import_row(const SshKnownHost& entry, ui::App& app)
{
    const ThemeColors& c = theme_colors(app);
    return ui::div()
        .flex()
        .flex_col()
        .gap(ui::rems(0.5f))
        .p(ui::rems(0.5f))
        .rounded(8)
        .border(1)
        .border_color(to_hsla(c.border))
        .child(ui::div()
                   .flex()
                   .flex_row()
                   .items_center()
                   .gap(ui::rems(0.5f))
                   .child(ui::div()
                              .flex_1()
                              .min_w(ui::px(0))
                              .flex()
                              .flex_row()
                              .text_size(ui::rems(0.875f))
                              .child(ui::div().truncate().child(ui::text(entry.hostname)))
                              .child(ui::div()
                                         .flex_shrink_0()
                                         .text_color(to_hsla(c.muted_foreground))
                                         .child(ui::text(":" + std::to_string(entry.port)))))
                   .child(ui::div()
                              .flex_shrink_0()
                              .p(ui::rems(0.375f))
                              .rounded(6)
                              .text_size(ui::rems(0.75f))
                              .bg(to_hsla(with_alpha(c.blue, 0.15f)))
                              .text_color(to_hsla(c.blue))
                              .child(ui::text(host_key_type_label(entry.key_type)))))
        .child(ui::div()
                   .flex()
                   .flex_col()
                   .gap(ui::rems(0.25f))
                   .p(ui::rems(0.375f))
                   .rounded(6)
                   .border(1)
                   .border_color(to_hsla(c.border))
                   .bg(to_hsla(c.surface))
                   .child(ui::div()
                              .text_size(ui::rems(0.75f))
                              .text_color(to_hsla(c.muted_foreground))
                              .child(ui::text("Fingerprint")))
                   .child(ui::div()
                              .text_size(ui::rems(0.75f))
                              .font_family(app.has_global<AppSettingsState>() ? app_settings(app).terminal.font_family
                                                                        : std::string(default_terminal_font_family))
                              .child(ui::text(entry.fingerprint))));
}

} // namespace

// --- the import dialog ---------------------------------------------------------------------------------------

KnownHostsImportDialog::KnownHostsImportDialog(ImportCandidates entries,
                                               primitives::DialogHandle<KnownHostsImportDialog> dialog, ui::App& app,
                                               std::optional<std::string> skipped)
    : m_entries(std::move(entries)), m_skipped(std::move(skipped)), m_dialog(std::move(dialog)),
      m_vault_id(open_vault_id(app)), m_focus(dialog_focus_handle(app))
{
}

void KnownHostsImportDialog::import_clicked(ui::Window& window, ui::App& app)
{
    // The entries were checked against this dialog's vault; another account's must not take them.
    if (open_vault_id(app) != m_vault_id)
        return;
    AppToast toast;
    if (auto written = import_known_hosts(app_vault_context(app), m_entries); !written) {
        toast.kind = ToastKind::Error;
        toast.title = "Known hosts import failed";
        toast.message = written.error().message();
        (void)show_app_toast(app, std::move(toast), &window);
        return;
    }
    toast.kind = ToastKind::Success;
    toast.title = "Known hosts imported";
    toast.message = imported_known_hosts_message(m_entries.size());
    (void)show_app_toast(app, std::move(toast), &window);
    m_dialog.close(app);
}

ui::AnyElement KnownHostsImportDialog::render(ui::Window& window, ui::Context<KnownHostsImportDialog>& cx)
{
    ui::App& app = cx.app();
    const ThemeColors& c = theme_colors(app);
    std::string title = import_known_hosts_title(m_entries.size());
    ui::Div list = ui::div().flex().flex_col().gap(ui::rems(0.5f)).px(ui::rems(1)).pb(ui::rems(1));
    // What the file held besides comes first, where it is read before the list scrolls.
    if (m_skipped)
        std::move(list).child(ui::div()
                                  .id("known-hosts-import-skipped")
                                  .text_size(ui::rems(0.8125f))
                                  .text_color(to_hsla(c.muted_foreground))
                                  .child(ui::text(*m_skipped)));
    for (const auto& e : m_entries)
        std::move(list).child(import_row(e, app));

    auto dialog = m_dialog;
    auto self = cx.weak_entity();
    ui::Div footer = dialog_footer(app);
    std::move(footer)
        .child(list_text_button("known-hosts-import-cancel", "Cancel", std::nullopt, ButtonVariant::Outline,
                           [dialog](ui::Window&, ui::App& a) { dialog.close(a); }, window, app))
        .child(list_text_button("known-hosts-import-confirm", title, std::nullopt, ButtonVariant::Primary,
                           [self](ui::Window& w, ui::App& a) {
                               (void)self.update(a, [&](KnownHostsImportDialog& d, auto&) { d.import_clicked(w, a); });
                           },
                           window, app));
    return ui::div()
        .id("known-hosts-import-dialog")
        .track_focus(m_focus)
        .text_color(to_hsla(c.foreground))
        .flex_col()
        .gap(ui::rems(1))
        .child(dialog_header("import", with_alpha(c.blue, 0.175f), c.blue, title,
                             "Review the local known hosts that will be added to your vault from "
                                 + known_hosts_path_text() + ".",
                             app))
        .child(dialog_scroll_body("dialog-scroll-content", std::move(list), m_scroll, window, app))
        .child(std::move(footer));
}

// --- the view ------------------------------------------------------------------------------------------------

std::string delete_known_host_message(std::string_view hostname, uint16_t port)
{
    return truncate_with_ellipsis(hostname, 48) + ":" + std::to_string(port)
           + " will be removed from your vault. This action cannot be undone.";
}

std::vector<KnownHostCard> known_host_catalogue(std::span<const VaultEntry<SshKnownHost>> known_hosts,
                                                const VaultConflicts& conflicts)
{
    ConflictsByKind by_id = conflicts_of_kind(conflicts, VaultItemKind::SshKnownHost);
    std::vector<VaultEntry<SshKnownHost>> listed = conflicted_items<SshKnownHost>(known_hosts, by_id);
    std::vector<KnownHostCard> out;
    out.reserve(listed.size());
    for (KnownHostRow& row : known_host_rows(listed, {})) {
        std::string lowered = lower_unicode(row.hostname);
        out.push_back(KnownHostCard { std::move(row.hostname), std::move(row.address), std::move(row.detail), row.port,
                                      row.id, conflict_for(by_id, row.id), std::move(lowered) });
    }
    return out;
}

KnownHostsShown known_hosts_shown(std::shared_ptr<const std::vector<KnownHostCard>> catalogue, std::string query_lower,
                                  SortMode sort, const KnownHostsShown* previous)
{
    KnownHostsShown shown;
    shown.catalogue = std::move(catalogue);
    shown.query = std::move(query_lower);
    const std::vector<KnownHostCard>& all = *shown.catalogue;
    bool narrows = previous && previous->catalogue == shown.catalogue && query_narrows(previous->query, shown.query);
    shown.matches = search_candidates(narrows, narrows ? std::span(previous->matches) : std::span<const uint32_t>(),
                                      all.size());
    if (!shown.query.empty())
        std::erase_if(shown.matches,
                      [&](uint32_t i) { return all[i].lowered_hostname.find(shown.query) == std::string::npos; });
    shown.cards.reserve(shown.matches.size());
    for (uint32_t i : shown.matches)
        shown.cards.push_back(&all[i]);
    sort_by_mode(shown.cards, sort);
    return shown;
}

std::vector<KnownHostCard> known_host_cards(std::span<const VaultEntry<SshKnownHost>> known_hosts,
                                            const VaultConflicts& conflicts, std::string_view query_lower,
                                            SortMode sort)
{
    auto catalogue = std::make_shared<const std::vector<KnownHostCard>>(known_host_catalogue(known_hosts, conflicts));
    std::vector<KnownHostCard> out;
    for (const KnownHostCard* card : known_hosts_shown(catalogue, std::string(query_lower), sort, nullptr).cards)
        out.push_back(*card);
    return out;
}

KnownHostsView::KnownHostsView(ui::Context<KnownHostsView>& cx)
    : m_import_link(nullptr), m_confirm(confirm_state_new()), m_conflicts(new_conflict_dialog_state()),
      m_search(new_single_line_input<input::known_hosts_search>(cx.app())),
      m_sort(new_sort_select_state(cx.app(), SortMode::AlphabeticalAsc, std::nullopt)),
      m_list(0, ui::ListAlignment::Top, 64), m_self(cx.weak_entity())
{
    m_import_link = std::make_shared<const primitives::DialogHandle<KnownHostsImportDialog>>(m_import_dialog);
    m_cells.watch(cx, m_search, m_sort, false);
}

namespace {

// The file is read on the background executor: a slow disk or an odd file must not hold the window.
ui::Task<void> known_hosts_import_task(ui::WeakEntity<KnownHostsView> self, uint64_t window_id, ui::AsyncApp cx)
{
    Result<LocalKnownHosts> loaded = co_await cx.background_spawn([] { return load_local_known_hosts(); });
    (void)cx.update([&](ui::App& app) {
        (void)self.update(app, [&](KnownHostsView& v, auto&) { v.finish_import(loaded, app.window_by_id(window_id), app); });
    });
}

} // namespace

void KnownHostsView::import_local(ui::Window& window, ui::App& app)
{
    if (m_importing)
        return;
    m_importing = true;
    m_import_vault = open_vault_id(app);
    app.spawn([self = m_self, window_id = window.id()](ui::AsyncApp cx) {
           return known_hosts_import_task(self, window_id, std::move(cx));
       })
        .detach();
}

void KnownHostsView::finish_import(const Result<LocalKnownHosts>& loaded, ui::Window* window, ui::App& app)
{
    m_importing = false;
    if (!window)
        return; // closed meanwhile
    // Read across a switch of accounts: the file is not checked against, nor offered to, the account now in front.
    if (open_vault_id(app) != m_import_vault)
        return;
    std::string path_text = known_hosts_path_text();
    auto checked = known_hosts_import_check(loaded, path_text, app_vault_context(app).items().known_hosts());
    auto toast = [&](uint8_t kind, std::string title, std::string message) {
        AppToast t;
        t.kind = static_cast<ToastKind>(kind);
        t.title = std::move(title);
        t.message = std::move(message);
        (void)show_app_toast(app, std::move(t), window);
    };
    if (auto* notice = std::get_if<ImportNotice>(&checked)) {
        toast(notice->kind, notice->title, notice->message);
        return;
    }
    // The dialog lists what will be imported, and under it what the file held besides.
    *m_pending_skipped = known_hosts_skipped_text(*loaded);
    *m_pending_import = std::move(std::get<ImportCandidates>(checked));
    m_import_dialog.set_open(true, *window, app);
}

void KnownHostsView::confirm_delete(const KnownHostCard& card, ui::Window& window, ui::App& app)
{
    confirm_delete_item(m_confirm,
                        { std::string(*delete_confirmation_title(RowKind::KnownHost)), delete_known_host_message(card.hostname, card.port),
                          VaultItemKind::SshKnownHost, card.id, shared_target, "ssh_known_host", app_vault_context },
                        window, app);
}

ui::AnyElement KnownHostsView::render(ui::Window& window, ui::Context<KnownHostsView>& cx)
{
    ui::App& app = cx.app();
    const ThemeColors& c = theme_colors(app);
    std::string query = lower_unicode(m_search.read(app).text.str());
    SortMode sort = m_sort.read(app).selected.value_or(SortMode::AlphabeticalAsc);
    uint16_t columns = card_grid_columns(window.viewport_size().width);
    auto catalogue = [](const VaultItems& items, const VaultConflicts& conflicts) {
        return std::make_shared<const std::vector<KnownHostCard>>(known_host_catalogue(items.known_hosts(), conflicts));
    };
    if (m_cells.refresh(m_shown, m_shown->query != query || m_shown_sort != sort, app_vault_context(app).items(), app,
                        catalogue, [&](auto cards, const KnownHostsShown* previous) {
                            return known_hosts_shown(std::move(cards), query, sort, previous);
                        }))
        m_shown_sort = sort;
    std::shared_ptr<const KnownHostsShown> shown = m_shown;
    const std::vector<const KnownHostCard*>* cards = &shown->cards;
    size_t rows = (cards->size() + columns - 1) / columns;

    KnownHostsListKey key { query, columns, sort };
    if (!m_list_key || *m_list_key != key) {
        m_list = ui::ListState(rows, ui::ListAlignment::Top, 64);
        m_list_key = std::move(key);
    } else if (m_list.item_count() != rows) {
        m_list.splice({ 0, m_list.item_count() }, rows);
    }

    auto self = m_self;
    ListPageOptions options(m_search, m_sort);
    options = set_empty_state(std::move(options), "archive-bookmark", "No known hosts...",
                              "Known hosts are added when you connect to a new server and accept its fingerprint.");
    options = set_no_match_state(std::move(options), "No known hosts match", "Try a different search to find a known host.");
    options.is_empty = cards->empty();
    options.is_searching = !query.empty();
    options.body_scrolls_itself = true;
    options = set_header(std::move(options),
                         ui::div().flex().flex_row().items_center().flex_shrink_0().child(list_text_button(
                             "known-hosts-import-local", "Import Local", "import", ButtonVariant::Outline,
                             [self](ui::Window& w, ui::App& a) {
                                 (void)self.update(a, [&](KnownHostsView& v, auto&) { v.import_local(w, a); });
                             },
                             window, app)));
    if (!cards->empty()) {
        auto hovered = m_cells.hovered_cell();
        auto conflict_state = m_conflicts;
        // One collection and no headings: each row is a run of `columns` cards.
        std::vector<VaultListRow> plan;
        plan.reserve(rows);
        for (size_t s = 0; s < cards->size(); s += columns)
            plan.push_back({ VaultListRow::Kind::FirstSectionCards, {}, s, std::min<size_t>(s + columns, cards->size()) });
        auto context = std::make_shared<const ListRowContext>(ListRowContext {
            std::move(plan), cards->size(), 0, columns,
            [shown, hovered, conflict_state, self](size_t i, ui::Window& w, ui::App& a) {
                return known_host_card(*shown->cards[i], hovered, conflict_state, self, w, a);
            },
            {} });
        auto row = [context](size_t index, ui::Window& w, ui::App& a) { return build_list_row(*context, index, w, a); };
        options = set_body(std::move(options), scrollable_list(rows, m_list, app, std::move(row)));
    }

    std::weak_ptr<const primitives::DialogHandle<KnownHostsImportDialog>> link = m_import_link;
    auto pending = m_pending_import;
    auto skipped_cell = m_pending_skipped;
    auto builder = [link, pending, skipped_cell](ui::Window&, ui::App& a) -> std::optional<ui::Entity<KnownHostsImportDialog>> {
        auto handle = link.lock();
        std::optional<ImportCandidates> entries = take_pending(pending);
        std::optional<std::string> skipped = take_pending(skipped_cell);
        if (!handle || !entries)
            return std::nullopt;
        return a.new_entity<KnownHostsImportDialog>(
            [&] { return KnownHostsImportDialog(std::move(*entries), *handle, a, std::move(skipped)); });
    };
    return ui::div()
        .id("known-hosts-view")
        .size_full()
        .flex()
        .flex_col()
        .text_color(to_hsla(c.foreground))
        .child(list_page_layout(std::move(options), ui::ScrollHandle(), window, app))
        .child(list_dialog_anchor<KnownHostsImportDialog>("known-hosts-import", m_import_dialog, panel_width::known_hosts_import,
                                                           std::move(builder)))
        .child(conflict_dialog_anchor(m_conflicts))
        .child(Confirm { m_confirm }.render(window, app));
}

void install_known_hosts_view(ui::App& app)
{
    workspace_view_constructors(app).sections[1] = [](ui::Window&, ui::App& a) {
        return ui::AnyView(a.new_entity<KnownHostsView>([](ui::Context<KnownHostsView>& cx) { return KnownHostsView(cx); }));
    };
}

} // namespace vh::app
