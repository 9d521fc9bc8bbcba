/*
 * Shows login profiles and SSH keys as one searchable, sorted grid of cards and starts every
 * action on them. Vault items become KeychainRows once per vault version; each query, sort or
 * column change builds a KeychainPage over them, whose plan tells the list which heading or run of
 * cards each line holds. Card buttons and menus call back into the view through a weak handle. The
 * view then fills a shared cell and opens a dialog, and the builder made in render reads that
 * cell, so the cell has to be filled before the dialog opens.
 */
#include "app/keychain/keychain_view.h"

#include "app/components/app_button.h"
#include "app/components/auth_inputs.h"
#include "app/components/form_elements.h"
#include "app/components/scroll_lists.h"
#include "app/components/theme_access.h"
#include "app/components/toast_card.h"
#include "app/components/vault_card.h"
#include "app/context/app_hosts.h"
#include "app/context/workspace_views.h"
#include "app/keychain/identity_dialog.h"
#include "app/keychain/install_hosts_dialog.h"
#include "app/keychain/key_dialog.h"
#include "app/keychain/key_export.h"
#include "app/keychain/local_keys_dialog.h"
#include "app/storage/settings_state.h"
#include "app/theme/app_theme.h"
#include "app/vault/payload.h"
#include "app/vault/vault_store.h"
#include "app/vault_lists/card_actions.h"
#include "app/vault_lists/conflicted.h"
#include "app/vault_lists/dialog_chrome.h"
#include "app/vault_lists/list_handlers.h"
#include "app/vault_lists/list_page.h"
#include "app/vault_lists/list_search.h"
#include "app/vault_lists/row_data.h"
#include "app/vault_lists/select_options.h"
#include "app/vault_lists/sorting.h"
#include "base/log.h"
#include "base/utf8.h"
#include "primitives/context_menu/context_menu.h"
#include "primitives/dialog/dialog_anchor.h"
#include "primitives/icon/icon.h"
#include "ui/div.h"
#include "ui/text.h"

#include <algorithm>

