/*
 * Lays out, prepaints and paints a box with children, interaction states and optional scrolling.
 * The three passes run in that order for a frame: request_layout resolves the style, prepaint
 * registers hitboxes, groups and dispatch nodes and fixes the scroll offset, and paint reads what
 * both left behind. Context for the children is pushed on the window before they are visited and
 * popped afterwards, so each push needs its matching pop under the same condition.
 */
#include "ui/div.h"

#include "ui/paint.h"
#include "ui/window.h"

#include <algorithm>

namespace vh::ui {

// Out of line, as the style types' (style.h).
Div::Div() = default;
Div::Div(Div&&) noexcept = default;
Div::~Div() = default;

LayoutId Div::request_layout(Window& window, App& app)
{
    // Starts from defaults so nothing from an earlier layout remains. Prepaint and scrolling read
    // this copy, and paint starts from it.
    m_style_resolved = Style {};
    m_style.apply_to(m_style_resolved);
    bool text = !m_style.text.is_empty();
    // Children measure their text during layout, so they need the inherited text style here as
    // well as in the later passes.
    if (text)
        window.push_text_style(m_style.text);
    std::vector<LayoutId> ids;
    ids.reserve(m_children.size());
    for (auto& c : m_children)
        ids.push_back(c.request_layout(window, app));
    if (text)
        window.pop_text_style();
    return window.request_layout(m_style_resolved, ids);
}

void Div::prepaint(Bounds bounds, Window& window, App& app)
{
    const Style& s = m_style_resolved;
    // Drops the hitbox of an earlier prepaint; paint takes an empty one to mean no hover, press or
    // wheel handling.
    m_hitbox.reset();
    // First, so that the element's own hitbox and focus are inert too.
    bool inert = m_interactivity.inert || m_interactivity.concealed;
    if (inert)
        window.push_inert();
    if (m_interactivity.concealed)
        window.push_concealed();
    // A scroller needs a hitbox even without other interaction, because its wheel listener tests
    // hover against it.
    if (m_interactivity.needs_hitbox() || s.cursor || m_scroll)
        m_hitbox = window.insert_hitbox(bounds, m_interactivity.occlude);
    if (m_hitbox && s.cursor)
        window.set_cursor_style(*s.cursor, m_hitbox->id);
    // Looked up before this div's own group is pushed, so a div that both names a group and reacts
    // to the same name follows an enclosing one rather than itself.
    if (m_interactivity.group_hover_style)
        m_group_hitbox = window.group_hitbox(m_interactivity.group_hover_style->first);
    bool group = m_interactivity.group && m_hitbox;
    if (group)
        window.push_group(*m_interactivity.group, m_hitbox->id);
    bool node = m_interactivity.needs_dispatch_node();
    // The window is given the address of m_interactivity, here and in register_interactivity, so
    // this div must not move or go away while the window still uses it.
    if (node)
        window.push_dispatch_node(&m_interactivity);
    if (m_hitbox && m_interactivity.needs_hitbox())
        window.register_interactivity(&m_interactivity, m_hitbox, window.current_global_id(), bounds);
    bool clip = s.overflow_x != Overflow::Visible || s.overflow_y != Overflow::Visible || m_scroll;
    // Must come before the children are prepainted, since it sets the m_scroll_offset they are
    // shifted by.
    if (m_scroll)
        update_scroll(bounds, window);
    if (m_interactivity.focus_handle && window.wants_focus_revealed(m_interactivity.focus_handle->id()))
        window.report_focus_bounds(bounds);
    // Taken after this div has reported its own focus and before the children run. Bounds that
    // turn up in between belong to something inside, and only those make this div scroll; a
    // focused scroller does not scroll to itself.
    bool reveal_known = window.focus_bounds_to_reveal().has_value();
    bool text = !m_style.text.is_empty();
    if (text)
        window.push_text_style(m_style.text);
    // A scroll handle clips even when both overflows are left visible.
    window.with_content_mask(clip ? std::optional<Bounds>(bounds) : std::nullopt, [&] {
        window.with_element_offset(m_scroll_offset, [&] {
            for (auto& c : m_children)
                c.prepaint(window, app);
        });
    });
    // From here the pops mirror the pushes in reverse: text, dispatch node, group, concealed,
    // inert.
    if (text)
        window.pop_text_style();
    if (m_scroll && !reveal_known && window.focus_bounds_to_reveal())
        reveal_focused(bounds, window);
    if (node)
        window.pop_dispatch_node();
    if (group)
        window.pop_group(*m_interactivity.group);
    if (m_interactivity.concealed)
        window.pop_concealed();
    if (inert)
        window.pop_inert();
}

namespace {
// How far to move the content along one axis so that [lo, hi) shows in [view_lo, view_hi): nothing when it shows;
// an element larger than the view moves only when none of it shows (its start to the start), so focusing a large
// region the user is looking into never makes it jump.
Pixels reveal_delta(Pixels lo, Pixels hi, Pixels view_lo, Pixels view_hi)
{
    if (hi - lo > view_hi - view_lo && hi > view_lo && lo < view_hi)
        return 0;
    // Also takes a too-large element lying wholly before the view, lining up the two starts.
    if (lo < view_lo)
        return view_lo - lo;
    // The smaller distance wins, so the start is never pushed out of view. In a view of 100 to
    // 200, an element at 250 to 300 moves by -100 to end at 200, while one at 250 to 450 moves by
    // -150 to start at 100.
    if (hi > view_hi)
        return -std::min(hi - view_hi, lo - view_lo);
    return 0;
}
} // namespace

// A focused element drawn inside scrolls into view; the new offset applies from the next frame.
void Div::reveal_focused(Bounds view, Window& window)
{
    // The caller has checked that there are bounds to reveal.
    Bounds target = *window.focus_bounds_to_reveal();
    Point before = m_scroll->offset();
    Point wanted = { before.x + reveal_delta(target.left(), target.right(), view.left(), view.right()),
                     before.y + reveal_delta(target.top(), target.bottom(), view.top(), view.bottom()) };
    if (wanted == before)
        return;
    m_scroll->set_offset(wanted);
    // Measured from the handle rather than from the wanted offset, because the handle keeps
    // offsets within range. When it could not move, returning early avoids asking for another
    // frame each time.
    Point moved = { m_scroll->offset().x - before.x, m_scroll->offset().y - before.y };
    if (moved == Point {})
        return;
    // An outer scroller finishes its prepaint after this one, so it must see the target where it
    // will be once this content has moved.
    window.shift_focus_bounds(moved);
    window.refresh();
}

void Div::paint(Bounds bounds, Window& window, App& app)
{
    // Skips the children too; a concealed div still took part in layout and prepaint.
    if (m_interactivity.concealed)
        return;
    // A copy, so hover and other passing states do not stay in the resolved style. Each refinement
    // below is applied over the earlier ones, so where two set the same property the later one
    // wins.
    Style s = m_style_resolved;
    // Paint-only states: hover, group hover, active (layout never depends on them).
    bool hovered = m_hitbox && m_interactivity.hover_style && window.is_hovered(m_hitbox->id);
    bool pressed = m_hitbox && m_interactivity.active_style && window.is_pressed(m_hitbox->id);
    if (hovered)
        m_interactivity.hover_style->apply_to(s);
    if (m_group_hitbox && window.is_hovered(*m_group_hitbox))
        m_interactivity.group_hover_style->second.apply_to(s);
    if (m_hitbox && !m_interactivity.drag_over.empty() && window.is_hovered(m_hitbox->id)) {
        // Only the handlers registered for the type being dragged may read the erased value.
        auto [value, type] = window.active_drag_erased();
        if (value)
            for (auto& [t, fn] : m_interactivity.drag_over)
                if (t == *type)
                    fn(value).apply_to(s);
    }
    if (m_interactivity.focus_handle && window.is_focused(m_interactivity.focus_handle->id())) {
        if (m_interactivity.focus_style)
            m_interactivity.focus_style->apply_to(s);
        if (m_interactivity.focus_visible_style && window.last_input_was_keyboard())
            m_interactivity.focus_visible_style->apply_to(s);
    }
    // Last, so that a press shows over hover and focus.
    if (pressed)
        m_interactivity.active_style->apply_to(s);
    // Checked after the state styles, so a hover or focus style can itself show or hide the box.
    // Its place in the layout does not change.
    if (!s.visible || s.display == Display::None)
        return;
    // Before the children, so that a nested scroller's listener bubbles first.
    if (m_scroll && m_hitbox)
        listen_for_wheel(window);
    bool text = !m_style.text.is_empty() || (hovered && !m_interactivity.hover_style->text.is_empty())
                || (pressed && !m_interactivity.active_style->text.is_empty());
    if (text) {
        // Refined in the same order as the box style, so a pressed text style wins over a hovered
        // one.
        TextStyleRefinement t = m_style.text;
        if (hovered)
            t.refine(m_interactivity.hover_style->text);
        if (pressed)
            t.refine(m_interactivity.active_style->text);
        window.push_text_style(t);
    }
    // Opacity and transform wrap everything the box draws, children and outline included. Within
    // them the order is back to front: shadows, background and border, children, outline.
    window.with_layer(s.opacity, [&] {
        window.with_transform(s.transform, bounds, [&] {
            if (!s.box_shadow.empty())
                window.paint_shadows(bounds, s.corner_radii, s.box_shadow);
            if (s.background || !(s.border_widths == Edges<Pixels> {}))
                window.paint_quad({ bounds, s.corner_radii, s.background.value_or(solid(transparent_black())),
                                    s.border_widths, s.border_color });
            bool clip = s.overflow_x != Overflow::Visible || s.overflow_y != Overflow::Visible || m_scroll;
            window.with_content_mask(clip ? std::optional<Bounds>(bounds) : std::nullopt, s.corner_radii, s.border_widths, [&] {
                for (auto& c : m_children)
                    c.paint(window, app);
            });
            // Drawn once the content mask has ended, so the box's own clipping does not cut off an
            // outline that lies outside its bounds.
            if (s.outline_color && s.outline_width > 0) {
                Pixels w = s.outline_width;
                Corners<Pixels> r = s.corner_radii;
                // Rounded corners grow by the outline width to stay parallel to the box: radius 4
                // with width 2 gives 6. Square corners stay square.
                for (Pixels* v : { &r.top_left, &r.top_right, &r.bottom_right, &r.bottom_left })
                    if (*v > 0)
                        *v += w;
                window.paint_quad({ Bounds { { bounds.left() - w, bounds.top() - w },
                                             { bounds.size.width + 2 * w, bounds.size.height + 2 * w } },
                                    r, solid(transparent_black()), Edges<Pixels>::all(w), *s.outline_color });
            }
        });
    });
    if (text)
        window.pop_text_style();
}

void Div::update_scroll(Bounds bounds, Window& window)
{
    const Style& s = m_style_resolved;
    bool scroll_x = s.overflow_x == Overflow::Scroll;
    // A scroll handle with neither axis set to scroll moves vertically; with only x set, it moves
    // horizontally alone.
    bool scroll_y = s.overflow_y == Overflow::Scroll || !scroll_x;
    auto& st = *m_scroll->state();
    st.bounds = bounds;
    st.item_bounds.clear();
    Point extent;
    for (auto& c : m_children) {
        Bounds b = window.layout_bounds(c.layout_id());
        // Made relative to this div's origin, and stored in child order so that an index into
        // item_bounds matches the child.
        b.origin = { b.origin.x - bounds.origin.x, b.origin.y - bounds.origin.y };
        st.item_bounds.push_back(b);
        extent = { std::max(extent.x, b.right()), std::max(extent.y, b.bottom()) };
    }
    // Content 500 high in a box 200 high can scroll by 300; content that fits gives 0.
    st.max_offset = { scroll_x ? std::max(0.0f, extent.x - bounds.size.width) : 0.0f,
                      scroll_y ? std::max(0.0f, extent.y - bounds.size.height) : 0.0f };
    // Content that shrank (or a resize) pulls the offset back into range.
    m_scroll->set_offset(st.offset);
    // Waits until the bounds, item bounds and range above are those of this frame.
    m_scroll->apply_pending_scroll();
    // Kept for the rest of this prepaint, so a later change to the handle shows only from the next
    // one.
    m_scroll_offset = st.offset;
}

void Div::listen_for_wheel(Window& window)
{
    // The listener captures the hitbox id and a copy of the handle, not this div, so it does not
    // depend on the div's lifetime.
    HitboxId hitbox = m_hitbox->id;
    ScrollHandle handle = *m_scroll;
    window.on_mouse_event<ScrollWheelEvent>([hitbox, handle](const ScrollWheelEvent& e, DispatchPhase phase, Window& w, App&) mutable {
        if (phase != DispatchPhase::Bubble || !w.is_hovered(hitbox))
            return;
        Point before = handle.offset();
        Point d = e.delta.pixel_delta(20);
        handle.set_offset({ before.x + d.x, before.y + d.y });
        // At the end of its range the wheel goes on to an outer scroller.
        if (handle.offset() == before)
            return;
        w.refresh();
        w.stop_propagation();
    });
}

} // namespace vh::ui
