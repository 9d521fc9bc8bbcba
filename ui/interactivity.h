// The interactive side of an element: hover/active/focus styles, groups, listeners, focus, actions, drag and drop
// and scrolling. Elements embed an Interactivity and expose its fluent setters through InteractiveElement<Self>.
#pragma once

#include "ui/action.h"
#include "ui/element.h"
#include "ui/focus.h"
#include "ui/input.h"
#include "ui/keymap.h"
#include "ui/style.h"
#include "ui/tooltip.h"
#include "ui/unique_function.h"

#include <typeindex>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vh::ui {

class App;
class Window;
class AnyView;
enum class WindowControlArea : uint8_t; // window.h

struct ClickEvent {
    MouseDownEvent down;
    MouseUpEvent up;
    bool keyboard { false }; // Enter or Space on the focused element
};

template<typename E>
using Listener = UniqueFunction<void(const E&, Window&, App&)>;
using ActionListener = UniqueFunction<void(const Action&, Window&, App&)>;

// Paths dropped from outside the program (a file manager), delivered through the same typed drop targets.
struct ExternalPaths {
    std::vector<std::string> paths;
};

struct DragSource {
    std::type_index type;
    std::shared_ptr<void> value; // shared: the window keeps the dragged value while the drag lasts
    // Builds the preview view (drawn on top, under the pointer), given the value and the pointer offset.
    UniqueFunction<AnyView(const void* value, Point offset, Window&, App&)> preview;
};

struct DropTarget {
    std::type_index type;
    UniqueFunction<void(const void* value, Window&, App&)> on_drop;
};

// A pointer move during a drag of T, as an element that listens for it sees it (wherever the pointer is).
template<typename T>
struct DragMoveEvent {
    MouseMoveEvent event;
    Bounds bounds; // the listening element's own bounds, in window coordinates
    const T& drag;
};

struct DragMoveListener {
    std::type_index type;
    UniqueFunction<void(const MouseMoveEvent&, Bounds, const void* value, Window&, App&)> fn;
};

struct Interactivity {
    std::optional<DragSource> drag_source;
    std::vector<DropTarget> drop_targets;
    std::vector<DragMoveListener> drag_move;
    std::vector<std::pair<std::type_index, UniqueFunction<StyleRefinement(const void*)>>> drag_over;
    UniqueFunction<bool(const void* value, std::type_index type)> can_drop;
    std::optional<KeyContext> key_context;
    std::optional<FocusHandle> focus_handle;
    std::optional<StyleRefinement> focus_style;
    std::optional<StyleRefinement> focus_visible_style;
    std::vector<std::pair<std::optional<MouseButton>, Listener<MouseDownEvent>>> mouse_down;
    std::vector<std::pair<std::optional<MouseButton>, Listener<MouseUpEvent>>> mouse_up;
    std::vector<Listener<MouseDownEvent>> mouse_down_outside;
    std::vector<Listener<MouseUpEvent>> mouse_up_outside;
    std::vector<Listener<MouseDownEvent>> capture_any_mouse_down;
    std::vector<Listener<MouseUpEvent>> capture_any_mouse_up;
    std::vector<Listener<MouseMoveEvent>> mouse_move;
    std::vector<Listener<ScrollWheelEvent>> scroll_wheel;
    std::vector<Listener<ClickEvent>> click;
    std::vector<UniqueFunction<void(bool, Window&, App&)>> hover;
    std::vector<Listener<KeyDownEvent>> key_down;
    std::vector<Listener<KeyDownEvent>> capture_key_down;
    std::vector<Listener<KeyUpEvent>> key_up;
    std::vector<Listener<ModifiersChangedEvent>> modifiers_changed;
    std::vector<std::pair<std::type_index, ActionListener>> actions;
    std::vector<std::pair<std::type_index, ActionListener>> capture_actions;

    std::optional<StyleRefinement> hover_style;
    std::optional<StyleRefinement> active_style;
    std::optional<std::string> group;
    std::optional<std::pair<std::string, StyleRefinement>> group_hover_style;
    bool occlude { false };
    bool block_mouse { false };
    bool inert { false };
    bool concealed { false };
    std::shared_ptr<const TooltipBuilder> tooltip;
    Duration tooltip_delay { default_tooltip_delay };
    std::optional<WindowControlArea> window_control_area;

    // Out of line, as the style types' (style.h).
    Interactivity();
    Interactivity(Interactivity&&) noexcept;
    Interactivity& operator=(Interactivity&&) noexcept;
    ~Interactivity();

