// The browser's drawing: the two pane frames, their headers, crumbs, column header, rows and notices, the host
// picker, and the dialogs (host-key question, delete confirmation).
#include "app/sftp/sftp_view.h"

#include "app/components/app_button.h"
#include "app/components/controls.h"
#include "app/components/empty_state.h"
#include "app/components/form_elements.h"
#include "app/components/menu_styles.h"
#include "app/components/scroll_lists.h"
#include "app/components/theme_access.h"
#include "app/vault/vault_items.h"
#include "app/vault_lists/row_data.h"
#include "app/vault_lists/sorting.h"
#include "app/sftp/clipboard_copy.h"
#include "app/sftp/crumbs.h"
#include "app/sftp/entry_icon.h"
#include "app/sftp/pane_width_probe.h"
#include "app/keybindings/sftp_keys.h"
#include "app/sftp/sftp_permissions.h"
#include "app/storage/settings_state.h"
#include "primitives/actions/input_actions.h"
#include "primitives/context_menu/context_menu.h"
#include "primitives/dropdown_menu/dropdown_menu.h"
#include "primitives/dialog/dialog_anchor.h"
#include "primitives/icon/icon.h"
#include "primitives/overlay/tooltip_view.h"
#include "ui/text.h"
#include "ui/text_system.h"
#include "ui/transition.h"
#include "ui/ui_channel.h"
#include "base/utf8.h"

#include <cmath>
#include <filesystem>
#include <functional>
#include <optional>

namespace vh::app {

namespace {

// The element with `f` applied when `condition` holds (a Div moves but is never assigned).
template<typename F>
ui::Div apply_if(ui::Div d, bool condition, F f)
{
    // Both branches hand the box on by move. `f` may return a reference to its own argument, since
    // the return type is a value and the box is moved out before `d` ends. Callers have to keep
    // the result in a new variable or pass it straight on.
    if (condition)
        return f(std::move(d));
    return d;
}

// Prefixes the ids of a pane's elements, its menus and its filter's slide. Both panes are drawn in
// one window, so an id without this prefix would be shared by the two and their kept state would
// mix.
std::string side_id(PaneIndex pane) { return pane == 0 ? "sftp-left" : "sftp-right"; }

// A selected row's fill; a busy badge on its icon takes the same colour.
Rgba selected_row_colour(const ThemeColors& c) { return with_alpha(c.accent, 0.25f); }

// The narrow columns go, Size first, as the pane narrows; all show before the pane was laid out.
struct ShownColumns {
    bool modified = true, size = true;
};
ShownColumns shown_columns(std::optional<float> pane_width)
{
    if (!pane_width)
        return {};
    // The limits add up from the column widths below at a 16 px rem, where a row's two paddings
    // take 24 px: 96 + 128 + 24 = 248 for the date, and 72 more makes 320 for the size. A pane 300
    // px wide thus shows the date but no size. Change the widths and these limits together.
    return { *pane_width >= 248, *pane_width >= 320 };
}

// Column widths shared by the column header and the rows, so the cells line up with their titles.
constexpr float name_min_width = 96, modified_width = 128, size_width = 72;

// A fixed-width cell after a row's name (its date or size), under the header's column of the same width.
ui::Div side_cell(float width, const ThemeColors& c)
{
    return ui::div().w(ui::px(width)).flex_shrink_0().pl(ui::rems(0.75f)).text_color(to_hsla(c.muted_foreground));
}

// A pane title's clickable box: the pane's source, or "Hosts" in the host picker.
ui::Div title_box(std::string id, const ThemeColors& c)
{
    return ui::div()
        .id(std::move(id))
        .h(ui::rems(1.5f))
        .px(ui::rems(0.375f))
        .gap(ui::rems(0.25f))
        .rounded(6)
        .text_size(ui::rems(0.875f))
        .flex()
        .items_center()
        .hover([bg = to_hsla(c.hover_overlay)](ui::Refinement r) { return std::move(r).bg(bg); });
}

// The one-line header above a list of rows; the listing's columns and the host picker's titles go inside.
ui::Div header_row(const ThemeColors& c)
{
    // The row does not shrink, so a long list under it cannot squeeze it. Its side padding of 0.75
    // rem equals that of the rows, which keeps titles and cells on the same left edge.
    return ui::div()
        .w_full()
        .h(ui::rems(2))
        .flex_shrink_0()
        .px(ui::rems(0.75f))
        .flex()
        .flex_row()
        .items_center()
        .border_b(1)
        .border_color(to_hsla(c.border))
        .bg(to_hsla(c.surface))
        .text_size(ui::rems(0.75f))
        .font_weight(500)
        .text_color(to_hsla(c.muted_foreground));
}

template<typename F>
ui::Listener<ui::ClickEvent> on_view(ui::WeakEntity<SftpView> self, F fn)
{
    // The click stops here, so a button inside a row does not also click the row, and a row does
    // not also click the pane body, which would clear the selection. The weak handle lets the
    // listener outlive the render without keeping the view alive, and `fn` gets the view as an
    // argument instead of capturing it.
    return [self, fn = std::move(fn)](const ui::ClickEvent& e, ui::Window& w, ui::App& a) mutable {
        w.stop_propagation();
        (void)self.update(a, [&](SftpView& v, ui::Context<SftpView>& cx) { fn(v, e, w, cx); });
    };
}

ui::AnyElement icon_button(std::string id, const char* icon, std::string tooltip, ui::Listener<ui::ClickEvent> click,
                           ui::App& app)
{
    const ThemeColors& c = theme_colors(app);
    return with_pointer_cursor(ui::div()
                                   .id(std::move(id))
                                   .p(ui::rems(0.125f))
                                   .rounded(8)
                                   .flex()
                                   .items_center()
                                   .justify_center()
                                   .hover([bg = to_hsla(c.hover_overlay)](ui::Refinement r) { return std::move(r).bg(bg); })
                                   .tooltip(primitives::text_tooltip(std::move(tooltip)))
                                   .on_click(std::move(click))
                                   .child(primitives::icon(icon, ui::rems(1), to_hsla(c.muted_foreground))),
                               app);
}

ui::AnyElement notice(const char* title, ui::App& app)
{
    const ThemeColors& c = theme_colors(app);
    return ui::div()
        .size_full()
        .flex()
        .flex_col()
        .items_center()
        .justify_center()
        .gap(ui::rems(0.5f))
        .child(ui::div()
                   .size(ui::rems(3))
                   .rounded(12)
                   .bg(to_hsla(c.surface))
                   .flex()
                   .items_center()
                   .justify_center()
                   .child(loading_spinner(app, SpinnerLook { ui::rems(2), to_hsla(c.muted_foreground), std::nullopt })))
        .child(ui::div().text_size(ui::rems(1.125f)).font_weight(500).child(ui::text(title)))
        .child(ui::div().text_size(ui::rems(0.875f)).text_color(to_hsla(c.muted_foreground)).child(ui::text("This can take a moment.")));
}


// One entry's icon and label; "Delete" in its own colour.
ui::AnyElement menu_entry_look(const PaneMenuEntry& e, ui::Hsla muted, ui::Hsla red)
{
    ui::Hsla tint = e.destructive ? red : muted;
    // An entry without an icon gets an empty box of the icon's size that cannot shrink, so its
    // label starts in line with the others.
    ui::AnyElement glyph = e.icon.empty() ? ui::AnyElement(ui::div().size(ui::rems(0.875f)).flex_shrink_0())
                                          : primitives::icon(e.icon, ui::rems(0.875f), tint);
    auto text = ui::div().truncate().child(ui::text(e.label));
    return ui::div()
        .flex()
        .flex_row()
        .items_center()
        .gap(ui::rems(0.5f))
        .child(std::move(glyph))
        .child(apply_if(std::move(text), e.destructive, [tint](ui::Div&& d) -> ui::Div&& { return std::move(d).text_color(tint); }));
}

// One context-menu entry per computed entry. The icon and label are drawn when the menu is: from `live`, when
// given, for the entries it looks up (the menu opens before the render that follows the press that opened it).
using LiveMenuEntry = std::function<std::optional<PaneMenuEntry>(size_t index)>;
std::vector<primitives::ContextMenuEntry> menu_entries(const std::vector<PaneMenuEntry>& entries,
                                                       ui::WeakEntity<SftpView> self, PaneIndex pane,
                                                       std::string folder, std::string address, ui::App& app,
                                                       LiveMenuEntry live = {})
{
    const ThemeColors& c = theme_colors(app);
    ui::Hsla muted = to_hsla(c.muted_foreground);
    ui::Hsla red = to_hsla(c.red);
    std::vector<primitives::ContextMenuEntry> out;
    // The index counts separators too, because `live` looks entries up by their place in the same
    // list.
    for (size_t i = 0; i < entries.size(); ++i) {
        const auto& e = entries[i];
        if (e.separator) {
            // Built in place: GCC 12 at -O2 takes the move of a temporary variant holding the separator for a
            // move of a menu item and warns of an uninitialised string.
            out.emplace_back(std::in_place_type<primitives::MenuSeparator>);
            continue;
        }
        primitives::MenuItem m = primitives::menu_item_new();
        m.label = e.label;
        m.label_children.push_back([e, i, live, muted, red]() -> ui::AnyElement {
            // The lookup happens when the label is drawn, not when the menu is built. Without
            // `live`, or when it has nothing for this index, the copy of the entry captured here
            // is drawn.
            std::optional<PaneMenuEntry> now = live ? live(i) : std::nullopt;
            return menu_entry_look(now ? *now : e, muted, red);
        });
        // Action, folder and address are copied at build time, so a click acts on the folder the
        // menu was built for even if the pane has moved on since; the lookup above refreshes the
        // look alone.
        m.on_click = [self, pane, action = e.action, folder, address](ui::Window& w, ui::App& a) {
            (void)self.update(a, [&](SftpView& v, ui::Context<SftpView>& cx) {
                v.run_menu_action(pane, action, folder, address, w, cx);
            });
        };
        out.push_back(std::move(m));
    }
    return out;
}

primitives::ContextMenuHandle menu_state(ui::Window& window, ui::App& app, const std::string& id)
{
    // The window keeps this state under the id, so each render with the same id gets the same
    // handle and an open menu stays open across frames. A new handle is made the first time the id
    // is used.
    return window.use_keyed_state<primitives::ContextMenuHandle>(ui::ElementId(id), [] { return primitives::ContextMenuHandle(); })
        .read(app);
}

void close_menu(const primitives::ContextMenuHandle& menu, ui::App& app)
{
    // Listeners call this on a pane's other menus before they open one, whether those are open or
    // not.
    if (menu.is_open())
        menu.notify_content(app);
}

} // namespace

// Draws one frame of the view. SftpView::render makes it on the stack and it holds references, so
// it is gone before a click listener, menu label or list row runs. Those capture a weak handle and
// copied values instead of `this` or `v`, and new ones must do the same. The row builders are
// static for that reason and get the view passed in.
struct SftpViewRender {
    SftpView& v;
    ui::Window& window;
    ui::Context<SftpView>& cx;

    ui::App& app() { return cx.app(); }
    const ThemeColors& colors() { return theme_colors(cx.app()); }
    ui::WeakEntity<SftpView> self() { return cx.weak_entity(); }

    struct PaneMenus {
        primitives::ContextMenuHandle row, parent, pane;
    };
    PaneMenus menus(PaneIndex pane)
    {
        // The handles belong to the pane, not to this render; what is returned are copies that a
        // listener can keep.
        const auto& p = *v.m_panes[pane];
        return PaneMenus { p.row_menu, p.parent_menu, p.pane_menu };
    }

