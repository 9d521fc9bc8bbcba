// A Window shows one root view. Each frame it renders the view into elements, lays them out, prepaints (hitboxes)
// and paints (in call order) onto the platform surface. Per-window state (rem size, element state, focus, frame
// callbacks) lives here too.
#pragma once

#include "ui/app.h"
#include "ui/element.h"
#include "ui/focus.h"
#include "ui/input.h"
#include "ui/input_handler.h"
#include "ui/interactivity.h"
#include "ui/layout.h"
#include "ui/platform.h"
#include "ui/style.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <typeindex>

namespace vh::ui {

class AnyView;
struct PaintQuad;
class PathBuilder;
struct Path;
class ShapedLine;
class LineLayoutCache;

namespace detail {
struct WindowState;
class PlatformWindow;
struct PaintContext;
} // namespace detail

enum class WindowState : uint8_t { Normal, Maximized, Minimized, Fullscreen };

struct WindowOptions {
    std::optional<Bounds> bounds; // nullopt: centred 800×600
    WindowState state { WindowState::Normal };
    std::optional<Size> min_size;
    std::string title;
    bool client_decorations { false }; // our own titlebar
    std::string app_id;
    bool focus { true };
    bool show { true };
    bool movable { true };
    bool resizable { true };
    bool minimizable { true };
    float scale_factor { 1 }; // headless windows only; real windows take the screen's

    // Out of line: the implicit ones would be compiled into every file that opens a window.
    WindowOptions();
    WindowOptions(const WindowOptions&);
    WindowOptions(WindowOptions&&) noexcept;
    WindowOptions& operator=(const WindowOptions&);
    WindowOptions& operator=(WindowOptions&&) noexcept;
    ~WindowOptions();

    // Bounds of `size` centred on the primary display (or a 1920×1080 stand-in headless).
    static Bounds centered(Size size);
};

struct Tiling {
    bool top { false }, left { false }, right { false }, bottom { false };
    bool operator==(const Tiling&) const = default;
};

struct WindowDecorations {
    enum class Kind : uint8_t { Server, Client } kind { Kind::Server };
    Tiling tiling;
};

struct WindowControls {
    bool fullscreen { true }, maximize { true }, minimize { true }, window_menu { true };
};

enum class ResizeEdge : uint8_t { Top, TopRight, Right, BottomRight, Bottom, BottomLeft, Left, TopLeft };
enum class WindowControlArea : uint8_t { Drag, Close, Max, Min };

// A view: an entity with `AnyElement render(Window&, Context<T>&)`.
class AnyView {
public:
    AnyView() = default;
    template<typename T>
    AnyView(const Entity<T>& entity)
        : m_entity(entity), m_type(&typeid(T)),
          m_render([](AnyEntity& e, Window& w, App& app) {
              return Entity<T>(e.token()).update(app, [&](T& v, Context<T>& cx) { return v.render(w, cx); });
          })
    {
    }
    EntityId id() const { return m_entity.id(); }
    const AnyEntity& entity() const { return m_entity; }
    template<typename T>
    std::optional<Entity<T>> downcast() const
    {
        if (m_type && *m_type == typeid(T))
            return Entity<T>(m_entity.token());
        return std::nullopt;
    }
    AnyElement render(Window& window, App& app);
    explicit operator bool() const { return bool(m_entity); }

private:
    AnyEntity m_entity;
    const std::type_info* m_type { nullptr };
    AnyElement (*m_render)(AnyEntity&, Window&, App&) { nullptr };
};

// An element that renders a view: the window remembers that the view was drawn, so notify() redraws it.
AnyElement view_element(AnyView view);

class Window {
public:
    Window(App& app, uint64_t id, WindowOptions options);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    uint64_t id() const;
    App& app();
    void set_root(AnyView view);
    const AnyView& root() const;

    // --- frames ----------------------------------------------------------------------------------------------
    void refresh();
    bool is_dirty() const;
    void request_animation_frame();
    // Renders, lays out, prepaints and paints one frame (called by the platform on a frame, or by tests).
    void draw();
    uint64_t frame_count() const;
    // fn runs at the start of the next frame; nested calls run one frame later each.
    void on_next_frame(UniqueFunction<void(Window&, App&)> fn);
    void defer(UniqueFunction<void(Window&, App&)> fn);
    Instant now();

