/*
 * Holds the parts of the combo box that don't depend on the value type: text and matching helpers,
 * the row builders, the popover panel around them, and the arithmetic for a scrolled list. The row
 * height functions tie these together, since the builders set the heights that RowGeometry adds up
 * without measuring anything. RowGeometry then tells which rows lie near the visible part, and
 * reveal_row uses it to scroll to one row. Style hooks are laid over the built-in look at fixed
 * points, so the order of those calls decides which style wins.
 */
#include "primitives/combobox/combobox.h"

#include "primitives/context_menu/context_menu_view.h"
#include "primitives/scroll/scroll_area.h"
#include "ui/unicode.h"

#include <algorithm>
#include <limits>

namespace vh::primitives {

std::string combobox_display_text(const std::string& value) { return value; }

// An option with id 7 and the name "ops" reads "ops (7)"; without a name it reads "7".
std::string combobox_display_text(const AccountOption& value)
{
    if (value.name.empty())
        return std::to_string(value.id);
    return value.name + " (" + std::to_string(value.id) + ")";
}

// Bytes are compared as unsigned because a signed char above 0x7F would be negative and pass as
// ASCII. The ICU path can change the byte length, so offsets into the result need not fit the
// original text.
std::string combobox_lower(std::string_view text)
{
    // Plain ASCII lower-cases the same without ICU, and most option texts are plain ASCII.
    if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        std::string out(text);
        for (char& c : out)
            if (c >= 'A' && c <= 'Z')
                c = char(c - 'A' + 'a');
        return out;
    }
    return ui::unicode::to_lower(text);
}

// Only the text is lowered here, so the caller must pass a query that is already lower-case. An
// empty query matches every text, as find then returns 0.
bool combobox_matches(std::string_view text, std::string_view lower_query)
{
    return combobox_lower(text).find(lower_query) != std::string::npos;
}

void defer_focus_two_frames(ui::Window& window, ui::FocusHandle handle)
{
    // The outer lambda is mutable so that it can move its handle into the inner one; in a const
    // lambda the move would quietly become a copy.
    window.on_next_frame([handle = std::move(handle)](ui::Window& w, ui::App&) mutable {
        w.on_next_frame([handle = std::move(handle)](ui::Window& w2, ui::App&) { handle.focus(w2); });
    });
}

