/*
 * Lays out, updates and paints one vertical scrollbar and connects it to its scroll source. Each
 * frame runs `request_layout`, which fetches the lasting interaction state, then `prepaint`, which
 * reads the metrics, notes scrolling, moves the fade on and computes the thumb, then `paint`,
 * which draws it and registers the mouse listeners. A listener passes its event to a pointer rule
 * through `apply_pointer`, which scrolls by the callback and shows the bar or schedules its
 * hiding. The element lives for a frame; what must last is in entities keyed by element id.
 */
#include "primitives/scroll/vertical_scrollbar.h"

#include "ui/paint.h"
#include "ui/window.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vh::primitives {

namespace {

using State = VerticalScrollbarInteractionState;

float non_negative(float v) { return v > 0 ? v : 0; } // NaN counts as 0

// Carries out what a pointer rule decided.
template<typename F>
void apply_pointer(const ScrollbarStateEntity& state, const ScrollbarCallback& on_scroll, ui::Window& window,
                   ui::App& app, F&& rule)
{
    // Only the rule runs inside the update. Showing and scheduling work on the same entity, so the
    // outcome is carried out of the closure and applied once the update is over.
    ScrollbarPointerOutcome out = state.update(app, [&](State& s, ui::Context<State>& cx) {
        ScrollbarPointerOutcome o = rule(s);
        if (o.notify)
            cx.notify();
        return o;
    });
    if (out.scroll_to && on_scroll)
        on_scroll(*out.scroll_to, window, app);
    if (out.show)
        scrollbar_show(state, app);
    if (out.schedule_hide)
        scrollbar_schedule_hide(state, app);
    if (out.consumed)
        window.stop_propagation();
}

} // namespace

ScrollbarCallback scroll_handle_on_scroll(ui::ScrollHandle handle)
{
    // The bar counts offsets downwards from 0 while the handle's are negative, so 100 becomes
    // -100. The horizontal offset is read at each call, not when the callback is made, so a
    // sideways scroll in between is kept.
    return [handle](float y, ui::Window& window, ui::App&) mutable {
        handle.set_offset({ handle.offset().x, -y });
        window.refresh();
    };
}

VerticalScrollbar::VerticalScrollbar(const VerticalScrollbar&) = default;
VerticalScrollbar::VerticalScrollbar(VerticalScrollbar&&) noexcept = default;
VerticalScrollbar& VerticalScrollbar::operator=(const VerticalScrollbar&) = default;
VerticalScrollbar& VerticalScrollbar::operator=(VerticalScrollbar&&) noexcept = default;
VerticalScrollbar::~VerticalScrollbar() = default;

VerticalScrollbar::VerticalScrollbar(ui::ElementId id, ui::ScrollHandle handle)
    : m_id(std::move(id)), m_handle(handle), m_on_scroll(scroll_handle_on_scroll(handle))
{
}

VerticalScrollbar::VerticalScrollbar(ui::ElementId id, ScrollMetricsCell metrics, ScrollbarCallback on_scroll)
    : m_id(std::move(id)), m_cell(std::move(metrics)), m_on_scroll(std::move(on_scroll))
{
}

// On a bar built from a handle this changes only where the metrics are read, as the cell takes
// precedence; scrolling still goes through the callback set by the constructor.
VerticalScrollbar&& VerticalScrollbar::metrics(ScrollMetricsCell cell) &&
{
    m_cell = std::move(cell);
    return std::move(*this);
}

VerticalScrollbar&& VerticalScrollbar::style(VerticalScrollbarStyle style) &&
{
    m_style = style;
    return std::move(*this);
}

VerticalScrollbar&& VerticalScrollbar::gutter_flag(ui::Entity<ScrollbarGutterFlag> flag) &&
{
    m_gutter = std::move(flag);
    return std::move(*this);
}

// The key is fixed, so bars are told apart by the element ids around the call: it must run below
// the scrollbar's own id, or two bars would share one state. A new state starts as a fade-in at
// progress 0.
ScrollbarStateEntity vertical_scrollbar_interaction_state(ui::Window& window, ui::App& app)
{
    return window.use_keyed_state<State>(ui::ElementId("vertical-scrollbar-interaction"),
                                         [&] { return State(app.now()); });
}