    bool needs_hitbox() const
    {
        return hover_style || active_style || group || group_hover_style || occlude || focus_handle
               || !mouse_down.empty() || !mouse_up.empty() || !mouse_move.empty() || !scroll_wheel.empty()
               || !click.empty() || !hover.empty() || drag_source || !drop_targets.empty() || !drag_move.empty()
               || !drag_over.empty() || tooltip || window_control_area;
    }
    bool needs_dispatch_node() const
    {
        return key_context || focus_handle || !key_down.empty() || !capture_key_down.empty() || !key_up.empty()
               || !actions.empty() || !capture_actions.empty() || !modifiers_changed.empty();
    }
};

template<typename Self>
class InteractiveElement {
public:
    Interactivity& interactivity() { return m_interactivity; }

    template<typename F>
    Self&& hover(F&& fn) &&
    {
        m_interactivity.hover_style = fn(typename Self::RefinementType {}).style();
        return self();
    }
    // Applied while the left button, pressed on this element, is held down (wherever the pointer goes meanwhile).
    template<typename F>
    Self&& active(F&& fn) &&
    {
        m_interactivity.active_style = fn(typename Self::RefinementType {}).style();
        return self();
    }
    // A tooltip whose content `build(Window&, App&, Bounds anchor)` makes; the app's tooltip layer decides when it
    // shows (tooltip.h).
    Self&& tooltip(TooltipBuilder build, Duration show_delay = default_tooltip_delay) &&
    {
        m_interactivity.tooltip = std::make_shared<const TooltipBuilder>(std::move(build));
        m_interactivity.tooltip_delay = show_delay;
        return self();
    }
    // Part of our own titlebar: a left click minimises, maximises or closes the window (the close veto applies), and
    // a left press on a drag area starts moving the window.
    Self&& window_control_area(WindowControlArea area) &&
    {
        m_interactivity.window_control_area = area;
        return self();
    }
    Self&& group(std::string name) &&
    {
        m_interactivity.group = std::move(name);
        return self();
    }
    template<typename F>
    Self&& group_hover(std::string name, F&& fn) &&
    {
        m_interactivity.group_hover_style = std::pair { std::move(name), fn(typename Self::RefinementType {}).style() };
        return self();
    }
    // Blocks hover and mouse events of what lies below (backdrops, dialogs).
    Self&& occlude() &&
    {
        m_interactivity.occlude = true;
        return self();
    }

    // While set, nothing inside takes the pointer, the keyboard focus or keys, as if a modal layer covered it: its
    // hitboxes are never hovered, its listeners hear no press, its focusables cannot be focused and lose the focus
    // they hold, and its tab stops are skipped. What it draws stays (a workspace under a lock screen).
    Self&& inert(bool on = true) &&
    {
        m_interactivity.inert = on;
        return self();
    }
    // Inert, and nothing of it is painted, not even what it draws above everything else (its popovers, dialogs
    // and toasts): what lies under a lock shows none of its content. It still lays out and keeps its state, so
    // turning it off brings everything back as it was.
    Self&& conceal(bool on = true) &&
    {
        m_interactivity.concealed = on;
        return self();
    }