namespace vh::app {

namespace {

// Log target for deletions started from a key's context menu; row buttons use
// item_delete_log_target instead.
constexpr std::string_view view_target = "vornhale::screens::app::keychain::view";

// Uses one colour twice: at 17.5 percent opacity for the tile and at its own strength for the icon
// on top.
ui::AnyElement card_tile(std::string_view icon, const Rgba& colour)
{
    ui::Hsla fill = to_hsla(colour);
    fill.a = 0.175f;
    return ui::div()
        .flex()
        .items_center()
        .justify_center()
        .flex_shrink_0()
        .size(ui::rems(2))
        .rounded(8)
        .bg(fill)
        .child(primitives::icon(icon, ui::rems(1.125f), to_hsla(colour)));
}

using Click = std::function<void(ui::Window&, ui::App&)>;

// A content builder that reaches the dialog's own handle through the view's link: the handle stores the builder,
// so a strong copy inside it would keep the handle alive for ever.
template<typename V, typename Make>
primitives::ContentBuilder<V> linked_builder(const std::shared_ptr<const primitives::DialogHandle<V>>& link, Make make)
{
    // The link lives as long as the view does. Once the view is gone the lock fails and the
    // builder returns no content rather than using a dead handle. make gets a reference to the
    // handle and takes its own copy for the dialog it creates.
    std::weak_ptr<const primitives::DialogHandle<V>> weak = link;
    return [weak, make = std::move(make)](ui::Window& w, ui::App& a) -> std::optional<ui::Entity<V>> {
        auto handle = weak.lock();
        if (!handle)
            return std::nullopt;
        return make(*handle, w, a);
    };
}

void show_notice(const KeychainNotice& notice, ui::Window* window, ui::App& app)
{
    AppToast toast;
    // Each notice kind has its own case and there is no default, so a compiler can warn when a new
    // kind is added without a toast kind.
    switch (notice.kind) {
    case NoticeKind::Information: toast.kind = ToastKind::Info; break;
    case NoticeKind::Success: toast.kind = ToastKind::Success; break;
    case NoticeKind::Warning: toast.kind = ToastKind::Warning; break;
    case NoticeKind::Error: toast.kind = ToastKind::Error; break;
    }
    toast.title = notice.title;
    toast.message = notice.message;
    (void)show_app_toast(app, std::move(toast), window);
}

// What one render's cards share with the view.
struct CardEnv {
    // The cell itself is shared, not its value, so a card built later in the list reads the row
    // that is hovered at that moment.
    std::shared_ptr<std::optional<Uuid>> hovered;
    ConflictDialogState conflicts;
    // Weak, because the handlers made from it are kept in elements and menus; a strong handle
    // there could keep the view alive.
    ui::WeakEntity<KeychainView> self;
    Rgba tile;
    float width { 0 };
};

// The item id names the card element and also identifies it to the hover tracking, so both follow
// the item when sorting moves it. The fixed width without shrinking keeps the cards of a line in
// equal columns.
VaultCard card_base(const CardEnv& env, const Uuid& id)
{
    VaultCard card(id.to_string());
    auto self = env.self;
    (void)track_row_hover(std::move(card.base).id(id.to_string()).w(ui::px(env.width)).flex_shrink_0(), env.hovered,
                          self, id);
    return card;
}

ui::AnyElement identity_card(const CardEnv& env, const IdentityRowData& row, ui::Window& window, ui::App& app)
{
    bool conflicted = row.conflict.has_value();
    VaultCard card = card_base(env, row.id);
    card.leading = card_tile("id-badge", env.tile);
    // The builder calls change the element in place, so their result can be dropped and the same
    // variable used again. The column is finished this way before it is moved into the card.
    ui::Div content = ui::div().flex().flex_col().min_w(ui::px(0)).child(vault_card_title(row.record.name, conflicted, app));
    if (!row.record.username.empty())
        std::move(content).child(vault_card_subtitle(row.record.username, app));
    card.content = ui::AnyElement(std::move(content));
    auto self = env.self;
    switch (row_actions_for(conflicted, *env.hovered, row.id)) {
    case RowActions::Conflict:
        // The dereference relies on row_actions_for returning Conflict only when it was told the
        // row is conflicted, which is when the optional holds a value.
        card.actions.push_back(conflict_resolve_button(env.conflicts, *row.conflict, window, app));
        break;
    case RowActions::Actions: {
        // The handlers take a copy of the record and id. The row belongs to the current page,
        // which a vault change can replace before the button is clicked.
        EditingIdentity target { row.record, row.id };
        append_row_actions(card, RowKind::Profile,
            { .remove = [self, target](ui::Window& w, ui::App& a) {
                  (void)self.update(a, [&](KeychainView& v, auto&) {
                      v.confirm_delete_identity(target.identity, target.id, w, a);
                  });
              },
              .edit = [self, target](ui::Window& w, ui::App& a) {
                  (void)self.update(a, [&](KeychainView& v, auto&) { v.edit_identity(target, w, a); });
              } },
            RowActionLook::Entries, app);
        break;
    }
    case RowActions::None: break;
    }
    return std::move(card).render(window, app);
}

// Builds the menu of one key card. Every handler copies the row and reaches the view through the
// weak handle, because the entries outlive this call. Delete passes true to confirm_delete_key,
// which marks it as coming from the menu and changes how it is logged.
std::vector<primitives::ContextMenuEntry> key_menu_entries(const EditingKey& row, const ui::WeakEntity<KeychainView>& self,
                                                           ui::App& app)
{
    const ThemeColors& c = theme_colors(app);
    // The label is drawn from its children: the icon, then the text (tinted like the icon for "Delete").
    auto item = [&](std::string label, std::string_view icon, const Rgba& colour, Click fn) {
        primitives::MenuItem m = primitives::menu_item_new();
        m.label = label;
        m.on_click = std::move(fn);
        std::string icon_name(icon);
        ui::Hsla tint = to_hsla(colour);
        // The tint depends on the exact label text, so renaming the "Delete" entry would also turn
        // its text back to the normal colour.
        std::optional<ui::Hsla> text_tint = label == "Delete" ? std::optional(tint) : std::nullopt;
        m.label_children.push_back([icon_name, tint]() -> ui::AnyElement {
            return primitives::icon(icon_name, ui::rems(0.875f), tint);
        });
        m.label_children.push_back([label, text_tint]() -> ui::AnyElement {
            ui::Div text = ui::div().child(ui::text(label));
            if (text_tint)
                std::move(text).text_color(*text_tint);
            return text;
        });
        return primitives::ContextMenuEntry(std::move(m));
    };
    std::vector<primitives::ContextMenuEntry> entries;
    entries.push_back(item("Install on hosts", "server", c.muted_foreground, [self, row](ui::Window& w, ui::App& a) {
        (void)self.update(a, [&](KeychainView& v, auto&) { v.install_on_hosts(row, w, a); });
    }));
    entries.push_back(item("Export to this computer", "upload", c.muted_foreground, [self, row](ui::Window& w, ui::App& a) {
        (void)self.update(a, [&](KeychainView& v, auto&) { v.export_key(row.key, w, a); });
    }));
    entries.push_back(primitives::MenuSeparator {});
    entries.push_back(item("Edit", "compose", c.muted_foreground, [self, row](ui::Window& w, ui::App& a) {
        (void)self.update(a, [&](KeychainView& v, auto&) { v.edit_key(row, w, a); });
    }));
    entries.push_back(item("Delete", "trash", c.red, [self, row](ui::Window& w, ui::App& a) {
        (void)self.update(a, [&](KeychainView& v, auto&) { v.confirm_delete_key(row.key, row.id, true, w, a); });
    }));
    return entries;
}

// Works like a profile card with a right-click menu added. The menu is attached whatever the row's
// state, so a conflicted key, or one without visible buttons, can still be installed, exported,
// edited or deleted from it.
ui::AnyElement key_card(const CardEnv& env, const KeyRowData& row, ui::Window& window, ui::App& app)
{
    bool conflicted = row.conflict.has_value();
    VaultCard card = card_base(env, row.id);
    card.leading = card_tile("key", env.tile);
    ui::Div content = ui::div().flex().flex_col().min_w(ui::px(0)).child(vault_card_title(row.record.name, conflicted, app));
    if (!row.record.fingerprint.empty())
        std::move(content).child(vault_card_subtitle(row.record.fingerprint, app));
    card.content = ui::AnyElement(std::move(content));
    auto self = env.self;
    EditingKey target { row.record, row.id };
    switch (row_actions_for(conflicted, *env.hovered, row.id)) {
    case RowActions::Conflict:
        card.actions.push_back(conflict_resolve_button(env.conflicts, *row.conflict, window, app));
        break;
    // These buttons are added further down, after the menu has been attached to the card.
    case RowActions::Actions: break;
    case RowActions::None: break;
    }
    std::string id_text = row.id.to_string();
    // The menu's handle is kept under the key's id rather than its position, so sorting or
    // searching does not pass an open menu on to another card.
    auto menu_state = window.use_keyed_state<primitives::ContextMenuHandle>(ui::ElementId("key-ctx-" + id_text),
                                                                            [] { return primitives::ContextMenuHandle(); });
    primitives::ContextMenuHandle menu = menu_state.read(app);
    std::move(card.base).on_mouse_down(ui::MouseButton::Right, [menu](const ui::MouseDownEvent& ev, ui::Window& w, ui::App& a) {
        // Stops the right-click here, so that nothing behind the card reacts to it as well.
        w.stop_propagation();
        // A second right-click on the row closes its menu rather than moving it.
        menu.toggle_at(ui::Bounds { ev.position, { 0, 0 } }, w, a);
    });
    std::move(card.base).child(primitives::ContextMenu(ui::ElementId("key-ctx-menu-" + id_text))
                                   .handle(menu)
                                   .styles(app_menu_style(app))
                                   .entries(key_menu_entries(target, self, app))
                                   .into_element());
    // The same question as in the switch, asked with the same inputs. The actions go on last, just
    // before the card is rendered.
    if (row_actions_for(conflicted, *env.hovered, row.id) == RowActions::Actions)
        append_row_actions(card, RowKind::SshKey,
            { .remove = [self, target](ui::Window& w, ui::App& a) {
                  (void)self.update(a, [&](KeychainView& v, auto&) {
                      v.confirm_delete_key(target.key, target.id, false, w, a);
                  });
              },
              .edit = [self, target](ui::Window& w, ui::App& a) {
                  (void)self.update(a, [&](KeychainView& v, auto&) { v.edit_key(target, w, a); });
              } },
            RowActionLook::Entries, app);
    return std::move(card).render(window, app);
}

// The view as the local key scan sees it.
class ScanReport final : public LocalKeyScanView {
public:
    ScanReport(KeychainView& view, PendingCell<std::vector<LocalKeyCandidate>> cell,
               primitives::DialogHandle<LocalSshKeysImportDialog> dialog, ui::Window& window, ui::App& app)
        : m_cell(std::move(cell)), m_dialog(std::move(dialog)), m_window(window), m_app(app)
    {
        (void)view;
    }
    // The qualified name is needed: inside the class, plain show_notice means this one-argument
    // member and not the function above.
    void show_notice(KeychainNotice notice) override { app::show_notice(notice, &m_window, m_app); }
    // Fills the shared cell first and opens the dialog second, because the content builder in
    // render takes the candidates from that cell and gives no content when there are none.
    void open_import_dialog(std::vector<LocalKeyCandidate> candidates) override
    {
        *m_cell = std::move(candidates);
        m_dialog.set_open(true, m_window, m_app);
    }

private:
    PendingCell<std::vector<LocalKeyCandidate>> m_cell;
    primitives::DialogHandle<LocalSshKeysImportDialog> m_dialog;
    // Plain references, so a report must not outlive the call it was made for; import_local keeps
    // it on the stack.
    ui::Window& m_window;
    ui::App& m_app;
};

} // namespace

// The rows of both kinds for one version of the vault, each with its search text: worked out once per vault
// change, not per keystroke.
struct KeychainRows {
    std::vector<IdentityRowData> identities;
    std::vector<KeyRowData> keys;
};

// One query's matches (indices into the rows, in vault order, which the next query narrows), the sorted rows and the
// list's plan over them.
struct KeychainPage {
    // Owns the rows that identity_rows and key_rows point into, so whoever holds the page can use
    // those pointers. Its address also stands for the vault version: the same catalogue means that
    // the old match indices are still valid.
    std::shared_ptr<const KeychainRows> catalogue;
    std::string query;
    // Kept apart from the sorted rows because the next query starts from indices, and a change of
    // sort order does not affect them.
    std::vector<uint32_t> identity_matches;
    std::vector<uint32_t> key_matches;
    std::vector<const IdentityRowData*> identity_rows;
    std::vector<const KeyRowData*> key_rows;
    std::vector<VaultListRow> plan;
    bool show_headers { false };
};

namespace {

// Builds both lists from one state of the vault. The conflicts are split by kind first, since they
// are used twice: to choose the items to list and to mark the rows that need resolving.
std::shared_ptr<const KeychainRows> keychain_rows(const VaultItems& items, const VaultConflicts& conflicts)
{
    auto identity_conflicts = conflicts_of_kind(conflicts, VaultItemKind::SshIdentity);
    auto key_conflicts = conflicts_of_kind(conflicts, VaultItemKind::SshKey);
    auto rows = std::make_shared<KeychainRows>();
    rows->identities = identity_row_data(conflicted_items<SshIdentity>(items.identities(), identity_conflicts),
                                         items.keys(), {}, identity_conflicts);
    rows->keys = key_row_data(conflicted_items<SshKey>(items.keys(), key_conflicts), {}, key_conflicts);
    // Filled in a second pass because a profile's search text includes auth_label, which exists
    // only once the row data has been built.
    for (auto& r : rows->identities)
        r.search_text = identity_search_text(r.record, r.auth_label);
    for (auto& r : rows->keys)
        r.search_text = key_search_text(r.record);
    return rows;
}

// Finds the matching rows as indices in vault order, then collects pointers to them and sorts only
// the pointers. When narrows is set, just the previous matches are tested again. The rows must
// stay where they are afterwards, since sorted points into them.
template<typename Row>
void match_and_sort(const std::vector<Row>& rows, const std::string& query, bool narrows,
                    std::span<const uint32_t> previous, SortMode sort, std::vector<uint32_t>& matches,
                    std::vector<const Row*>& sorted)
{
    matches = search_candidates(narrows, previous, rows.size());
    std::erase_if(matches, [&](uint32_t i) { return !keychain_row_matches(rows[i], query); });
    sorted.reserve(matches.size());
    for (uint32_t i : matches)
        sorted.push_back(&rows[i]);
    sort_by_mode(sorted, sort);
}

// `previous` is the last page: its matches are narrowed when the rows are the same and the query only grew.
KeychainPage keychain_page(std::shared_ptr<const KeychainRows> rows, const KeychainPageInput& input,
                           const KeychainPage* previous)
{
    KeychainPage page;
    page.catalogue = std::move(rows);
    page.query = input.query;
    // All three conditions are needed: without a previous page there is nothing to narrow, another
    // catalogue makes the old indices meaningless, and a query that did not merely grow may match
    // rows the last one dropped. Going from "pro" to "prod" can reuse the matches; going back to
    // "pro" cannot.
    bool narrows = previous && previous->catalogue == page.catalogue && query_narrows(previous->query, input.query);
    match_and_sort(page.catalogue->identities, input.query, narrows,
                   narrows ? std::span<const uint32_t>(previous->identity_matches) : std::span<const uint32_t>(),
                   input.sort, page.identity_matches, page.identity_rows);
    match_and_sort(page.catalogue->keys, input.query, narrows,
                   narrows ? std::span<const uint32_t>(previous->key_matches) : std::span<const uint32_t>(), input.sort,
                   page.key_matches, page.key_rows);
    // Decided by the whole vault and not by the matches, so headings do not come and go while
    // typing. With profiles and keys stored, a query that finds only keys still shows "SSH Keys"
    // above them; a vault with keys alone shows no heading.
    page.show_headers = !page.catalogue->identities.empty() && !page.catalogue->keys.empty();
    page.plan = keychain_list_rows(page.identity_rows.size(), page.key_rows.size(), input.columns, page.show_headers);
    return page;
}

} // namespace

// Lays both sections out as list lines, each card line covering a half-open range of row indices.
// With 5 profiles, 2 keys, 3 columns and headings, the result is a heading, cards 0 to 3, cards 3
// to 5, a heading and cards 0 to 2, so five lines in all. An empty section adds nothing, not even
// its heading.
std::vector<VaultListRow> keychain_list_rows(size_t identity_rows, size_t key_rows, uint16_t columns, bool show_headers)
{
    // With zero columns the loop below would never advance, so at least one is assumed.
    columns = std::max<uint16_t>(columns, 1);
    std::vector<VaultListRow> rows;
    auto section = [&](std::string_view heading, VaultListRow::Kind kind, size_t n) {
        if (n == 0)
            return;
        if (show_headers)
            rows.push_back({ VaultListRow::Kind::Heading, heading, 0, 0 });
        for (size_t s = 0; s < n; s += columns)
            rows.push_back({ kind, {}, s, std::min(s + columns, n) });
    };
    section("Profiles", VaultListRow::Kind::FirstSectionCards, identity_rows);
    section("SSH Keys", VaultListRow::Kind::SecondSectionCards, key_rows);
    return rows;
}

// Creates the inputs with the saved sort mode already selected. The list starts with no rows and
// is replaced by render, which does so whenever no list key is held yet.
KeychainView::KeychainView(ui::Window&, ui::Context<KeychainView>& cx)
    : m_search(new_single_line_input<input::keychain_search>(cx.app())),
      m_sort(new_sort_select_state(cx.app(), app_settings(cx.app()).keychain.sort_mode, SortSection::Keychain)),
      m_list(0, ui::ListAlignment::Top, 64), m_confirm(confirm_state_new()),
      m_conflict_dialog(new_conflict_dialog_state())
{
    // Each link holds a copy of its dialog handle. The view is the owner of the links and the
    // content builders only watch them, so the builders stop working when the view goes.
    m_identity_link = std::make_shared<const primitives::DialogHandle<IdentityDialog>>(m_identity_dialog);
    m_key_link = std::make_shared<const primitives::DialogHandle<KeyDialog>>(m_key_dialog);
    m_import_link = std::make_shared<const primitives::DialogHandle<LocalSshKeysImportDialog>>(m_import_dialog);
    m_install_link = std::make_shared<const primitives::DialogHandle<InstallOnHostsDialog>>(m_install_dialog);
    // Runs after the search and sort states exist, since it watches both.
    m_cells.watch(cx, m_search, m_sort, false);
}

// Profiles are created and edited in the same dialog, and the cell tells the two apart. Clearing
// it first keeps the profile edited last from appearing in the form for a new one.
void KeychainView::create_identity(ui::Window& window, ui::App& app)
{
    m_editing_identity->reset();
    m_identity_dialog.set_open(true, window, app);
}

// Clears the cell before opening, for the same reason as with profiles.
void KeychainView::create_key(ui::Window& window, ui::App& app)
{
    m_editing_key->reset();
    m_key_dialog.set_open(true, window, app);
}

// Changes the value inside the shared cell and not the pointer to it: the builder from the last
// render holds that same cell and would miss a new one.
void KeychainView::edit_identity(EditingIdentity target, ui::Window& window, ui::App& app)
{
    *m_editing_identity = std::move(target);
    m_identity_dialog.set_open(true, window, app);
}

void KeychainView::edit_key(EditingKey target, ui::Window& window, ui::App& app)
{
    *m_editing_key = std::move(target);
    m_key_dialog.set_open(true, window, app);
}

// Checks what an install needs before opening the dialog: a public key that is not blank and at
// least one host. If either is missing, a toast says so and neither the target cell nor the dialog
// is touched.
void KeychainView::install_on_hosts(EditingKey target, ui::Window& window, ui::App& app)
{
    auto inform = [&](std::string title, std::string message) {
        (void)show_app_toast(app, AppToast { .title = std::move(title), .message = std::move(message), .kind = ToastKind::Info },
                             &window);
    };
    if (std::string_view(target.key.public_key).find_first_not_of(" \t\r\n") == std::string_view::npos)
        return inform("Public key unavailable", "This SSH key does not include a public key.");
    if (app_vault_context(app).items().hosts().empty())
        return inform("No hosts available", "Add a host first, then install this public key on it.");
    *m_install_target = std::move(target);
    m_install_dialog.set_open(true, window, app);
}

// The first attempt may not replace anything. If another file is in the way, the user is asked and
// a second attempt runs from the answer; every other result, errors included, goes straight to a
// toast.
void KeychainView::export_key(const SshKey& key, ui::Window& window, ui::App& app)
{
    auto outcome = export_key_files(key, false);
    if (outcome) {
        if (const auto* blocked = std::get_if<KeyReplaceNeeded>(&*outcome)) {
            ReplacePrompt prompt = replace_prompt(*blocked, key);
            ConfirmOptions options { prompt.title, prompt.message, prompt.confirm_label, true };
            // The answer can come after this call has returned, so the callback keeps the window's
            // id and a copy of the key, not references to them.
            uint64_t window_id = window.id();
            open_confirm(m_confirm, std::move(options), window, app, [key, window_id](bool confirmed, ui::App& a) {
                if (!confirmed)
                    return;
                // Runs the whole export again, because the files may have changed while the prompt
                // was open. The notice is made before the window is looked up, so an error is
                // logged even when no window is left to show it.
                KeychainNotice notice = export_notice(export_key_files(key, true), true);
                // The toast goes to the window the prompt was answered in, when it still exists.
                if (ui::Window* w = a.window_by_id(window_id))
                    show_notice(notice, w, a);
            });
            return;
        }
    }
    show_notice(export_notice(outcome, false), &window, app);
}

// The scan is given copies of all the key records in the vault. The report and the copies live on
// the stack, so they can be used only until this function returns. Notices and the import dialog
// come back through the report.
void KeychainView::import_local(ui::Window& window, ui::App& app)
{
    std::vector<SshKey> keys;
    for (const auto& e : app_vault_context(app).items().keys())
        keys.push_back(e.record);
    ScanReport report(*this, m_pending_local_keys, m_import_dialog, window, app);
    scan_local_ssh_keys(report, keys);
}

// Opens a confirmation that carries all the deletion needs: the item's kind and id, the log
// details and the way to reach the vault. The name is limited to 48 characters to keep the message
// short.
void KeychainView::confirm_delete_identity(const SshIdentity& identity, const Uuid& id, ui::Window& window, ui::App& app)
{
    confirm_delete_item(m_confirm,
                        { std::string(*delete_confirmation_title(RowKind::Profile)),
                          truncate_with_ellipsis(identity.name, 48)
                              + " will be removed from your vault. Any hosts using this profile will be switched to "
                                "manual password authentication.",
                          VaultItemKind::SshIdentity, id, item_delete_log_target,
                          kind_tag(VaultItemKind::SshIdentity), app_vault_context },
                        window, app);
}

// from_context_menu changes only the log target and the kind written there. The question asked and
// the item deleted are the same for both ways in.
void KeychainView::confirm_delete_key(const SshKey& key, const Uuid& id, bool from_context_menu, ui::Window& window,
                                      ui::App& app)
{
    // The row's entry is a one-item delete like any other; the key's own menu logs as the keychain view.
    confirm_delete_item(m_confirm,
                        { std::string(*delete_confirmation_title(RowKind::SshKey)),
                          truncate_with_ellipsis(key.name, 48)
                              + " will be removed from your vault. Any hosts or profiles using this key will be updated.",
                          VaultItemKind::SshKey, id, from_context_menu ? view_target : item_delete_log_target,
                          from_context_menu ? "key" : kind_tag(VaultItemKind::SshKey), app_vault_context },
                        window, app);
}

// Refreshes the cached page if needed, then builds the header, the list and the dialog anchors
// from it. The order matters: the page comes first, then the list state that belongs to it, then
// the card width, which is measured from that list state.
ui::AnyElement KeychainView::render(ui::Window& window, ui::Context<KeychainView>& cx)
{
    ui::App& app = cx.app();
    const ThemeColors& theme = theme_colors(app);
    auto self = cx.weak_entity();

    uint16_t columns = card_grid_columns(window.viewport_size().width);
    // Lower-cased before it is compared or used as a key, so changing only the case of the query
    // neither rebuilds the page nor resets the list.
    std::string query = lower_unicode(m_search.read(app).text.str());
    KeychainPageInput input { query, m_sort.read(app).selected.value_or(SortMode::NewToOld), columns };
    // The builder refers to input while refresh runs, so input may be moved only afterwards. It is
    // stored only when refresh returns true, which keeps m_page_input matched to the page it
    // belongs to.
    if (m_cells.refresh(m_page, m_page_input != input, app_vault_context(app).items(), app, keychain_rows,
                        [&](auto rows, const KeychainPage* previous) { return keychain_page(std::move(rows), input, previous); }))
        m_page_input = std::move(input);
    // A copy of the pointer, which the row builders below also hold. A page replaced by a later
    // render stays alive for as long as something still draws from it.
    std::shared_ptr<const KeychainPage> page = m_page;
    const std::vector<VaultListRow>& plan = page->plan;
    bool show_headers = page->show_headers;

    KeychainListKey key { query, columns, show_headers,
                          static_cast<uint8_t>(m_sort.read(app).selected ? static_cast<uint8_t>(*m_sort.read(app).selected) : 0) };
    // A new query, column count, sort mode or heading state starts a fresh list from the top. A
    // vault change that alters none of these keeps the list state and with it the scroll position;
    // the current number of rows is passed to scrollable_list separately.
    if (!m_list_key || *m_list_key != key) {
        m_list = ui::ListState(plan.size(), ui::ListAlignment::Top, 64);
        m_list_key = std::move(key);
    }

    float card_width = card_grid_card_width(list_rows_width(m_list, window), columns);

    ListPageOptions options(m_search, m_sort);
    options = set_empty_state(std::move(options), "id-badge", "No profiles or keys yet",
                              "Saved login profiles and SSH keys will show up here.");
    options = set_no_match_state(std::move(options), "No profiles or keys match",
                                 "Try a different search to find a profile or key.");
    // An empty plan does not tell an empty vault from a search without matches, so is_searching
    // goes with it and both texts are supplied above.
    options.is_empty = plan.empty();
    options.is_searching = !query.empty();
    options.body_scrolls_itself = true;

    // The automatic left margin pushes the buttons to the right end of the header.
    ui::Div buttons = ui::div().flex().flex_row().items_center().gap(ui::rems(0.5f)).ml(ui::auto_length());
    std::move(buttons).child(list_text_button("keychain-create-profile", "Create profile", "plus", ButtonVariant::Outline, [self](ui::Window& w, ui::App& a) {
        (void)self.update(a, [&](KeychainView& v, auto&) { v.create_identity(w, a); });
    }, window, app));
    ui::Div split = ui::div().flex().flex_row().items_center().gap(ui::px(1));
    std::move(split).child(list_text_button("keychain-create-key", "Create key", "plus", ButtonVariant::Primary, [self](ui::Window& w, ui::App& a) {
        (void)self.update(a, [&](KeychainView& v, auto&) { v.create_key(w, a); });
    }, window, app));
    std::move(split).child(list_header_dropdown(
        list_header_trigger(to_hsla(theme.muted_foreground)),
        [self](ui::App&) {
            // The item is built each time the menu asks for its entries. Its label is set as text
            // and also drawn from children, which is how the icon gets in front of it.
            primitives::MenuItem item = primitives::menu_item_new();
            item.label = "Import Local";
            item.label_children.push_back([]() -> ui::AnyElement { return primitives::icon("import", ui::rems(0.875f)); });
            item.label_children.push_back([]() -> ui::AnyElement { return ui::AnyElement("Import Local"); });
            item.on_click = [self](ui::Window& w, ui::App& a) {
                (void)self.update(a, [&](KeychainView& v, auto&) { v.import_local(w, a); });
            };
            return std::vector<primitives::ContextMenuEntry> { std::move(item) };
        },
        app));
    std::move(buttons).child(std::move(split));
    options = set_header(std::move(options), std::move(buttons));

    if (!plan.empty()) {
        // Copies the tile colour and card width into shared storage, because cards are built by
        // the list through callbacks that can run after this function's locals are gone.
        auto env = std::make_shared<const CardEnv>(CardEnv { m_cells.hovered_cell(), m_conflict_dialog, self, theme.blue, card_width });
        // The index given to each builder is a position in the sorted rows of its own section, the
        // same numbering the plan's ranges use. It is not an index into the catalogue.
        auto context = std::make_shared<const ListRowContext>(ListRowContext {
            page->plan, page->identity_rows.size(), page->key_rows.size(), columns,
            [env, page](size_t i, ui::Window& w, ui::App& a) { return identity_card(*env, *page->identity_rows[i], w, a); },
            [env, page](size_t i, ui::Window& w, ui::App& a) { return key_card(*env, *page->key_rows[i], w, a); } });
        auto row = [context](size_t index, ui::Window& w, ui::App& a) { return build_list_row(*context, index, w, a); };
        options = set_body(std::move(options), scrollable_list(plan.size(), m_list, app, std::move(row)));
    }

    // Copies the pointer to the cell, not its content. The builder reads the cell when the dialog
    // opens, so it sees a target that was set after this render.
    auto editing_identity = m_editing_identity;
    auto identity_builder = linked_builder<IdentityDialog>(m_identity_link, [editing_identity](auto handle, ui::Window& w, ui::App& a) {
        return std::optional(new_identity_dialog(std::move(handle), *editing_identity, w, a));
    });
    auto editing_key = m_editing_key;
    auto key_builder = linked_builder<KeyDialog>(m_key_link, [editing_key](auto handle, ui::Window& w, ui::App& a) {
        return std::optional(new_key_dialog(std::move(handle), *editing_key, w, a));
    });
    auto pending = m_pending_local_keys;
    auto import_builder = linked_builder<LocalSshKeysImportDialog>(m_import_link, [pending](auto handle, ui::Window& w, ui::App& a)
                                                                       -> std::optional<ui::Entity<LocalSshKeysImportDialog>> {
        // Without pending candidates there is nothing to import, so no dialog content is made. The
        // list is moved into the dialog and not shared with it.
        auto list = take_pending(pending);
        if (!list)
            return std::nullopt;
        return new_local_keys_import_dialog(std::move(handle), std::move(*list), w, a);
    });
    auto install_target = m_install_target;
    auto install_builder = linked_builder<InstallOnHostsDialog>(m_install_link, [install_target](auto handle, ui::Window& w, ui::App& a)
                                                                    -> std::optional<ui::Entity<InstallOnHostsDialog>> {
        // The first dereference reaches the shared cell and the second its optional value, so the
        // check has to come before the target is read.
        if (!*install_target)
            return std::nullopt;
        const EditingKey& target = **install_target;
        return new_install_on_hosts_dialog(std::move(handle), VaultEntry<SshKey> { target.id, target.key }, w, a);
    });

    // The dialogs' anchors are part of every render, open or not, next to the list and not inside
    // it, so an empty or filtered list does not take an open dialog away.
    return ui::div()
        .id("keychain-view")
        .size_full()
        .flex()
        .flex_col()
        .child(list_page_layout(std::move(options), ui::ScrollHandle(), window, app))
        .child(list_dialog_anchor<IdentityDialog>("identity-dialog", m_identity_dialog, panel_width::identity, identity_builder))
        .child(list_dialog_anchor<KeyDialog>("key-dialog", m_key_dialog, panel_width::key, key_builder))
        .child(list_dialog_anchor<LocalSshKeysImportDialog>("local-keys-import-dialog", m_import_dialog,
                                                       panel_width::local_keys_import, import_builder))
        .child(list_dialog_anchor<InstallOnHostsDialog>("install-on-hosts-dialog", m_install_dialog, panel_width::install_on_hosts,
                                                   install_builder))
        .child(conflict_dialog_anchor(m_conflict_dialog))
        .child(Confirm { m_confirm }.render(window, app));
}

// Registers a constructor, not a finished view: a new KeychainView is made each time the slot is
// called, for the window passed in then.
void install_keychain_view(ui::App& app)
{
    workspace_view_constructors(app).sections[2] = [](ui::Window& window, ui::App& a) {
        return ui::AnyView(a.new_entity<KeychainView>([&](ui::Context<KeychainView>& cx) { return KeychainView(window, cx); }));
    };
}

} // namespace vh::app