    // The pane's three context menus, built from its state now.
    ui::AnyElement context_menus(PaneIndex pane)
    {
        std::string sid = side_id(pane);
        PaneMenus m = menus(pane);
        PaneMenuInput in = v.menu_input(pane);
        const auto& conn = v.m_connections[pane];
        std::string folder = v.m_panes[pane]->model.folder();
        std::string address = conn.host ? sftp_host_address(*conn.host) : std::string();
        auto menu = [&](const char* suffix, const primitives::ContextMenuHandle& h, std::vector<PaneMenuEntry> entries,
                        LiveMenuEntry live = {}) {
            return primitives::ContextMenu(ui::ElementId(sid + suffix))
                .handle(h)
                .styles(app_menu_styles())
                .entries(menu_entries(entries, self(), pane, folder, address, app(), std::move(live)))
                .into_element();
        };
        // "Open"/"Edit" and "Delete"/"Cancel" follow the row the press just focused: the menu that press opened
        // was built from the state before it, and is drawn after this render has stored the state after it.
        auto now = v.m_panes[pane]->row_menu_input;
        *now = in;
        // Only the first and the last entry are looked up again: of seven entries, indexes 0 and 6
        // are, and the others keep their built look. The list is computed anew from the shared
        // cell and its last entry is taken by position, so it must have at least one entry and
        // keep those two at its ends.
        LiveMenuEntry live = [now, count = row_menu_entries(in).size()](size_t i) -> std::optional<PaneMenuEntry> {
            if (i != 0 && i + 1 != count)
                return std::nullopt;
            auto entries = row_menu_entries(*now);
            return i == 0 ? entries.front() : entries.back();
        };
        // The menus hang in a box at the pane's corner that takes no room in the column; listeners
        // open them at the pointer through their handles.
        return ui::div()
            .absolute()
            .top(ui::px(0))
            .left(ui::px(0))
            .child(menu("-row-ctx-menu", m.row, row_menu_entries(in), std::move(live)))
            .child(menu("-parent-ctx-menu", m.parent, parent_menu_entries(in)))
            .child(menu("-pane-ctx-menu", m.pane, pane_menu_entries(in)));
    }

    ui::AnyElement title(PaneIndex pane, const char* chevron = "chevron-down")
    {
        const auto& conn = v.m_connections[pane];
        const auto& p = *v.m_panes[pane];
        bool busy = !p.incoming_entries.empty() || !p.outgoing_paths.empty();
        ui::AnyElement icon_el = conn.source == SftpPaneSource::ThisComputer
            ? primitives::icon("hard-drive", ui::rems(1), to_hsla(colors().foreground))
            : conn.host ? HostIcon { conn.host->icon, std::nullopt, HostIconSize::Small }.render(window, app())
                        : primitives::icon("server", ui::rems(1), to_hsla(colors().foreground));
        icon_el = with_busy_badge(std::move(icon_el), busy, colors().background, app());
        // Follows the same three cases as the icon: this computer, a known host, or a pane without
        // one.
        std::string label = conn.source == SftpPaneSource::ThisComputer ? "Local" : conn.host ? conn.host->name : "Host";
        return with_pointer_cursor(title_box(side_id(pane) + "-title", colors())
                                       .min_w(ui::px(0))
                                       .on_click(on_view(self(), [pane](SftpView& v, auto&, auto&, auto& c) { v.toggle_host_picker(pane, c); }))
                                       .child(std::move(icon_el))
                                       .child(ui::div().truncate().child(ui::text(label)))
                                       .child(primitives::icon(chevron, ui::rems(0.75f), to_hsla(colors().muted_foreground))),
                                   app());
    }

    ui::AnyElement header(PaneIndex pane, ui::AnyElement title_el, bool toolbar,
                          std::optional<ui::AnyElement> picker_tools = std::nullopt)
    {
        // Used by the listing and the picker alike. The listing asks for its filter and actions
        // through `toolbar`; the picker passes its own tools ready made and leaves `toolbar` off.
        // The size button follows in either case.
        std::string sid = side_id(pane);
        const auto& conn = v.m_connections[pane];
        auto tools = ui::div().flex().flex_row().items_center().gap(ui::rems(0.125f)).flex_shrink_0();
        // The builder changes `tools` itself when called on an rvalue, and the returned reference
        // is dropped. This is how children are added under a condition, as a Div cannot be
        // assigned back.
        if (picker_tools)
            std::move(tools).child(std::move(*picker_tools));
        if (toolbar)
            std::move(tools).child(render_filter_field(pane)).child(actions_menu(pane));
        // Shown for a pane on a saved host, and while the picker is open for a pane that still has
        // a host, whatever its source.
        if (conn.source == SftpPaneSource::SavedHost || (conn.host_picker_open && conn.host))
            std::move(tools).child(icon_button(sid + "-disconnect", "plug-off", "Disconnect",
                                               on_view(self(), [pane](SftpView& v, auto&, auto&, auto& c) { v.disconnect_pane(pane, c); }),
                                               app()));
        // With no pane at full size the optional is empty and equals neither pane, so both offer
        // "Full size".
        bool full = v.m_full_size == pane;
        std::move(tools).child(icon_button(sid + "-size", full ? "arrows-reduce-diagonal" : "arrows-expand-diagonal",
                                           full ? "Exit full size" : "Full size",
                                           on_view(self(), [pane](SftpView& v, auto&, auto&, auto& c) { v.toggle_full_size(pane, c); }),
                                           app()));
        // The title may shrink and is clipped, while the tools keep their width, so in a narrow
        // pane the name gives way before the buttons do.
        return ui::div()
            .h(ui::rems(2.5f))
            .flex_shrink_0()
            .flex()
            .flex_row()
            .items_center()
            .justify_between()
            .px(ui::rems(0.5f))
            .gap(ui::rems(0.5f))
            .border_b(1)
            .border_color(to_hsla(colors().border))
            .overflow_hidden()
            .child(ui::div().flex().min_w(ui::px(0)).overflow_hidden().child(std::move(title_el)))
            .child(std::move(tools));
    }

    // One crumb of a bar: a folder of the pane, or the picker's top level or group (with its badge).
    struct BarCrumb {
        std::string label;
        std::string id;
        // Gets the view as an argument, because a crumb's click runs after the render that made it
        // has ended.
        std::function<void(SftpView&, ui::Context<SftpView>&)> open;
        std::optional<HostGroupColor> badge; // a group crumb's colour tag
        // Separate from `badge`, since a group without a colour still has a badge to draw: there
        // `badge` is empty and this is true.
        bool has_badge = false;
    };

    ui::AnyElement crumbs(PaneIndex pane, bool navigable)
    {
        std::string sid = side_id(pane);
        const auto& conn = v.m_connections[pane];
        const std::string& folder = v.m_panes[pane]->model.folder();
        // Pairs of label and path. The root is added by hand for a pane with a source, and the
        // rest only when the folder is not "/" itself, so such a pane at its root shows exactly
        // one crumb.
        std::vector<std::pair<std::string, std::string>> items;
        if (conn.source == SftpPaneSource::SavedHost || conn.source == SftpPaneSource::ThisComputer)
            items.emplace_back("/", "/");
        if (folder != "/")
            for (auto& c : path_breadcrumbs(folder))
                items.push_back(std::move(c));
        std::vector<BarCrumb> bar;
        for (size_t i = 0; i < items.size(); ++i) {
            BarCrumb c;
            c.label = display_name(items[i].first);
            // The id uses the whole path, as labels can repeat: in "/data/data" two folders share
            // a name but not a path.
            c.id = sid + "-crumb-" + display_name(items[i].second);
            c.open = [pane, path = items[i].second](SftpView& view, ui::Context<SftpView>& cx) { view.navigate(pane, path, cx); };
            bar.push_back(std::move(c));
        }
        return render_breadcrumb_bar(pane, std::move(bar), navigable, true);
    }

    // The group badge: a small square in the group's tint holding the group icon.
    static ui::AnyElement group_badge(const std::optional<HostGroupColor>& color, const ThemeColors& c)
    {
        // The tint is used twice: thinned by the pair's factor for the square, and whole for the
        // icon on it. The function is static because the picker's rows call it after the render
        // has ended.
        ColourPair pair = collection_colour_pair(color, c);
        return ui::div()
            .size(ui::rems(1))
            .flex_shrink_0()
            .rounded(4)
            .bg(to_hsla(with_alpha(pair.colour, pair.factor)))
            .flex()
            .items_center()
            .justify_center()
            .child(primitives::icon("group", ui::rems(0.75f), to_hsla(pair.colour)));
    }

    // Back or forward over the pane's history: faded and inert at its end.
    ui::AnyElement history_button(PaneIndex pane, bool forward, bool available)
    {
        std::string id = side_id(pane) + (forward ? "-forward" : "-back");
        auto button = ui::div()
                          .id(id)
                          .p(ui::rems(0.125f))
                          .rounded(8)
                          .flex_shrink_0()
                          .flex()
                          .items_center()
                          .justify_center()
                          .opacity(available ? 1.0f : 0.35f)
                          .child(primitives::icon(forward ? "chevron-right" : "chevron-left", ui::rems(1),
                                                  to_hsla(colors().muted_foreground)));
        // Returned before the hover and the click are attached, so a faded button cannot step past
        // the end of the history.
        if (!available)
            return button;
        return with_pointer_cursor(std::move(button)
                                       .hover([bg = to_hsla(colors().hover_overlay)](ui::Refinement r) { return std::move(r).bg(bg); })
                                       .on_click(on_view(self(), [pane, forward](SftpView& view, auto&, auto&, auto& c) {
                                           if (forward)
                                               view.go_forward(pane, c);
                                           else
                                               view.go_back(pane, c);
                                       })),
                                   app());
    }

