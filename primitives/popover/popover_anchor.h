// The element that ties a popover to the place it opens from. Each frame the owner renders one: it lays out the
// optional trigger, publishes its content builder, dismiss callback and content cell to the handle, and while the
// content cell holds a view draws that view above the window, attached to the anchor rectangle and kept inside the
// window. It never opens the popover and never moves focus; the handle does both.
#pragma once

#include "base/check.h"
#include "primitives/popover/placement.h"
#include "primitives/popover/popover_handle.h"
#include "primitives/popover/popover_positioner.h"
#include "ui/div.h"
#include "ui/lists.h"
#include "ui/window.h"

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace vh::primitives {

// Kept per window under the anchor's global id; a frame without the anchor drops it, so the popover comes back
// closed.
template<typename V>
struct PopoverElementState {
    PopoverContentCell<V> content = std::make_shared<std::optional<ui::Entity<V>>>();
    std::optional<ui::Bounds> trigger_bounds;
    std::optional<ui::Bounds> anchor_bounds;
    std::optional<ui::Size> content_size;
    // Written by the positioner of the drawn content in its (deferred) prepaint; read by the next frame and by the
    // outside-press listener of the frame it was drawn in.
    AnchorBoundsCell drawn = std::make_shared<std::optional<ui::Bounds>>();
};

// A press outside the drawn content (half-open bounds) asks the content to close; the press travels on.
template<typename V>
void popover_outside_press(const ui::MouseDownEvent& event, const AnchorBoundsCell& drawn,
                           const std::shared_ptr<PopoverDismiss<V>>& dismiss, const ui::Entity<V>& view, ui::App& app)
{
    if (*drawn && (*drawn)->contains(event.position))
        return;
    (*dismiss)(view, app);
}

// A press on the trigger of a popover that was open when the frame was drawn asks it to close, and the press goes
// no further. Window listeners hear the bubble phase after the elements, so a trigger that opened the popover during
// this very press has already run: only the content drawn in that frame is dismissed, never one opened just now.
template<typename V>
void dismiss_on_anchor_press(const ui::MouseDownEvent&, ui::DispatchPhase phase, ui::Window& window, ui::App& app,
                             const PopoverContentCell<V>& content, const std::optional<ui::Entity<V>>& drawn,
                             const std::shared_ptr<PopoverDismiss<V>>& dismiss, ui::HitboxId hitbox)
{
    if (phase != ui::DispatchPhase::Bubble || !window.is_hovered(hitbox))
        return;
    std::optional<ui::Entity<V>> view = *content;
    if (view && drawn && view->id() == drawn->id())
        (*dismiss)(*view, app);
    window.stop_propagation();
}

template<typename V>
class PopoverAnchor final : public ui::Element {
public:
    using TriggerBuilder = std::function<ui::AnyElement(ui::App&, bool open, PopoverHandle<V> handle)>;

    explicit PopoverAnchor(ui::ElementId id)
        : m_id(std::move(id)), m_dismiss(std::make_shared<PopoverDismiss<V>>(&emit_popover_dismiss<V>))
    {
        // Its per-window state is kept under this id.
        check(!m_id.name.empty() || m_id.index.has_value(), "PopoverAnchor requires a global id");
    }

    PopoverAnchor&& content(PopoverContentBuilder<V> builder) &&
    {
        m_content_builder = std::make_shared<PopoverContentBuilder<V>>(std::move(builder));
        return std::move(*this);
    }
    PopoverAnchor&& handle(PopoverHandle<V> h) &&
    {
        m_handle = std::move(h);
        return std::move(*this);
    }
    PopoverAnchor&& dismiss(PopoverDismiss<V> fn) &&
    {
        m_dismiss = std::make_shared<PopoverDismiss<V>>(std::move(fn));
        return std::move(*this);
    }
    // What a press outside the drawn content asks of it, when that differs from the dismiss callback.
    PopoverAnchor&& outside_press(PopoverDismiss<V> fn) &&
    {
        m_outside_press = std::make_shared<PopoverDismiss<V>>(std::move(fn));
        return std::move(*this);
    }
    PopoverAnchor&& trigger(TriggerBuilder fn) &&
    {
        m_trigger_builder = std::move(fn);
        return std::move(*this);
    }
    PopoverAnchor&& placement(PopoverPlacement p) &&
    {
        m_placement = p;
        return std::move(*this);
    }
    PopoverAnchor&& style(ui::StyleRefinement s) &&
    {
        m_style = std::move(s);
        return std::move(*this);
    }

    std::optional<ui::ElementId> id() const override { return m_id; }

    ui::LayoutId request_layout(ui::Window& window, ui::App& app) override
    {
        vh::check(m_content_builder != nullptr, "PopoverAnchor requires a content builder");
        m_global_id = window.current_global_id();
        m_state = state(window);
        m_handle.register_anchor(PopoverRegistration<V> { m_content_builder, m_dismiss, m_state->content });
        std::optional<ui::Bounds> override_rect = m_handle.anchor_override();
        if (override_rect)
            m_state->anchor_bounds = override_rect;
        note_drawn_size();

        std::optional<ui::Entity<V>> view = *m_state->content;
        m_view = view;
        std::vector<ui::LayoutId> children;
        if (view) {
            ui::Point offset = popover_offset(m_placement, window.rem_size());
            std::optional<ui::Bounds> rect = override_rect ? override_rect
                                             : m_state->anchor_bounds ? m_state->anchor_bounds
                                                                      : m_state->trigger_bounds;
            if (m_state->content_size && rect)
                m_handle.set_content_origin(anchored_popover_origin(*rect, m_placement, *m_state->content_size,
                                                                    window.viewport_size(), offset));
            else
                m_handle.set_content_origin(relative_point(m_placement.content_point));
            float min_width = rect ? rect->size.width : 0;
            ui::Div box = ui::div()
                              .min_w(ui::px(min_width))
                              .child(ui::view_element(ui::AnyView(*view)));
            m_wrapper = ui::AnyElement(ui::deferred(PopoverPositioner(std::move(box), m_placement.content_point, offset,
                                                                      m_placement.window_margin, m_state->drawn))
                                           .priority(1));
            children.push_back(m_wrapper.request_layout(window, app));
        }
        if (m_trigger_builder) {
            m_trigger = std::exchange(m_trigger_builder, nullptr)(app, view.has_value(), m_handle);
            children.push_back(m_trigger.request_layout(window, app));
        }
        return window.request_layout(m_style.resolve(), children);
    }

    void prepaint(ui::Bounds, ui::Window& window, ui::App& app) override
    {
        std::optional<ui::Bounds> trigger_rect;
        if (m_trigger) {
            m_trigger.prepaint(window, app);
            trigger_rect = m_trigger.bounds();
        }
        std::optional<ui::Bounds> override_rect = m_handle.anchor_override();
        if (trigger_rect)
            m_state->trigger_bounds = trigger_rect;
        if (override_rect)
            m_state->anchor_bounds = override_rect;
        else if (trigger_rect)
            m_state->anchor_bounds = trigger_rect;
        if (trigger_rect)
            m_hitbox = window.insert_hitbox(*trigger_rect, false).id;
        if (!m_wrapper)
            return;
        if (!m_state->anchor_bounds) {
            m_wrapper.prepaint(window, app);
            return;
        }
        ui::Point offset = popover_offset(m_placement, window.rem_size());
        if (m_state->content_size)
            m_handle.set_content_origin(anchored_popover_origin(*m_state->anchor_bounds, m_placement,
                                                                *m_state->content_size, window.viewport_size(), offset));
        ui::Point at = anchor_point_of(*m_state->anchor_bounds, effective_anchor_point(m_placement));
        ui::Point laid = window.layout_bounds(m_wrapper.layout_id()).origin;
        ui::Point delta = round_half_away({ at.x - laid.x, at.y - laid.y });
        if (delta.x == 0 && delta.y == 0)
            m_wrapper.prepaint(window, app);
        else
            window.with_element_offset(delta, [&] { m_wrapper.prepaint(window, app); });
    }

    void paint(ui::Bounds, ui::Window& window, ui::App& app) override
    {
        if (m_trigger)
            m_trigger.paint(window, app);
        if (m_wrapper) {
            m_wrapper.paint(window, app);
            // Capture phase, before any element: presses that land on other popovers' triggers still close this one.
            window.on_mouse_event<ui::MouseDownEvent>(
                [drawn = m_state->drawn, dismiss = m_outside_press ? m_outside_press : m_dismiss, v = *m_view](
                    const ui::MouseDownEvent& e, ui::DispatchPhase phase, ui::Window&, ui::App& a) {
                    if (phase == ui::DispatchPhase::Capture)
                        popover_outside_press<V>(e, drawn, dismiss, v, a);
                });
        }
        if (m_hitbox) {
            window.on_mouse_event<ui::MouseDownEvent>(
                [content = m_state->content, drawn = *m_state->content, dismiss = m_dismiss, hitbox = *m_hitbox](
                    const ui::MouseDownEvent& e, ui::DispatchPhase phase, ui::Window& w, ui::App& a) {
                    dismiss_on_anchor_press<V>(e, phase, w, a, content, drawn, dismiss, hitbox);
                });
        }
    }

private:
    // The state lives in the window's store as a shared record, so layout and prepaint of one frame share it.
    std::shared_ptr<PopoverElementState<V>> state(ui::Window& window) const
    {
        return window.with_element_state<std::shared_ptr<PopoverElementState<V>>>(
            m_global_id, [](std::optional<std::shared_ptr<PopoverElementState<V>>> previous) {
                auto s = previous ? *previous : std::make_shared<PopoverElementState<V>>();
                return std::pair { s, s };
            });
    }

    // The content's size from the last frame it was drawn in; 1 px or less does not count as measured.
    void note_drawn_size()
    {
        if (!*m_state->content) {
            m_state->drawn->reset();
            return;
        }
        if (*m_state->drawn && (*m_state->drawn)->size.width > 1 && (*m_state->drawn)->size.height > 1)
            m_state->content_size = (*m_state->drawn)->size;
    }

    ui::ElementId m_id;
    PopoverHandle<V> m_handle;
    std::shared_ptr<PopoverDismiss<V>> m_dismiss;
    std::shared_ptr<PopoverDismiss<V>> m_outside_press;
    std::shared_ptr<PopoverContentBuilder<V>> m_content_builder;
    TriggerBuilder m_trigger_builder;
    PopoverPlacement m_placement;
    ui::StyleRefinement m_style;
    ui::GlobalElementId m_global_id;
    std::shared_ptr<PopoverElementState<V>> m_state;
    ui::AnyElement m_trigger;
    ui::AnyElement m_wrapper;
    std::optional<ui::HitboxId> m_hitbox;
    std::optional<ui::Entity<V>> m_view; // the content laid out this frame
};

} // namespace vh::primitives