    // --- geometry and appearance -----------------------------------------------------------------------------
    Size viewport_size() const;
    Bounds bounds() const;
    float scale_factor() const;
    Pixels rem_size() const;
    void set_rem_size(Pixels rem);
    template<typename F>
    auto with_rem_size(std::optional<Pixels> rem, F&& fn)
    {
        push_rem(rem);
        struct Pop { Window& w; std::optional<Pixels> rem; ~Pop() { w.pop_rem(rem); } } pop { *this, rem };
        return fn();
    }
    Appearance appearance() const;
    void set_appearance(Appearance a);
    Subscription observe_appearance(UniqueFunction<void(Window&, App&)> fn);
    bool is_active() const;
    void set_active(bool active);
    Subscription observe_activation(UniqueFunction<void(Window&, App&)> fn);
    std::string title() const;
    void set_title(std::string title);
    void activate();
    void minimize();
    void zoom();
    bool is_maximized() const;
    bool is_minimized() const;
    // Fires when the window is minimised or comes back from it.
    Subscription observe_minimized(UniqueFunction<void(Window&, App&)> fn);
    // The platform reports that the desktop changed the window's state (minimised, maximised, restored).
    void platform_state_changed();
    // Closes the window (no veto).
    void remove_window();
    // Asks to close: the should-close callback may veto. True when the window closed.
    bool request_close();
    // The same on the next loop turn: closing destroys the window, which must not happen inside its own events.
    void request_close_later();
    void on_should_close(UniqueFunction<bool(Window&, App&)> fn);
    WindowDecorations window_decorations() const;
    WindowControls window_controls() const;
    void set_client_inset(Pixels inset);
    void start_window_move();
    void start_window_resize(ResizeEdge edge);
    void resize(Size size); // platform resizes and tests

    // --- element ids and state --------------------------------------------------------------------------------
    void push_element_id(const ElementId& id);
    void pop_element_id();
    GlobalElementId current_global_id() const;
    // The global id `id` has as a child of the current element (keyed state, transitions).
    GlobalElementId child_global_id(const ElementId& id) const;
    // fn(optional<S>&& previous) -> pair<R, S>: the state is taken out meanwhile and put back afterwards.
    template<typename S, typename F>
    auto with_element_state(const GlobalElementId& id, F&& fn);
    // State that lives as an entity while its element is rendered; notifying it redraws this window.
    template<typename S, typename F>
    Entity<S> use_keyed_state(const ElementId& id, F&& init);
    // An entity this frame shows (a view rendered, an entity read while drawing): its notify draws this window again.
    void note_rendered_entity(EntityId id);
    // Bounds of the element with this id (its own id, or its printed global path) in the last frame.
    std::optional<Bounds> bounds_of(const std::string& element_id) const;
    void record_element_bounds(const GlobalElementId& id, Bounds bounds);

    // --- layout -----------------------------------------------------------------------------------------------
    LayoutEngine& layout_engine();
    LayoutId request_layout(const Style& style, std::span<const LayoutId> children);
    LayoutId request_measured_layout(const Style& style, MeasureFn measure);
    Bounds layout_bounds(LayoutId id) const;
    Point element_offset() const;
    template<typename F>
    auto with_element_offset(Point offset, F&& fn)
    {
        push_offset(offset);
        struct Pop { Window& w; ~Pop() { w.pop_offset(); } } pop { *this };
        return fn();
    }

    // --- inherited text style ---------------------------------------------------------------------------------
    const TextStyle& text_style() const;
    void push_text_style(const TextStyleRefinement& refinement);
    void pop_text_style();
    // Shaped text kept while consecutive frames use it, so unchanged labels are not shaped again every frame.
    LineLayoutCache& text_layout_cache();

    // --- hitboxes ---------------------------------------------------------------------------------------------
    Hitbox insert_hitbox(Bounds bounds, bool occlude);
    bool is_hovered(HitboxId id) const;
    // The element of this hitbox was pressed with the left button, which is still down (active styles).
    bool is_pressed(HitboxId id) const;
    void set_cursor_style(Cursor cursor, HitboxId hitbox);
    // Group hover: a named group's hitbox, visible to its descendants while they prepaint.
    void push_group(const std::string& name, HitboxId hitbox);
    void pop_group(const std::string& name);
    std::optional<HitboxId> group_hitbox(const std::string& name) const;
    Cursor current_cursor() const;
    Point mouse_position() const;
    void set_mouse_position(Point p);