    ui::AnyElement render_breadcrumb_bar(PaneIndex pane, std::vector<BarCrumb> items, bool navigable, bool history = false)
    {
        std::string sid = side_id(pane);
        auto bar = ui::div()
                       .id(sid + "-crumbs")
                       .h(ui::rems(2.25f))
                       .flex_shrink_0()
                       .min_w(ui::px(0))
                       .flex()
                       .flex_row()
                       .items_center()
                       .px(ui::rems(0.5f))
                       .gap(ui::rems(0.25f))
                       .overflow_hidden()
                       .text_size(ui::rems(0.875f))
                       .border_b(1)
                       .border_color(to_hsla(colors().border));
        // An empty bar gets no arrows, and the width set aside for them further down follows the
        // same flag.
        history = history && !items.empty();
        if (history) {
            // The index is the current place in the history. With three entries and the index at
            // 2, back is offered and forward is not, as 2 + 1 is not below 3; at 0 it is the other
            // way round.
            const auto& model = v.m_panes[pane]->model;
            std::move(bar)
                .child(history_button(pane, false, model.history_index() != 0))
                .child(history_button(pane, true, model.history_index() + 1 < model.history().size()));
        }
        // Crumbs that do not fit go behind the overflow item; the fit uses the pane width of the last frame and
        // the labels' shaped widths.
        float rem = window.rem_size();
        // The labels are measured in the app's own font, or the default when no settings are
        // present, because widths taken in another font would make the fit wrong.
        ui::Font font;
        font.family = app().has_global<AppSettingsState>() ? app_settings(app()).appearance.app_font_family
                                                           : std::string(default_app_font_family);
        float text_size = 0.875f * rem;
        auto& text = ui::TextSystem::instance();
        std::vector<ColumnLabel> labels;
        for (const auto& item : items)
            labels.push_back({ item.label, uint8_t(item.has_badge ? 2 : 0) });
        // The last two figures mirror the crumb built below: 1.25 rem is its badge of 1 rem and
        // the gap of 0.25 rem, and 0.75 rem its two paddings of 0.375 rem. A change to the crumb's
        // look has to be repeated here, or the fit will be off.
        std::vector<float> widths = column_label_widths(labels, text, font, text_size, 1.25f * rem, 0.75f * rem);
        std::optional<float> available;
        // The bar's own paddings take 1 rem, and with history 3.5 rem more are set aside for the
        // arrows. At a 16 px rem, a pane of 300 px leaves 228 px with arrows and 284 px without.
        // Without a known pane width this stays empty.
        if (auto width = v.pane_width(pane))
            available = *width - (history ? 4.5f : 1.0f) * rem;
        CrumbMetrics metrics;
        // These repeat what is drawn below: the separator is a chevron of 0.75 rem, and the
        // overflow item is its "…" plus two paddings of 0.375 rem.
        metrics.separator = 0.75f * rem;
        metrics.overflow = text.measure_width("…", font, text_size) + 0.75f * rem;
        // The last crumb may shrink, so at most 5 rem of it counts: at a 16 px rem, one that is
        // 200 px wide is entered as 80. The test for an empty bar guards back().
        metrics.last_cap = widths.empty() ? 0.0f : std::min(widths.back(), 5.0f * rem);
        CrumbFit fit = fit_crumbs(widths, metrics, available);
        std::vector<size_t> hidden;
        // The hidden crumbs are one unbroken run. With six crumbs, the first kept and
        // `first_after` at 4, indexes 1, 2 and 3 go behind the overflow item while 0, 4 and 5
        // stay.
        if (!fit.all)
            for (size_t i = fit.keep_first ? 1 : 0; i < fit.first_after; ++i)
                hidden.push_back(i);
        // Makes one function that serves both a crumb's click and an overflow entry. The test for
        // `navigable` sits inside it because the overflow menu lists its entries even in a bar
        // whose crumbs have no click.
        auto opener = [&](const BarCrumb& c) {
            return [weak = self(), open = c.open, navigable](ui::Window&, ui::App& a) {
                if (!navigable)
                    return;
                (void)weak.update(a, [&](SftpView& view, ui::Context<SftpView>& cx) { open(view, cx); });
            };
        };
        // Called at most once per bar, by the loop below. Its handle comes from the window's keyed
        // state, so an open overflow menu survives the next render.
        auto overflow = [&]() -> ui::AnyElement {
            primitives::ContextMenuHandle menu = menu_state(window, app(), sid + "-crumb-overflow");
            std::vector<primitives::ContextMenuEntry> entries;
            for (size_t i : hidden) {
                primitives::MenuItem m = primitives::menu_item_new();
                m.label = items[i].label;
                m.on_click = opener(items[i]);
                entries.push_back(std::move(m));
            }
            return with_pointer_cursor(ui::div()
                                           .id(sid + "-crumb-overflow-trigger")
                                           .px(ui::rems(0.375f))
                                           .rounded(4)
                                           .flex_shrink_0()
                                           .text_color(to_hsla(colors().muted_foreground))
                                           .hover([bg = to_hsla(colors().hover_overlay)](ui::Refinement r) { return std::move(r).bg(bg); })
                                           .on_mouse_down(ui::MouseButton::Left, [menu](const ui::MouseDownEvent& ev, ui::Window& w, ui::App& a) {
                                               w.stop_propagation();
                                               menu.open_at(ev.position, w, a);
                                           })
                                           .child(ui::text("…"))
                                           .child(primitives::ContextMenu(ui::ElementId(sid + "-crumb-overflow-menu"))
                                                      .handle(menu)
                                                      .styles(app_menu_styles())
                                                      .entries(std::move(entries))
                                                      .into_element()),
                                       app());
        };
        auto separator = [&] { return primitives::icon("chevron-right", ui::rems(0.75f), to_hsla(colors().muted_foreground)); };
        auto row = ui::div().id(sid + "-crumb-row").flex_1().min_w(ui::px(0)).flex().flex_row().items_center().overflow_hidden();
        bool overflow_drawn = false;
        for (size_t i = 0; i < items.size(); ++i) {
            // The first hidden index draws the overflow item in its place and the rest of the run
            // is skipped. When the run starts at the first crumb, nothing stands before the item,
            // so it gets no separator.
            if (std::find(hidden.begin(), hidden.end(), i) != hidden.end()) {
                if (!overflow_drawn) {
                    if (i > 0)
                        std::move(row).child(separator());
                    std::move(row).child(overflow());
                    overflow_drawn = true;
                }
                continue;
            }
            if (overflow_drawn || i > 0)
                std::move(row).child(separator());
            // The last crumb is the folder or group on show. It has the stronger colour and alone
            // may shrink and be cut, while the others keep the width from which the fit was worked
            // out.
            bool last = i + 1 == items.size();
            auto crumb = ui::div()
                             .id(items[i].id)
                             .h(ui::rems(1.5f))
                             .px(ui::rems(0.375f))
                             .rounded(6)
                             .flex_shrink_0()
                             .flex()
                             .items_center()
                             .gap(ui::rems(0.25f))
                             .when(last, [](ui::Div&& d) -> ui::Div&& { return std::move(d).flex_shrink().min_w(ui::px(0)); })
                             .text_color(to_hsla(last ? colors().foreground : colors().muted_foreground));
            if (items[i].has_badge)
                std::move(crumb).child(group_badge(items[i].badge, colors()));
            std::move(crumb).child(ui::div().min_w(ui::px(0)).truncate().child(ui::text(items[i].label)));
            // A bar that cannot be used gets crumbs without hover or click. The result needs a
            // variable of its own because apply_if takes the crumb by value.
            ui::Div shown_crumb = apply_if(std::move(crumb), navigable, [&](ui::Div&& d) -> ui::Div&& {
                return std::move(d)
                            .hover([bg = to_hsla(colors().hover_overlay)](ui::Refinement r) { return std::move(r).bg(bg); })
                            .on_click([open = opener(items[i])](const ui::ClickEvent&, ui::Window& w, ui::App& a) mutable {
                                w.stop_propagation();
                                open(w, a);
                            });
            });
            std::move(row).child(std::move(shown_crumb));
        }
        return std::move(bar).child(std::move(row));
    }

    // The pane's filter, in the listing's toolbar.
    ui::AnyElement render_filter_field(PaneIndex pane)
    {
        auto& p = *v.m_panes[pane];
        auto weak = self();
        // Placeholder and handler are set again in each render, so no separate setup step is
        // needed. The handler holds the weak view and the pane number and passes the text on to
        // set_filter.
        p.filter_input.update(app(), [&](primitives::SingleLineInput& input, auto&) {
            input.placeholder = "Filter";
            input.on_change = [weak, pane](const std::string& text, ui::Window&, ui::App& a) {
                (void)weak.update(a, [&](SftpView& v, ui::Context<SftpView>& c) { v.set_filter(pane, text, c); });
            };
        });
        return render_filter_field(side_id(pane) + "-filter", p.filter_input,
                                   [pane](SftpView& v, ui::Window& w, ui::Context<SftpView>& c) { v.clear_filter(pane, w, c); });
    }

    // A filter field (the listing's and the host picker's): folded to 68 px with only its magnifier showing, 168 px
    // while it has the focus or holds text; the width slides between the two. Escape runs `clear`, which empties the
    // text and takes the focus away.
    using FilterClear = std::function<void(SftpView&, ui::Window&, ui::Context<SftpView>&)>;
    ui::AnyElement render_filter_field(std::string id, const ui::Entity<primitives::SingleLineInput>& filter_input,
                                       FilterClear clear)
    {
        auto weak = self();
        // Read from the input itself, not from the stored filter, so the width follows what the
        // field shows.
        bool has_text = !filter_input.read(app()).text.str().empty();
        ui::FocusHandle focus = filter_input.read(app()).focus_handle;
        // Either reason alone keeps the field wide, so a filter in force stays readable after the
        // focus has gone elsewhere.
        bool expanded = focus.is_focused(window) || has_text;
        // Keyed by the field's id, so the filters of the two panes and of their pickers slide
        // independently.
        float width = ui::use_transition_f32(window, ui::ElementId(id + "-slide"), std::chrono::milliseconds(180),
                                             ui::easing::ease_out_quint, expanded ? 168.0f : 68.0f, expanded ? 168.0f : 68.0f);
        auto field = ui::div()
                         .id(id)
                         .w(ui::px(width))
                         .h(ui::rems(1.5f))
                         .flex_shrink_0()
                         .px(ui::rems(0.5f))
                         .rounded(6)
                         .border(1)
                         .border_color(to_hsla(expanded ? colors().accent : colors().border))
                         .flex()
                         .items_center()
                         .gap(ui::rems(0.25f))
                         .overflow_hidden()
                         .text_size(ui::rems(0.8125f))
                         .on_click([focus](const ui::ClickEvent&, ui::Window& w, ui::App&) {
                             // A click anywhere in the box focuses the input, whose own area
                             // beside the magnifier is small while the field is folded. Stopping
                             // the click keeps it from the elements around the field.
                             w.stop_propagation();
                             focus.focus(w);
                         })
                         // Escape here clears the text and leaves the field, before the pane's own Escape; with any
                         // modifiers held too (the binding takes Escape alone, the listener the rest).
                         .on_action<sftp::Cancel>([weak, clear](const sftp::Cancel&, ui::Window& w, ui::App& a) {
                             (void)weak.update(a, [&](SftpView& v, ui::Context<SftpView>& c) { clear(v, w, c); });
                         })
                         .on_key_down([weak, clear](const ui::KeyDownEvent& e, ui::Window& w, ui::App& a) {
                             if (e.keystroke.key != "escape")
                                 return;
                             // Without this the pane's own Escape listener would run as well and
                             // cancel there too.
                             w.stop_propagation();
                             (void)weak.update(a, [&](SftpView& v, ui::Context<SftpView>& c) { clear(v, w, c); });
                         })
                         .child(primitives::icon("magnifier", ui::rems(0.875f), to_hsla(colors().muted_foreground)))
                         .child(ui::div().flex_1().min_w(ui::px(0)).h_full().child(ui::view_element(ui::AnyView(filter_input))));
        return expanded ? ui::AnyElement(std::move(field)) : ui::AnyElement(with_pointer_cursor(std::move(field), app()));
    }

    // The pane's actions: a grid icon that opens New File, New Folder, Upload… (host panes), the hidden-files switch
    // and Refresh.
    ui::AnyElement actions_menu(PaneIndex pane)
    {
        std::string sid = side_id(pane);
        const auto& conn = v.m_connections[pane];
        std::string folder = v.m_panes[pane]->model.folder();
        std::string address = conn.host ? sftp_host_address(*conn.host) : std::string();
        // Only the source and the hidden-files switch are filled in; the other fields keep their
        // defaults. A toolbar entry that depends on the selection or the focused row would need
        // its field set here first.
        PaneMenuInput in;
        in.source = conn.source;
        in.show_hidden = v.m_panes[pane]->show_hidden;
        // The colours are taken out now because the trigger is drawn by a callback that holds
        // values, not this renderer.
        ui::Hsla open_tint = to_hsla(colors().foreground);
        ui::Hsla closed_tint = to_hsla(colors().muted_foreground);
        ui::Hsla hover = to_hsla(colors().hover_overlay);
        auto dropdown = primitives::DropdownMenu()
                            .entries(menu_entries(toolbar_menu_entries(in), self(), pane, folder, address, app()))
                            .menu_styles(app_menu_styles())
                            .trigger([sid, open_tint, closed_tint, hover](ui::App& a, bool open, primitives::ContextMenuHandle) {
                                return ui::AnyElement(with_pointer_cursor(
                                    ui::div()
                                        .id(sid + "-actions-trigger")
                                        .p(ui::rems(0.125f))
                                        .rounded(8)
                                        .flex()
                                        .items_center()
                                        .justify_center()
                                        .when(open, [hover](ui::Div&& d) -> ui::Div&& { return std::move(d).bg(hover); })
                                        .hover([hover](ui::Refinement r) { return std::move(r).bg(hover); })
                                        .tooltip(primitives::text_tooltip("Actions"))
                                        .child(primitives::icon("square-layout-grid", ui::rems(1), open ? open_tint : closed_tint)),
                                    a));
                            })
                            .into_element();
        return ui::div().id(sid + "-actions-menu").flex().flex_shrink_0().child(std::move(dropdown));
    }

