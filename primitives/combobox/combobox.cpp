#include "primitives/combobox/combobox.h"

#include "primitives/context_menu/context_menu_view.h"
#include "primitives/scroll/scroll_area.h"
#include "ui/unicode.h"

#include <limits>

namespace vh::primitives {

std::string combobox_display_text(const std::string& value) { return value; }

std::string combobox_display_text(const AccountOption& value)
{
    if (value.name.empty())
        return std::to_string(value.id);
    return value.name + " (" + std::to_string(value.id) + ")";
}

std::string combobox_lower(std::string_view text) { return ui::unicode::to_lower(text); }

bool combobox_matches(std::string_view text, std::string_view lower_query)
{
    return ui::unicode::to_lower(text).find(lower_query) != std::string::npos;
}

void defer_focus_two_frames(ui::Window& window, ui::FocusHandle handle)
{
    window.on_next_frame([handle = std::move(handle)](ui::Window& w, ui::App&) mutable {
        w.on_next_frame([handle = std::move(handle)](ui::Window& w2, ui::App&) { handle.focus(w2); });
    });
}

namespace combobox_detail {

void apply_hook(ui::StyleRefinement& style, const std::shared_ptr<StyleHook>& hook, ui::App& app)
{
    if (hook && *hook)
        style.refine((*hook)(ui::StyleRefinement {}, app));
}

const ComboBoxStyles* styles_of(const std::optional<ComboBoxStyles>& styles) { return styles ? &*styles : nullptr; }

ui::AnyElement label_row(const MenuLabel& label, const ComboBoxStyles* styles, ui::App& app)
{
    ui::Div inner = ui::div()
                        .w_full()
                        .py(ui::rems(0.25f))
                        .px(ui::rems(0.5f))
                        .text_size(ui::rems(0.875f))
                        .font_weight(label.emphasised ? 600 : 500)
                        .opacity(label.emphasised ? 0.8f : 0.6f)
                        .flex_shrink_0()
                        .truncate()
                        .child(label.text);
    ui::Div row = ui::div().w_full().px(ui::px(4)).child(std::move(inner));
    if (styles)
        apply_hook(row.style(), styles->label_style, app);
    return row;
}

ui::AnyElement separator_row(const ComboBoxStyles* styles, ui::App& app)
{
    ui::Div line = ui::div().w_full().h(ui::px(1)).m(ui::rems(0.25f)).bg(ui::hsla(0, 0, 0, 0.08f)).flex_shrink_0();
    ui::Div row = ui::div().w_full().py(ui::rems(0.375f)).px(ui::px(4)).child(std::move(line));
    if (styles)
        apply_hook(row.style(), styles->separator_style, app);
    return row;
}

ui::Div option_row(const MenuItem& item, const ui::StyleRefinement& own_style, size_t position, bool highlighted,
                   const ComboBoxStyles* styles, ui::App& app)
{
    std::vector<ui::AnyElement> children;
    for (const MenuChildBuilder& build : item.label_children)
        children.push_back(build());
    if (item.label_children.empty() && !item.label.empty())
        children.push_back(ui::div().flex_1().truncate().child(item.label));
    // One line whatever the text holds: long or odd texts are cut with an ellipsis, the height stays.
    ui::Div body = ui::div()
                       .flex()
                       .flex_row()
                       .items_center()
                       .gap(ui::rems(0.5f))
                       .h(ui::rems(1.75f))
                       .px(ui::rems(0.5f))
                       .text_size(ui::rems(0.875f))
                       .overflow_hidden()
                       .whitespace_nowrap()
                       .truncate()
                       .flex_shrink_0()
                       .children(std::move(children));
    ui::Div row = ui::div().id(ui::ElementId("combobox-item", int64_t(position))).px(ui::px(4)).child(std::move(body));
    if (styles)
        apply_hook(row.style(), styles->entry_style, app);
    row.style().refine(own_style);
    if (highlighted) {
        row.style().background = ui::solid(ui::hsla(0, 0, 0, 0.08f));
        if (styles)
            apply_hook(row.style(), styles->highlighted_style, app);
    }
    return row;
}

ui::AnyElement popover_panel(ui::AnyElement search_field, std::vector<ui::AnyElement> rows, bool any_rows,
                             const ComboBoxPopoverSettings& settings, const OverlayInfo& info, ui::FocusId list_owner,
                             ui::ScrollHandle scroll, ui::Listener<ui::KeyDownEvent> key_listener, ui::Window& window,
                             ui::App& app)
{
    float rem = window.rem_size();
    const ComboBoxStyles* styles = styles_of(settings.styles);
    std::optional<float> max_height = styles ? styles->max_height : std::nullopt;
    ui::Div panel = ui::div()
                        .key_context("ComboBoxPopover")
                        .capture_key_down(std::move(key_listener))
                        // A press in the panel leaves the focus in the search field (nothing beneath takes it).
                        .on_mouse_down(ui::MouseButton::Left,
                                       [](const ui::MouseDownEvent&, ui::Window& w, ui::App&) { w.prevent_default(); })
                        .flex()
                        .flex_col()
                        .bg(ui::white())
                        .rounded(0.375f * rem)
                        .shadow({ ui::BoxShadow { ui::hsla(0, 0, 0, 0.1f), { 0, 4 }, 6, -1 },
                                  ui::BoxShadow { ui::hsla(0, 0, 0, 0.1f), { 0, 2 }, 4, -2 } })
                        .overflow_hidden()
                        .w(ui::px(settings.width))
                        .min_w(ui::px(settings.width))
                        .max_w(ui::px(settings.width))
                        .max_h(ui::px(max_height.value_or(256.0f)));
    if (styles)
        apply_hook(panel.style(), styles->panel_style, app);
    // The decorator sees the panel before its children are added.
    ui::Div decorated_panel = settings.panel_decorator && *settings.panel_decorator
                                  ? (*settings.panel_decorator)(std::move(panel), info, window, app)
                                  : std::move(panel);
    decorated_panel.child_elements().push_back(std::move(search_field));
    float list_limit = max_height ? *max_height - 32 : 224;

    if (!any_rows) {
        ui::Div empty = ui::div()
                            .w_full()
                            .py(ui::rems(0.25f))
                            .px(ui::rems(0.5f))
                            .text_size(ui::rems(0.875f))
                            .opacity(0.5f)
                            .child(settings.empty_text);
        if (styles)
            apply_hook(empty.style(), styles->empty_style, app);
        ui::Div wrapper = ui::div().w_full().pl(ui::px(4)).pr(ui::px(4)).pb(ui::rems(0.25f)).child(std::move(empty));
        return std::move(decorated_panel).child(std::move(wrapper));
    }

    VerticalScrollbarStyle scroll_style;
    if (styles && styles->scrollbar_style) {
        scroll_style = styles->scrollbar_style(app);
    } else {
        scroll_style.edge_fade_colour.reset();
        scroll_style.width = 5;
        scroll_style.inset = 1;
        scroll_style.min_thumb_length = 24;
        scroll_style.idle_thumb_colour = ui::hsla(0, 0, 128.0f / 255, 38.0f / 255);
        scroll_style.hover_thumb_colour = ui::hsla(0, 0, 128.0f / 255, 64.0f / 255);
        scroll_style.active_thumb_colour = ui::hsla(0, 0, 128.0f / 255, 89.0f / 255);
        scroll_style.max_corner_radius = std::numeric_limits<float>::max();
    }
    // The bar follows the panel's rounded bottom.
    ui::Corners<ui::Pixels> radii = decorated_panel.style().corner_radii.value_or(ui::Corners<ui::Pixels> {});
    scroll_style.edge_fade_corner_radii = { 0, 0, radii.bottom_right, radii.bottom_left };
    ui::ElementId owner = ui::ElementId::focus_handle(list_owner);
    ui::Div list = ui::div()
                       .id(ui::ElementId::child(owner, "combobox-scroll"))
                       .flex()
                       .flex_col()
                       .track_scroll(scroll)
                       .overflow_y_scroll()
                       .max_h(ui::px(std::max(list_limit, 64.0f)))
                       .pt(ui::px(4))
                       .pb(ui::px(4))
                       .children(std::move(rows));
    ui::Div decorated = with_vertical_scrollbar(std::move(list), owner, scroll, scroll_style, window, app).w_full();
    return std::move(decorated_panel).child(std::move(decorated));
}

void reveal_row(ui::ScrollHandle& scroll, size_t position)
{
    std::optional<ui::Bounds> child = scroll.bounds_for_item(position);
    if (!child) {
        scroll.scroll_to_item(position);
        return;
    }
    // Item bounds are kept relative to the unscrolled list; compare them where they are drawn.
    ui::Point offset = scroll.offset();
    ui::Bounds viewport = scroll.bounds();
    ui::Bounds shown { { viewport.origin.x + child->origin.x + offset.x, viewport.origin.y + child->origin.y + offset.y },
                       child->size };
    offset.y = reveal_offset(shown, viewport, offset.y, scroll.max_offset().y);
    scroll.set_offset(offset);
}

ui::Task<void> close_after(ui::Duration delay, std::function<void(ui::App&)> finish, ui::AsyncApp async)
{
    if (delay > ui::Duration::zero())
        co_await async.timer(delay);
    (void)async.update([&](ui::App& app) { finish(app); });
}

} // namespace combobox_detail

template class ComboBoxPopoverView<std::string>;
template class ComboBoxPopoverView<AccountOption>;

} // namespace vh::primitives
