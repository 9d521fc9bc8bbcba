// The keymap editor page: every registry command with the shortcut in force, a filter, recording of a new shortcut
// by a click on a row, and the clear and restore-default buttons.
#include "app/components/app_button.h"
#include "app/components/scroll_lists.h"
#include "app/components/theme_access.h"
#include "app/keybindings/keybinding_service.h"
#include "app/vault_lists/list_page.h"
#include "app/settings/settings_view.h"
#include "app/storage/settings_state.h"
#include "primitives/icon/icon.h"
#include "primitives/overlay/tooltip_view.h"
#include "ui/app.h"
#include "ui/text.h"
#include "ui/unicode.h"

#include <map>

namespace vh::app {

namespace {

// At or below this viewport width the rows stack their controls under the text.
constexpr float keymap_compact_max_width = 760;

// One entry of the flattened list that the editor scrolls. Which fields mean something depends on
// the kind: a header uses category and first, a command row uses row_index, recording, last and
// command, and End uses none. Because End is the default kind, an empty initialiser makes the
// spacer that closes the list.
struct KeymapItem {
    enum class Kind : uint8_t { CategoryHeader, CommandRow, End } kind { Kind::End };
    std::string category;
    bool first { false };
    // Counts command rows only, across all categories and after filtering, so headers leave no
    // gaps. It becomes the number in the element ids of the row, its cell and its buttons.
    size_t row_index { 0 };
    bool recording { false };
    // Set on a single row, the final command of the whole list and not of each category. That row
    // is drawn without its bottom border.
    bool last { false };
    // Held by value, so an item stays usable after the vector it was built from has gone out of
    // scope.
    CommandDefinition command {};
};

// The result also serves as the key of the cached list state, so two filter texts that reduce to
// the same query keep the scroll position.
std::string keymap_query(std::string_view text) { return settings_search_query(text); }

ui::AnyElement icon_button(ui::ElementId id, std::string_view icon, std::string tooltip,
                           std::function<void(ui::App&)> on_click, ui::App& app)
{
    const ThemeColors& c = theme_colors(app);
    ui::Div b = ui::div()
                    .id(std::move(id))
                    .p(ui::rems(0.375f))
                    .rounded(6)
                    .hover([h = to_hsla(c.hover_overlay)](ui::Refinement r) { return std::move(r).bg(h); })
                    .tooltip(primitives::text_tooltip(std::move(tooltip)))
                    .on_click([on_click = std::move(on_click)](const ui::ClickEvent&, ui::Window& w, ui::App& a) {
                        // The button sits inside a row that has its own click handler. Without
                        // this the click would go on to the row and start recording as well as
                        // clear or restore the binding.
                        w.stop_propagation();
                        on_click(a);
                    })
                    .child(primitives::icon(icon, ui::rems(0.875f), to_hsla(c.muted_foreground)));
    return with_pointer_cursor(std::move(b), app);
}

ui::AnyElement render_keymap_category_header(const std::string& name, bool first, ui::App& app)
{
    const ThemeColors& c = theme_colors(app);
    ui::Div h = ui::div()
                    .w_full()
                    .pb(ui::rems(0.375f))
                    .border_b(1)
                    .border_color(to_hsla(c.border))
                    .font_weight(500)
                    .text_size(ui::rems(0.875f))
                    .text_color(to_hsla(c.muted_foreground))
                    .child(ui::text(name));
    // The gap separates a category from the rows above it. The first header has nothing above it,
    // so it gets none.
    if (!first)
        std::move(h).mt(ui::rems(1.25f));
    return h;
}

// Builds one command row from the bindings as they are at this moment, not from values stored in
// the item; only the recording state, the position and the command come from there. The click
// handlers capture the id by value because they run long after this call has returned.
ui::AnyElement render_keyboard_shortcut_row(const KeymapItem& item, const ui::WeakEntity<SettingsView>& weak,
                                            const ui::FocusHandle& focus, bool compact, ui::App& app)
{
    const ThemeColors& c = theme_colors(app);
    const CommandDefinition& command = item.command;
    std::string id(command.id);
    std::vector<std::string> keys = KeybindingService::bindings_for_command(app, id);
    std::vector<std::string> defaults;
    // The defaults are normalised so that they can be compared with the keys in force as strings.
    // A default that can't be normalised is left out of the list.
    for (auto k : command.default_keys)
        if (auto n = normalize_shortcut(k); n.has_value())
            defaults.push_back(std::move(n).value());
    bool has_override = false;
    for (const auto& o : app_settings(app).keyboard.bindings)
        if (o.command_id == id)
            has_override = true;
    // Compares the whole lists, order included, not just the first shortcut shown in the cell.
    // This differs from has_override: a stored override that repeats the default sets has_override
    // but leaves this false.
    bool customised = keys != defaults;
    // Recording takes precedence over any existing shortcut. A command with several shortcuts
    // shows the first one only, and one with none gets the label supplied by the service.
    std::string cell = item.recording ? std::string("Press shortcut")
                       : keys.empty() ? KeybindingService::shortcut_label(app, id)
                                      : shortcut_keycap_text(keys.front());

    ui::Div shortcut = ui::div()
                           .id(ui::ElementId(std::string("keyboard-shortcut-cell"), int64_t(item.row_index)))
                           .px(ui::rems(0.5f))
                           .py(ui::rems(0.125f))
                           .rounded(6)
                           .border(1)
                           .text_size(ui::rems(0.8125f))
                           .whitespace_nowrap()
                           .child(ui::text(cell));
    if (item.recording)
        std::move(shortcut).bg(to_hsla(with_alpha(c.accent, 0.2f))).border_color(to_hsla(c.accent)).text_color(to_hsla(c.accent));
    else
        std::move(shortcut).bg(to_hsla(c.surface)).border_color(to_hsla(c.border));

    ui::Div controls = ui::div().flex().flex_row().items_center().gap(ui::rems(0.25f)).child(std::move(shortcut));
    // A default on Control with a letter is typed with Shift too while a terminal has the focus: say so.
    std::vector<std::string> in_terminal = KeybindingService::terminal_bindings_for_command(app, id);
    // The hint appears only when the terminal's first shortcut differs from the one in the cell.
    // For example, a command on Control+K that needs Control+Shift+K in a terminal gets the hint,
    // while one with the same keys in both places does not. The emptiness test must stay ahead of
    // front().
    if (!item.recording && !keys.empty() && (in_terminal.empty() || in_terminal.front() != keys.front()))
        std::move(controls).child(ui::div()
                                      .id(ui::ElementId(std::string("keyboard-shortcut-terminal"), int64_t(item.row_index)))
                                      .pl(ui::rems(0.25f))
                                      .text_size(ui::rems(0.75f))
                                      .text_color(to_hsla(c.muted_foreground))
                                      .whitespace_nowrap()
                                      .child(ui::text(in_terminal.empty() ? std::string("Unbound in a terminal")
                                                                          : shortcut_keycap_text(in_terminal.front()) +
                                                                                " in a terminal")));
    if (!item.recording && !keys.empty())
        std::move(controls).child(icon_button(ui::ElementId(std::string("keymap-clear"), int64_t(item.row_index)),
                                                         "xmark", "Clear binding",
                                                         [id](ui::App& a) { (void)KeybindingService::clear_binding(a, id); }, app));
    // Needs both conditions: there must be a stored override, and it must actually change
    // something. An override equal to the defaults therefore shows no restore button.
    if (!item.recording && has_override && customised)
        std::move(controls).child(icon_button(ui::ElementId(std::string("keymap-restore"), int64_t(item.row_index)),
                                                         "undo", "Restore default",
                                                         [id](ui::App& a) { (void)KeybindingService::restore_default_binding(a, id); }, app));

    // The zero minimum width lets the text shrink and wrap beside the controls; otherwise a long
    // description could push them out of the row.
    ui::Div text = ui::div()
                       .flex()
                       .flex_col()
                       .min_w(ui::px(0))
                       .child(ui::div().text_size(ui::rems(0.875f)).child(ui::text(std::string(command.title))))
                       .child(ui::div()
                                  .text_size(ui::rems(0.875f))
                                  .text_color(to_hsla(c.muted_foreground))
                                  .child(ui::text(std::string(command.description))));
    // The settings_shot program looks up the element "keyboard-shortcut-row#0" to find where to
    // click, so renaming this id breaks that run.
    ui::Div row = ui::div()
                      .id(ui::ElementId(std::string("keyboard-shortcut-row"), int64_t(item.row_index)))
                      .w_full()
                      .py(ui::rems(0.75f))
                      .on_click([weak, focus, id](const ui::ClickEvent&, ui::Window& w, ui::App& a) {
                          // Moves focus to the view's own handle first, so that the keys pressed
                          // next are not typed into the filter field.
                          w.focus(focus);
                          (void)weak.update(a, [&](SettingsView& v, ui::Context<SettingsView>& cx) {
                              // A second click on the row being recorded cancels it, and a click
                              // on another row starts recording for that row's command. When
                              // nothing is being recorded the comparison is false, so the click
                              // starts.
                              if (v.recording_command() == id)
                                  v.stop_shortcut_recording(a);
                              else
                                  v.start_shortcut_recording(id, cx);
                          });
                      });
    if (!item.last)
        std::move(row).border_b(1).border_color(to_hsla(c.border));
    if (compact)
        std::move(row).flex().flex_col().gap(ui::rems(0.75f)).child(std::move(text)).child(std::move(controls));
    else
        std::move(row)
                  .flex()
                  .flex_row()
                  .items_center()
                  .justify_between()
                  .gap(ui::rems(1))
                  .child(std::move(text).flex_1())
                  .child(std::move(controls));
    return with_pointer_cursor(std::move(row), app);
}

} // namespace

// Each render rebuilds the items from the command registry, in the order filter, categories,
// items, list state, reveal. Only the list state, with its scroll position, is carried over
// between renders through the view's cache.
ui::AnyElement render_keymap_editor(SettingsView& view, ui::Window& window, ui::Context<SettingsView>& cx)
{
    ui::App& app = cx.app();
    const ThemeColors& c = theme_colors(app);
    std::string query = keymap_query(view.keymap_filter_input().read(app).text.str());

    // Without an installed service the vector stays empty, and an id that has no definition is
    // skipped.
    std::vector<CommandDefinition> commands;
    if (auto* service = app.try_global<KeybindingService>()) {
        for (auto id : service->command_ids)
            if (auto it = service->commands.find(id); it != service->commands.end())
                commands.push_back(*it->second);
    }
    // Has to come before the categories are gathered, so that a category with no matching command
    // gets no header.
    size_t count = filter_keymap_commands(commands, query);

    // Categories in order of first appearance, each with its commands in registry order.
    std::vector<std::string> categories;
    for (const auto& command : commands)
        if (std::find(categories.begin(), categories.end(), command.category) == categories.end())
            categories.emplace_back(command.category);
    std::vector<KeymapItem> items;
    // Maps a category to the position of its header among all items, rows included. If the first
    // category has three commands, its header is at 0, its rows at 1 to 3 and the second header at
    // 4.
    std::map<std::string, size_t> header_index;
    size_t rows = 0;
    const auto& recording = view.recording_command();
    for (size_t ci = 0; ci < categories.size(); ++ci) {
        header_index[categories[ci]] = items.size();
        items.push_back({ KeymapItem::Kind::CategoryHeader, categories[ci], ci == 0, 0, false, false, {} });
        for (const auto& command : commands) {
            if (command.category != categories[ci])
                continue;
            items.push_back({ KeymapItem::Kind::CommandRow, {}, false, rows++, recording && *recording == command.id,
                              false, command });
        }
    }
    // Searches from the back for the last command row. If the filter left no commands, nothing is
    // marked.
    for (auto it = items.rbegin(); it != items.rend(); ++it)
        if (it->kind == KeymapItem::Kind::CommandRow) {
            it->last = true;
            break;
        }
    // The spacer is part of the item count, so it must be added before the list state below is
    // sized. It also means the list is never empty.
    items.push_back({});

    // The limit itself counts as compact: a width of 760 stacks the controls, 761 puts them beside
    // the text.
    bool compact = window.viewport_size().width <= keymap_compact_max_width;
    KeymapListCache& cache = view.keymap_list;
    // A new query changes the number of items and a new layout changes the row heights, so either
    // one starts a fresh list state. Any other render, such as one that starts recording, keeps
    // the state and so the scroll position.
    if (!cache.query || *cache.query != query || cache.compact != compact) {
        cache.list = ui::ListState(items.size(), ui::ListAlignment::Top, 64);
        cache.query = query;
        cache.compact = compact;
    }

    // A reveal request from the sidebar: a position (in this list's categories) first, else a name.
    std::optional<std::string> reveal;
    // Taking the request also clears it, so that later renders don't scroll again. The position
    // counts the categories left after filtering; with three of them, position 3 is out of range
    // and the name is tried instead.
    if (auto position = std::exchange(view.pending_reveal_position, std::nullopt); position && *position < categories.size())
        reveal = categories[*position];
    else if (auto name = std::exchange(view.pending_reveal_name, std::nullopt))
        reveal = *name;
    // Must follow the possible reset above, which would discard the scroll. A name that has no
    // header in the filtered list leaves the position alone.
    if (reveal)
        if (auto it = header_index.find(*reveal); it != header_index.end())
            cache.list.scroll_to(ui::ListOffset { it->second, 0 });

    ui::Div header = ui::div()
                         .flex()
                         .flex_row()
                         .items_center()
                         .justify_between()
                         // The overlay's close button sits at the top right: the count stops short of it.
                         .pr(ui::rems(2))
                         .child(ui::div().text_size(ui::rems(1.25f)).font_weight(600).child(ui::text("Keymap Editor")))
                         .child(ui::div()
                                    .id("keymap-count")
                                    .text_size(ui::rems(0.75f))
                                    .text_color(to_hsla(c.muted_foreground))
                                    .child(ui::text(std::to_string(count) + " keybindings")));
    ui::Div filter = search_field_with_icon("keymap-filter", view.keymap_filter_input(), app);
    ui::Div top = ui::div()
                      .flex()
                      .flex_col()
                      .flex_none()
                      .gap(ui::rems(0.75f))
                      .pt(ui::rems(1.5f))
                      .px(ui::rems(2))
                      .child(std::move(header))
                      .child(std::move(filter));
    ui::Div page = ui::div().id("keymap-editor").flex().flex_col().size_full().gap(ui::rems(0.75f)).child(std::move(top));
    // Returns with the header and filter field still on the page, so the query can be edited. An
    // empty registry with no query does not come here; it shows a count of 0 and a list holding
    // only the spacer.
    if (count == 0 && !query.empty()) {
        return std::move(page).child(ui::div()
                                         .px(ui::rems(3))
                                         .py(ui::rems(1))
                                         .text_size(ui::rems(0.875f))
                                         .text_color(to_hsla(c.muted_foreground))
                                         .child(ui::text("No actions match that filter.")));
    }
    // A long list: only the visible rows are built, each in a column centred in the list, up to 48 rem wide.
    auto weak = cx.weak_entity();
    const ui::FocusHandle focus = view.focus_handle();
    // Called later for the rows in view, hence the captures by value. The weak handle keeps a row
    // from holding the view alive.
    auto row = [weak, focus, compact](const KeymapItem& item, ui::Window&, ui::App& a) -> ui::AnyElement {
        ui::AnyElement content = ui::div().h(ui::rems(1.5f)); // the spacer after the last section
        if (item.kind == KeymapItem::Kind::CategoryHeader)
            content = render_keymap_category_header(item.category, item.first, a);
        else if (item.kind == KeymapItem::Kind::CommandRow)
            content = render_keyboard_shortcut_row(item, weak, focus, compact, a);
        ui::Div column = ui::div().flex().flex_col().w_full().max_w(ui::rems(48)).min_w(ui::px(0)).px(ui::rems(2))
                             .child(std::move(content));
        return ui::div().flex().flex_row().justify_center().w_full().child(std::move(column));
    };
    // The zero minimum height lets the list take just the space left under the header and scroll
    // inside it, instead of growing to the height of its content. The items passed here must match
    // the count given to the list state.
    return std::move(page).child(ui::div().id("keymap-list").flex().flex_col().flex_1().min_h(ui::px(0)).child(
        scrollable_list(std::move(items), cache.list, app, std::move(row))));
}

} // namespace vh::app
