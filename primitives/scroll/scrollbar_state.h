// The per-scrollbar interaction state: drag, hover, and the show/hide fade with its delayed-hide task. It lives as
// an entity in the window's element state below the scrollbar's element id, so it survives re-rendering. The
// pointer rules are pure functions over the state and one frame's geometry; the element applies their outcome.
#pragma once

#include "primitives/scroll/scrollbar_geometry.h"
#include "ui/entity.h"
#include "ui/input.h"
#include "ui/task.h"
#include "ui/time.h"

#include <optional>

namespace vh::ui {
class App;
}

namespace vh::primitives {

struct ScrollbarVisibility {
    enum class Kind : uint8_t { Visible, Hidden, Fading };
    Kind kind { Kind::Visible };
    bool showing { false }; // while fading: true fading in
    float progress { 0 };   // while fading: share of the fade's duration that has passed

    static ScrollbarVisibility visible() { return { Kind::Visible, false, 0 }; }
    static ScrollbarVisibility hidden() { return { Kind::Hidden, false, 0 }; }
    static ScrollbarVisibility fading(bool showing, float progress) { return { Kind::Fading, showing, progress }; }
    bool is_fading_in() const { return kind == Kind::Fading && showing; }
    bool is_fading_out() const { return kind == Kind::Fading && !showing; }
    bool operator==(const ScrollbarVisibility&) const = default;
};

inline constexpr ui::Duration scrollbar_fade_in_duration = std::chrono::milliseconds(50);
inline constexpr ui::Duration scrollbar_fade_out_duration = std::chrono::milliseconds(400);
// Quiet time after the last activity before the bar starts fading out.
inline constexpr ui::Duration scrollbar_idle_delay = std::chrono::seconds(1);

struct VerticalScrollbarInteractionState {
    explicit VerticalScrollbarInteractionState(ui::Instant now) : last_activity(now), fade_started(now) {}

    // While the thumb is dragged: the pointer's distance below the thumb's top at the press.
    std::optional<float> drag_grab_offset;
    ui::Instant last_activity;
    ui::Instant fade_started; // back-dated so a reversed fade resumes where the other stood
    ScrollbarVisibility visibility { ScrollbarVisibility::fading(true, 0) };
    ui::Task<void> hide_task;
    float last_offset { 0 };
    bool thumb_hovered { false };
    bool bar_hovered { false };
    bool was_scrollable { false };

    bool held_open() const { return drag_grab_offset || thumb_hovered || bar_hovered; }
    bool has_hide_task() const { return hide_task.is_valid() && !hide_task.is_ready(); }
    // Stores a visibility and back-dates `fade_started` by its progress.
    void set_visibility(ScrollbarVisibility v, ui::Instant now);
    // Activity: a hidden or fading-out bar starts fading in from the matching point. True when the visibility
    // changed (the bar must be redrawn).
    bool mark_shown(ui::Instant now);
    // Moves a running fade on; true when the fade is still running (another frame is needed). `finished_fade_in`
    // tells that a fade-in ended just now.
    bool advance_fade(ui::Instant now, bool* finished_fade_in = nullptr);
    // 0 fully shown … 1 fully hidden.
    float hidden_amount() const;
    // The hide task would start now.
    bool wants_hide_task() const
    {
        return !has_hide_task() && visibility.kind != ScrollbarVisibility::Kind::Hidden && !held_open();
    }
};

using ScrollbarStateEntity = ui::Entity<VerticalScrollbarInteractionState>;

// Marks activity, fades in when needed and schedules the hide.
void scrollbar_show(const ScrollbarStateEntity& state, ui::App& app);
// Starts the delayed-hide task when the bar is idle.
void scrollbar_schedule_hide(const ScrollbarStateEntity& state, ui::App& app);

// What a pointer event did to the bar, for the element to carry out.
struct ScrollbarPointerOutcome {
    bool consumed { false };
    std::optional<float> scroll_to;
    bool notify { false };
    bool show { false };
    bool schedule_hide { false };
};

// One frame's snapshot, captured by the listeners.
struct ScrollbarFrame {
    ui::Bounds bar;
    ThumbGeometry geometry;
    ScrollMetrics metrics;
};

ScrollbarPointerOutcome scrollbar_mouse_down(VerticalScrollbarInteractionState& state, const ScrollbarFrame& frame,
                                             const ui::MouseDownEvent& event, ui::DispatchPhase phase);
// `phase` is the one the listener was registered to act in (capture while dragging at paint time).
ScrollbarPointerOutcome scrollbar_mouse_move(VerticalScrollbarInteractionState& state, const ScrollbarFrame& frame,
                                             ui::Point pointer, ui::DispatchPhase phase, ui::DispatchPhase wanted);
ScrollbarPointerOutcome scrollbar_mouse_up(VerticalScrollbarInteractionState& state, const ScrollbarFrame& frame,
                                           const ui::MouseUpEvent& event, ui::DispatchPhase phase,
                                           ui::DispatchPhase wanted);

} // namespace vh::primitives