    // --- deferred draws ---------------------------------------------------------------------------------------
    // Draws `element` above the ordinary content at `origin` (window coordinates); higher priorities on top.
    void defer_draw(AnyElement element, Point origin, int priority);
    // For an element already laid out in the tree: prepaints it later with this element offset.
    void defer_prepaint(AnyElement element, Point element_offset, int priority);

    // --- painting (scene = call order) ------------------------------------------------------------------------
    void paint_quad(const PaintQuad& quad);
    void paint_shadows(Bounds bounds, Corners<Pixels> radii, const std::vector<BoxShadow>& shadows);
    void paint_path(const Path& path, Hsla color);
    // `key` names the picture in the decode cache; `load` gives its SVG text, and is called only on a miss.
    void paint_svg(Bounds bounds, const std::string& key, const std::function<std::optional<std::string>()>& load,
                   const Transformation& transformation, std::optional<Hsla> tint);
    void paint_image_bytes(Bounds bounds, Corners<Pixels> radii, const std::string& cache_key,
                           const std::string& bytes, bool cover);
    void paint_glyphs(const ShapedLine& line, Point origin, Pixels line_height);
    // Paints what `paint` draws as a group the next frame can take over: the caller promises that equal keys (a
    // PaintKey of what decides the pixels) draw the same at the same place. When the last frame drew a group of `key` under the same clip, transform and
    // masks, its calls are taken over and `paint` is not run, so `paint` must only draw.
    template<typename F>
    void paint_group(uint64_t key, F&& paint)
    {
        if (!begin_paint_group(key))
            return;
        struct End { Window& w; ~End() { w.end_paint_group(); } } end { *this };
        paint();
    }
    template<typename F>
    void with_content_mask(std::optional<Bounds> mask, F&& fn)
    {
        if (!mask) {
            fn();
            return;
        }
        push_content_mask(*mask);
        struct Pop { Window& w; ~Pop() { w.pop_content_mask(); } } pop { *this };
        fn();
    }
    // The rounded form, for a box's overflow: clips to the inside of its border (`mask` less `border_widths`) with
    // the radii of the border's inner edge, so children neither spill past rounded corners nor cover the border.
    // Hit-testing keeps the rectangle.
    template<typename F>
    void with_content_mask(std::optional<Bounds> mask, Corners<Pixels> corner_radii, Edges<Pixels> border_widths,
                           F&& fn)
    {
        if (!mask) {
            fn();
            return;
        }
        push_content_mask(*mask, corner_radii, border_widths);
        struct Pop { Window& w; ~Pop() { w.pop_content_mask(); } } pop { *this };
        fn();
    }
    Bounds content_mask() const;
    template<typename F>
    void with_layer(float opacity, F&& fn)
    {
        if (opacity >= 1) {
            fn();
            return;
        }
        push_layer(opacity);
        struct Pop { Window& w; ~Pop() { w.pop_layer(); } } pop { *this };
        fn();
    }
    template<typename F>
    void with_transform(const Transformation& t, Bounds about, F&& fn)
    {
        if (t.is_identity()) {
            fn();
            return;
        }
        push_transform(t, about);
        struct Pop { Window& w; ~Pop() { w.pop_transform(); } } pop { *this };
        fn();
    }
    bool is_painting() const;

    // --- input and dispatch -----------------------------------------------------------------------------------
    // Delivers one input event (from the platform or a test); true when something handled it.
    bool dispatch_event(const InputEvent& event);
    // A raw press from the platform: the framework counts the clicks.
    bool dispatch_mouse_press(MouseButton button, Point position, Modifiers modifiers);
    // A raw release from the platform: it carries the count of its press, so a double click reaches click handlers.
    bool dispatch_mouse_release(MouseButton button, Point position, Modifiers modifiers);
    void stop_propagation();
    void propagate();
    void prevent_default();
    bool default_prevented() const;
    Modifiers modifiers() const;
    bool last_input_was_keyboard() const;
    // Paint-time listeners, valid for the next dispatch only: fn(event, phase, Window&, App&).
    template<typename E, typename F>
    void on_mouse_event(F fn)
    {
        add_window_listener(typeid(E), [fn = std::move(fn)](const InputEvent& ev, DispatchPhase ph, Window& w, App& a) mutable {
            if (auto* e = std::get_if<E>(&ev))
                fn(*e, ph, w, a);
        });
    }
    template<typename E, typename F>
    void on_key_event(F fn) { on_mouse_event<E>(std::move(fn)); }
    void add_window_listener(std::type_index type,
                             UniqueFunction<void(const InputEvent&, DispatchPhase, Window&, App&)> fn);