ui::Entity<ScrollbarGutterFlag> scrollbar_show_gutter_state(ui::Window& window)
{
    return window.use_keyed_state<ScrollbarGutterFlag>(ui::ElementId("vertical-scrollbar-show-gutter"),
                                                       [] { return ScrollbarGutterFlag {}; });
}

ui::Entity<ScrollbarGutterFlag> vertical_scrollbar_gutter_flag(const ui::ElementId& owner, ui::Window& window)
{
    // Looks the flag up as if inside the owner, so code outside it reaches the same entity. The
    // push and pop must stay paired, or later ids would be nested under the owner.
    window.push_element_id(owner);
    auto flag = scrollbar_show_gutter_state(window);
    window.pop_element_id();
    return flag;
}

// Has to run before `prepaint` and `paint`, which use `m_state` without checking it. The bar fills
// its parent, so the parent decides its size.
ui::LayoutId VerticalScrollbar::request_layout(ui::Window& window, ui::App& app)
{
    m_state = vertical_scrollbar_interaction_state(window, app);
    ui::Style style;
    style.width = ui::full();
    style.height = ui::full();
    return window.request_layout(style, {});
}

// The viewport height is the bar's own height, whichever source supplies the rest. From a handle,
// 250 px of bounds and a maximum offset of 750 give 1000 px of content; an offset pulled above the
// top counts as 0. Without a cell or handle the content height is 0 and no thumb appears.
ScrollMetrics VerticalScrollbar::read_metrics(ui::Bounds bounds) const
{
    ScrollMetrics m;
    m.viewport_height = non_negative(bounds.size.height);
    if (m_cell) {
        m.content_height = non_negative(m_cell->content_height);
        m.offset = non_negative(m_cell->offset);
    } else if (m_handle) {
        m.content_height = non_negative(m_handle->bounds().size.height + m_handle->max_offset().y);
        m.offset = non_negative(-m_handle->offset().y);
    }
    return m;
}

void VerticalScrollbar::prepaint(ui::Bounds bounds, ui::Window& window, ui::App& app)
{
    m_metrics = read_metrics(bounds);
    m_geometry.reset();
    bool overflows = m_metrics.overflows();
    // Held to the valid range, so movement past the bottom, say from 800 to 900 with a maximum of
    // 750, does not count as scrolling.
    float offset = std::min(m_metrics.offset, m_metrics.max_offset());

    // Written only when it differs: the refresh asks for another frame, and doing so every time
    // would redraw without end. Layout is already done here, so the new gutter shows in the next
    // frame.
    if (m_gutter && m_gutter->read(app).show != overflows) {
        m_gutter->update(app, [&](ScrollbarGutterFlag& f, ui::Context<ScrollbarGutterFlag>&) { f.show = overflows; });
        window.refresh();
    }

    const State& now_state = m_state->read(app);
    bool changed = std::fabs(offset - now_state.last_offset) > std::numeric_limits<float>::epsilon();
    bool fading = now_state.visibility.kind == ScrollbarVisibility::Kind::Fading;
    // Overflowing for the first time counts as activity, so a new bar shows itself. Content that
    // stopped overflowing counts only if the offset moved too.
    bool activity = overflows ? (!now_state.was_scrollable || changed) : (now_state.was_scrollable && changed);
    if (fading || activity || (overflows && !now_state.was_scrollable)) {
        bool fade_in_done = false;
        m_state->update(app, [&](State& s, ui::Context<State>&) {
            s.last_offset = offset;
            if (overflows)
                s.was_scrollable = true;
            // The fade advances only here, so a running one must ask for the next frame or it
            // would stand still until something else caused a redraw.
            if (s.advance_fade(app.now(), &fade_in_done))
                window.request_animation_frame();
        });
        if (activity)
            scrollbar_show(*m_state, app);
        else if (fade_in_done)
            scrollbar_schedule_hide(*m_state, app);
    }

    // Read again, because the update and the calls above may have changed the visibility.
    const State& s = m_state->read(app);
    m_fade = s.hidden_amount();
    m_faded = m_fade > 0;
    m_geometry = thumb_bounds(bounds, m_metrics, m_style);
    // Without a thumb `paint` registers no listeners, so no release or leave would arrive to end a
    // drag or hover, and the bar would be held open from then on.
    if (!m_geometry && s.held_open()) {
        m_state->update(app, [](State& st, ui::Context<State>& cx) {
            st.drag_grab_offset.reset();
            st.thumb_hovered = st.bar_hovered = false;
            cx.notify();
        });
    }
}