    ui::AnyElement column_header(PaneIndex pane)
    {
        const auto& sort = v.m_panes[pane]->sort;
        // The rows ask the same function about the same pane, so that header and rows drop the
        // same columns.
        ShownColumns shown = shown_columns(v.pane_width(pane));
        const ThemeColors& c = colors();
        // Builds a title that sorts on click and returns it unfinished, so each caller can still
        // add its own width. The id comes from the title, which must therefore differ between
        // columns.
        auto column = [&](const char* title, SortColumn col) {
            auto cell = ui::div()
                            .id(side_id(pane) + "-sort-" + title)
                            .h_full()
                            .flex()
                            .flex_row()
                            .items_center()
                            .gap(ui::rems(0.25f))
                            .text_size(ui::rems(0.75f))
                            .font_weight(500)
                            .text_color(to_hsla(c.muted_foreground))
                            .hover([fg = to_hsla(c.foreground)](ui::Refinement rf) { return std::move(rf).text_color(fg); })
                            .on_click(on_view(self(), [pane, col](SftpView& view, auto&, auto&, auto& cx) {
                                view.sort_by(pane, col, cx);
                            }))
                            .child(ui::text(title));
            // No colour of its own: the chevron follows the title's, hovered or not.
            return apply_if(std::move(cell), sort.column == col, [&](ui::Div&& d) -> ui::Div&& {
                auto chevron = primitives::icon(sort.descending ? "chevron-down" : "chevron-up", ui::rems(0.75f));
                return std::move(d).child(ui::div().id(side_id(pane) + "-sort-chevron").flex().child(std::move(chevron)));
            });
        };
        // The narrow columns are set off by a faint line and fixed widths the rows share.
        auto narrow = [&](ui::Div&& d, float width) -> ui::Div&& {
            return std::move(d)
                .w(ui::px(width))
                .flex_shrink_0()
                .border_l(1)
                .border_color(to_hsla(with_alpha(c.border, 0.6f)))
                .pl(ui::rems(0.75f));
        };
        return header_row(c)
            .child(column("Name", SortColumn::Name).flex_1().min_w(ui::px(name_min_width)))
            .when(shown.modified, [&](ui::Div&& d) -> ui::Div&& {
                return std::move(d).child(narrow(column("Date Modified", SortColumn::Modified), modified_width));
            })
            .when(shown.size, [&](ui::Div&& d) -> ui::Div&& {
                return std::move(d).child(narrow(column("Size", SortColumn::Size), size_width).justify_end());
            });
    }

    // One row of a pane's listing. Rows are built while the list lays out, after the render: this reads the view
    // and changes nothing.
    static ui::AnyElement render_listing_row(const SftpView& v, ui::WeakEntity<SftpView> weak, ui::Window& window,
                                             ui::App& app, PaneIndex pane, const SftpPaneRow& r, bool has_folders)
    {
        const auto& p = *v.m_panes[pane];
        std::string sid = side_id(pane);
        // Ids carry the path, so an element's state (hover, a drag) follows its entry when rows move.
        std::string shown_path = display_name(r.entry.path);
        // The selection is kept by path, so it stays with its entry when sorting or filtering
        // moves the row.
        bool selected = p.model.selection().contains(r.entry.path);
        // The ".." row counts as a folder whatever its entry says; places that must treat it
        // otherwise test is_parent_row as well.
        bool folder = r.entry.is_folder || r.is_parent_row;
        bool loading = folder && p.model.loading_folders().contains(r.entry.path);
        bool opening = !folder && p.opening_files.contains(r.entry.path);
        // Exact matches first: this row's own entry is arriving or leaving. The search below is
        // for folders alone and leaves out "..", which contains the folder on show and would be
        // marked for every arrival in it.
        bool busy = p.incoming_entries.contains(r.entry.path) || p.outgoing_paths.contains(r.entry.path);
        // A folder is busy while something arrives anywhere below it.
        if (!busy && folder && !r.is_parent_row)
            for (const auto& [path, is_folder] : p.incoming_entries)
                if (!same_path(path, r.entry.path) && is_same_or_inside(path, r.entry.path)) {
                    // With "/srv/a/b.txt" arriving, the row "/srv/a" gets here because the path
                    // lies inside it. One such entry is enough, so the search ends.
                    busy = true;
                    break;
                }
        ShownColumns shown = shown_columns(v.pane_width(pane));
        const ThemeColors& c = theme_colors(app);
        // Files and ".." keep the empty slot, so names at one depth start in line. The click goes
        // through on_view, which stops it, so expanding a folder does not click its row as well.
        auto chevron = apply_if(ui::div().w(ui::rems(0.75f)).h(ui::px(28)).flex_shrink_0().flex().items_center().justify_center(),
                                folder && !r.is_parent_row, [&](ui::Div&& d) -> ui::Div&& {
                          return std::move(d).id(sid + "-expand-" + shown_path)
                          .on_click(on_view(weak, [pane, path = r.entry.path](SftpView& v, auto&, auto&, auto& cx) {
                              v.toggle_folder(pane, path, cx);
                          }))
                          .child(loading ? loading_spinner(app, SpinnerLook { ui::rems(0.75f), std::nullopt, std::nullopt })
                                         : primitives::icon(r.expanded ? "chevron-down" : "chevron-right", ui::rems(0.75f),
                                                            to_hsla(c.muted_foreground)));
                      });
        // Stays empty for files and for folder names that are not valid UTF-8; entry_icon then has
        // only the plain "folder" or "file" to go by.
        std::optional<std::string> folder_name;
        if (folder)
            if (auto name = final_name(r.entry.path); name && is_valid_utf8(*name))
                folder_name = *name;
        // A file being opened shows a spinner in place of its icon. A folder being loaded shows
        // one in the chevron's slot instead, so the two cannot meet on one row.
        ui::AnyElement icon = opening ? loading_spinner(app, SpinnerLook { ui::rems(1), std::nullopt, std::nullopt })
                                      : entry_icon(folder ? "folder" : "file", folder_name, window, app);
        icon = with_busy_badge(std::move(icon), busy, selected ? selected_row_colour(c) : c.background, app);
        if (busy)
            icon = ui::div().id(sid + "-busy-" + shown_path).flex().flex_none().child(std::move(icon));
        // An empty target equals no path, so without a rename under way this is false for every
        // row.
        bool renaming = p.rename_target == r.entry.path;
        // One line, cut with an ellipsis at the text's own bounds: the cell may shrink below the name's width, and
        // the cell around it already clips, so a second clip per row would only cost.
        ui::AnyElement name_el = ui::div().min_w(ui::px(0)).truncate().child(
            ui::text(r.is_parent_row ? std::string("..") : r.entry.name));
        // The pane has a single name input, and this puts it into the row being renamed in place
        // of the label.
        if (renaming) {
            // A flex row of a fixed height around the input, as the filter field holds its own: the input fills
            // it and draws its text and caret.
            name_el = ui::div()
                          .id(sid + "-rename-" + shown_path)
                          .flex_1()
                          .min_w(ui::px(0))
                          .h(ui::rems(1.375f))
                          .flex()
                          .items_center()
                          .px(ui::rems(0.25f))
                          .rounded(4)
                          .border(1)
                          .border_color(to_hsla(c.accent))
                          .child(ui::div().flex_1().min_w(ui::px(0)).h_full().child(ui::view_element(ui::AnyView(p.name_input))));
        }
        // The height of 28 px is also that of the chevron's slot, so the slot takes clicks over
        // the full height of the row.
        auto el = ui::div()
                      .id(sid + "-row-" + shown_path)
                      .h(ui::px(28))
                      .flex()
                      .flex_row()
                      .items_center()
                      .px(ui::rems(0.75f))
                      .text_size(ui::rems(0.8125f))
                      .when(selected, [bg = to_hsla(selected_row_colour(c))](ui::Div&& d) -> ui::Div&& { return std::move(d).bg(bg); })
                      .when(!selected, [bg = to_hsla(c.hover_overlay)](ui::Div&& d) -> ui::Div&& {
                          return std::move(d).hover([bg](ui::Refinement rf) { return std::move(rf).bg(bg); });
                      })
                      .on_click(on_view(weak, [pane, r](SftpView& v, const ui::ClickEvent& e, ui::Window& w, auto& cx) {
                          // The row is captured by value, since the list it came from may have
                          // been replaced by the time of the click.
                          v.click_row(pane, r, e, w, cx);
                      }))
                      .on_mouse_down(ui::MouseButton::Left, [weak, pane, r](const ui::MouseDownEvent& ev, ui::Window& w, ui::App& a) {
                          (void)weak.update(a, [&](SftpView& v, ui::Context<SftpView>& cx) { v.press_row(pane, r, ev, w, cx); });
                      })
                      .on_mouse_down(ui::MouseButton::Right, [weak, pane, r, menus = PaneMenus { p.row_menu, p.parent_menu, p.pane_menu }](const ui::MouseDownEvent& ev,
                                                                                                  ui::Window& w, ui::App& a) {
                          // Stopped first, as the pane body also listens for this button and would
                          // clear the selection and open its own menu.
                          w.stop_propagation();
                          (void)weak.update(a, [&](SftpView& v, ui::Context<SftpView>& cx) { v.secondary_press_row(pane, r, w, cx); });
                          // The view has been told of the pressed row before a menu opens, so the
                          // render that follows can store that row's state for the menu. Then the
                          // two menus not wanted are closed: the pane menu each time, and the row
                          // menu for ".." or the parent menu for any other row.
                          close_menu(menus.pane, a);
                          close_menu(r.is_parent_row ? menus.row : menus.parent, a);
                          (r.is_parent_row ? menus.parent : menus.row).open_at(ev.position, w, a);
                      })
                      // The name cell holds the indent and the expander slot, so at its minimum it is exactly
                      // as wide as the header's Name column and the cells after it stay under their titles.
                      .child(ui::div()
                                 .id(sid + "-name-" + shown_path)
                                 .flex_1()
                                 .min_w(ui::px(name_min_width))
                                 .overflow_hidden()
                                 .pl(ui::rems(0.75f * float(r.depth))) // 12 px a level
                                 .flex()
                                 .items_center()
                                 .when(has_folders, [chevron = std::move(chevron)](ui::Div&& d) mutable -> ui::Div&& {
                                     // The slot is left out of the whole list when it holds no
                                     // folders, so the names in a flat list of files start at the
                                     // edge. The chevron is moved in, so this callback is mutable
                                     // and can run only once.
                                     return std::move(d).child(std::move(chevron));
                                 })
                                 .child(ui::div()
                                            .flex_1()
                                            .min_w(ui::px(0))
                                            .flex()
                                            .items_center()
                                            .gap(ui::rems(0.375f))
                                            .child(std::move(icon))
                                            .child(std::move(name_el))))
                      .when(shown.modified, [&](ui::Div&& d) -> ui::Div&& {
                          // The ".." row gets empty cells instead of none, so its name cell is as
                          // wide as in the other rows.
                          return std::move(d).child(side_cell(modified_width, c).truncate().child(
                              ui::text(r.is_parent_row ? std::string() : r.entry.modified_text)));
                      })
                      .when(shown.size, [&](ui::Div&& d) -> ui::Div&& {
                          return std::move(d).child(side_cell(size_width, c).flex().justify_end().child(
                              ui::text(r.is_parent_row ? std::string() : r.entry.size_text)));
                      });
        // The ".." row is not an entry of the folder, and a row being renamed has to leave the
        // pointer to its text box, so neither can be dragged.
        ui::Div dragged = apply_if(std::move(el), !r.is_parent_row && !renaming, [&](ui::Div&& d) -> ui::Div&& {
            // Dragging a selected row takes the whole selection along, gathered once the drag starts.
            SftpDrag drag { pane, {}, selected };
            // An unselected row travels alone. A selected one starts with an empty list and the
            // flag set, and the callback below fills in the items.
            if (!selected)
                drag.items.push_back({ r.entry.path, r.entry.is_folder });
            return std::move(d).on_drag(std::move(drag), [weak, pane](const SftpDrag& dr, ui::Point grab, ui::Window&, ui::App& a) {
                // Runs when the drag begins. The drag is const here, so the gathered items go out
                // through the pointer it carries. Without that step the drag of a whole selection
                // would hold nothing but an empty list and its flag.
                std::vector<SftpItem> items = dr.items;
                if (dr.whole_selection)
                    (void)weak.update(a, [&](SftpView& view, auto&) { items = view.selected_items(pane); });
                *dr.started_with = items;
                // Tested before items[0] is touched, since the list can be empty if the view is
                // gone by now. One item shows its name, three show "3 items".
                bool one = items.size() == 1;
                return a.new_entity<DragPreview>([&] {
                    std::optional<std::string> name = one ? final_name(items[0].path) : std::nullopt;
                    bool folder = one && items[0].is_folder;
                    return DragPreview { name ? display_name(*name) : std::to_string(items.size()) + " items", folder,
                                         folder && name && is_valid_utf8(*name) ? name : std::nullopt, grab };
                });
            });
        });
        // A file row takes drops for the folder it is listed in.
        std::string target = r.entry.path;
        // Dropping on "/srv/a.txt" therefore aims at "/srv". A path without a parent keeps the
        // entry's own path as the target; folders and ".." are targets themselves.
        if (!folder)
            if (auto parent = std::filesystem::path(r.entry.path).parent_path().string(); !parent.empty())
                target = std::move(parent);
        return make_sftp_drop_target(std::move(dragged), weak, app, pane, std::move(target));
    }