    // --- drag and drop ----------------------------------------------------------------------------------------
    static constexpr Pixels drag_threshold = 2;
    bool has_active_drag() const;
    template<typename T>
    const T* active_drag() const
    {
        auto d = active_drag_erased();
        return d.first && *d.second == typeid(T) ? static_cast<const T*>(d.first) : nullptr;
    }
    std::pair<const void*, const std::type_index*> active_drag_erased() const;
    void stop_active_drag();
    // An OS drop (a uri-list) at `position`, delivered to ExternalPaths targets.
    bool dispatch_external_drop(Point position, std::vector<std::string> paths);

    // --- text input (IME) -----------------------------------------------------------------------------------
    // Registered in paint by the focused text element; used until the next frame while `focus` is focused.
    void handle_input(const FocusHandle& focus, std::shared_ptr<InputHandler> handler);
    InputHandler* input_handler();
    // A composition step: commit, preedit, or an empty preedit that cancels.
    void dispatch_ime(const ImeEvent& event);

    // --- focus ----------------------------------------------------------------------------------------------
    void focus(const FocusHandle& handle);
    void focus_id(FocusId id);
    // Removes the keyboard focus; like focusing, nothing while the window does not allow focus.
    void blur();
    std::optional<FocusId> focused() const;
    bool is_focused(FocusId id) const;
    bool contains_focused(FocusId id) const;
    void focus_next();
    void focus_prev();
    bool is_rendered(const FocusHandle& handle) const;
    // Whether the last frame drew an element tracking the handle with that id.
    bool is_rendered(FocusId id) const;
    void set_allows_focus(bool allows);
    // Bringing a newly focused element into view: the element that tracks the focus reports its bounds while the
    // frame is prepared, and each scrolling ancestor scrolls as little as it must to show them (`Div`).
    bool wants_focus_revealed(FocusId id) const;
    void report_focus_bounds(Bounds bounds);
    std::optional<Bounds> focus_bounds_to_reveal() const;
    // A scroller moved the content by `delta`: the element will be drawn there, which outer scrollers see.
    void shift_focus_bounds(Point delta);
    // Focus changes, delivered after the update that made them, all of one update as one change (a blur undone
    // in the same update is never heard): fn(Window&, App&).
    Subscription on_focus(const FocusHandle& handle, UniqueFunction<void(Window&, App&)> fn);
    Subscription on_blur(const FocusHandle& handle, UniqueFunction<void(Window&, App&)> fn);
    Subscription on_focus_in(const FocusHandle& handle, UniqueFunction<void(Window&, App&)> fn);
    Subscription on_focus_out(const FocusHandle& handle, UniqueFunction<void(Window&, App&)> fn);

    // --- actions and keys -----------------------------------------------------------------------------------
    // Along the focused path (capture root→focused, then bubble), then the app's global handlers. True if handled.
    bool dispatch_action(const Action& action);
    // The key contexts of the focused path, root first.
    std::vector<KeyContext> context_stack() const;
    // Prepaint registration of an element's listeners (div does this).
    void register_interactivity(Interactivity* interactivity, std::optional<Hitbox> hitbox, const GlobalElementId& id,
                               Bounds bounds);
    void push_dispatch_node(Interactivity* interactivity);
    void pop_dispatch_node();
    // Around the prepaint of an inert element's subtree (Interactivity::inert; div does this).
    void push_inert();
    void pop_inert();
    // Around the prepaint of a concealed element's subtree (Interactivity::concealed; div does this): what it
    // defers is left out of the paint.
    void push_concealed();
    void pop_concealed();
    // Whether the element tracking this handle was drawn inside an inert subtree (last frame, or so far this one).
    bool is_inert(FocusId id) const;

