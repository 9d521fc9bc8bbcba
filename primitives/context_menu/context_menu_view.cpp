/*
 * Draws an open context menu and runs its highlight, keyboard handling and two-stage close.
 * Clicks, Enter and Space end in activate, which runs the entry's handler and then calls dismiss.
 * That only sets a flag and requests a redraw; the next render tells the panel wrapper that the
 * menu is closing, reads the delay the wrapper stored, and spawns a task that calls finish_close,
 * where DismissEvent is emitted. The order matters, because the delay is known only once the
 * wrapper has run in that render.
 */
#include "primitives/context_menu/context_menu_view.h"

#include "primitives/scroll/scroll_area.h"
#include "ui/div.h"

#include <algorithm>

namespace vh::primitives {

ContextMenuStyles::ContextMenuStyles() = default;
ContextMenuStyles::ContextMenuStyles(const ContextMenuStyles&) = default;
ContextMenuStyles::ContextMenuStyles(ContextMenuStyles&&) noexcept = default;
ContextMenuStyles& ContextMenuStyles::operator=(const ContextMenuStyles&) = default;
ContextMenuStyles& ContextMenuStyles::operator=(ContextMenuStyles&&) noexcept = default;
ContextMenuStyles::~ContextMenuStyles() = default;

bool is_actionable(const ContextMenuEntry& entry)
{
    // Null for labels and separators, so the searches below pass over them just as they do over
    // disabled items.
    const MenuItem* item = std::get_if<MenuItem>(&entry);
    return item && !item->disabled && item->on_click;
}

std::optional<size_t> first_actionable(const std::vector<ContextMenuEntry>& entries)
{
    for (size_t i = 0; i < entries.size(); ++i)
        if (is_actionable(entries[i]))
            return i;
    return std::nullopt;
}

std::optional<size_t> last_actionable(const std::vector<ContextMenuEntry>& entries)
{
    // i is one past the entry under test, because an unsigned index counted down could not drop
    // below zero to end the loop.
    for (size_t i = entries.size(); i > 0; --i)
        if (is_actionable(entries[i - 1]))
            return i - 1;
    return std::nullopt;
}

// Moves one actionable entry in either direction and wraps at the ends. For item, separator, item:
// forward from 0 skips 1 and gives 2, and forward from 2 wraps to 0. Without a starting index,
// forward finds the first and backward the last. A sole actionable entry is returned again when it
// is the start; nullopt means there is none.
std::optional<size_t> next_actionable(const std::vector<ContextMenuEntry>& entries, std::optional<size_t> from,
                                      bool forward)
{
    if (forward) {
        for (size_t i = from ? *from + 1 : 0; i < entries.size(); ++i)
            if (is_actionable(entries[i]))
                return i;
        return first_actionable(entries);
    }
    // The entry at from is not tested: starting at 2, the first one examined is 1. Starting at 0
    // skips the loop and wraps to the last. The min keeps a start beyond the list from indexing
    // past its end.
    for (size_t i = from ? std::min(*from, entries.size()) : entries.size(); i > 0; --i)
        if (is_actionable(entries[i - 1]))
            return i - 1;
    return last_actionable(entries);
}

// Returns the scroll offset that brings child inside the viewport with inset to spare, moving no
// further than needed. Offsets are 0 at the top of the list and negative further down. With a
// viewport from 0 to 256, an inset of 4 and a child from 240 to 268, the child passes 252 by 16,
// so offset 0 becomes -16.
float reveal_offset(ui::Bounds child, ui::Bounds viewport, float offset, float max_offset, float inset)
{
    float top = viewport.top() + inset;
    float bottom = viewport.bottom() - inset;
    // The top edge is tested first, so a child too tall for the viewport that sticks out at both
    // ends is aligned by its top.
    if (child.top() < top)
        offset += top - child.top();
    else if (child.bottom() > bottom)
        offset -= child.bottom() - bottom;
    // Stops at the ends of the list: with a max_offset of 10, -16 becomes -10. max_offset must not
    // be negative, or the bounds given to clamp would be reversed.
    return std::clamp(offset, -max_offset, 0.0f);
}

namespace {

// The hook's result replaces the whole style, so a hook has to return the properties it wants to
// keep along with its changes. A null pointer or an empty function leaves the style as it was.
void apply_hook(ui::StyleRefinement& style, const std::shared_ptr<StyleHook>& hook, ui::App& app)
{
    if (hook && *hook)
        style = (*hook)(std::move(style), app);
}

// The arguments are taken by value because they must outlive the wait inside the coroutine. The
// weak reference does not keep the view alive meanwhile; if it has gone, there is nothing left to
// close.
ui::Task<void> context_menu_close_task(ui::WeakEntity<ContextMenuView> weak, ui::Duration delay, ui::AsyncApp async)
{
    if (delay > ui::Duration::zero())
        co_await async.timer(delay);
    (void)async.update([&](ui::App& app) {
        (void)weak.update(app, [](ContextMenuView& v, ui::Context<ContextMenuView>& cx) { v.finish_close(cx); });
    });
}

} // namespace

// The close delay sits in a shared cell because the panel wrapper is handed the same pointer and
// writes its exit length there.
ContextMenuView::ContextMenuView(ContextMenuEntries entries, std::optional<ContextMenuStyles> styles,
                                 std::shared_ptr<ContextMenuPanelWrapper> panel_wrapper,
                                 std::function<ui::Point()> content_origin)
    : m_styles(std::move(styles)), m_focus_handle(ui::FocusHandle::create()), m_entries(std::move(entries)),
      m_content_origin(std::move(content_origin)), m_close_delay(std::make_shared<ui::Duration>(ui::Duration::zero())),
      m_panel_wrapper(std::move(panel_wrapper))
{
}

void ContextMenuView::dismiss(ui::Context<ContextMenuView>& cx)
{
    // One close can be asked for several times, for instance by Escape and then by the loss of
    // focus; later requests change nothing.
    if (m_dismissed)
        return;
    m_dismissed = true;
    cx.notify();
}

void ContextMenuView::finish_close(ui::Context<ContextMenuView>& cx)
{
    if (!m_dismissed)
        return;
    m_close_task.reset();
    cx.emit(DismissEvent {});
}

void ContextMenuView::activate(size_t index, ui::Window& window, ui::Context<ContextMenuView>& cx)
{
    // The index comes from a click closure or the stored highlight. Checking the entry as well as
    // the range also protects the std::get below, which throws for a label or separator.
    if (index >= m_entries->size() || !is_actionable((*m_entries)[index]))
        return;
    // A copy: the handler may replace the entries of whoever owns this menu.
    auto handler = std::get<MenuItem>((*m_entries)[index]).on_click;
    // Runs before the close begins, so an animated exit does not hold back the action.
    handler(window, cx.app());
    dismiss(cx);
}

// Passing nullopt clears the highlight without scrolling. An unchanged index returns before any
// scrolling or redraw.
void ContextMenuView::set_highlighted(std::optional<size_t> index, ui::Context<ContextMenuView>& cx)
{
    if (index == m_highlighted)
        return;
    m_highlighted = index;
    if (index) {
        if (std::optional<ui::Bounds> child = m_scroll_handle.bounds_for_item(*index)) {
            // Item bounds are kept relative to the unscrolled list; compare them where they are drawn.
            ui::Point offset = m_scroll_handle.offset();
            ui::Bounds viewport = m_scroll_handle.bounds();
            // With the viewport's top at 100, an item at 300 in the list and an offset of -80, the
            // item is drawn at 320.
            ui::Bounds shown { { viewport.origin.x + child->origin.x + offset.x, viewport.origin.y + child->origin.y + offset.y },
                               child->size };
            offset.y = reveal_offset(shown, viewport, offset.y, m_scroll_handle.max_offset().y);
            m_scroll_handle.set_offset(offset);
        } else {
            // No bounds are available for this item, so the position cannot be computed here and
            // the handle is asked to scroll by index.
            m_scroll_handle.scroll_to_item(*index);
        }
    }
    cx.notify();
}

// Returns whether the key was used, which decides if the panel stops the event from propagating.
// Enter without a highlight does nothing but still counts as used.
bool ContextMenuView::handle_key(const ui::KeyDownEvent& event, ui::Window& window, ui::Context<ContextMenuView>& cx)
{
    // Key repeats are left unused, so holding Down moves the highlight by one entry only.
    if (event.is_held)
        return false;
    const std::string& key = event.keystroke.key;
    const auto& entries = *m_entries;
    bool shift = event.keystroke.modifiers.shift;
    if (key == "down" || (key == "tab" && !shift)) {
        set_highlighted(next_actionable(entries, m_highlighted, true), cx);
    } else if (key == "up" || (key == "tab" && shift)) {
        set_highlighted(next_actionable(entries, m_highlighted, false), cx);
    } else if (key == "home") {
        set_highlighted(first_actionable(entries), cx);
    } else if (key == "end") {
        set_highlighted(last_actionable(entries), cx);
    } else if (key == "enter" || key == "space" || event.keystroke.key_char == " ") {
        if (m_highlighted)
            activate(*m_highlighted, window, cx);
    } else if (key == "escape") {
        // Takes the delayed close, which gives a panel wrapper time to animate the exit.
        dismiss(cx);
    } else {
        return false;
    }
    return true;
}

// Builds one row from the built-in look first and applies the application's hooks after it, so a
// hook can override any default set before it. Labels and separators return early, without an id,
// hover style or click handler.
ui::AnyElement ContextMenuView::render_entry(size_t index, ui::Window&, ui::Context<ContextMenuView>& cx)
{
    ui::App& app = cx.app();
    const ContextMenuEntry& entry = (*m_entries)[index];
    const ContextMenuStyles* styles = m_styles ? &*m_styles : nullptr;
    if (const auto* label = std::get_if<MenuLabel>(&entry)) {
        ui::Div d = ui::div()
                        .py(ui::rems(0.25f))
                        .px(ui::rems(0.5f))
                        .text_size(ui::rems(0.875f))
                        .line_height(1.25f)
                        .font_weight(label->emphasised ? 600 : 500)
                        .opacity(label->emphasised ? 0.8f : 0.6f)
                        .flex_shrink_0()
                        .whitespace_nowrap()
                        .child(label->text);
        if (styles)
            apply_hook(d.style(), styles->label_style, app);
        return d;
    }
    if (std::holds_alternative<MenuSeparator>(entry)) {
        ui::Div d = ui::div().h(ui::px(1)).m(ui::rems(0.25f)).bg(ui::hsla(0, 0, 0, 0.08f)).flex_shrink_0();
        if (styles)
            apply_hook(d.style(), styles->separator_style, app);
        return d;
    }
    const MenuItem& item = std::get<MenuItem>(entry);
    std::vector<ui::AnyElement> children;
    // Child builders take the place of the plain label, which is used only when there are none.
    // They run again on each render of the row.
    for (const MenuChildBuilder& build : item.label_children)
        children.push_back(build());
    if (item.label_children.empty() && !item.label.empty())
        children.push_back(ui::div().truncate().child(item.label));
    if (item.shortcut)
        // The rest of the row, its text at the right: every entry's shortcut ends at one edge, a column.
        children.push_back(ui::div()
                               .flex()
                               .flex_row()
                               .justify_end()
                               .flex_grow()
                               .flex_shrink_0()
                               .pl(ui::rems(1))
                               .opacity(0.6f)
                               .child(*item.shortcut));
    ui::Div row = ui::div()
                      .id(ui::ElementId("context-menu-entry", int64_t(index)))
                      .flex()
                      .flex_row()
                      .min_h(ui::rems(1.75f))
                      .px(ui::rems(0.5f))
                      .gap(ui::rems(0.5f))
                      .items_center()
                      .text_size(ui::rems(0.875f))
                      .flex_shrink_0()
                      .whitespace_nowrap()
                      .opacity(item.disabled ? 0.45f : 1.0f)
                      .children(std::move(children));
    if (item.disabled)
        row.style().cursor = ui::Cursor::NotAllowed;
    if (styles)
        apply_hook(row.style(), styles->entry_style, app);
    // Applied after entry_style so that the highlight's background wins over one set there;
    // highlighted_style comes last and can replace both.
    if (m_highlighted == index) {
        row.style().background = ui::solid(ui::hsla(0, 0, 0, 0.08f));
        if (styles)
            apply_hook(row.style(), styles->highlighted_style, app);
    }
    if (is_actionable(entry)) {
        // Starts empty, so without an item_hover_style hook the hover style sets nothing.
        ui::StyleRefinement hover;
        if (styles)
            apply_hook(hover, styles->item_hover_style, app);
        row.interactivity().hover_style = hover;
        // Holds the view weakly and stores the index, not the entry; activate looks the entry up
        // and checks it when the click arrives.
        row.interactivity().click.push_back(
            [weak = cx.weak_entity(), index](const ui::ClickEvent&, ui::Window& w, ui::App& a) {
                (void)weak.update(a, [&](ContextMenuView& v, ui::Context<ContextMenuView>& vcx) { v.activate(index, w, vcx); });
            });
    }
    return row;
}

// Builds the panel and its list, and after a dismissal also starts the close task. The stored
// delay is reset to zero on each pass, so a wrapper must store its exit length again in the render
// that reports open as false.
ui::AnyElement ContextMenuView::render(ui::Window& window, ui::Context<ContextMenuView>& cx)
{
    ui::App& app = cx.app();
    *m_close_delay = ui::Duration::zero();
    // Registration needs a window, which the constructor does not have, so it happens on the first
    // render; the flag keeps later renders from repeating it.
    if (!m_blur_registered) {
        m_blur_registered = true;
        // Focus leaving the menu (or moving into one of its elements) starts the close.
        m_blur = window.on_blur(m_focus_handle, [weak = cx.weak_entity()](ui::Window&, ui::App& a) {
            (void)weak.update(a, [](ContextMenuView& v, ui::Context<ContextMenuView>& vcx) { v.dismiss(vcx); });
        });
    }
    // Converts rem lengths to pixels: at 16 px per rem the corners get a radius of 6 px and the
    // panel a minimum width of 160 px.
    float rem = window.rem_size();
    ui::Div panel = ui::div()
                        .track_focus(m_focus_handle)
                        .key_context("ContextMenu")
                        .on_key_down([weak = cx.weak_entity()](const ui::KeyDownEvent& e, ui::Window& w, ui::App& a) {
                            (void)weak.update(a, [&](ContextMenuView& v, ui::Context<ContextMenuView>& vcx) {
                                if (v.handle_key(e, w, vcx))
                                    w.stop_propagation();
                            });
                        })
                        // A press in the panel reaches nothing beneath and does not clear the focus.
                        .on_mouse_down(ui::MouseButton::Left,
                                       [](const ui::MouseDownEvent&, ui::Window& w, ui::App&) {
                                           w.stop_propagation();
                                           w.prevent_default();
                                       })
                        .bg(ui::white())
                        .rounded(0.375f * rem)
                        .min_w(ui::px(10 * rem))
                        .overflow_hidden()
                        .shadow({ ui::BoxShadow { ui::hsla(0, 0, 0, 0.1f), { 0, 4 }, 6, -1 },
                                  ui::BoxShadow { ui::hsla(0, 0, 0, 0.1f), { 0, 2 }, 4, -2 } });
    if (m_styles)
        apply_hook(panel.style(), m_styles->panel_style, app);
    // Read after panel_style has run, so the fade at the list's edges follows corners the
    // application has changed. A panel without radii gives a default set.
    ui::Corners<ui::Pixels> radii = panel.style().corner_radii.value_or(ui::Corners<ui::Pixels> {});

    float max_height = m_styles && m_styles->max_height ? *m_styles->max_height : 256.0f;
    std::vector<ui::AnyElement> rows;
    for (size_t i = 0; i < m_entries->size(); ++i)
        rows.push_back(render_entry(i, window, cx));
    // The id is derived from this view's focus handle, which keeps the list's id tied to this menu
    // and not to its position among other elements.
    ui::Div list = ui::div()
                       .id(ui::ElementId::child(ui::ElementId::focus_handle(m_focus_handle.id()), "context-menu-scroll"))
                       .flex()
                       .flex_col()
                       .py(ui::rems(0.25f))
                       .track_scroll(m_scroll_handle)
                       .overflow_y_scroll()
                       .max_h(ui::px(max_height))
                       .children(std::move(rows));
    VerticalScrollbarStyle scroll_style =
        m_styles && m_styles->scrollbar_style ? m_styles->scrollbar_style(app) : menu_scrollbar_style();
    // Set last, so it replaces any radii returned by the application's scrollbar_style.
    scroll_style.edge_fade_corner_radii = radii;
    ui::Div decorated = with_vertical_scrollbar(std::move(list), ui::ElementId::focus_handle(m_focus_handle.id()),
                                                m_scroll_handle, scroll_style, window, app);

    ContextMenuPanelContext context { ui::ElementId::focus_handle(m_focus_handle.id()), m_close_delay,
                                      m_content_origin ? m_content_origin() : ui::Point {}, !m_dismissed };
    // The wrapper may write the close delay through the context during this call, so it has to run
    // before the delay is read below. An absent or empty wrapper leaves the panel unchanged.
    ui::Div wrapped = m_panel_wrapper && *m_panel_wrapper ? (*m_panel_wrapper)(std::move(panel), context, window, app)
                                                          : std::move(panel);
    ui::AnyElement result = std::move(wrapped).child(std::move(decorated));
    // The delay is copied when the task is spawned: if the wrapper stored 150 ms, the wait is 150
    // ms from here. Holding the task keeps redraws during the exit animation from starting a
    // second one or restarting the wait.
    if (m_dismissed && !m_close_task)
        m_close_task = app.spawn([weak = cx.weak_entity(), delay = *m_close_delay](ui::AsyncApp async) {
            return context_menu_close_task(weak, delay, async);
        });
    return result;
}

} // namespace vh::primitives
