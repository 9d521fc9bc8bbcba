// The app-wide toast stack: short notices pinned to a window corner that stack up, pause while the pointer or the
// focus is on them (or while the stack is open), dismiss themselves after their duration and leave with the
// presence animation. One `ToastLayer` entity lives in `ToastLayerGlobal`; windows draw it through the
// "toast-container" element.
#pragma once

#include "primitives/overlay/presence.h"
#include "ui/element.h"
#include "ui/entity.h"
#include "ui/focus.h"
#include "ui/geometry.h"
#include "ui/task.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vh::ui {
class App;
class Window;
template<typename T>
class Context;
}

namespace vh::primitives {

class ToastLayer;

// Two toasts with equal keys are the same toast. A text key compares by content, an identity key by value.
struct ToastKey {
    std::variant<std::string, uintptr_t> value;
    ToastKey() = default;
    ToastKey(std::string text) : value(std::move(text)) {}
    ToastKey(const char* text) : value(std::string(text)) {}
    static ToastKey identity(const void* p) { ToastKey k; k.value = reinterpret_cast<uintptr_t>(p); return k; }
    bool operator==(const ToastKey&) const = default;
};

// What a toast's content builder sees.
struct ToastRenderContext {
    ToastKey key;
    ui::WeakEntity<ToastLayer> layer;
    uint64_t id { 0 };
    ui::FocusHandle focus_handle;
    bool hovered { false };
    bool focused { false };
    bool closing { false };
};

using ToastContent = std::function<ui::AnyElement(const ToastRenderContext&, ui::Window&, ui::App&)>;

struct ToastOptions {
    // Without a duration the toast stays until it is dismissed.
    std::optional<ui::Duration> duration;
    ToastKey key;
    ToastContent content;
    // Showing this toast again while it is on screen records `updated_at`, which the stack draws as a short pulse.
    bool mark_update { false };
    // Whose toast it is (empty: everyone's). While another owner is in front (front_owner.h), it is kept, not drawn.
    std::string owner;
};

// Where a drawn element (a toast, the stack) put its hitbox in the frame before this one: the window knows whether
// the pointer is on that hitbox now. Emptied when the element is not drawn, so an old frame's number never counts.
struct ToastHoverCell {
    std::optional<ui::HitboxId> hitbox;
    ui::Bounds bounds;
    bool inert { false };
};

// How long an unmeasured toast counts in the stack.
inline constexpr float toast_default_height = 48;
// How far each toast behind the newest is pushed back in a collapsed stack.
inline constexpr float toast_collapsed_step = 14;

struct ToastEntry {
    ToastEntry(uint64_t id, ToastOptions options);

    ToastOptions options;
    ui::Duration remaining {};
    std::optional<ui::Instant> armed_at; // when the running countdown started
    std::optional<ui::Instant> updated_at;
    std::shared_ptr<ui::Bounds> measured; // the toast's bounds at its last layout
    LingerCell linger;                    // how long the toast stays drawn once it leaves
    std::shared_ptr<ToastHoverCell> hover_cell;
    uint64_t id;
    uint32_t dismiss_position { 0 };
    float dismiss_offset { 0 };
    float dismiss_scale { 1 };
    bool closing { false };
    bool hovered { false };
    bool focused { false };

    bool auto_dismiss() const { return options.duration.has_value(); }
    float height() const { return measured->size.height > 0 ? measured->size.height : toast_default_height; }
};

// A leaving toast whose removal the stack has not started yet: its key, its entry number and how long its exit
// runs (the entry's linger cell as it reads now).
struct ToastTaskItem {
    ToastKey key;
    uint64_t entry_number { 0 };
    ui::Duration linger {};
};
// The closing entries from `from` on whose number `tasks` does not hold, in order; the stack starts one removal
// task for each.
std::vector<ToastTaskItem> closing_toasts_without_task(const std::vector<ToastEntry>& entries, size_t from,
                                                       const std::map<uint64_t, ui::Task<void>>& tasks);

class ToastLayer {
public:
    explicit ToastLayer(std::optional<PresenceAnimation> wrapper = std::nullopt) : wrapper(std::move(wrapper)) {}

    // Creates the layer and keeps it, strongly, in `ToastLayerGlobal`.
    static ui::Entity<ToastLayer> install(ui::App& app, std::optional<PresenceAnimation> wrapper);

