/*
 * Lays out a vault list page: a search row and a header row that stay in place, above a body that
 * scrolls, scrolls itself or shows an empty state. A view fills the options through the setters,
 * each taking them by value and handing them back, and the layout then moves the elements out, so
 * one set of options serves one render. The remaining functions build the pieces such pages share:
 * the header's dropdown with its trigger, and card titles and subtitles.
 */
#include "app/vault_lists/list_page.h"

#include "app/components/empty_state.h"
#include "app/components/scroll_lists.h"
#include "app/components/theme_access.h"
#include "app/vault_lists/dialog_chrome.h"
#include "app/vault_lists/select_options.h"
#include "primitives/dropdown_menu/dropdown_menu.h"
#include "primitives/icon/icon.h"
#include "ui/text.h"
#include "ui/window.h"

namespace vh::app {

ListPageOptions::ListPageOptions(ListPageOptions&&) noexcept = default;
ListPageOptions& ListPageOptions::operator=(ListPageOptions&&) noexcept = default;
ListPageOptions::~ListPageOptions() = default;

// The setters take the options by value and return them, so calls can be chained by moving the
// result of one into the next.
ListPageOptions set_empty_state(ListPageOptions options, std::string icon, std::string title, std::string description)
{
    options.empty_state = { std::move(icon), std::move(title), std::move(description) };
    return options;
}

ListPageOptions set_no_match_state(ListPageOptions options, std::string title, std::string description)
{
    // The icon is copied from the general empty state as it is now, so set_empty_state has to come
    // before this call. Set later, it would leave the old icon here.
    options.no_match_state = EmptyState { options.empty_state.icon, std::move(title), std::move(description) };
    return options;
}

ListPageOptions set_scoped_state(ListPageOptions options, std::string icon, std::string title, std::string description)
{
    options.scoped_state = EmptyState { std::move(icon), std::move(title), std::move(description) };
    return options;
}

ListPageOptions set_header(ListPageOptions options, ui::AnyElement header)
{
    options.header = std::move(header);
    return options;
}
ListPageOptions set_top(ListPageOptions options, ui::AnyElement top)
{
    options.top = std::move(top);
    return options;
}
ListPageOptions set_body(ListPageOptions options, ui::AnyElement body)
{
    options.body = std::move(body);
    return options;
}

// Gives a value exactly when the list is empty, which lets the layout use the result as its test.
// A scoped state wins even during a search, and a search without a no-match state falls back to
// the general one.
std::optional<EmptyState> chosen_empty_state(const ListPageOptions& options)
{
    if (!options.is_empty)
        return std::nullopt;
    if (options.scoped_state)
        return options.scoped_state;
    if (options.is_searching && options.no_match_state)
        return options.no_match_state;
    return options.empty_state;
}

ui::Div search_field_with_icon(std::string id, ui::Entity<primitives::SingleLineInput> input, ui::App& app)
{
    const ThemeColors& c = theme_colors(app);
    // The outer element is positioned so that the icon's absolute box is placed against it. The
    // box covers the full height of the field and its first 2 rem, centring the icon there, so the
    // input's text needs to start to the right of that.
    return ui::div()
        .id(id)
        .relative()
        .child(ui::view_element(ui::AnyView(std::move(input))))
        .child(ui::div()
                   .id(id + "-icon")
                   .absolute()
                   .left(ui::px(0))
                   .top(ui::px(0))
                   .bottom(ui::px(0))
                   .w(ui::rems(2))
                   .flex()
                   .items_center()
                   .justify_center()
                   .child(primitives::icon("magnifier", ui::rems(0.875f), to_hsla(c.muted_foreground))));
}

ui::AnyElement list_page_layout(ListPageOptions options, ui::ScrollHandle body_scroll, ui::Window& window, ui::App& app)
{
    // Chosen before the header, top and body are moved out of the options. It is a copy, so it
    // stays valid while they are taken apart below.
    std::optional<EmptyState> empty = chosen_empty_state(options);

    ui::Div search_row = search_field_with_icon("list-search", options.search_input, app).w_full();
    // In a narrow window the labels keep one line and the sort select its size: the view's header controls take
    // what is left (a crumb's name is what they cut).
    ui::Div header_row = ui::div()
                             .flex()
                             .flex_row()
                             .items_center()
                             .justify_between()
                             .gap(ui::rems(0.5f))
                             .w_full()
                             .whitespace_nowrap()
                             .child(ui::div().flex().flex_row().items_center().flex_1().min_w(ui::px(0)).child(
                                 options.header ? std::move(*options.header) : ui::AnyElement(ui::div())))
                             .child(ui::div().flex_shrink_0().child(
                                 sort_select_field(ui::ElementId::from_location(), options.sort_select, app)));
    ui::Div page_header = ui::div().flex().flex_col().gap(ui::rems(0.5f)).px(ui::rems(1)).pt(ui::rems(1)).pb(ui::rems(0.5f))
                              .child(std::move(search_row))
                              .child(std::move(header_row));

    ui::Div body = ui::div().flex().flex_col().w_full().min_w(ui::px(0));
    // The top element is shown above the empty state as well as above a filled body.
    if (options.top)
        std::move(body).child(std::move(*options.top));
    // With an empty state the supplied body is not shown at all. The state grows to fill the
    // remaining height, whereas a normal body keeps its natural height so that it can scroll.
    if (empty) {
        std::move(body).flex_1().child(Empty { empty->icon, empty->title, empty->description }.render(window, app));
    } else {
        std::move(body).child(options.body ? std::move(*options.body) : ui::AnyElement(ui::div()));
    }

    ui::AnyElement body_element;
    // Only a filled list that does not scroll itself gets the scroll container, and only this
    // branch uses the scroll handle.
    if (!options.is_empty && !options.body_scrolls_itself) {
        // The padding sits outside the full-width body, which would otherwise overflow by it, and one level inside
        // the scroll container, which lays its children out at its full width.
        body_element = vertical_scroll_root(
            ui::ElementId::from_location(),
            ui::div().flex().flex_col().size_full().child(ui::div().flex().flex_col().w_full().px(ui::rems(1)).child(std::move(body))),
            std::move(body_scroll), window, app);
    } else {
        // An empty state or a body with its own scrolling needs a bounded height instead. The zero
        // minimum height lets this box shrink below its content, and the full-height body then
        // fits the space left under the header.
        body_element = ui::AnyElement(ui::div()
                           .flex()
                           .flex_col()
                           .flex_1()
                           .min_h(ui::px(0))
                           .overflow_hidden()
                           .px(ui::rems(1))
                           .child(std::move(body).h_full()));
    }
    // The zero minimum heights are needed at each level of the column: a flex item otherwise
    // refuses to become shorter than its content, and a long list would push past the page instead
    // of scrolling.
    return ui::div()
        .flex()
        .flex_col()
        .size_full()
        .min_h(ui::px(0))
        .child(std::move(page_header))
        .child(ui::div().flex().flex_col().flex_1().min_h(ui::px(0)).child(std::move(body_element)));
}

ui::AnyElement list_header_dropdown(ListTriggerBuilder trigger, ListMenuBuilder menu, ui::App& app)
{
    // The builders are held through shared pointers because the trigger callback outlives this
    // function's local content. Its copy of the pointer keeps the trigger builder alive for as
    // long as the menu can call it.
    ListHeaderDropdownContent content { std::make_shared<const ListTriggerBuilder>(std::move(trigger)),
                                        std::make_shared<const ListMenuBuilder>(std::move(menu)) };
    return primitives::DropdownMenu()
        .entries(content.entries(app))
        .menu_styles(app_menu_style(app))
        .trigger([trigger = content.trigger](ui::App& a, bool open, primitives::ContextMenuHandle) {
            return (*trigger)(a, open);
        })
        .into_element();
}

ListTriggerBuilder list_header_trigger(ui::Hsla colour)
{
    // The colour is captured by value, so the builder can be kept and called later. It ignores the
    // open flag, so the chevron looks the same whether the menu is open or closed.
    return [colour](ui::App&, bool) {
        return ui::div()
            .flex()
            .items_center()
            .justify_center()
            .size(ui::rems(1.5f))
            .rounded(6)
            .child(ui::div().flex().items_center().justify_center().size(ui::rems(1)).child(
                primitives::icon("chevron-down", ui::rems(0.875f), colour)));
    };
}

ui::AnyElement conflict_marker_icon(ui::App& app)
{
    return primitives::icon("alert-triangle", ui::rems(0.875f), to_hsla(theme_colors(app).yellow));
}

// The name sits in its own truncating box and the conflict marker is added beside it, so a long
// name is shortened without the marker being cut off as part of the text. Both the row and the
// name box need the zero minimum width for that.
ui::AnyElement vault_card_title(std::string name, bool conflicted, ui::App& app)
{
    ui::Div title = ui::div()
                        .flex()
                        .flex_row()
                        .items_center()
                        .gap(ui::rems(0.25f))
                        .min_w(ui::px(0))
                        .text_size(ui::rems(0.875f))
                        .font_weight(500)
                        // A flex item is as wide as its text unless allowed narrower: without that no cut.
                        .child(ui::div().min_w(ui::px(0)).truncate().child(ui::text(std::move(name))));
    if (conflicted)
        std::move(title).child(conflict_marker_icon(app));
    return title;
}

// Cut to one line like the title, but smaller and in the muted colour. It is a plain block rather
// than a flex item, so it takes its parent's width and needs no minimum width of its own.
ui::AnyElement vault_card_subtitle(std::string text, ui::App& app)
{
    return ui::div()
        .truncate()
        .text_size(ui::rems(0.75f))
        .text_color(to_hsla(theme_colors(app).muted_foreground))
        .child(ui::text(std::move(text)));
}

} // namespace vh::app