    // Drawn by the window at the pointer less `grab`; placed from there, centred on the pointer, kept inside the
    // window's top-left.
    struct DragPreview {
        static constexpr float pill_height = 28;
        std::string label;
        bool folder = false;
        std::optional<std::string> folder_name; // for the folder's glyph; none when not valid UTF-8
        ui::Point grab;
        ui::AnyElement render(ui::Window& window, ui::Context<DragPreview>& cx) { return render_sftp_drag_preview(window, cx.app()); }
        // The pill: the entry's icon and name, or "N items", on the surface colour with a soft two-layer shadow.
        ui::AnyElement render_sftp_drag_preview(ui::Window& window, ui::App& app)
        {
            const ThemeColors& c = theme_colors(app);
            float rem = window.rem_size();
            ui::Font font;
            font.family = app.has_global<AppSettingsState>() ? app_settings(app).appearance.app_font_family
                                                       : std::string(default_app_font_family);
            constexpr float max_label_width = 400;
            // Measured at the size the label is drawn in, 0.875 rem, and capped at 400 px; a
            // longer label is cut with an ellipsis. At a 16 px rem, a label of 100.3 px gives a
            // pill of 101 + 46 = 147 px.
            float label_width = std::min(max_label_width, ui::TextSystem::instance().measure_width(label, font, 0.875f * rem));
            // Icon, gap and padding take 2.875 rem.
            float width = std::ceil(label_width) + 2.875f * rem;
            ui::Point pointer = window.mouse_position();
            // The point at which the window starts drawing. The wanted corner is worked out in
            // window coordinates and this origin is subtracted when it is set. With the pointer at
            // (300, 200), a grab of (20, 10) and a width of 100, the origin is (280, 190), the
            // corner (250, 186) and the offsets are -30 and -4.
            ui::Point origin { pointer.x - grab.x, pointer.y - grab.y };
            // Near the left edge the pill stops at 0: with the pointer at 30 and a width of 100
            // the sum gives -20, and 0 is used.
            float left = std::max(0.0f, pointer.x - width / 2);
            float top = std::max(0.0f, pointer.y - pill_height / 2);
            auto fg = to_hsla(c.foreground);
            return ui::div().relative().child(
                ui::div()
                    .id("sftp-drag-preview")
                    .absolute()
                    .left(ui::px(left - origin.x))
                    .top(ui::px(top - origin.y))
                    .w(ui::px(width))
                    .h(ui::px(pill_height))
                    .flex()
                    .flex_row()
                    .items_center()
                    .gap(ui::rems(0.375f))
                    .px(ui::rems(0.75f))
                    .rounded(0.375f * rem)
                    .bg(to_hsla(c.surface))
                    .shadow({ ui::BoxShadow { ui::hsla(0, 0, 0, 0.1f), { 0, 4 }, 6, -1 },
                              ui::BoxShadow { ui::hsla(0, 0, 0, 0.1f), { 0, 2 }, 4, -2 } })
                    .font_family(font.family) // drawn apart from the window's tree, so nothing is inherited
                    .text_size(ui::rems(0.875f))
                    .text_color(fg)
                    .child(entry_icon(folder ? "folder" : "file", folder_name, window, app))
                    .child(ui::div().flex_1().min_w(ui::px(0)).overflow_hidden().truncate().child(ui::text(label))));
        }
    };

    ui::Div drop_target(ui::Div el, PaneIndex pane, std::string folder)
    {
        return make_sftp_drop_target(std::move(el), self(), app(), pane, std::move(folder));
    }
    // Rows and the pane body both become targets through this one function, so a drop is handled
    // the same way on either. It is static because rows are built after the render, and each
    // target captures its folder by value.
    static ui::Div make_sftp_drop_target(ui::Div el, ui::WeakEntity<SftpView> weak, ui::App& app, PaneIndex pane, std::string folder)
    {
        auto highlight = to_hsla(with_alpha(theme_colors(app).accent, 0.25f));
        return std::move(el)
            .drag_over<SftpDrag>([highlight, pane, folder](ui::Refinement r, const SftpDrag& drag) {
                // The question is put for the same pane and folder that the drop will use, so the
                // highlight tells in advance whether letting go has an effect.
                if (!sftp_drop_would_act(drag, pane, folder))
                    return r;
                return std::move(r).bg(highlight);
            })
            .on_drop<SftpDrag>([weak, pane, folder](const SftpDrag& drag, ui::Window& w, ui::App& a) {
                // A row lies inside the pane body, which is a target too. Without this the drop
                // would go on to the body and be carried out again for the pane's folder.
                w.stop_propagation();
                (void)weak.update(a, [&](SftpView& v, ui::Context<SftpView>& cx) { v.drop_entries_on_folder(drag, pane, folder, w, cx); });
            })
            .on_drop<ui::ExternalPaths>([weak, pane, folder](const ui::ExternalPaths& paths, ui::Window& w, ui::App& a) {
                // Files dragged in from outside the app need the same stop, for the same reason.
                w.stop_propagation();
                (void)weak.update(a, [&](SftpView& v, ui::Context<SftpView>& cx) {
                    v.copy_external_paths_into_pane(paths.paths, pane, folder, w, cx);
                });
            });
    }

    ui::AnyElement listing(PaneIndex pane)
    {
        auto& p = *v.m_panes[pane];
        // The name box takes the focus in this frame, with its caret after the name; its commit handler is the
        // one `begin_rename` installed for the path.
        if (p.rename_target && p.name_input_focus_requested) {
            // Cleared as the focus is given, so it is taken in one frame only; left set, each
            // render would pull the focus back to the name box.
            p.name_input_focus_requested = false;
            p.name_input.update(app(), [&](primitives::SingleLineInput& input, auto& ic) {
                input.focus_handle.focus(window);
                ic.notify();
            });
        } else if (!p.rename_target && p.name_input.read(app()).focus_handle.is_focused(window)) {
            // The box closed under its own keys (Escape, Enter) and is drawn no more: its pane's keys take over.
            p.list_focus.focus(window);
        }
        std::string sid = side_id(pane);
        ui::AnyElement content;
        // A shared snapshot of the rows. The list's builder below holds on to it, so the count
        // given to the list and the rows it asks for belong together even if the view makes new
        // ones.
        auto shown = v.rows(pane);
        // The order decides what shows: a folder being opened hides an older error and the old
        // rows, an error hides the rows, and the empty notices come last.
        if (p.model.pending_folder()) {
            content = ui::div()
                          .size_full()
                          .flex()
                          .items_center()
                          .justify_center()
                          .gap(ui::rems(0.5f))
                          .child(loading_spinner(app()))
                          .child(ui::div().text_color(to_hsla(colors().muted_foreground)).child(ui::text("Opening…")));
        } else if (p.model.listing_error()) {
            content = Empty { "folder", "Could not open folder", *p.model.listing_error() }.render(window, app());
        } else if (!shown->empty()) {
            bool has_folders = p.rows_have_folders;
            content = ui::div().id(sid + "-list").size_full().flex().child(scrollable_list(
                shown->size(), p.list, app(), [weak = self(), shown, pane, has_folders](size_t i, ui::Window& w, ui::App& a) {
                    // Rows are built while the list lays out, after this render has returned: they read the view
                    // afresh instead of holding on to this render's state.
                    auto view = weak.upgrade();
                    // The view can be gone by the time the list lays out; an empty box then takes
                    // the row's place.
                    if (!view)
                        return ui::AnyElement(ui::div());
                    return render_listing_row(view->read(a), weak, w, a, pane, (*shown)[i], has_folders);
                }));
        } else {
            // A filter of blanks alone counts as none, so an empty folder is then called empty
            // rather than said to have no match.
            bool filtered = p.filter.find_first_not_of(" \t\r\n") != std::string::npos;
            content = filtered ? Empty { "folder", "No files match", "Try a different filter." }.render(window, app())
                               : Empty { "folder", "This folder is empty", "There are no files to show here." }.render(window, app());
        }
        auto body = ui::div()
                        .id(sid + "-pane-body")
                        .flex_1()
                        .min_h(ui::px(0))
                        .flex()
                        .flex_col()
                        .relative()
                        .on_mouse_down(ui::MouseButton::Right, [weak = self(), pane, menus = menus(pane)](
                                                                   const ui::MouseDownEvent& ev, ui::Window& w, ui::App& a) {
                            // Rows stop their own right presses, so this is for presses on free
                            // space. The selection is cleared before the menu opens, as the pane
                            // menu is about the folder and not about entries selected earlier.
                            w.stop_propagation();
                            (void)weak.update(a, [&](SftpView& v, ui::Context<SftpView>& cx) {
                                v.m_panes[pane]->model.clear_selection();
                                cx.notify();
                            });
                            close_menu(menus.row, a);
                            close_menu(menus.parent, a);
                            menus.pane.open_at(ev.position, w, a);
                        })
                        .on_click([weak = self(), pane](const ui::ClickEvent& e, ui::Window&, ui::App& a) {
                            // A click with shift or control that misses a row keeps the selection
                            // being built up. The modifiers are looked at only for mouse clicks; a
                            // click from the keyboard clears the selection regardless of them.
                            if (!e.keyboard && (e.down.modifiers.shift || e.down.modifiers.control))
                                return;
                            (void)weak.update(a, [&](SftpView& v, ui::Context<SftpView>& cx) {
                                v.m_panes[pane]->model.clear_selection();
                                cx.notify();
                            });
                        })
                        .child(std::move(content))
                        .child(context_menus(pane));
        // Free space takes drops for the folder on show; the rows inside have targets of their own
        // and stop the drop before it gets here.
        return drop_target(std::move(body), pane, p.model.folder());
    }

    // A listener of the pane's key context that runs `fn` on the view for this pane.
    template<typename F>
    static auto on_pane(ui::WeakEntity<SftpView> weak, PaneIndex pane, F fn)
    {
        // The action's type is left open, so one wrapper serves all the actions bound below. The
        // pane number is bound here, which is how the same key acts on the pane that has the
        // focus.
        return [weak, pane, fn](const auto&, ui::Window& w, ui::App& a) {
            (void)weak.update(a, [&](SftpView& v, ui::Context<SftpView>& cx) { fn(v, pane, w, cx); });
        };
    }