    // Shows a toast, or updates the one with the same key in place (a leaving one comes back).
    void show(ToastOptions options, ui::Window* window, ui::Context<ToastLayer>& cx);
    // The live toasts, oldest first, cut to the newest max(max_visible, 1).
    std::vector<uint64_t> visible_ids() const;
    // Starts the exit of one live toast, freezing its place in the stack.
    void dismiss(const ToastKey& key, uint64_t id, ui::Context<ToastLayer>& cx);
    // Takes a toast out at the end of its exit.
    void remove(const ToastKey& key, uint64_t id);
    // Past max(max_visible, 1) drawn live toasts, the oldest of them leave (at once without a window); another
    // owner's waiting toasts are neither counted nor taken.
    void enforce_max_visible(ui::Window* window, ui::Context<ToastLayer>& cx);
    // Starts, pauses or stops the countdown of the toast at `index`: it runs while the toast is drawn, and neither
    // under the pointer nor holding the focus, nor the stack open.
    void sync_timer(size_t index, ui::Context<ToastLayer>& cx);
    // The same for every toast that has an owner (the owner in front, or the hold, changed).
    void sync_owned_timers(ui::Context<ToastLayer>& cx);
    // At least two live toasts, and expanded, hovered or one of them focused: the toasts spread out and pause.
    bool is_open() const;
    size_t live_count() const;

    void set_toast_hovered(uint64_t id, bool hovered, ui::Context<ToastLayer>& cx);
    void set_stack_hovered(bool hovered, ui::Context<ToastLayer>& cx);
    // The window draws the layer concealed (a lock or sync screen over the workspace), or draws it again. Concealed,
    // no toast is under the pointer or holds the focus, and no time runs.
    void set_concealed(bool concealed, ui::Context<ToastLayer>& cx);

    // Draws the toasts of the owner in front (and those of no owner); the others wait, counted nowhere.
    ui::AnyElement render(ui::Window& window, ui::Context<ToastLayer>& cx);

    std::vector<ToastEntry> toasts;
    std::optional<float> width { 356 };
    size_t max_visible { 3 };
    float offset { 16 }; // from both window edges at the corner
    float gap { 14 };
    bool expanded { false };
    uint8_t corner { 3 }; // 0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right
    std::map<uint64_t, ui::Task<void>> timers;
    std::optional<PresenceAnimation> wrapper;
    bool hovered { false };
    bool owned_held { false }; // hold_owned_toasts
    bool concealed { false };  // as the window's last frame drew the layer; never drawn yet counts as drawn
    std::shared_ptr<ToastHoverCell> stack_hover_cell = std::make_shared<ToastHoverCell>();

private:
    // Every countdown again when the stack opened or closed since `was_open`.
    void sync_timers_if_opened(bool was_open, ui::Context<ToastLayer>& cx);
    ui::AnyElement render_stack(ui::Window& window, ui::Context<ToastLayer>& cx);
};

struct ToastLayerGlobal {
    ui::Entity<ToastLayer> layer;
};

// What the application keeps to dismiss a toast later.
struct ToastHandle {
    ToastKey key;
    ui::WeakEntity<ToastLayer> layer;
    uint64_t id { 0 };
    void dismiss(ui::App& app) const;
};

// While held, the toasts that have an owner keep their time, whoever is in front: the application holds them while
// it hides them with their owner's screen (a lock, a sync before the workspace shows), so that none runs out
// unseen. Nothing when no layer is installed.
void hold_owned_toasts(bool held, ui::App& app);

// Takes every toast of the installed layer out at once, without an exit (their owner went away); nothing when no
// layer is installed.
void clear_toasts(ui::App& app);

// Shows a toast on the installed layer; an empty handle when none is installed.
ToastHandle show_toast(ui::App& app, ToastOptions options, ui::Window* window = nullptr);

// Starts the auto-dismiss countdown of one toast: after `remaining` the toast starts leaving. Dropping the task
// cancels it; the layer keeps it in `timers`.
ui::Task<void> start_toast_timer(ui::Context<ToastLayer>& cx, ToastKey key, uint64_t id, ui::Duration remaining);

// Where a toast leaving from `position` places itself.
struct ToastPlacement {
    float offset { 0 };
    float scale { 1 };
};
ToastPlacement collapsed_toast_placement(uint32_t position);

} // namespace vh::primitives