namespace combobox_detail {

namespace {
// At a rem of 16 an option is 28 px high, a label 8 + 17.5 = 25.5 px and a separator 20 + 1 = 21
// px. Change these together with the padding, margins and text size in the row builders.
float option_row_height(float rem) { return 1.75f * rem; }
float label_row_height(float rem) { return 0.5f * rem + 1.25f * 0.875f * rem; }
float separator_row_height(float rem) { return 1.25f * rem + 1; }
} // namespace

// Both a null pointer and an empty function mean no hook. The hook starts from a blank refinement,
// so it can't see the style it will be laid over.
void apply_hook(ui::StyleRefinement& style, const std::shared_ptr<StyleHook>& hook, ui::App& app)
{
    if (hook && *hook)
        style.refine((*hook)(ui::StyleRefinement {}, app));
}

// The pointer leads into the optional itself, so it holds only while that optional lives and keeps
// its value.
const ComboBoxStyles* styles_of(const std::optional<ComboBoxStyles>& styles) { return styles ? &*styles : nullptr; }

ui::AnyElement label_row(const MenuLabel& label, const ComboBoxStyles* styles, float rem, ui::App& app)
{
    ui::Div inner = ui::div()
                        .w_full()
                        .py(ui::rems(0.25f))
                        .px(ui::rems(0.5f))
                        .text_size(ui::rems(0.875f))
                        .line_height(1.25f)
                        .font_weight(label.emphasised ? 600 : 500)
                        .opacity(label.emphasised ? 0.8f : 0.6f)
                        .flex_shrink_0()
                        .truncate()
                        .child(label.text);
    // The height is fixed before the hook runs. A hook that changes it would put the row out of
    // step with RowGeometry, which knows only the row kinds and the rem.
    ui::Div row = ui::div().w_full().h(ui::px(label_row_height(rem))).flex_shrink_0().overflow_hidden().px(ui::px(4)).child(std::move(inner));
    if (styles)
        apply_hook(row.style(), styles->label_style, app);
    return row;
}

ui::AnyElement separator_row(const ComboBoxStyles* styles, float rem, ui::App& app)
{
    ui::Div line = ui::div().w_full().h(ui::px(1)).m(ui::rems(0.25f)).bg(ui::hsla(0, 0, 0, 0.08f)).flex_shrink_0();
    ui::Div row = ui::div()
                      .w_full()
                      .h(ui::px(separator_row_height(rem)))
                      .flex_shrink_0()
                      .py(ui::rems(0.375f))
                      .px(ui::px(4))
                      .child(std::move(line));
    if (styles)
        apply_hook(row.style(), styles->separator_style, app);
    return row;
}

ui::Div option_row(const MenuItem& item, const ui::StyleRefinement& own_style, size_t position, bool highlighted,
                   const ComboBoxStyles* styles, float rem, ui::App& app)
{
    std::vector<ui::AnyElement> children;
    for (const MenuChildBuilder& build : item.label_children)
        children.push_back(build());
    // The plain label is a fallback for items without child builders; with builders present it
    // isn't drawn.
    if (item.label_children.empty() && !item.label.empty())
        children.push_back(ui::div().flex_1().truncate().child(item.label));
    // One element where the look has two (the 4 px gutter and the row's own padding add up): a long list builds
    // many rows. One line whatever the text holds: long or odd texts are cut with an ellipsis, the height stays.
    ui::Div row = ui::div()
                      .id(ui::ElementId("combobox-item", int64_t(position)))
                      .flex()
                      .flex_row()
                      .items_center()
                      .gap(ui::rems(0.5f))
                      .h(ui::px(option_row_height(rem)))
                      .px(ui::px(4 + 0.5f * rem))
                      .text_size(ui::rems(0.875f))
                      .overflow_hidden()
                      .whitespace_nowrap()
                      .truncate()
                      .flex_shrink_0()
                      .children(std::move(children));
    if (styles)
        apply_hook(row.style(), styles->entry_style, app);
    // Later styles win: the option's own style goes over the shared entry style, the highlight
    // background over both, and the highlighted hook has the last word.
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
    bool has_max_height = styles && styles->max_height.has_value();
    float max_height = has_max_height ? *styles->max_height : 256.0f;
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
                        .max_h(ui::px(max_height));
    if (styles)
        apply_hook(panel.style(), styles->panel_style, app);
    // The decorator sees the panel before its children are added.
    ui::Div decorated_panel = settings.panel_decorator && *settings.panel_decorator
                                  ? (*settings.panel_decorator)(std::move(panel), info, window, app)
                                  : std::move(panel);
    // Pushed before the message or the list, so the search field comes first in the column.
    decorated_panel.child_elements().push_back(std::move(search_field));

    // Without rows the panel ends with the message, and no scroll area or scrollbar is built.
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
        scroll_style = menu_scrollbar_style();
        scroll_style.max_corner_radius = std::numeric_limits<float>::max();
    }
    // The bar follows the panel's rounded bottom.
    ui::Corners<ui::Pixels> radii = decorated_panel.style().corner_radii.value_or(ui::Corners<ui::Pixels> {});
    // The radii are read after the panel hook and the decorator have run, so their rounding
    // counts. The top corners stay square because the search field sits above the list.
    scroll_style.edge_fade_corner_radii = { 0, 0, radii.bottom_right, radii.bottom_left };
    ui::ElementId owner = ui::ElementId::focus_handle(list_owner);
    ui::Div list = ui::div()
                       .id(ui::ElementId::child(owner, "combobox-scroll"))
                       .flex()
                       .flex_col()
                       .track_scroll(scroll)
                       .overflow_y_scroll()
                       .max_h(ui::px(list_height_limit(styles)))
                       .pt(ui::px(4))
                       .pb(ui::px(4))
                       .children(std::move(rows));
    ui::Div decorated = with_vertical_scrollbar(std::move(list), owner, scroll, scroll_style, window, app).w_full();
    return std::move(decorated_panel).child(std::move(decorated));
}