    // The browser's actions reach this pane while its list (or a field inside it) has the focus.
    ui::AnyElement wrap_pane_keys(ui::Div el, PaneIndex pane)
    {
        auto weak = self();
        using Cx = ui::Context<SftpView>;
        // Bound to two actions, the browser's own select-all and the one of the text inputs, so
        // either one selects the rows when it reaches the pane.
        auto select_all = on_pane(weak, pane, [](SftpView& v, PaneIndex i, ui::Window&, Cx& c) { v.select_all(i, c); });
        // The frame tracks the list's focus handle so that this key context applies while the list
        // has the focus. `listing` gives the focus to the same handle when the rename box closes,
        // or the keys would be dead afterwards.
        return std::move(el)
            .key_context(sftp::key_context)
            .track_focus(v.m_panes[pane]->list_focus)
            .on_action<sftp::SelectPrev>(on_pane(weak, pane, [](SftpView& v, PaneIndex i, ui::Window& w, Cx& c) {
                // One row up; the step down passes 1. Shift is read from the window as the action
                // runs, since the listener gets nothing about it from the action.
                v.select_step(i, -1, w.modifiers().shift, c);
            }))
            .on_action<sftp::SelectNext>(on_pane(weak, pane, [](SftpView& v, PaneIndex i, ui::Window& w, Cx& c) {
                v.select_step(i, 1, w.modifiers().shift, c);
            }))
            .on_action<sftp::CollapseEntry>(
                on_pane(weak, pane, [](SftpView& v, PaneIndex i, ui::Window&, Cx& c) { v.expand_focused(i, false, c); }))
            .on_action<sftp::ExpandEntry>(
                on_pane(weak, pane, [](SftpView& v, PaneIndex i, ui::Window&, Cx& c) { v.expand_focused(i, true, c); }))
            .on_action<sftp::OpenEntry>(
                on_pane(weak, pane, [](SftpView& v, PaneIndex i, ui::Window& w, Cx& c) { v.open_focused(i, w, c); }))
            .on_action<sftp::RenameEntry>(on_pane(weak, pane, [](SftpView& v, PaneIndex i, ui::Window&, Cx& c) {
                const auto& focus = v.pane(i).model.focus();
                // Without a focused entry nothing happens, and a rename already under way is not
                // begun again, so the text being typed is left alone.
                if (!v.pane(i).rename_target && focus)
                    v.begin_rename(i, *focus, c);
            }))
            .on_action<sftp::DeleteEntry>(
                on_pane(weak, pane, [](SftpView& v, PaneIndex i, ui::Window& w, Cx& c) { v.confirm_delete(i, w, c); }))
            .on_action<sftp::SelectAll>(select_all)
            .on_action<primitives::SingleLineSelectAll>(select_all)
            .on_action<sftp::Cancel>(on_pane(weak, pane, [](SftpView& v, PaneIndex i, ui::Window& w, Cx& c) { v.cancel(i, w, c); }))
            // Escape with modifiers held, which the binding of Escape alone does not take, cancels too.
            .on_key_down([weak, pane](const ui::KeyDownEvent& e, ui::Window& w, ui::App& a) {
                // Reached only if no field further in has stopped the key, as the filter does when
                // it clears itself.
                if (e.keystroke.key != "escape")
                    return;
                w.stop_propagation();
                (void)weak.update(a, [&](SftpView& v, ui::Context<SftpView>& cx) { v.cancel(pane, w, cx); });
            });
    }

    // The picker's order: a trigger showing the current mode's icon and a menu of the four modes.
    ui::AnyElement picker_sort(PaneIndex pane)
    {
        std::string sid = side_id(pane);
        SortMode current = v.m_pickers[pane]->sort;
        struct Mode {
            SortMode mode;
            const char* label;
            const char* icon;
        };
        // The table's order is the menu's order, and its first icon stands in until the current
        // mode is found. Its texts are literals, so the pointers taken from it stay valid in menu
        // callbacks that run later.
        static constexpr Mode modes[] = {
            { SortMode::NewToOld, "Newest to oldest", "sort-ascending" },
            { SortMode::OldToNew, "Oldest to newest", "sort-descending" },
            { SortMode::AlphabeticalAsc, "A-Z", "string-starts-with" },
            { SortMode::AlphabeticalDesc, "Z-A", "string-ends-with" },
        };
        ui::Hsla muted = to_hsla(colors().muted_foreground);
        const char* trigger_icon = modes[0].icon;
        std::vector<primitives::ContextMenuEntry> entries;
        for (const auto& m : modes) {
            bool chosen = m.mode == current;
            if (chosen)
                trigger_icon = m.icon;
            primitives::MenuItem item = primitives::menu_item_new();
            item.label = m.label;
            item.label_children.push_back([chosen, label = m.label, muted]() -> ui::AnyElement {
                // The entries not chosen get an empty box as large as the check mark, so all
                // labels start in line.
                ui::AnyElement mark = chosen ? primitives::icon("check", ui::rems(1), muted)
                                             : ui::AnyElement(ui::div().size(ui::rems(1)).flex_shrink_0());
                return ui::div().flex().flex_row().items_center().gap(ui::rems(0.5f)).child(std::move(mark)).child(ui::text(label));
            });
            item.on_click = [weak = self(), pane, mode = m.mode](ui::Window&, ui::App& a) {
                (void)weak.update(a, [&](SftpView& view, ui::Context<SftpView>& cx) { view.set_picker_sort(pane, mode, cx); });
            };
            entries.push_back(std::move(item));
        }
        ui::Hsla open_tint = to_hsla(colors().foreground);
        ui::Hsla hover = to_hsla(colors().hover_overlay);
        auto dropdown = primitives::DropdownMenu()
                            .entries(std::move(entries))
                            .menu_styles(app_menu_styles())
                            .trigger([sid, trigger_icon, open_tint, muted, hover](ui::App& a, bool open, primitives::ContextMenuHandle) {
                                ui::Hsla tint = open ? open_tint : muted;
                                return ui::AnyElement(with_pointer_cursor(
                                    ui::div()
                                        .id(sid + "-picker-sort-trigger")
                                        .p(ui::rems(0.125f))
                                        .px(ui::rems(0.5f))
                                        .rounded(8)
                                        .flex()
                                        .items_center()
                                        .gap(ui::rems(0.25f))
                                        .text_size(ui::rems(0.8125f))
                                        .text_color(tint)
                                        .when(open, [hover](ui::Div&& d) -> ui::Div&& { return std::move(d).bg(hover); })
                                        .hover([hover](ui::Refinement r) { return std::move(r).bg(hover); })
                                        .child(ui::text("Sort"))
                                        .child(primitives::icon(trigger_icon, ui::rems(1), tint)),
                                    a));
                            })
                            .into_element();
        return ui::div().id(sid + "-picker-sort").flex().flex_shrink_0().child(std::move(dropdown));
    }

    // Below this pane width the address column is dropped from titles and rows alike. Both take
    // the answer from one flag worked out in `picker`, so they cannot disagree within a render.
    static constexpr float picker_address_min_width = 248;
    static constexpr float picker_address_width = 128;

    // One menu for hosts, and one for the rows that are not: this computer and the groups. Each
    // row's listener keeps its own copy of the handles.
    struct PickerMenus {
        primitives::ContextMenuHandle host, row;
    };

    // One row of the picker's list, built while the list lays out: it reads the view and changes nothing.
    static ui::AnyElement picker_row(const SftpView& v, ui::WeakEntity<SftpView> weak, ui::Window& window, ui::App& app,
                                     PaneIndex pane, const HostPickerItem& item, bool has_groups, bool show_address,
                                     const PickerMenus& menus)
    {
        const ThemeColors& c = theme_colors(app);
        std::string sid = side_id(pane);
        const auto& conn = v.m_connections[pane];
        const auto& pk = *v.m_pickers[pane];
        Uuid id = item.id();
        // The mark is held in a shared optional that the menus read too. While it is empty it
        // equals no row.
        bool marked = *pk.marked == id;
        ui::Hsla muted = to_hsla(c.muted_foreground);

        std::string row_id, label, address;
        ui::AnyElement icon;
        bool checked = false;
        uint64_t indent = 0;
        // This computer and hosts get an empty box of the expander's size, so their icons line up
        // with those of the groups. It is used only if the list has a group.
        ui::AnyElement expander = ui::div().size(ui::rems(0.75f)).flex_shrink_0();
        // Each branch fills the same set of values, from which the row below is drawn. A new kind
        // of item needs a branch here, and its own case in the click and the right press further
        // down.
        if (std::holds_alternative<HostPickerItem::Local>(item.value)) {
            row_id = sid + "-picker-local";
            icon = primitives::icon("hard-drive", ui::rems(1), to_hsla(c.foreground));
            label = "This computer";
            address = "Local";
            checked = conn.source == SftpPaneSource::ThisComputer;
        } else if (const auto* g = std::get_if<HostPickerItem::Group>(&item.value)) {
            row_id = sid + "-picker-group-" + g->id.to_string();
            icon = group_badge(g->color, c);
            label = g->name;
            address = "--";
            // The expander has its own click, stopped before the row gets it: it opens or closes
            // the group in place, while a double click on the row enters the group.
            expander = with_pointer_cursor(ui::div()
                                               .id(sid + "-picker-expand-" + g->id.to_string())
                                               .size(ui::rems(0.75f))
                                               .flex_shrink_0()
                                               .flex()
                                               .items_center()
                                               .justify_center()
                                               .on_click(on_view(weak, [pane, gid = g->id](SftpView& view, auto&, auto&, auto& cx) {
                                                   view.toggle_picker_group(pane, gid, cx);
                                               }))
                                               .child(primitives::icon(g->expanded ? "chevron-down" : "chevron-right",
                                                                       ui::rems(0.75f), muted)),
                                           app);
        } else {
            const auto& h = std::get<HostPickerItem::Host>(item.value);
            row_id = sid + "-picker-host-" + h.id.to_string();
            icon = HostIcon { h.host.icon, std::nullopt, HostIconSize::Small }.render(window, app);
            label = h.host.name;
            address = h.address;
            indent = h.indent;
            // The id alone is not enough: it counts only while the pane's source is a saved host.
            checked = conn.source == SftpPaneSource::SavedHost && conn.host_id == h.id;
        }
        // Takes the width the address leaves. Inside it the icon keeps its size and the label is
        // cut when space runs out. Each level of indent adds 12 px, so a host at level 2 starts 24
        // px in.
        auto name = ui::div()
                        .flex_1()
                        .min_w(ui::px(0))
                        .flex()
                        .flex_row()
                        .items_center()
                        .gap(ui::rems(0.5f))
                        .pl(ui::px(12.0f * float(indent)));
        if (has_groups)
            std::move(name).child(std::move(expander));
        std::move(name)
            .child(ui::div().flex_shrink_0().flex().items_center().child(std::move(icon)))
            .child(ui::div().min_w(ui::px(0)).truncate().child(ui::text(label)));
        // The check mark shows the source in use and the fill shows the marked row, so one row can
        // have both.
        if (checked)
            std::move(name).child(primitives::icon("check", ui::rems(0.875f), to_hsla(c.accent)));
        bool is_host = std::holds_alternative<HostPickerItem::Host>(item.value);
        auto row = ui::div()
                       .id(row_id)
                       .h(ui::rems(2))
                       .w_full()
                       .flex()
                       .flex_row()
                       .items_center()
                       .gap(ui::rems(0.5f))
                       .px(ui::rems(0.75f))
                       .text_size(ui::rems(0.8125f))
                       .when(marked, [bg = to_hsla(with_alpha(c.accent, 0.25f))](ui::Div&& d) -> ui::Div&& { return std::move(d).bg(bg); })
                       .when(!marked, [bg = to_hsla(c.hover_overlay)](ui::Div&& d) -> ui::Div&& {
                           return std::move(d).hover([bg](ui::Refinement r) { return std::move(r).bg(bg); });
                       })
                       .on_click(on_view(weak, [pane, item](SftpView& view, const ui::ClickEvent& e, ui::Window&, auto& cx) {
                           // A single click, or one from the keyboard, only marks the row. A
                           // double click ends with a second click whose count is 2, after the
                           // first one has marked the row, and then opens the row according to its
                           // kind.
                           if (e.keyboard || e.up.click_count < 2) {
                               view.mark_picker_row(pane, item.id(), cx);
                               return;
                           }
                           if (std::holds_alternative<HostPickerItem::Local>(item.value))
                               view.use_this_computer(pane, cx);
                           else if (const auto* g = std::get_if<HostPickerItem::Group>(&item.value))
                               view.open_picker_group(pane, g->id, cx);
                           else
                               view.connect_pane(pane, std::get<HostPickerItem::Host>(item.value).id, cx);
                       }))
                       .on_mouse_down(ui::MouseButton::Right, [weak, pane, id, is_host, menus](const ui::MouseDownEvent& ev, ui::Window& w, ui::App& a) {
                           // The mark is set before the menu opens, because the menu's entries
                           // read the marked row rather than being told which row was pressed. The
                           // other menu is closed so that the two are not open together.
                           w.stop_propagation();
                           (void)weak.update(a, [&](SftpView& view, ui::Context<SftpView>& cx) { view.mark_picker_row(pane, id, cx); });
                           close_menu(is_host ? menus.row : menus.host, a);
                           (is_host ? menus.host : menus.row).open_at(ev.position, w, a);
                       })
                       .child(std::move(name));
        if (show_address)
            std::move(row).child(ui::div()
                                     .w(ui::px(picker_address_width))
                                     .flex_shrink_0()
                                     .truncate()
                                     .text_color(muted)
                                     .child(ui::text(address)));
        return with_pointer_cursor(std::move(row), app);
    }