    Self&& key_context(std::string_view context) &&
    {
        m_interactivity.key_context = KeyContext::parse(context);
        return self();
    }
    Self&& track_focus(const FocusHandle& handle) &&
    {
        m_interactivity.focus_handle = handle;
        return self();
    }
    Self&& tab_index(int index) &&
    {
        if (m_interactivity.focus_handle)
            m_interactivity.focus_handle->tab_index(index).tab_stop(true);
        return self();
    }
    Self&& tab_stop(bool stop) &&
    {
        if (m_interactivity.focus_handle)
            m_interactivity.focus_handle->tab_stop(stop);
        return self();
    }
    template<typename F>
    Self&& focus(F&& fn) &&
    {
        m_interactivity.focus_style = fn(typename Self::RefinementType {}).style();
        return self();
    }
    template<typename F>
    Self&& focus_visible(F&& fn) &&
    {
        m_interactivity.focus_visible_style = fn(typename Self::RefinementType {}).style();
        return self();
    }
    Self&& on_mouse_down(MouseButton button, Listener<MouseDownEvent> fn) &&
    {
        m_interactivity.mouse_down.emplace_back(button, std::move(fn));
        return self();
    }
    Self&& on_any_mouse_down(Listener<MouseDownEvent> fn) &&
    {
        m_interactivity.mouse_down.emplace_back(std::nullopt, std::move(fn));
        return self();
    }
    Self&& on_mouse_up(MouseButton button, Listener<MouseUpEvent> fn) &&
    {
        m_interactivity.mouse_up.emplace_back(button, std::move(fn));
        return self();
    }
    Self&& on_mouse_down_out(Listener<MouseDownEvent> fn) &&
    {
        m_interactivity.mouse_down_outside.push_back(std::move(fn));
        return self();
    }
    Self&& on_mouse_up_out(Listener<MouseUpEvent> fn) &&
    {
        m_interactivity.mouse_up_outside.push_back(std::move(fn));
        return self();
    }
    Self&& capture_any_mouse_down(Listener<MouseDownEvent> fn) &&
    {
        m_interactivity.capture_any_mouse_down.push_back(std::move(fn));
        return self();
    }
    Self&& capture_any_mouse_up(Listener<MouseUpEvent> fn) &&
    {
        m_interactivity.capture_any_mouse_up.push_back(std::move(fn));
        return self();
    }
    Self&& on_mouse_move(Listener<MouseMoveEvent> fn) &&
    {
        m_interactivity.mouse_move.push_back(std::move(fn));
        return self();
    }
    Self&& on_scroll_wheel(Listener<ScrollWheelEvent> fn) &&
    {
        m_interactivity.scroll_wheel.push_back(std::move(fn));
        return self();
    }
    Self&& on_click(Listener<ClickEvent> fn) &&
    {
        m_interactivity.click.push_back(std::move(fn));
        return self();
    }
    Self&& on_hover(UniqueFunction<void(bool, Window&, App&)> fn) &&
    {
        m_interactivity.hover.push_back(std::move(fn));
        return self();
    }
    Self&& on_key_down(Listener<KeyDownEvent> fn) &&
    {
        m_interactivity.key_down.push_back(std::move(fn));
        return self();
    }
    Self&& capture_key_down(Listener<KeyDownEvent> fn) &&
    {
        m_interactivity.capture_key_down.push_back(std::move(fn));
        return self();
    }
    Self&& on_key_up(Listener<KeyUpEvent> fn) &&
    {
        m_interactivity.key_up.push_back(std::move(fn));
        return self();
    }
    Self&& on_modifiers_changed(Listener<ModifiersChangedEvent> fn) &&
    {
        m_interactivity.modifiers_changed.push_back(std::move(fn));
        return self();
    }
    // fn(const A&, Window&, App&)
    template<typename A, typename F>
    Self&& on_action(F fn) &&
    {
        m_interactivity.actions.emplace_back(typeid(A), [fn = std::move(fn)](const Action& a, Window& w, App& app) mutable {
            fn(static_cast<const A&>(a), w, app);
        });
        return self();
    }
    template<typename A, typename F>
    Self&& capture_action(F fn) &&
    {
        m_interactivity.capture_actions.emplace_back(typeid(A), [fn = std::move(fn)](const Action& a, Window& w, App& app) mutable {
            fn(static_cast<const A&>(a), w, app);
        });
        return self();
    }

    // Starts a drag of `value` once the pointer moves past the threshold; preview(value, offset) draws it.
    template<typename T, typename F>
    Self&& on_drag(T value, F preview) &&
    {
        m_interactivity.drag_source = DragSource {
            typeid(T), std::make_shared<T>(std::move(value)),
            [preview = std::move(preview)](const void* v, Point offset, Window& w, App& a) mutable {
                return AnyView(preview(*static_cast<const T*>(v), offset, w, a));
            }
        };
        return self();
    }
    template<typename T, typename F>
    Self&& on_drop(F fn) &&
    {
        m_interactivity.drop_targets.push_back(DropTarget { typeid(T), [fn = std::move(fn)](const void* v, Window& w, App& a) mutable {
                                                               fn(*static_cast<const T*>(v), w, a);
                                                           } });
        return self();
    }
    // fn(const DragMoveEvent<T>&, Window&, App&), on every pointer move while a drag of T is active.
    template<typename T, typename F>
    Self&& on_drag_move(F fn) &&
    {
        m_interactivity.drag_move.push_back(DragMoveListener {
            typeid(T), [fn = std::move(fn)](const MouseMoveEvent& e, Bounds bounds, const void* v, Window& w, App& a) mutable {
                fn(DragMoveEvent<T> { e, bounds, *static_cast<const T*>(v) }, w, a);
            } });
        return self();
    }
    // fn(StyleRefinement-builder, const T&) -> refinement, applied while a T is dragged over this element.
    template<typename T, typename F>
    Self&& drag_over(F fn) &&
    {
        m_interactivity.drag_over.emplace_back(typeid(T), [fn = std::move(fn)](const void* v) mutable {
            return fn(typename Self::RefinementType {}, *static_cast<const T*>(v)).style();
        });
        return self();
    }
    Self&& can_drop(UniqueFunction<bool(const void*, std::type_index)> predicate) &&
    {
        m_interactivity.can_drop = std::move(predicate);
        return self();
    }

protected:
    Self&& self() { return static_cast<Self&&>(*this); }
    Interactivity m_interactivity;
};

} // namespace vh::ui
