/*
 * Scroll state and layout for a scrollable view, a list of equal-height rows, a box pinned to a
 * point and a late-drawn layer. Both scroll handles keep their state behind a shared pointer, so
 * copies of a handle, the element using it and its wheel listener all see the same offset. A
 * scroll request is stored and takes effect only once layout has produced sizes to measure
 * against. Elements go through request_layout, prepaint and paint in that order, with paint using
 * the children and hitbox that prepaint left behind.
 */
#include "ui/lists.h"

#include "ui/window.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace vh::ui {

// ---- ScrollHandle ----------------------------------------------------------------------------------------------

ScrollHandle::ScrollHandle() : m_state(std::make_shared<State>()) {}
Point ScrollHandle::offset() const { return m_state->offset; }
void ScrollHandle::set_offset(Point o)
{
    // Keeps the offset between -max_offset and 0 on both axes: with a maximum of 300, asking for
    // -500 gives -300 and asking for 20 gives 0.
    m_state->offset = { std::clamp(o.x, -m_state->max_offset.x, 0.0f), std::clamp(o.y, -m_state->max_offset.y, 0.0f) };
}
Point ScrollHandle::max_offset() const { return m_state->max_offset; }
Bounds ScrollHandle::bounds() const { return m_state->bounds; }
std::optional<Bounds> ScrollHandle::bounds_for_item(size_t index) const
{
    // Item bounds exist only for children of the last layout, so before the first one every index
    // yields nullopt.
    if (index >= m_state->item_bounds.size())
        return std::nullopt;
    return m_state->item_bounds[index];
}
void ScrollHandle::scroll_to_item(size_t index)
{
    auto b = bounds_for_item(index);
    if (!b)
        return;
    Pixels top = b->top(), bottom = b->bottom(), view = m_state->bounds.size.height;
    // Works in positive distance scrolled. With a view of 100 and an offset of -50, the visible
    // span is 50 to 150; an item at 180 to 200 ends below it, so y becomes 100 and the offset
    // -100. An item already inside the span leaves y unchanged.
    Pixels y = -m_state->offset.y;
    if (top < y)
        y = top;
    else if (bottom > y + view)
        y = bottom - view;
    set_offset({ m_state->offset.x, -y });
}
void ScrollHandle::scroll_to_top_of_item(size_t index) { m_state->pending_top_item = index; }
void ScrollHandle::apply_pending_scroll()
{
    // The request is cleared before it is tried, so it acts once and is dropped if the index has
    // no bounds. The new item bounds and max_offset must already be stored, since set_offset
    // clamps against the latter.
    auto index = std::exchange(m_state->pending_top_item, std::nullopt);
    if (!index)
        return;
    if (auto b = bounds_for_item(*index))
        set_offset({ m_state->offset.x, -b->top() });
}

// ---- uniform list ----------------------------------------------------------------------------------------------

UniformListScrollHandle::UniformListScrollHandle() : m_state(std::make_shared<State>()) {}
// Holds a single request: a later call before the next prepaint replaces the earlier one.
void UniformListScrollHandle::scroll_to_item(size_t index, ScrollStrategy strategy) { m_state->pending = { index, strategy }; }
Pixels UniformListScrollHandle::offset() const { return m_state->offset; }
// Stored unclamped, because the limits depend on the row height; prepaint brings it into range.
void UniformListScrollHandle::set_offset(Pixels offset) { m_state->offset = offset; }

UniformList::UniformList(ElementId id, size_t count, RenderRange render)
    : m_id(std::move(id)), m_count(count), m_render(std::move(render))
{
}

UniformList&& UniformList::track_scroll(UniformListScrollHandle handle) &&
{
    // Replaces the handle the list made for itself. Without this call the offset lives in state
    // created with this element, so a newly built list starts at the top.
    m_handle = std::move(handle);
    return std::move(*this);
}

UniformList uniform_list(ElementId id, size_t count, RenderRange render)
{
    return UniformList(std::move(id), count, std::move(render));
}