    // A menu entry whose icon and label are worked out when the menu is drawn, so they follow the row just marked.
    static primitives::MenuItem picker_menu_item(std::function<std::pair<const char*, std::string>()> look,
                                                 std::function<void(ui::Window&, ui::App&)> click, ui::Hsla muted)
    {
        primitives::MenuItem m = primitives::menu_item_new();
        // `look` runs here for the plain label, with the row marked at build time, and again in
        // the callback when the label is drawn. It must therefore capture the shared mark itself,
        // not its value, which a later press would leave stale.
        m.label = look().second;
        m.label_children.push_back([look, muted]() -> ui::AnyElement {
            auto [icon, label] = look();
            return ui::div()
                .flex()
                .flex_row()
                .items_center()
                .gap(ui::rems(0.5f))
                .child(primitives::icon(icon, ui::rems(0.875f), muted))
                .child(ui::div().truncate().child(ui::text(label)));
        });
        m.on_click = std::move(click);
        return m;
    }

    // The two menus of the picker's rows: this computer and groups, and hosts. They act on the marked row of the
    // list this render built.
    ui::AnyElement picker_menus(PaneIndex pane, const PickerMenus& menus, std::shared_ptr<const std::vector<HostPickerItem>> items)
    {
        std::string sid = side_id(pane);
        const auto& conn = v.m_connections[pane];
        // A shared cell, not a copy of its content: the entries that capture it still see a row
        // marked after this render.
        auto marked = v.m_pickers[pane]->marked;
        ui::Hsla muted = to_hsla(colors().muted_foreground);
        auto weak = self();
        std::vector<primitives::ContextMenuEntry> row_entries;
        row_entries.push_back(picker_menu_item(
            [marked]() -> std::pair<const char*, std::string> {
                // The nil id stands for this computer, which has files to show at once. Any other
                // row this menu is opened on is a group, which is entered instead.
                if (*marked && (*marked)->is_nil())
                    return { "hard-drive", "Show Files" };
                return { "folder-open", "Open" };
            },
            [weak, pane](ui::Window&, ui::App& a) {
                (void)weak.update(a, [&](SftpView& view, ui::Context<SftpView>& cx) { view.open_marked_row(pane, cx); });
            },
            muted));
        // Filled only for a pane on a saved host. It is a copy made in this render, unlike the
        // mark.
        std::optional<Uuid> bound;
        if (conn.source == SftpPaneSource::SavedHost)
            bound = conn.host_id;
        std::vector<primitives::ContextMenuEntry> host_entries;
        host_entries.push_back(picker_menu_item(
            [marked, bound]() -> std::pair<const char*, std::string> {
                // `bound` is tested first because two empty optionals compare equal: with no host
                // bound and no row marked the entry would otherwise read "Show Files".
                return { "plug-3-sparkle", bound && *marked == bound ? "Show Files" : "Connect" };
            },
            [weak, pane, items](ui::Window&, ui::App& a) {
                (void)weak.update(a, [&](SftpView& view, ui::Context<SftpView>& cx) { view.connect_marked_host(pane, *items, cx); });
            },
            muted));
        host_entries.push_back(picker_menu_item([]() -> std::pair<const char*, std::string> { return { "copy", "Copy Address" }; },
                                                [marked, items](ui::Window& w, ui::App& a) {
                                                    // The list is shared with the rows, so the marked id
                                                    // is judged against the very items on show.
                                                    copy_marked_host_address(*marked, *items, &w, a);
                                                },
                                                muted));
        return ui::div()
            .absolute()
            .top(ui::px(0))
            .left(ui::px(0))
            .child(primitives::ContextMenu(ui::ElementId(sid + "-picker-row-ctx-menu"))
                       .handle(menus.row)
                       .styles(app_menu_styles())
                       .entries(std::move(row_entries))
                       .into_element())
            .child(primitives::ContextMenu(ui::ElementId(sid + "-picker-host-ctx-menu"))
                       .handle(menus.host)
                       .styles(app_menu_styles())
                       .entries(std::move(host_entries))
                       .into_element());
    }

    ui::AnyElement picker(PaneIndex pane)
    {
        std::string sid = side_id(pane);
        auto& pk = *v.m_pickers[pane];
        const auto& conn = v.m_connections[pane];
        const auto& p = *v.m_panes[pane];
        const ThemeColors& c = colors();
        auto weak = self();
        pk.filter_input.update(app(), [&](primitives::SingleLineInput& input, auto&) {
            input.placeholder = "Filter hosts";
            input.on_change = [weak, pane](const std::string& text, ui::Window&, ui::App& a) {
                (void)weak.update(a, [&](SftpView& view, ui::Context<SftpView>& cx) {
                    // The handler only stores the text and asks for a redraw; the list is rebuilt
                    // by the next render, which reads the stored filter below.
                    view.m_pickers[pane]->filter = text;
                    cx.notify();
                });
            };
        });

        // Static, so that the reference below has something lasting to point to when the app holds
        // no vault.
        static const VaultItems no_items;
        const VaultItems& vault = app().has_global<VaultItems>() ? app().global<VaultItems>() : no_items;
        PickerList built = build_picker_items(PickerInputs { pk.filter, pk.group, &pk.expanded, pk.sort }, vault);
        // Shared and constant, since the row builder and the menus keep it beyond this render; the
        // next render makes a new list and leaves theirs untouched.
        auto items = std::make_shared<const std::vector<HostPickerItem>>(std::move(built.items));
        bool query_empty = pk.filter.empty();
        size_t shown = pk.list.item_count();
        // The list state has to match the new count before the rows are laid out. A new filter,
        // group or order starts at the top. The filter is compared in lower case, so a change of
        // case alone, "Web" to "web", does not count as new.
        if (picker_key_changed(pk.last_query, PickerQueryKey { lower_case(pk.filter), pk.group, pk.sort })) {
            pk.list.reset(items->size()); // back to the first row
        } else if (shown < items->size()) {
            // A group opened or closed in place: the rows share one height, so growing or shrinking the list at
            // its end keeps the top row where it was.
            pk.list.splice(ui::ItemRange { shown, shown }, items->size() - shown);
        } else if (shown > items->size()) {
            // Shrinking from 8 items to 5 replaces the range 5 to 8 with nothing, just as growing
            // from 5 to 8 puts 3 at the range 5 to 5. Which rows really changed does not matter
            // here, as their content comes from `items`.
            pk.list.splice(ui::ItemRange { items->size(), shown }, 0);
        }

        // Title: the pane's own source when it has one, else "Hosts" leading back to the top level.
        bool busy = !p.incoming_entries.empty() || !p.outgoing_paths.empty();
        ui::AnyElement title_el;
        // A saved-host source counts only while its host is known. Otherwise the title falls back
        // to "Hosts", whose click leads to the top level, while the pane's own title toggles the
        // picker.
        if (conn.source == SftpPaneSource::ThisComputer || (conn.source == SftpPaneSource::SavedHost && conn.host)) {
            title_el = title(pane, "chevron-up");
        } else {
            auto hosts_title = title_box(sid + "-title", c)
                                   .on_click(on_view(weak, [pane](SftpView& view, auto&, auto&, auto& cx) { view.picker_go_root(pane, cx); }))
                                   .child(with_busy_badge(primitives::icon("server", ui::rems(1), to_hsla(c.foreground)), busy,
                                                          c.background, app()))
                                   .child(ui::text("Hosts"));
            title_el = with_pointer_cursor(std::move(hosts_title), app());
        }
        auto tools = ui::div()
                         .flex()
                         .flex_row()
                         .items_center()
                         .gap(ui::rems(0.25f))
                         .min_w(ui::px(0))
                         .child(render_filter_field(sid + "-picker-filter", pk.filter_input,
                                                    [pane](SftpView& view, ui::Window& w, ui::Context<SftpView>& cx) {
                                                        // Input text and stored filter are both emptied: the
                                                        // list is built from the stored one, and the field's
                                                        // width depends on the input's. Taking the focus
                                                        // away then lets the field fold.
                                                        auto& picker = *view.m_pickers[pane];
                                                        if (!picker.filter_input.read(cx.app()).text.str().empty())
                                                            picker.filter_input.update(cx.app(), [](primitives::SingleLineInput& input, auto& c) {
                                                                input.set_text("", c);
                                                            });
                                                        picker.filter.clear();
                                                        w.blur();
                                                        cx.notify();
                                                    }))
                         .child(picker_sort(pane));

        // Crumbs: the top level, then the group entered when it still exists.
        std::vector<BarCrumb> crumb_items;
        BarCrumb root;
        root.label = "All Hosts";
        root.id = sid + "-picker-crumb-root";
        root.open = [pane](SftpView& view, ui::Context<SftpView>& cx) { view.picker_go_root(pane, cx); };
        crumb_items.push_back(std::move(root));
        if (built.crumb) {
            BarCrumb group;
            group.label = built.crumb->name;
            group.id = sid + "-picker-crumb-" + built.crumb->id.to_string();
            group.open = [pane, id = built.crumb->id](SftpView& view, ui::Context<SftpView>& cx) { view.open_picker_group(pane, id, cx); };
            group.badge = built.crumb->color;
            group.has_badge = true;
            crumb_items.push_back(std::move(group));
        }

        std::optional<float> width = v.pane_width(pane);
        // A pane without a known width shows the column, as the listing does with its own columns.
        bool show_address = !width || *width >= picker_address_min_width;
        auto column_titles = header_row(c)
                                 .id(sid + "-picker-columns")
                                 .gap(ui::rems(0.5f))
                                 .child(ui::div().flex_1().min_w(ui::px(0)).child(ui::text("Name")));
        if (show_address)
            std::move(column_titles).child(ui::div().w(ui::px(picker_address_width)).flex_shrink_0().child(ui::text("Address")));

        // Both fields have the same type, so a swap would go unnoticed when building: hosts first,
        // then the other rows, as PickerMenus declares them.
        PickerMenus menus { menu_state(window, app(), sid + "-picker-host-ctx"), menu_state(window, app(), sid + "-picker-row-ctx") };
        ui::AnyElement body;
        // The text depends on why the list is empty: a filter that matched nothing, or a group
        // without hosts.
        if (items->empty()) {
            body = !query_empty ? Empty { "server", "No hosts match", "Try a different filter." }.render(window, app())
                                : Empty { "folder", "This group is empty", "There are no hosts in this group." }.render(window, app());
        } else {
            // Decided once for the whole list, so every row reserves the expander slot or none
            // does.
            bool has_groups = std::any_of(items->begin(), items->end(), [](const HostPickerItem& i) {
                return std::holds_alternative<HostPickerItem::Group>(i.value);
            });
            body = ui::div().id(sid + "-picker-list").size_full().flex().child(scrollable_list(
                items->size(), pk.list, app(), [weak, items, pane, has_groups, show_address, menus](size_t i, ui::Window& w, ui::App& a) {
                    auto view = weak.upgrade();
                    if (!view)
                        return ui::AnyElement(ui::div());
                    return picker_row(view->read(a), weak, w, a, pane, (*items)[i], has_groups, show_address, menus);
                }));
        }
        // The toolbar flag is off, as the picker brings its own tools, and the breadcrumb bar is
        // given no history, since the arrows go through the pane's folders.
        return ui::div()
            .size_full()
            .flex()
            .flex_col()
            .child(header(pane, std::move(title_el), false, ui::AnyElement(std::move(tools))))
            .child(render_breadcrumb_bar(pane, std::move(crumb_items), true))
            .child(std::move(column_titles))
            .child(ui::div()
                       .flex_1()
                       .min_h(ui::px(0))
                       .flex()
                       .flex_col()
                       .relative()
                       .overflow_hidden()
                       .child(std::move(body))
                       .child(picker_menus(pane, menus, items)));
    }