    // --- internals ----------------------------------------------------------------------------------------------
    bool dispatch_key(const KeyDownEvent& e, App& app);
    bool deliver_drop(std::type_index type, const void* value, App& app);
    // A pointer move starts a drag past the threshold and tells the drag-move listeners; a release ends the drag
    // (true when there was one) with a drop on the target under the pointer.
    void drag_moved(const MouseMoveEvent& e, App& app);
    bool drag_released(App& app);
    bool dispatch_key(const KeyUpEvent& e, App& app);
    // Tells the tooltip layer which elements with a tooltip the pointer entered or left; after a frame also
    // confirms every such element that was drawn.
    void sync_tooltips(bool frame_drawn);
    // A typed character nothing else handled goes to the focused input handler.
    bool insert_text_from_key(const std::string& text);
    detail::WindowState& state() { return *m_state; }
    void push_rem(std::optional<Pixels> rem);
    void pop_rem(std::optional<Pixels> rem);
    void push_offset(Point p);
    void pop_offset();
    void push_content_mask(Bounds b);
    void push_content_mask(Bounds b, Corners<Pixels> corner_radii, Edges<Pixels> border_widths);
    void pop_content_mask();
    void push_layer(float opacity);
    void pop_layer();
    void push_transform(const Transformation& t, Bounds about);
    void pop_transform();
    // paint_group's steps: false when the last frame's group was taken over and nothing is to be painted.
    bool begin_paint_group(uint64_t key);
    void end_paint_group();
    void check_keyed_state_type(const std::string& key, std::type_index type);
    void put_element_state(const std::string& key, std::type_index type, std::unique_ptr<detail::EntityBox> box);
    std::unique_ptr<detail::EntityBox> release_element_state(const std::string& key, std::type_index type);
    void set_platform_window(std::unique_ptr<detail::PlatformWindow> platform);
    detail::PlatformWindow* platform_window();
    // Paints the current frame's scene onto a painter (the platform's surface or a capture image).
    void paint_frame(detail::PaintContext& cx);

private:
    std::unique_ptr<detail::WindowState> m_state;
};

// A typed handle: `update` fails with WindowNotFound once the window is closed.
template<typename V>
class WindowHandle {
public:
    WindowHandle() = default;
    WindowHandle(uint64_t id, Entity<V> root) : m_id(id), m_root(root.downgrade()) {}
    uint64_t id() const { return m_id; }

    // fn(V&, Window&, Context<V>&) -> R
    template<typename F>
    auto update(App& app, F&& fn) const
    {
        using R = std::invoke_result_t<F&, V&, Window&, Context<V>&>;
        Window* w = app.window_by_id(m_id);
        auto root = m_root.upgrade();
        if (!w || !root)
            return Expected<R, WindowNotFound>(WindowNotFound {});
        if constexpr (std::is_void_v<R>) {
            root->update(app, [&](V& v, Context<V>& cx) { fn(v, *w, cx); });
            return Expected<R, WindowNotFound>();
        } else {
            return Expected<R, WindowNotFound>(root->update(app, [&](V& v, Context<V>& cx) { return fn(v, *w, cx); }));
        }
    }
    Window* window(App& app) const { return app.window_by_id(m_id); }
    std::optional<Entity<V>> root_entity() const { return m_root.upgrade(); }

private:
    uint64_t m_id { 0 };
    WeakEntity<V> m_root;
};

// Opens a window whose root view `build(Window&, App&) -> Entity<V>` creates.
Window& open_window_erased(App& app, WindowOptions options);

template<typename V, typename F>
Expected<WindowHandle<V>, WindowNotFound> open_window(App& app, WindowOptions options, F&& build)
{
    Window& w = open_window_erased(app, std::move(options));
    Entity<V> root = app.update([&](App& a) -> Entity<V> { return build(w, a); });
    w.set_root(AnyView(root));
    w.refresh();
    return WindowHandle<V>(w.id(), root);
}

// ---- element state ---------------------------------------------------------------------------------------------

template<typename S, typename F>
auto Window::with_element_state(const GlobalElementId& id, F&& fn)
{
    std::string key = id.to_string();
    auto box = release_element_state(key, typeid(S));
    std::optional<S> previous;
    if (box)
        previous = std::move(*static_cast<detail::TypedBox<S>&>(*box).value);
    auto [result, next] = fn(std::move(previous));
    auto stored = std::make_unique<detail::TypedBox<S>>();
    stored->value.emplace(std::move(next));
    put_element_state(key, typeid(S), std::move(stored));
    return result;
}

template<typename S, typename F>
Entity<S> Window::use_keyed_state(const ElementId& id, F&& init)
{
    GlobalElementId gid = child_global_id(id);
    check_keyed_state_type(gid.to_string(), typeid(S));
    GlobalElementId state_id = gid;
    state_id.path.push_back(ElementId("keyed-state"));
    Entity<S> entity = with_element_state<Entity<S>>(state_id, [&](std::optional<Entity<S>> previous) {
        if (previous)
            return std::pair { *previous, *previous };
        Entity<S> e = app().template new_entity<S>(init);
        return std::pair { e, e };
    });
    note_rendered_entity(entity.id());
    return entity;
}

} // namespace vh::ui