void VerticalScrollbar::paint(ui::Bounds bounds, ui::Window& window, ui::App& app)
{
    if (!m_geometry)
        return;
    // A fully hidden bar skips drawing but keeps the geometry from prepaint for its listeners.
    bool fully_hidden = m_faded && m_fade >= 1;
    ScrollMetrics metrics = m_metrics;
    std::optional<ThumbGeometry> geometry = m_geometry;
    if (!fully_hidden) {
        // The offset may have moved since prepaint (a listener of this frame): follow it.
        metrics = read_metrics(bounds);
        geometry = thumb_bounds(bounds, metrics, m_style);
        if (!geometry)
            return;
    }
    window.with_content_mask(bounds, [&] {
        const State& s = m_state->read(app);
        if (!fully_hidden) {
            // The drag comes first because the thumb normally counts as hovered during one as
            // well.
            ui::Hsla colour = s.drag_grab_offset ? m_style.active_thumb_colour
                              : s.thumb_hovered  ? m_style.hover_thumb_colour
                                                 : m_style.idle_thumb_colour;
            if (m_faded)
                colour.a *= 1 - std::clamp(m_fade, 0.0f, 1.0f);
            const ui::Bounds& thumb = geometry->thumb;
            // Half the shorter side gives round ends: 4 px for a thumb of 8 × 61.5. The style can
            // only lower this.
            float radius = std::min(std::min(thumb.size.width, thumb.size.height) * 0.5f, m_style.max_corner_radius);
            ui::PaintQuad quad = ui::fill(thumb, colour);
            quad.corner_radii = ui::Corners<ui::Pixels>::all(radius);
            window.paint_quad(quad);
        }

        // Registered even when hidden, so pointing at the bar brings it back.
        ScrollbarFrame frame { bounds, *geometry, metrics };
        // Fixed at paint time for the move and release listeners. During a drag they act in the
        // capture phase, ahead of the elements the pointer passes over; otherwise in the bubble
        // phase.
        ui::DispatchPhase wanted = s.drag_grab_offset ? ui::DispatchPhase::Capture : ui::DispatchPhase::Bubble;
        // The listeners run after this call has returned, so they hold copies of the state handle,
        // callback and frame and do not refer to the element.
        ScrollbarStateEntity state = *m_state;
        ScrollbarCallback on_scroll = m_on_scroll;
        window.on_mouse_event<ui::MouseDownEvent>(
            [state, on_scroll, frame](const ui::MouseDownEvent& e, ui::DispatchPhase phase, ui::Window& w, ui::App& a) {
                apply_pointer(state, on_scroll, w, a, [&](State& st) { return scrollbar_mouse_down(st, frame, e, phase); });
            });
        window.on_mouse_event<ui::MouseMoveEvent>(
            [state, on_scroll, frame, wanted](const ui::MouseMoveEvent& e, ui::DispatchPhase phase, ui::Window& w,
                                              ui::App& a) {
                apply_pointer(state, on_scroll, w, a,
                              [&](State& st) { return scrollbar_mouse_move(st, frame, e.position, phase, wanted); });
            });
        window.on_mouse_event<ui::MouseUpEvent>(
            [state, on_scroll, frame, wanted](const ui::MouseUpEvent& e, ui::DispatchPhase phase, ui::Window& w,
                                              ui::App& a) {
                apply_pointer(state, on_scroll, w, a,
                              [&](State& st) { return scrollbar_mouse_up(st, frame, e, phase, wanted); });
            });
    });
}

} // namespace vh::primitives