LayoutId UniformList::request_layout(Window& window, App&)
{
    // No children are passed, so the rows never influence the list's size; it comes from the style
    // and its surroundings.
    return window.request_layout(m_style.resolve(), {});
}

void UniformList::prepaint(Bounds bounds, Window& window, App& app)
{
    auto& st = *m_handle.state();
    // Count and viewport height go into the shared state because the wheel listener computes its
    // scroll limit from them later.
    st.count = m_count;
    st.viewport_height = bounds.size.height;
    m_items.clear();
    m_hitbox = window.insert_hitbox(bounds, false);
    if (m_count == 0)
        return;
    // Row height from the first row.
    {
        // Row 0 is built just to be measured and then discarded, so the render callback runs a
        // second time for the visible range and must tolerate being called for row 0 in each pass.
        auto first = m_render(0, 1, window, app);
        if (first.empty())
            return;
        // The huge height leaves the row free to take its natural height at the list's width.
        Size sz = first.front().layout_as_root({ bounds.size.width, 1e6f }, window, app);
        // The floor of 1 keeps the divisions by h below away from zero.
        st.item_height = std::max(1.0f, sz.height);
    }
    Pixels h = st.item_height;
    Pixels max_scroll = std::max(0.0f, h * m_count - bounds.size.height);
    if (st.pending) {
        auto [index, strategy] = *st.pending;
        st.pending.reset();
        // A request past the end goes to the last row; m_count is at least 1 here, so the
        // subtraction cannot wrap.
        index = std::min(index, m_count - 1);
        Pixels top = h * index, bottom = top + h, y = -st.offset;
        if (strategy == ScrollStrategy::Top || top < y)
            y = top;
        else if (bottom > y + bounds.size.height)
            y = bottom - bounds.size.height;
        st.offset = -y;
    }
    // Runs after the request because Top may overshoot: 100 rows of 20 in a view of 110 scroll at
    // most 1890, so row 98 asks for 1960 and gets 1890. It also pulls the offset back when the
    // list has shrunk.
    st.offset = std::clamp(st.offset, -max_scroll, 0.0f);
    // Rounding down here and up for the end includes rows that are partly visible. With h 20,
    // offset -50 and a view of 110, first is 2 and last is 8, so rows 2 to 7 are built.
    size_t first = size_t(std::floor(-st.offset / h));
    size_t last = std::min(m_count, size_t(std::ceil((-st.offset + bounds.size.height) / h)));
    if (first >= last)
        return;
    m_items = m_render(first, last, window, app);
    st.last_built = m_items.size();
    window.with_content_mask(bounds, [&] {
        for (size_t i = 0; i < m_items.size(); ++i) {
            m_items[i].layout_as_root({ bounds.size.width, h }, window, app);
            // Row i of the built range is row first + i of the list; in that example row 2 lands
            // 10 above the top edge and the content mask cuts it.
            m_items[i].prepaint_at({ bounds.left(), bounds.top() + st.offset + h * (first + i) }, window, app);
        }
    });
}

void UniformList::paint(Bounds bounds, Window& window, App& app)
{
    window.with_content_mask(bounds, [&] {
        for (auto& item : m_items)
            item.paint(window, app);
    });
    if (!m_hitbox)
        return;
    // Wheel scrolling, built in.
    HitboxId hitbox = m_hitbox->id;
    // The listener captures the shared state and the hitbox id, not the element, so it does not
    // depend on this element still existing when the wheel turns.
    auto state = m_handle.state();
    window.on_mouse_event<ScrollWheelEvent>([hitbox, state](const ScrollWheelEvent& e, DispatchPhase phase, Window& w, App&) {
        if (phase != DispatchPhase::Bubble || !w.is_hovered(hitbox))
            return;
        // Deltas given in lines are scaled by the row height, or by 20 while no row has been
        // measured.
        Pixels dy = e.delta.pixel_delta(state->item_height > 0 ? state->item_height : 20).y;
        Pixels max_scroll = std::max(0.0f, state->item_height * state->count - state->viewport_height);
        state->offset = std::clamp(state->offset + dy, -max_scroll, 0.0f);
        w.refresh();
        // Stopped even when the offset is already at its limit, so bubble listeners further along
        // do not also scroll.
        w.stop_propagation();
    });
}