    ui::AnyElement pane_frame(PaneIndex pane)
    {
        const auto& conn = v.m_connections[pane];
        // The left pane keeps the dragged width while both panes show; otherwise the panes share what there is.
        bool fixed = pane == 0 && !v.m_full_size && v.m_split_width;
        // Once dragged, the left pane has an exact width and does not give way, and the right one
        // takes the rest. In the other cases a pane starts from zero and grows, so two panes share
        // the split evenly. At full size the dragged width is ignored but kept.
        auto frame = ui::div()
                         .id(side_id(pane))
                         .when(fixed, [&](ui::Div&& d) -> ui::Div&& { return std::move(d).w(ui::px(*v.m_split_width)).flex_shrink_0(); })
                         .when(!fixed, [](ui::Div&& d) -> ui::Div&& { return std::move(d).flex_1().flex_basis(ui::px(0)); })
                         .min_w(ui::px(0))
                         .min_h(ui::px(0))
                         .h_full()
                         .flex()
                         .flex_col()
                         .overflow_hidden()
                         .child(ui::AnyElement(PaneWidthProbe(v.m_panes[pane]->measured_width, cx.entity_id())));
        // Returned without wrap_pane_keys, so the listing's keys, such as delete and rename,
        // cannot act on files that the picker hides.
        if (conn.host_picker_open || conn.source == SftpPaneSource::ChoosingHost)
            return ui::AnyElement(std::move(frame).child(picker(pane)));
        bool remote = conn.source == SftpPaneSource::SavedHost;
        ui::AnyElement body;
        // Files on this computer need no connection, so such a pane is ready at once. A host's
        // pane has to reach Ready before its listing is drawn and its crumbs can be used.
        bool ready = !remote || conn.state.status == SftpPaneStatus::Ready;
        if (ready)
            body = listing(pane);
        else if (conn.state.status == SftpPaneStatus::Failed)
            body = Empty { "plug-off", "Could not connect", conn.state.failure }.render(window, app());
        else
            body = notice(conn.state.status == SftpPaneStatus::LoadingFiles ? "Loading files" : "Connecting", app());
        // The column titles stay in place while connecting or after a failure; only the body under
        // them changes.
        auto column = ui::div().flex_1().min_h(ui::px(0)).flex().flex_col().child(column_header(pane)).child(std::move(body));
        return ui::AnyElement(wrap_pane_keys(std::move(frame)
                                                 .child(header(pane, title(pane), true))
                                                 .child(crumbs(pane, ready))
                                                 .child(std::move(column)),
                                             pane));
    }

    ui::AnyElement dialogs()
    {
        // A question came to the front: the dialog opens with it and answers through a relay of its own, so the
        // answer goes back to the pane that asked.
        if (v.m_questions.take_open_request()) {
            // The request has been taken by now, so this block runs once per request rather than
            // on each render.
            if (const auto* q = v.m_questions.showing()) {
                *v.m_host_key_pending = HostKeyQuestion { q->request.key_type, q->request.fingerprint, q->request.previous_fingerprint };
                // A fresh channel for each question: an answer sent late for an earlier one goes
                // to the old channel and cannot be taken for this question's.
                auto [tx, rx] = channel<uint8_t>();
                *v.m_host_key_relay = tx;
                *v.m_host_key_answered = false;
                auto answers = std::make_shared<ui::UiReceiver<uint8_t>>(app().dispatcher(), std::move(rx));
                // The lambda only starts the coroutine and hands it everything by value. Were the
                // lambda itself the coroutine, its captures could be gone when it resumes.
                v.m_host_key_task.emplace(cx.spawn([answers](ui::WeakEntity<SftpView> s, ui::AsyncApp acx) {
                    return host_key_relay(std::move(s), std::move(acx), answers);
                }));
                // Opening waits until this render is over, since the dialog's anchor is only built
                // further down. By then the pending cell and the relay are filled for its content.
                window.defer([handle = *v.m_host_key_dialog](ui::Window& w, ui::App& a) { handle.set_open(true, w, a); });
            }
        }
        // Keeps its defaults when no question is showing. The name is the saved host's where the
        // pane has one, else the host asked about. The address joins host and port, so port 2222
        // gives the host followed by ":2222".
        HostKeyTarget target;
        if (const auto* q = v.m_questions.showing()) {
            const auto& conn = v.m_connections[q->pane];
            target.name = conn.host ? conn.host->name : q->request.host;
            target.hostname = q->request.host;
            target.port = q->request.port;
            target.address = q->request.host + ":" + std::to_string(q->request.port);
            target.host_id = conn.host_id;
        }
        // Weak, because the content callback is stored with the dialog: a strong link from there
        // to the dialog's own handle could keep both alive.
        std::weak_ptr<const HostKeyDialogHandle> link = v.m_host_key_dialog;
        // What the browser asks about (a session, a pane's files) does not outlive its account leaving the front:
        // the panes go back to this computer then, so its questions are cancelled, never kept for later.
        auto host_key = primitives::DialogAnchor<HostKeyPromptDialog>("sftp-host-key-dialog")
                            .handle(*v.m_host_key_dialog)
                            .ownership(primitives::DialogOwnership::Cancel)
                            .panel_style(host_key_dialog_panel_style())
                            .content([link, pending = std::weak_ptr(v.m_host_key_pending), answered = std::weak_ptr(v.m_host_key_answered),
                                      relay = std::weak_ptr(v.m_host_key_relay), target](ui::Window&, ui::App& a)
                                         -> std::optional<ui::Entity<HostKeyPromptDialog>> {
                                auto handle = link.lock();
                                auto cell = pending.lock();
                                auto flag = answered.lock();
                                auto sender = relay.lock();
                                // If the view has let go of one of the cells, or no question
                                // waits, no dialog is made.
                                if (!handle || !cell || !flag || !sender || !*cell)
                                    return std::nullopt;
                                // Moving out of an optional leaves it filled with a moved-from
                                // question, so the reset is needed for the next call to see that
                                // nothing waits.
                                HostKeyQuestion question = std::move(**cell);
                                cell->reset();
                                return a.new_entity<HostKeyPromptDialog>([&] {
                                    return HostKeyPromptDialog(std::move(question), target, flag, *sender, *handle,
                                                               ui::FocusHandle::create().tab_stop(false));
                                });
                            })
                            .child([](bool, HostKeyDialogHandle) -> ui::AnyElement { return ui::div(); });
        auto permissions = permissions_dialog_anchor(v.m_permissions->dialog, [pending = v.m_permissions->pending] {
            // The same hand-over as for the host key: the request is moved out and the cell reset,
            // so a second call finds nothing and returns none.
            std::optional<PermissionsRequest> taken = std::move(*pending);
            pending->reset();
            return taken;
        });
        return ui::div()
            .child(ui::AnyElement(std::move(host_key)))
            .child(std::move(permissions))
            .child(Confirm { v.m_confirm, primitives::DialogOwnership::Cancel }.render(window, app()));
    }

    // Waits for one answer and passes it to the view. It is static and takes its arguments by
    // value, so they live in the coroutine's own frame while it is suspended and the renderer that
    // started it is gone.
    static ui::Task<void> host_key_relay(ui::WeakEntity<SftpView> self, ui::AsyncApp cx,
                                         std::shared_ptr<ui::UiReceiver<uint8_t>> answers)
    {
        auto answer = co_await answers->recv();
        // No value comes when the channel ends without an answer. That counts as a refusal, so a
        // key is not accepted just because the question went away.
        uint8_t value = answer ? *answer : static_cast<uint8_t>(core::HostKeyAnswer::Reject);
        (void)cx.update([&](ui::App& app) {
            (void)self.update(app, [&](SftpView& v, ui::Context<SftpView>& c) { v.on_host_key_answer(value, c); });
        });
    }

    ui::AnyElement render()
    {
        const ThemeColors& c = colors();
        auto split = ui::div().id("sftp-split").flex().flex_row().w_full().flex_1().min_h(ui::px(0));
        // Only the chosen pane is built then; the other one and the divider are not in the tree at
        // all.
        if (v.m_full_size) {
            std::move(split).child(pane_frame(*v.m_full_size));
        } else {
            // The 1 px line takes a 7 px hit area centred on it; dragging it moves the left pane's edge.
            auto hit = ui::div()
                           .id("sftp-split-hit")
                           .absolute()
                           .top(ui::px(0))
                           .bottom(ui::px(0))
                           .left(ui::px(-3))
                           .w(ui::px(7))
                           .cursor(ui::Cursor::ResizeLeftRight)
                           .on_drag(SplitDrag {}, [](const SplitDrag&, ui::Point, ui::Window&, ui::App& a) {
                               // The drag needs something to draw at the pointer, and this entity
                               // renders an empty box, so nothing is seen beside the moving
                               // divider.
                               return a.new_entity<SplitDrag>([] { return SplitDrag {}; });
                           });
            // The line lies at 0 to 1 and its hit area at -3 to 4, which leaves 3 px to grab on
            // either side. The hit area reaches outside the handle's bounds, so the handle must
            // not clip its children.
            auto handle = ui::div()
                              .id("sftp-split-handle")
                              .w(ui::px(1))
                              .h_full()
                              .flex_shrink_0()
                              .relative()
                              .bg(to_hsla(c.border))
                              .child(std::move(hit));
            // The listener is on the whole split, not on the hit area, because the pointer can
            // leave those 7 px during the drag. The bounds handed on with the x position let the
            // view work out the width from the split's own edge.
            std::move(split)
                        .on_drag_move<SplitDrag>([weak = self()](const ui::DragMoveEvent<SplitDrag>& e, ui::Window&, ui::App& a) {
                            (void)weak.update(a, [&](SftpView& view, ui::Context<SftpView>& c) {
                                view.on_split_drag_move(e.bounds, e.event.position.x, c);
                            });
                        })
                        .child(pane_frame(0))
                        .child(std::move(handle))
                        .child(pane_frame(1));
        }
        // The dialogs come after the split as its siblings, so they are there whichever panes are
        // shown.
        return ui::div()
            .id("sftp-view")
            .size_full()
            .relative()
            .flex()
            .flex_col()
            .bg(to_hsla(c.background))
            .text_color(to_hsla(c.foreground))
            .child(std::move(split))
            .child(dialogs());
    }
};

ui::AnyElement SplitDrag::render(ui::Window&, ui::Context<SplitDrag>&) { return ui::div(); }

ui::AnyElement SftpView::render(ui::Window& window, ui::Context<SftpView>& cx)
{
    return SftpViewRender { *this, window, cx }.render();
}

} // namespace vh::app
