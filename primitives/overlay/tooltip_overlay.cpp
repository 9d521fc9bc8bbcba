/*
 * Shows one tooltip at a time, driven by the framework's hover hooks, which reach the overlay
 * through its global. A hover shows its request after a delay, or at once when a tooltip is
 * already up; the end of the last hover turns it to closing, and it stays drawn while its exit
 * runs. `render` starts the exit timer, and also a check that closes a tooltip whose element has
 * stopped confirming the hover. The delayed tasks carry a generation number and do nothing once a
 * newer one has been started.
 */
#include "primitives/overlay/tooltip_overlay.h"

#include "ui/app.h"
#include "ui/div.h"
#include "ui/lists.h"
#include "ui/window.h"

#include <algorithm>

namespace vh::primitives {

namespace {

using Overlay = TooltipOverlay;

// The framework's hooks, forwarded to the overlay in its global.
class OverlayLayer final : public ui::TooltipLayer {
public:
    void hover_start(ui::TooltipRequest request, ui::Window&, ui::App& app) override
    {
        with_overlay(app, [&](Overlay& o, ui::Context<Overlay>& cx) { o.hover_start(std::move(request), cx); });
    }
    void hover_end(ui::Window&, ui::App& app) override
    {
        with_overlay(app, [&](Overlay& o, ui::Context<Overlay>& cx) { o.hover_end(cx); });
    }
    void hide(ui::Window&, ui::App& app) override
    {
        with_overlay(app, [&](Overlay& o, ui::Context<Overlay>& cx) { o.hide(cx); });
    }
    void confirm_hover(ui::Bounds bounds, ui::Point pointer, ui::Window&, ui::App& app) override
    {
        with_overlay(app, [&](Overlay& o, ui::Context<Overlay>&) { o.confirm_hover(bounds, pointer); });
    }

private:
    // Without an installed overlay the hook does nothing.
    template<typename F>
    static void with_overlay(ui::App& app, F&& fn)
    {
        if (auto* g = app.try_global<TooltipOverlayGlobal>())
            g->overlay.update(app, fn);
    }
};

} // namespace

// The global keeps the overlay alive. The hook layer holds no reference of its own and looks the
// overlay up at each call, so the overlay's global is set first.
ui::Entity<TooltipOverlay> TooltipOverlay::install(ui::App& app, std::optional<PresenceAnimation> wrapper)
{
    auto overlay = app.new_entity<Overlay>([&] { return Overlay(std::move(wrapper)); });
    app.set_global(TooltipOverlayGlobal { overlay });
    app.set_global(ui::TooltipLayerGlobal { std::make_unique<OverlayLayer>() });
    return overlay;
}

// The anchor is noted even while the tooltip still waits for its delay, so `confirm_hover` can
// already match it.
void Overlay::hover_start(ui::TooltipRequest request, ui::Context<Overlay>& cx)
{
    ++hover_count;
    anchor = request.anchor;
    show(std::move(request), cx);
}

void Overlay::show(ui::TooltipRequest request, ui::Context<Overlay>& cx)
{
    // Dropping the task cancels a removal under way; otherwise it would take away the tooltip
    // being shown now.
    hide_task = {};
    // A tooltip on its way out is brought back with the new request, without a delay.
    if (closing) {
        closing = false;
        current = std::move(request);
        show_task = {};
        cx.notify();
        return;
    }
    if (!current && !grace) {
        // Shows and hides share one counter, so starting either outdates the callbacks of those
        // before it.
        uint64_t gen = ++generation;
        ui::Duration delay = request.show_delay;
        show_task = cx.spawn([request = std::move(request), gen, delay](ui::WeakEntity<Overlay> self,
                                                                        ui::AsyncApp async) -> ui::Task<void> {
            co_await async.timer(delay);
            (void)async.update([&](ui::App& app) {
                (void)self.update(app, [&](Overlay& o, ui::Context<Overlay>& ocx) {
                    if (o.generation != gen)
                        return;
                    o.current = request;
                    // `hide` reads a valid handle as a tooltip still waiting, so it is emptied
                    // once the wait is over.
                    o.show_task = {};
                    ocx.notify();
                });
            });
        });
        return;
    }
    current = std::move(request);
    show_task = {};
    cx.notify();
}

// Cancels a show still waiting. `current` is kept, since `render` needs it to draw the exit; a
// second call during the exit changes nothing more.
void Overlay::start_closing(ui::Context<Overlay>& cx)
{
    hover_count = 0;
    anchor.reset();
    show_task = {};
    if (current && !closing) {
        closing = true;
        grace = true;
        cx.notify();
    }
}

// Hovers can overlap: if B starts before A ends, the count goes to 2, A's end only lowers it to 1
// and B's tooltip stays. B's end then closes it.
void Overlay::hover_end(ui::Context<Overlay>& cx)
{
    if (hover_count > 1) {
        --hover_count;
        return;
    }
    start_closing(cx);
}

void Overlay::hide(ui::Context<Overlay>& cx)
{
    // Read before the fields are cleared, so a redraw is asked for only when there was something
    // to take away. Unlike `start_closing`, this skips the exit.
    bool anything = current || closing || show_task.is_valid() || hide_task.is_valid();
    current.reset();
    hover_count = 0;
    anchor.reset();
    refresh_scheduled = closing = grace = false;
    show_task = {};
    hide_task = {};
    if (anything)
        cx.notify();
}

// Counts when the pointer is inside the bounds, or when they equal the anchor of a hover that has
// not ended. It moves the tooltip along with its element, and the raised heartbeat tells
// `check_liveness` that the element is still there.
void Overlay::confirm_hover(ui::Bounds bounds, ui::Point pointer)
{
    if (!bounds.contains(pointer) && !(hover_count > 0 && anchor == bounds))
        return;
    anchor = bounds;
    ++heartbeat;
    if (current)
        current->anchor = bounds;
}

void Overlay::check_liveness(uint64_t remembered, ui::Context<Overlay>& cx)
{
    // Cleared first, so that the next render can schedule another check.
    refresh_scheduled = false;
    if (current && heartbeat == remembered)
        start_closing(cx);
}

ui::AnyElement Overlay::render(ui::Window& window, ui::Context<Overlay>& cx)
{
    if (!current)
        return ui::div();
    auto weak = cx.weak_entity();
    // One check at a time. It runs two frames on, which leaves the element a frame in which to
    // confirm its hover; the frames are requested because an idle window might draw none.
    if (!closing && !refresh_scheduled) {
        refresh_scheduled = true;
        uint64_t remembered = heartbeat;
        window.on_next_frame([weak, remembered](ui::Window& w, ui::App&) {
            w.request_animation_frame();
            w.on_next_frame([weak, remembered](ui::Window&, ui::App& app) {
                (void)weak.update(app, [&](Overlay& o, ui::Context<Overlay>& ocx) { o.check_liveness(remembered, ocx); });
            });
        });
        window.request_animation_frame();
    }
    ui::App& app = cx.app();
    *linger = ui::Duration::zero();
    ui::AnyElement content = current->build ? (*current->build)(window, app, current->anchor) : ui::AnyElement(ui::div());
    ui::AnyElement element;
    if (wrapper)
        element = (*wrapper)(std::move(content), Presence { "tooltip-overlay", linger, !closing }, window, app);
    else
        element = ui::div().child(std::move(content));

    // The timer starts here and not in `start_closing` because the wrapper above has only now set
    // the linger. The valid handle keeps later renders from starting it again.
    if (closing && !hide_task.is_valid()) {
        uint64_t gen = ++generation;
        // Without a wrapper the linger is zero, so the minimum delay applies.
        ui::Duration delay = std::max(*linger, tooltip_min_hide_delay);
        hide_task = cx.spawn([gen, delay](ui::WeakEntity<Overlay> self, ui::AsyncApp async) -> ui::Task<void> {
            co_await async.timer(delay);
            (void)async.update([&](ui::App& a) {
                (void)self.update(a, [&](Overlay& o, ui::Context<Overlay>& ocx) {
                    if (o.generation != gen)
                        return;
                    o.hide_task = {};
                    o.closing = false;
                    o.current.reset();
                    o.hover_count = 0;
                    o.anchor.reset();
                    o.grace = false;
                    ocx.notify();
                });
            });
        });
    }

    // Below the anchor, kept inside the window.
    ui::Bounds a = current->anchor;
    // An anchor with left 100 and bottom 40 puts the tooltip at (100, 46); near a window edge it
    // is shifted to keep a margin of 8.
    return ui::div().id("tooltip-overlay").child(
        ui::deferred(ui::anchored()
                         .position({ a.left(), a.bottom() + 6 })
                         .snap_to_window_with_margin(8)
                         .child(std::move(element)))
            .priority(3));
}

} // namespace vh::primitives
