#include "app/hosts/hosts_view.h"

#include "app/components/auth_inputs.h"
#include "app/components/app_button.h"
#include "app/components/controls.h"
#include "app/components/form_elements.h"
#include "app/components/scroll_lists.h"
#include "app/components/theme_access.h"
#include "app/components/toast_card.h"
#include "app/components/vault_card.h"
#include "app/context/app_hosts.h"
#include "app/storage/settings_state.h"
#include "app/hosts/host_tabs.h"
#include "app/theme/app_theme.h"
#include "app/vault/payload.h"
#include "app/vault_lists/card_actions.h"
#include "app/vault_lists/dialog_chrome.h"
#include "app/vault_lists/dialog_creation.h"
#include "app/vault_lists/list_handlers.h"
#include "app/vault_lists/list_page.h"
#include "app/vault_lists/select_options.h"
#include "app/context/workspace_views.h"
#include "base/log.h"
#include "base/utf8.h"
#include "primitives/dialog/dialog_anchor.h"
#include "primitives/icon/icon.h"
#include "primitives/overlay/tooltip_view.h"
#include "ui/div.h"
#include "ui/text.h"

#include <algorithm>

namespace vh::app {

namespace {

constexpr std::string_view view_target = "vornhale::screens::app::hosts::view";

void show_refusal(ui::App& app, ui::Window& window, std::string title, std::string message)
{
    AppToast toast;
    toast.kind = ToastKind::Info;
    toast.title.emplace(std::move(title));
    toast.message.emplace(std::move(message));
    (void)show_app_toast(app, std::move(toast), &window);
}

// A double click on a host card opens an SSH tab for it (the open tab when there is one); a single click nothing.
ui::Div&& connect_on_double_click(ui::Div&& card, VaultEntry<SshHost> host)
{
    return std::move(card).on_click([host = std::move(host)](const ui::ClickEvent& e, ui::Window&, ui::App& a) {
        if (e.up.click_count >= 2)
            open_host_tab(a, host);
    });
}

// The group card's "Edit": the collection dialog opens on the group's name, colour and id.
void edit_group(const CollectionDialogState& dialog, const GroupCardData& group, ui::Window& window, ui::App& app)
{
    open_collection_dialog(dialog, CollectionEditTarget { group.name, group.color, group.id }, window, app);
}

// What the cards of one draw share with the view: its cells and dialog states, and its weak handle.
struct CardEnv {
    std::shared_ptr<std::optional<Uuid>> dragged_host;
    std::shared_ptr<std::optional<Uuid>> hovered;
    std::shared_ptr<std::optional<Uuid>> open_group;
    ConflictDialogState conflicts;
    CollectionDialogState group_dialog;
    ui::WeakEntity<HostsView> self;
};

ui::AnyElement host_card(const CardEnv& env, const HostCardData& data, float width, ui::Window& window, ui::App& app)
{
    const VaultEntry<SshHost>& host = data.host;
    std::string id = host.id.to_string();
    bool conflicted = data.conflict.has_value();
    auto self = env.self;
    Uuid host_id = host.id;

    VaultCard card(id);
    std::move(card.base).w(ui::px(width)).flex_shrink_0();
    if (*env.dragged_host == host.id)
        std::move(card.base).opacity(0.4f);
    (void)connect_on_double_click(track_row_hover(std::move(card.base), env.hovered, self, host_id), host);
    if (!conflicted) {
        HostDrag drag { host.id, host.record.name, data.subtitle, host.record.icon, width };
        (void)start_card_drag(std::move(card.base), std::move(drag), host.id, env.dragged_host, self);
    }
    card.leading = HostIcon { host.record.icon, std::nullopt, HostIconSize::Medium }.render(window, app);
    card.content = ui::AnyElement(ui::div()
                                      .flex()
                                      .flex_col()
                                      .min_w(ui::px(0))
                                      .child(vault_card_title(host.record.name, conflicted, app))
                                      .child(vault_card_subtitle(data.subtitle, app)));
    switch (row_actions_for(conflicted, *env.hovered, host.id)) {
    case RowActions::Conflict: card.actions.push_back(conflict_resolve_button(env.conflicts, *data.conflict, window, app)); break;
    case RowActions::Actions:
        append_row_actions(card, RowKind::Host,
            { .install_key = [self, host](ui::Window& w, ui::App& a) {
                  (void)self.update(a, [&](HostsView& v, auto&) { v.install_ssh_key_clicked(host, w, a); });
              },
              .remove = [self, host](ui::Window& w, ui::App& a) {
                  (void)self.update(a, [&](HostsView& v, auto&) { v.confirm_delete_host(host, w, a); });
              },
              .edit = [self, host](ui::Window& w, ui::App& a) {
                  (void)self.update(a, [&](HostsView& v, auto&) { v.edit_host(host, w, a); });
              } },
            RowActionLook::IconButtons, app);
        break;
    case RowActions::None: break;
    }
    return std::move(card).render(window, app);
}

ui::AnyElement group_card(const CardEnv& env, const GroupCardData& data, float width, ui::Window& window, ui::App& app)
{
    const ThemeColors& theme = theme_colors(app);
    bool conflicted = data.conflict.has_value();
    auto self = env.self;
    Uuid group_id = data.id;

    VaultCard card(data.id.to_string());
    std::move(card.base).w(ui::px(width)).flex_shrink_0();
    if (!conflicted)
        std::move(card.base)
            .drag_over<HostDrag>([tint = drop_tint(theme)](ui::Refinement r, const HostDrag&) { return std::move(r).bg(tint); })
            .on_drop<HostDrag>([self, group_id](const HostDrag& d, ui::Window&, ui::App& a) {
                       (void)self.update(a, [&](HostsView& v, ui::Context<HostsView>& c) {
                           v.move_host_into_group(d.host_id, group_id, c);
                       });
                   });
    (void)open_group_on_double_click(track_row_hover(std::move(card.base), env.hovered, self, group_id), env.open_group,
                                     self, group_id);
    ui::Hsla tile = to_hsla(data.colours.colour);
    tile.a = data.colours.factor;
    card.leading = ui::AnyElement(ui::div()
                                      .flex()
                                      .items_center()
                                      .justify_center()
                                      .flex_shrink_0()
                                      .size(ui::rems(2))
                                      .rounded(8)
                                      .bg(tile)
                                      .child(primitives::icon("group", ui::rems(1.5f), to_hsla(data.colours.colour))));
    card.content = ui::AnyElement(ui::div()
                                      .flex()
                                      .flex_col()
                                      .min_w(ui::px(0))
                                      .child(vault_card_title(data.name, conflicted, app))
                                      .child(vault_card_subtitle(data.count_label, app)));
    switch (row_actions_for(conflicted, *env.hovered, data.id)) {
    case RowActions::Conflict: card.actions.push_back(conflict_resolve_button(env.conflicts, *data.conflict, window, app)); break;
    case RowActions::Actions: {
        GroupCardData copy = data;
        auto group_dialog = env.group_dialog;
        append_row_actions(card, RowKind::HostGroup,
            { .remove = [self, copy](ui::Window& w, ui::App& a) {
                  (void)self.update(a, [&](HostsView& v, auto&) { v.confirm_delete_group(copy, w, a); });
              },
              .edit = [group_dialog, copy](ui::Window& w, ui::App& a) { edit_group(group_dialog, copy, w, a); } },
            RowActionLook::IconButtons, app);
        break;
    }
    case RowActions::None: break;
    }
    return std::move(card).render(window, app);
}

} // namespace

ui::AnyElement HostDrag::render(ui::Window& window, ui::Context<HostDrag>& cx)
{
    ui::App& app = cx.app();
    return drag_preview_card(width, HostIcon { icon, std::nullopt, HostIconSize::Medium }.render(window, app),
                             vault_card_title(name, false, app), vault_card_subtitle(subtitle, app), app);
}

HostsView::HostsView(ui::Context<HostsView>& cx)
    : m_host_dialog_link(nullptr), m_group_dialog(new_collection_dialog_state()), m_install_dialog_link(nullptr),
      m_confirm(confirm_state_new()), m_conflicts(new_conflict_dialog_state()),
      m_search(new_single_line_input<input::hosts_search>(cx.app())),
      m_sort(new_sort_select_state(cx.app(), app_settings(cx.app()).hosts.sort_mode, SortSection::Hosts)),
      m_list(0, ui::ListAlignment::Top, 64), m_self(cx.weak_entity())
{
    m_host_dialog_link = std::make_shared<const primitives::DialogHandle<HostDialog>>(m_host_dialog);
    m_install_dialog_link = std::make_shared<const primitives::DialogHandle<InstallSshKeyDialog>>(m_install_dialog);
    m_cells.watch(cx, m_search, m_sort, true);
}

void HostsView::set_open_group(std::optional<Uuid> group, ui::Context<HostsView>& cx)
{
    if (m_cells.set_open_collection(group))
        cx.notify();
}

void HostsView::move_host_into_group(const Uuid& host_id, const Uuid& group_id, ui::Context<HostsView>& cx)
{
    m_dragged_host->reset();
    VaultContext& vault = app_vault_context(cx.app());
    // Read now: sync may have moved or removed the host since the drag began.
    if (auto batch = move_host_writes(vault.items().hosts(), host_id, group_id))
        if (auto written = write_vault_item(vault, *batch); !written)
            log::error(view_target, "failed to move host into group: {}", written.error().to_string());
    cx.notify();
}

void HostsView::open_create_host(ui::Window& window, ui::App& app)
{
    m_host_edit_target->reset();
    *m_new_host_group = m_cells.open_collection();
    m_host_dialog.set_open(true, window, app);
}

void HostsView::edit_host(const VaultEntry<SshHost>& host, ui::Window& window, ui::App& app)
{
    *m_host_edit_target = HostEditTarget { host.record, host.id };
    m_new_host_group->reset();
    m_host_dialog.set_open(true, window, app);
}

void HostsView::open_create_group(ui::Window& window, ui::App& app)
{
    open_collection_dialog(m_group_dialog, std::nullopt, window, app);
}

void HostsView::install_ssh_key_clicked(const VaultEntry<SshHost>& host, ui::Window& window, ui::App& app)
{
    const VaultItems& items = app_vault_context(app).items();
    if (items.keys().empty()) {
        show_refusal(app, window, "No SSH keys available", "Create or import an SSH key first.");
        return;
    }
    bool trusted = std::any_of(items.known_hosts().begin(), items.known_hosts().end(), [&](const auto& k) {
        return k.record.hostname == host.record.hostname && k.record.port == host.record.port;
    });
    if (!trusted) {
        show_refusal(app, window, "Trust this host first",
                     "Open an SSH session to this host and save its host key before installing a public key.");
        return;
    }
    *m_install_target = host;
    m_install_dialog.set_open(true, window, app);
}

void HostsView::confirm_delete_host(const VaultEntry<SshHost>& host, ui::Window& window, ui::App& app)
{
    confirm_delete_item(m_confirm,
                        { std::string(*delete_confirmation_title(RowKind::Host)), delete_host_message(host.record.name), VaultItemKind::SshHost, host.id,
                          item_delete_log_target, kind_tag(VaultItemKind::SshHost), app_vault_context },
                        window, app);
}

void HostsView::confirm_delete_group(const GroupCardData& group, ui::Window& window, ui::App& app)
{
    auto writes = [](const VaultItems& items, const Uuid& id) { return delete_group_writes(items.hosts(), id); };
    confirm_delete_collection(
        m_confirm,
        { "Delete group?", delete_group_message(group.name), group.id, writes, view_target, "group", app_vault_context },
        m_cells.open_collection_cell(),
        [self = m_self](ui::App& a) { (void)self.update(a, [](HostsView&, ui::Context<HostsView>& c) { c.notify(); }); },
        window, app);
}

ui::AnyElement HostsView::header(ui::Window& window, ui::App& app)
{
    const ThemeColors& c = theme_colors(app);
    auto self = m_self;
    ui::Div row = ui::div().flex().flex_row().items_center().gap(ui::rems(0.5f)).min_w(ui::px(0));
    if (m_cells.open_collection() && m_page && m_page->open_group) {
        const SshHostGroup& group = *m_page->open_group;
        ColourPair pair = collection_colour_pair(group.color, c);
        ui::Hsla tint = to_hsla(pair.colour);
        tint.a = pair.factor;
        // The crumbs keep their size in a narrow window; only the group's name gives way.
        auto all = ui::div()
                       .id("hosts-all-hosts")
                       .flex_shrink_0()
                       .whitespace_nowrap()
                       .text_size(ui::rems(0.875f))
                       .text_color(to_hsla(c.muted_foreground))
                       .child(ui::text("All Hosts"))
                       .on_click([self](const ui::ClickEvent&, ui::Window& w, ui::App& a) {
                           w.stop_propagation();
                           (void)self.update(a, [](HostsView& v, ui::Context<HostsView>& cx) { v.set_open_group(std::nullopt, cx); });
                       });
        std::move(row)
            .child(with_pointer_cursor(std::move(all), app))
            .child(ui::div().flex_shrink_0().text_size(ui::rems(0.875f)).text_color(to_hsla(c.muted_foreground)).child(ui::text("/")))
            .child(ui::div()
                       .flex()
                       .flex_shrink_0()
                       .items_center()
                       .justify_center()
                       .size(ui::rems(1.25f))
                       .rounded(4)
                       .bg(tint)
                       .child(primitives::icon("group", ui::rems(0.875f), to_hsla(pair.colour))))
            .child(ui::div().id("hosts-open-group-name").min_w(ui::px(0)).text_size(ui::rems(0.875f)).truncate().child(ui::text(group.name)));
    }
    // Where the sort select leaves too little room for both buttons on one line, "Terminal" goes under "Create
    // host" rather than over the select.
    ui::Div buttons =
        ui::div().flex().flex_row().flex_wrap().items_center().justify_end().gap(ui::rems(0.5f)).min_w(ui::px(0));
    ui::Div split = ui::div().flex().flex_row().items_center().gap(ui::px(1)).flex_shrink_0();
    std::move(split).child(list_text_button("hosts-create-host", "Create host", "plus", ButtonVariant::Primary,
                                              [self](ui::Window& w, ui::App& a) {
                                                  (void)self.update(a, [&](HostsView& v, auto&) { v.open_create_host(w, a); });
                                              },
                                              window, app));
    auto group_dialog = m_group_dialog;
    std::move(split).child(list_header_dropdown(
        list_header_trigger(to_hsla(c.muted_foreground)),
        [group_dialog](ui::App&) {
            primitives::MenuItem item = primitives::menu_item_new();
            item.label = "Create group";
            item.label_children.push_back([]() -> ui::AnyElement { return primitives::icon("group", ui::rems(0.875f)); });
            item.label_children.push_back([]() -> ui::AnyElement { return ui::AnyElement("Create group"); });
            item.on_click = [group_dialog](ui::Window& w, ui::App& a) { open_collection_dialog(group_dialog, std::nullopt, w, a); };
            return std::vector<primitives::ContextMenuEntry> { std::move(item) };
        },
        app));
    std::move(buttons)
        .child(std::move(split))
        .child(ui::div().flex_shrink_0().child(list_text_button("hosts-terminal", "Terminal", "terminal", ButtonVariant::Outline,
                                                                  [](ui::Window&, ui::App& a) { open_local_tab(a); }, window, app)));
    // An open group's breadcrumb that does not fit beside the buttons takes a line of its own above them.
    return ui::div()
        .flex()
        .flex_row()
        .flex_wrap()
        .items_center()
        .justify_between()
        .flex_1()
        .min_w(ui::px(0))
        .gap(ui::rems(0.5f))
        .child(std::move(row))
        .child(std::move(buttons).ml(ui::auto_length()));
}

ui::AnyElement HostsView::render(ui::Window& window, ui::Context<HostsView>& cx)
{
    ui::App& app = cx.app();
    if (!window.has_active_drag())
        m_dragged_host->reset();

    uint16_t columns = card_grid_columns(window.viewport_size().width);
    HostsPageInput input { m_cells.open_collection(), m_search.read(app).text.str(),
                           m_sort.read(app).selected.value_or(SortMode::NewToOld), columns };
    if (m_cells.refresh(m_page, m_page_input != input, app_vault_context(app).items(), app, hosts_catalogue,
                        [&](auto catalogue, const HostsPage* previous) {
                            return hosts_page(std::move(catalogue), theme_colors(app), input, previous);
                        })) {
        if (m_page->open_group_gone) {
            (void)m_cells.set_open_collection(std::nullopt);
            input.open_group.reset();
        }
        m_page_input = input;
    }
    std::shared_ptr<const HostsPage> page = m_page;

    HostListLayoutKey key { columns, input.open_group, lower_unicode(input.search), input.sort };
    if (!m_layout_key || *m_layout_key != key) {
        m_list = ui::ListState(page->items.size(), ui::ListAlignment::Top, 64);
        m_layout_key = std::move(key);
    }

    float list_width = list_rows_width(m_list, window);
    float card_width = card_grid_card_width(list_width, columns);

    auto self = m_self;
    ListPageOptions options(m_search, m_sort);
    options.empty_state = hosts_empty_state(input.open_group.has_value(), !input.search.empty());
    options.is_empty = page->items.empty();
    options.body_scrolls_itself = true;
    options = set_header(std::move(options), header(window, app));
    if (!page->items.empty()) {
        auto env = std::make_shared<const CardEnv>(CardEnv { m_dragged_host, m_cells.hovered_cell(), m_cells.open_collection_cell(), m_conflicts, m_group_dialog, m_self });
        auto context = std::make_shared<const ListRowContext>(ListRowContext {
            page->items, page->groups.size(), page->hosts.size(), columns,
            [env, page, card_width](size_t i, ui::Window& w, ui::App& a) { return group_card(*env, page->groups[i], card_width, w, a); },
            [env, page, card_width](size_t i, ui::Window& w, ui::App& a) { return host_card(*env, host_card_at(*page, i), card_width, w, a); } });
        auto row = [context](size_t index, ui::Window& w, ui::App& a) { return build_list_row(*context, index, w, a); };
        options = set_body(std::move(options), with_drag_autoscroll<HostDrag>(scrollable_list(page->items.size(), m_list, app, std::move(row)),
                                                                             m_list, m_autoscroll_scheduled));
    }

    auto edit = m_host_edit_target;
    auto group = m_new_host_group;
    std::weak_ptr<const primitives::DialogHandle<HostDialog>> host_link = m_host_dialog_link;
    auto host_builder = [host_link, edit, group](ui::Window&, ui::App& a) -> std::optional<ui::Entity<HostDialog>> {
        auto handle = host_link.lock();
        if (!handle)
            return std::nullopt;
        std::optional<Uuid> preselect = take_pending(group);
        return a.new_entity<HostDialog>([&](ui::Context<HostDialog>& dcx) { return HostDialog(*handle, edit, preselect, dcx); });
    };
    std::weak_ptr<const primitives::DialogHandle<InstallSshKeyDialog>> install_link = m_install_dialog_link;
    auto target = m_install_target;
    auto install_builder = [install_link, target](ui::Window&, ui::App& a) -> std::optional<ui::Entity<InstallSshKeyDialog>> {
        auto handle = install_link.lock();
        if (!handle || !*target)
            return std::nullopt;
        VaultEntry<SshHost> host = **target;
        return a.new_entity<InstallSshKeyDialog>(
            [&](ui::Context<InstallSshKeyDialog>& dcx) { return InstallSshKeyDialog(*handle, std::move(host), dcx); });
    };

    return ui::div()
        .id("hosts-view")
        .size_full()
        .flex()
        .flex_col()
        .child(list_page_layout(std::move(options), ui::ScrollHandle(), window, app))
        .child(list_dialog_anchor<HostDialog>("host-dialog", m_host_dialog, panel_width::host, host_builder))
        .child(list_dialog_anchor<InstallSshKeyDialog>("install-key-dialog", m_install_dialog, panel_width::install_key,
                                                       install_builder))
        .child(collection_dialog_anchor(m_group_dialog, group_dialog_texts()))
        .child(conflict_dialog_anchor(m_conflicts))
        .child(Confirm { m_confirm }.render(window, app));
}

void install_hosts_view(ui::App& app)
{
    workspace_view_constructors(app).sections[0] = [](ui::Window&, ui::App& a) {
        return ui::AnyView(a.new_entity<HostsView>([](ui::Context<HostsView>& cx) { return HostsView(cx); }));
    };
}

} // namespace vh::app
