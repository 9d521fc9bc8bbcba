// A window's private state: the frame's element tree and layout, element state, hitboxes and callbacks.
#pragma once

#include "ui/drawn_texts.h"
#include "ui/private/hit_test.h"
#include "ui/private/app_state.h"
#include "ui/private/paint_context.h"
#include "ui/private/paint_scene.h"
#include "ui/private/platform_window.h"
#include "ui/text_system.h"
#include "ui/window.h"

#include <deque>
#include <map>
#include <unordered_map>
#include <unordered_set>

namespace vh::ui::detail {

struct ElementStateSlot {
    std::type_index type;
    std::unique_ptr<EntityBox> box; // null while taken out
};

struct DeferredDraw {
    AnyElement element;
    Point origin;
    int priority;
    size_t order;
    std::vector<ElementId> id_path;
    bool laid_out { false };
    // The text styles in force where the element was deferred: it inherits them as if drawn in place.
    std::vector<TextStyle> text_styles;
    // The rem size pushed where the element was deferred (none: the window's own).
    std::optional<Pixels> rem;
    // Deferred from inside an inert subtree (a popover of a covered workspace): inert too.
    bool inert { false };
    // Deferred from inside a concealed subtree: inert and not painted.
    bool concealed { false };
    // Takes no pointer (the drag preview): what lies under it is hit.
    bool passes_pointer { false };
};

struct FrameCallbacks {
    std::vector<UniqueFunction<void(Window&, App&)>> next_frame;
};

struct WindowState {
    App* app { nullptr };
    uint64_t id { 0 };
    WindowOptions options;
    std::unique_ptr<PlatformWindow> platform;
    AnyView root;
    // Elements made during this window's frames live here; declared before them so that it goes after them.
    FrameArena arena;
    AnyElement root_element;
    LayoutEngine layout;
    bool dirty { true };
    bool drawing { false };
    bool painting { false };
    bool closed { false };
    uint64_t frames { 0 };
    std::string title;
    Pixels rem { 16 };
    std::vector<Pixels> rem_overrides;
    std::vector<Point> offsets;
    Point offset_sum;
    std::vector<ElementId> id_stack;
    std::vector<TextStyle> text_styles;
    LineLayoutCache text_cache;
    std::vector<detail::ScenePart> scene_parts; // reused by each line painted into the scene
    // Element state of the previous frame (read from) and this frame (written to).
    std::unordered_map<std::string, std::vector<ElementStateSlot>> states_prev, states_next;
    std::unordered_set<EntityId> rendered_entities, rendered_entities_next;
    std::vector<Hitbox> hitboxes;
    std::vector<Hitbox> hitboxes_prev;
    // The layers drawn over the tree, in the hitboxes' order (hit_test.h).
    std::vector<HitLayer> hit_layers, hit_layers_prev;
    std::unordered_set<uint32_t> hovered;
    std::vector<std::pair<HitboxId, Cursor>> cursors;
    Cursor cursor { Cursor::Arrow };
    Point mouse;
    std::vector<DeferredDraw> deferred;
    FrameCallbacks callbacks;
    std::vector<UniqueFunction<void(Window&, App&)>> deferred_effects;
    UniqueFunction<bool(Window&, App&)> should_close;
    Appearance appearance { Appearance::Light };
    bool active { false };
    std::vector<Bounds> prepaint_masks;
    // Bounds of every element with an id, by its own id and by its global path (tests and bounds trackers).
    std::unordered_map<std::string, Bounds> element_bounds;
    std::unordered_map<std::string, std::vector<HitboxId>> groups;
    std::unordered_map<std::string, std::type_index> keyed_state_types;
    Pixels client_inset { 0 };
    bool animation_frame_requested { false };
    PaintContext* paint { nullptr };
    bool record_texts { false };
    std::vector<DrawnText> drawn_texts;

    // Input: the listeners of the last frame, in paint order.
    struct DispatchNode {
        int parent { -1 };
        Interactivity* interactivity { nullptr };
    };
    struct MouseTarget {
        Interactivity* interactivity;
        std::optional<Hitbox> hitbox;
        std::string id;
        Bounds bounds; // unclipped, unlike the hitbox's
    };
    std::vector<DispatchNode> nodes, nodes_prev;
    std::vector<int> node_stack;
    std::vector<MouseTarget> targets, targets_prev;
    std::vector<std::pair<std::type_index, UniqueFunction<void(const InputEvent&, DispatchPhase, Window&, App&)>>>
        window_listeners, window_listeners_prev;
    std::vector<std::pair<FocusId, int>> focusables, focusables_prev; // focus id → dispatch node
    std::vector<std::pair<int, FocusId>> tab_stops, tab_stops_prev;  // (tab index, id) in paint order
    std::optional<FocusId> focus;
    std::optional<FocusId> focus_notified; // what focus listeners last saw
    std::optional<FocusId> focus_drawn;    // what the last frame was built for
    bool focus_allowed { true };
    // Inert subtrees (Interactivity::inert): how deep the prepaint is in them, and the focusables drawn inside.
    int inert_depth { 0 };
    int concealed_depth { 0 };
    std::unordered_set<FocusId> inert_focusables, inert_focusables_prev;
    std::optional<FocusId> reveal_focus;  // focused since its element was last brought into view
    std::optional<Bounds> reveal_bounds;  // where that element lies in this frame, once prepared
    bool propagate_event { true };
    bool default_prevented { false };
    Modifiers modifiers;
    bool last_input_keyboard { false };
    ClickCounter clicks;
    std::unordered_map<std::string, MouseDownEvent> pending_clicks; // element id → the press
    std::unordered_set<std::string> hovered_elements;
    std::optional<std::pair<FocusId, std::shared_ptr<InputHandler>>> input, input_prev;
    struct PendingDrag {
        std::string source_id; // looked up again: the element tree may be redrawn before the drag starts
        Point start;
        Point offset;
    };
    struct ActiveDrag {
        std::type_index type;
        std::shared_ptr<void> value;
        Point offset;
        AnyView preview;
    };
    std::optional<PendingDrag> pending_drag;
    std::optional<ActiveDrag> active_drag;
    // Elements (by target id) pressed with the left button, shown in their active style until the release.
    std::unordered_set<std::string> pressed;
    // Elements with a tooltip that the tooltip layer was told the pointer is over.
    std::unordered_set<std::string> tooltip_hovered;
    // The minimised state the observers last heard of.
    bool minimized_notified { false };
};

} // namespace vh::ui::detail
