// The owner's handle of one popover: opens, closes, toggles and focuses the content that the PopoverAnchor in the
// owner's tree draws. Copies share one state. The anchor registers the content builder, the dismiss callback and
// its content cell here on every layout; until then the handle does nothing (but remembers an override rectangle).
//
// V is the content view: it emits DismissEvent when it closes and offers `focus_handle()`, the focus target that
// gets the keyboard when the popover opens.
#pragma once

#include "primitives/dialog/dialog_overlay.h"
#include "primitives/overlay/front_owner.h"
#include "primitives/popover/bounds_tracker.h"
#include "ui/app.h"
#include "ui/window.h"

#include <functional>
#include <memory>
#include <optional>

namespace vh::primitives {

template<typename V>
using PopoverContentCell = std::shared_ptr<std::optional<ui::Entity<V>>>;
template<typename V>
using PopoverContentBuilder = std::function<std::optional<ui::Entity<V>>(ui::Window&, ui::App&)>;
// Asks the content to close; the content answers with DismissEvent, at once or later. Must not touch the cell.
template<typename V>
using PopoverDismiss = std::function<void(const ui::Entity<V>&, ui::App&)>;

template<typename V>
struct PopoverRegistration {
    std::shared_ptr<PopoverContentBuilder<V>> content_builder;
    std::shared_ptr<PopoverDismiss<V>> dismiss;
    PopoverContentCell<V> content;
};

// The default dismiss: the content reports at once.
template<typename V>
void emit_popover_dismiss(const ui::Entity<V>& view, ui::App& app)
{
    view.update(app, [](V&, ui::Context<V>& cx) { cx.emit(DismissEvent {}); });
}

// What the dismiss subscription does when a content view reports that it is finished. It acts only while the cell
// still holds that very view: a view that was replaced but is still held elsewhere (the last frame's outside-press
// listener) may report late, and must then neither close its successor nor move the focus. Returns whether the
// subscription stays.
template<typename V>
bool handle_popover_dismiss(const ui::Entity<V>& emitter, uint64_t window_id, const PopoverContentCell<V>& cell,
                            std::optional<ui::FocusId> restore, ui::App& app)
{
    ui::Window* window = app.window_by_id(window_id);
    if (!window)
        return false;
    if (!*cell || (*cell)->id() != emitter.id())
        return false;
    ui::FocusHandle target = emitter.read(app).focus_handle();
    if (restore && target.contains_focused(*window))
        window->focus_id(*restore);
    cell->reset();
    window->refresh();
    return false;
}

template<typename V>
class PopoverHandle {
public:
    struct State {
        std::optional<PopoverRegistration<V>> registration;
        // Set by opening at a point, or written each frame by a BoundsTracker around a trigger rendered elsewhere.
        AnchorBoundsCell anchor_override = std::make_shared<std::optional<ui::Bounds>>();
        // Where the content is attached inside its box; the content may start its opening animation there. A cell
        // of its own, so a content view can hold it without holding the handle (which holds the content).
        std::shared_ptr<ui::Point> content_origin = std::make_shared<ui::Point>(0.5f, 0.0f);
    };

    PopoverHandle() : m_state(std::make_shared<State>()) {}
    static PopoverHandle shared_state_new() { return PopoverHandle(); }

    bool is_open() const { return content().has_value(); }

    std::optional<ui::Entity<V>> content() const
    {
        if (!m_state->registration || !m_state->registration->content)
            return std::nullopt;
        return *m_state->registration->content;
    }

    void show(ui::Window& window, ui::App& app, bool replace, bool keep_focus) const
    {
        // One effect cycle: a replaced content's report arrives only after the cell holds its successor.
        app.update([&](ui::App&) { show_now(window, app, replace, keep_focus); });
    }

    void notify_content(ui::App& app) const
    {
        if (auto view = content())
            (*m_state->registration->dismiss)(*view, app);
    }

    void toggle(ui::Window& window, ui::App& app) const
    {
        if (is_open())
            notify_content(app);
        else
            show(window, app, false, false);
    }

    void open_at(ui::Point position, ui::Window& window, ui::App& app) const
    {
        *m_state->anchor_override = ui::Bounds { position, { 0, 0 } };
        show(window, app, true, false);
    }

    void toggle_at(ui::Bounds rect, ui::Window& window, ui::App& app) const
    {
        if (is_open()) {
            notify_content(app);
            return;
        }
        *m_state->anchor_override = rect;
        show(window, app, true, false);
    }

    void focus_content(ui::Window& window, ui::App& app) const
    {
        if (auto view = content())
            view->read(app).focus_handle().focus(window);
    }

    // Runs fn with the open content inside an update of it; false (and fn not run) when closed.
    template<typename F>
    bool update_content(ui::App& app, F&& fn) const
    {
        std::optional<ui::Entity<V>> view = content();
        if (!view)
            return false;
        view->update(app, [&](V& v, ui::Context<V>& cx) { fn(v, cx); });
        return true;
    }

    std::optional<ui::Bounds> anchor_override() const { return *m_state->anchor_override; }
    const AnchorBoundsCell& anchor_override_cell() const { return m_state->anchor_override; }
    ui::Point content_origin() const { return *m_state->content_origin; }
    std::shared_ptr<const ui::Point> content_origin_cell() const { return m_state->content_origin; }
    // For content that hands the origin on to an opening animation of its own.
    std::shared_ptr<ui::Point> shared_content_origin() const { return m_state->content_origin; }
    void set_content_origin(ui::Point origin) const { *m_state->content_origin = origin; }
    void register_anchor(PopoverRegistration<V> registration) const { m_state->registration = std::move(registration); }
    bool is_registered() const { return m_state->registration.has_value(); }
    bool operator==(const PopoverHandle& o) const { return m_state == o.m_state; }

private:
    void show_now(ui::Window& window, ui::App& app, bool replace, bool keep_focus) const
    {
        if (!m_state->registration)
            return;
        PopoverRegistration<V> reg = *m_state->registration;
        if (std::optional<ui::Entity<V>> old = *reg.content) {
            if (!replace)
                return;
            (*reg.dismiss)(*old, app);
        }
        std::optional<ui::FocusId> restore = window.focused();
        std::optional<ui::Entity<V>> view = reg.content_builder ? (*reg.content_builder)(window, app) : std::nullopt;
        if (!view)
            return;
        app.subscribe<DismissEvent>(*view, [window_id = window.id(), cell = reg.content, restore](
                                               ui::Entity<V> emitter, const DismissEvent&, ui::App& a) {
               return handle_popover_dismiss<V>(emitter, window_id, cell, restore, a);
           }).detach();
        if (!keep_focus) {
            ui::FocusHandle target = view->read(app).focus_handle();
            // Two frames later: the content's elements exist by then.
            window.on_next_frame([target](ui::Window& w, ui::App&) {
                w.on_next_frame([target](ui::Window& w2, ui::App&) { target.focus(w2); });
            });
        }
        *reg.content = *view;
        // A menu acts for the owner in front when it opened: one left open when that changes (a switch, a lock)
        // closes, never shown to or acting for the next.
        app.observe_global<FrontOwner>([weak = view->downgrade(), cell = reg.content, dismiss = reg.dismiss](ui::App& a) {
               if (auto open = weak.upgrade(); open && *cell && (*cell)->id() == open->id())
                   (*dismiss)(*open, a);
               return false;
           }).detach();
        window.refresh();
    }

    std::shared_ptr<State> m_state;
};

} // namespace vh::primitives
