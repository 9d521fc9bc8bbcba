#include "primitives/scroll/scrollbar_state.h"

#include "ui/app.h"

#include <algorithm>

namespace vh::primitives {

namespace {

using State = VerticalScrollbarInteractionState;

float ease_in_out_quad(float p) { return p < 0.5f ? 2 * p * p : 1 - (2 - 2 * p) * (2 - 2 * p) / 2; }

ui::Duration fade_duration(const ScrollbarVisibility& v)
{
    return v.is_fading_out() ? scrollbar_fade_out_duration : scrollbar_fade_in_duration;
}

// The hide task: sleeps until one second after the newest activity, then starts the fade-out. It ends when the
// state goes, or when something holds the bar open (the bar arms a new one when that ends).
ui::Task<void> scrollbar_hide_task(ui::WeakEntity<State> self, ui::AsyncApp cx)
{
    for (;;) {
        auto wait = cx.update([&](ui::App& app) {
            return self.update(app, [&](State& s, ui::Context<State>&) -> std::optional<ui::Duration> {
                if (s.held_open() || s.visibility.kind == ScrollbarVisibility::Kind::Hidden)
                    return std::nullopt;
                ui::Duration since = std::max(app.now() - s.last_activity, ui::Duration::zero());
                return std::max<ui::Duration>(scrollbar_idle_delay - since, std::chrono::milliseconds(1));
            });
        });
        if (!wait.has_value() || !wait.value().has_value())
            co_return;
        if (auto delay = wait.value().value())
            co_await cx.timer(*delay);
        auto done = cx.update([&](ui::App& app) {
            return self.update(app, [&](State& s, ui::Context<State>& scx) {
                ui::Instant now = app.now();
                if (s.held_open() || s.visibility.kind == ScrollbarVisibility::Kind::Hidden) {
                    s.hide_task = {};
                    return true;
                }
                if (now - s.last_activity >= scrollbar_idle_delay) {
                    s.set_visibility(ScrollbarVisibility::fading(false, 0), now);
                    s.hide_task = {};
                    scx.notify();
                    return true;
                }
                return false;
            });
        });
        if (!done.has_value() || !done.value().has_value() || done.value().value())
            co_return;
    }
}

} // namespace

void State::set_visibility(ScrollbarVisibility v, ui::Instant now)
{
    visibility = v;
    float progress = v.kind == ScrollbarVisibility::Kind::Fading ? std::clamp(v.progress, 0.0f, 1.0f) : 0.0f;
    auto back = std::chrono::duration_cast<ui::Duration>(fade_duration(v) * double(progress));
    fade_started = now - back;
}

bool State::mark_shown(ui::Instant now)
{
    bool changed = false;
    if (visibility.kind == ScrollbarVisibility::Kind::Hidden) {
        set_visibility(ScrollbarVisibility::fading(true, 0), now);
        changed = true;
    } else if (visibility.is_fading_out()) {
        set_visibility(ScrollbarVisibility::fading(true, 1 - visibility.progress), now);
        changed = true;
    }
    last_activity = now;
    return changed;
}

bool State::advance_fade(ui::Instant now, bool* finished_fade_in)
{
    if (finished_fade_in)
        *finished_fade_in = false;
    if (visibility.kind != ScrollbarVisibility::Kind::Fading)
        return false;
    float progress = float(ui::to_seconds(now - fade_started) / ui::to_seconds(fade_duration(visibility)));
    progress = std::clamp(progress, 0.0f, 1.0f);
    if (progress < 1) {
        visibility.progress = progress;
        return true;
    }
    if (visibility.showing && finished_fade_in)
        *finished_fade_in = true;
    visibility = visibility.showing ? ScrollbarVisibility::visible() : ScrollbarVisibility::hidden();
    return false;
}

float State::hidden_amount() const
{
    if (held_open() || visibility.kind == ScrollbarVisibility::Kind::Visible)
        return 0;
    if (visibility.kind == ScrollbarVisibility::Kind::Hidden)
        return 1;
    float e = ease_in_out_quad(std::clamp(visibility.progress, 0.0f, 1.0f));
    return visibility.showing ? 1 - e : e;
}

void scrollbar_show(const ScrollbarStateEntity& state, ui::App& app)
{
    state.update(app, [&](State& s, ui::Context<State>& cx) {
        if (s.mark_shown(app.now()))
            cx.notify();
    });
    scrollbar_schedule_hide(state, app);
}

void scrollbar_schedule_hide(const ScrollbarStateEntity& state, ui::App& app)
{
    state.update(app, [](State& s, ui::Context<State>& cx) {
        if (!s.wants_hide_task())
            return;
        s.hide_task = cx.spawn([](ui::WeakEntity<State> self, ui::AsyncApp async) {
            return scrollbar_hide_task(std::move(self), async);
        });
    });
}

ScrollbarPointerOutcome scrollbar_mouse_down(State& state, const ScrollbarFrame& frame, const ui::MouseDownEvent& event,
                                             ui::DispatchPhase phase)
{
    ScrollbarPointerOutcome out;
    if (phase != ui::DispatchPhase::Bubble || event.button != ui::MouseButton::Left || !frame.bar.contains(event.position))
        return out;
    const ui::Bounds& thumb = frame.geometry.thumb;
    if (thumb.contains(event.position)) {
        state.drag_grab_offset = event.position.y - thumb.top();
        state.thumb_hovered = true;
        state.bar_hovered = true;
    } else {
        float top = (event.position.y - frame.geometry.track.top()) - thumb.size.height / 2;
        out.scroll_to = scrollbar_offset_for_thumb_top(frame.geometry, frame.metrics, top);
        state.thumb_hovered = false;
        state.bar_hovered = true;
    }
    out.notify = true;
    out.show = true;
    out.consumed = true;
    return out;
}

ScrollbarPointerOutcome scrollbar_mouse_move(State& state, const ScrollbarFrame& frame, ui::Point pointer,
                                             ui::DispatchPhase phase, ui::DispatchPhase wanted)
{
    ScrollbarPointerOutcome out;
    if (phase != wanted)
        return out;
    bool inside = frame.bar.contains(pointer);
    if (state.drag_grab_offset) {
        float top = pointer.y - frame.geometry.track.top() - *state.drag_grab_offset;
        out.scroll_to = scrollbar_offset_for_thumb_top(frame.geometry, frame.metrics, top);
        out.notify = true;
        out.consumed = true;
        return out;
    }
    if (!inside && !state.bar_hovered)
        return out;
    bool bar = inside;
    bool on_thumb = inside && frame.geometry.thumb.contains(pointer);
    out.consumed = inside;
    if (bar == state.bar_hovered && on_thumb == state.thumb_hovered)
        return out;
    bool was = state.bar_hovered;
    state.bar_hovered = bar;
    state.thumb_hovered = on_thumb;
    out.notify = true;
    out.show = bar && !was;
    out.schedule_hide = !bar && was;
    return out;
}

ScrollbarPointerOutcome scrollbar_mouse_up(State& state, const ScrollbarFrame& frame, const ui::MouseUpEvent& event,
                                           ui::DispatchPhase phase, ui::DispatchPhase wanted)
{
    ScrollbarPointerOutcome out;
    if (phase != wanted || event.button != ui::MouseButton::Left || !state.drag_grab_offset)
        return out;
    state.drag_grab_offset.reset();
    state.bar_hovered = frame.bar.contains(event.position);
    state.thumb_hovered = state.bar_hovered && frame.geometry.thumb.contains(event.position);
    out.notify = true;
    out.schedule_hide = true;
    out.consumed = true;
    return out;
}

} // namespace vh::primitives