// Running sums with one more entry than there are rows: a label and two options at a rem of 16
// give 0, 25.5, 53.5 and 81.5. The last entry is the total height, and an empty list holds just 0.
RowGeometry::RowGeometry(const std::vector<RowKind>& kinds, float rem)
{
    m_tops.reserve(kinds.size() + 1);
    float y = 0;
    m_tops.push_back(y);
    for (RowKind kind : kinds) {
        y += kind == RowKind::Option ? option_row_height(rem) : kind == RowKind::Label ? label_row_height(rem) : separator_row_height(rem);
        m_tops.push_back(y);
    }
}

// Gives the half-open range of rows within one viewport above and below the visible part. With 100
// options of 28 px, an offset of 564 and a viewport of 224, from is 336 and to is 1008, so the
// result is rows 12 to 35, returned as { 12, 36 }. Leaving the last entry out of both searches
// keeps the indexes within the rows, also for an empty list.
std::pair<size_t, size_t> RowGeometry::window(float offset, float viewport) const
{
    // Content coordinates: the list's 4 px top padding comes before the first row.
    float from = std::max(0.0f, offset - 4 - viewport);
    float to = offset - 4 + 2 * viewport;
    // upper_bound finds the first row that starts after from; the row before it is the one that
    // contains from.
    auto first = std::upper_bound(m_tops.begin(), m_tops.end() - 1, from) - m_tops.begin();
    size_t begin = first > 0 ? size_t(first - 1) : 0;
    size_t end = size_t(std::lower_bound(m_tops.begin() + begin, m_tops.end() - 1, to) - m_tops.begin());
    return { begin, std::max(begin, std::min(end, size())) };
}

float list_height_limit(const ComboBoxStyles* styles)
{
    // The default of 224 is 32 less than the panel's default of 256. The floor matters for small
    // panels: a maximum of 80 would leave 48, so 64 is used.
    float limit = styles && styles->max_height ? *styles->max_height - 32 : 224;
    return std::max(limit, 64.0f);
}

ui::AnyElement spacer(float height) { return ui::div().w_full().h(ui::px(height)).flex_shrink_0(); }

void reveal_row(ui::ScrollHandle& scroll, const RowGeometry& rows, size_t position, float list_limit)
{
    // The 8 px are the list's top and bottom padding. Before the first layout the bounds have no
    // height, so the viewport is estimated from the content and the limit.
    float content = rows.total() + 8;
    float viewport = scroll.bounds().size.height > 0 ? scroll.bounds().size.height : std::min(content, list_limit);
    float max_offset = std::max(0.0f, content - viewport);
    ui::Bounds child { { 0, 4 + rows.top(position) }, { 1, rows.height(position) } };
    ui::Bounds view { { 0, 0 }, { 1, viewport } };
    // Drawn where the current offset puts it.
    ui::Point offset = scroll.offset();
    // Scroll offsets are negative when scrolled down: a row at 284 with an offset of -100 is drawn
    // at 184.
    ui::Bounds shown { { 0, child.top() + offset.y }, child.size };
    offset.y = reveal_offset(shown, view, offset.y, max_offset);
    scroll.set_offset(offset);
}

// The parameters are taken by value so that they live in the coroutine across the wait; references
// could dangle by then. A zero delay skips the timer.
ui::Task<void> close_after(ui::Duration delay, std::function<void(ui::App&)> finish, ui::AsyncApp async)
{
    if (delay > ui::Duration::zero())
        co_await async.timer(delay);
    (void)async.update([&](ui::App& app) { finish(app); });
}

} // namespace combobox_detail

// Both value types instantiated here have their own combobox_display_text overload above.
template class ComboBoxPopoverView<std::string>;
template class ComboBoxPopoverView<AccountOption>;

} // namespace vh::primitives