// ---- anchored ------------------------------------------------------------------------------------------------

Anchored&& Anchored::child(AnyElement child) &&
{
    m_child = std::move(child);
    return std::move(*this);
}
Anchored&& Anchored::anchor(Corner corner) &&
{
    m_corner = corner;
    return std::move(*this);
}
Anchored&& Anchored::position(Point p) &&
{
    m_position = p;
    return std::move(*this);
}
Anchored&& Anchored::offset(Point p) &&
{
    m_offset = p;
    return std::move(*this);
}
Anchored&& Anchored::snap_to_window_with_margin(Pixels margin) &&
{
    m_margin = margin;
    return std::move(*this);
}

LayoutId Anchored::request_layout(Window& window, App&)
{
    // An absolute box of zero size keeps the child out of the surrounding flow; the child itself
    // gets its layout in prepaint.
    Style s;
    s.position = Position::Absolute;
    s.width = px(0);
    s.height = px(0);
    return window.request_layout(s, {});
}

void Anchored::prepaint(Bounds bounds, Window& window, App& app)
{
    if (!m_child)
        return;
    // Fitted to its content, as an absolutely positioned box: a tooltip or a toast is as wide as its text, not the
    // window.
    LayoutId id = m_child.request_layout(window, app);
    window.layout_engine().compute_layout(id, window.viewport_size(), window.rem_size(), RootWidth::FitContent);
    Size size = window.layout_engine().layout_bounds(id).size;
    Point anchor = m_position.value_or(bounds.origin);
    Point origin = anchor;
    // Shifts the origin so that the chosen corner or edge centre lies on the anchor. An 80 by 30
    // child with BottomRight at (200, 100) starts at (120, 70).
    switch (m_corner) {
    case Corner::TopLeft: break;
    case Corner::TopCenter: origin.x -= size.width / 2; break;
    case Corner::TopRight: origin.x -= size.width; break;
    case Corner::RightCenter: origin.x -= size.width; origin.y -= size.height / 2; break;
    case Corner::BottomRight: origin.x -= size.width; origin.y -= size.height; break;
    case Corner::BottomCenter: origin.x -= size.width / 2; origin.y -= size.height; break;
    case Corner::BottomLeft: origin.y -= size.height; break;
    case Corner::LeftCenter: origin.y -= size.height / 2; break;
    }
    origin = origin + m_offset;
    if (m_margin) {
        Size win = window.viewport_size();
        Pixels m = *m_margin;
        // The near edge is checked last and so wins when the child does not fit: 400 wide in a
        // window of 300 with margin 8, x first becomes -108, then 8, and the excess runs off the
        // far side.
        if (origin.x + size.width > win.width - m)
            origin.x = win.width - m - size.width;
        if (origin.x < m)
            origin.x = m;
        if (origin.y + size.height > win.height - m)
            origin.y = win.height - m - size.height;
        if (origin.y < m)
            origin.y = m;
    }
    m_child.prepaint_at(origin, window, app);
}

void Anchored::paint(Bounds, Window& window, App& app)
{
    if (m_child)
        m_child.paint(window, app);
}

// ---- deferred ------------------------------------------------------------------------------------------------

LayoutId Deferred::request_layout(Window& window, App& app) { return m_child.request_layout(window, app); }

void Deferred::prepaint(Bounds, Window& window, App&)
{
    // The child is handed over to the window, leaving nothing here to paint, which is why paint is
    // empty. The current element offset goes with it because prepaint happens later, outside this
    // element's place in the tree.
    window.defer_prepaint(std::move(m_child), window.element_offset(), m_priority);
}

} // namespace vh::ui
