// Elements: the per-frame tree a view renders. Each element asks for layout, then (with its bounds known) prepaints
// (hitboxes, scroll offsets) and paints. Elements are rebuilt every frame (in the window's frame arena); what must
// survive between frames lives in element state keyed by the element's global id.
#pragma once

#include "ui/arena.h"
#include "ui/geometry.h"
#include "ui/layout.h"

#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <source_location>
#include <string>
#include <type_traits>
#include <vector>

namespace vh::ui {

class App;
class Window;

// Names an element among its siblings: a name, an integer, (name, index), a focus handle's id, a code location,
// or a UUID/path text (all kept as text plus an optional index).
struct ElementId {
    std::string name;
    std::optional<int64_t> index;

    ElementId() = default;
    ElementId(const char* n) : name(n) {}
    ElementId(std::string n) : name(std::move(n)) {}
    ElementId(std::string_view n) : name(n) {}
    ElementId(int64_t i) : index(i) {}
    ElementId(int i) : index(i) {}
    ElementId(size_t i) : index(int64_t(i)) {}
    ElementId(std::string n, int64_t i) : name(std::move(n)), index(i) {}

    static ElementId from_location(std::source_location loc = std::source_location::current());
    static ElementId focus_handle(uint64_t focus_id);
    // A named child of another id: (parent, "menu" | "popover" | "focus-handle").
    static ElementId child(const ElementId& parent, std::string_view name);

    std::string to_string() const;
    bool operator==(const ElementId&) const = default;
};

// The path of ids from the window root to an element; printable and usable as a key.
struct GlobalElementId {
    std::vector<ElementId> path;
    std::string to_string() const;
    bool operator==(const GlobalElementId&) const = default;
};

// A rectangle that takes part in hit-testing this frame; the last inserted is on top.
struct HitboxId {
    uint32_t value { 0 };
    bool operator==(const HitboxId&) const = default;
};

struct Hitbox {
    HitboxId id;
    Bounds bounds;
    bool occlude { false };
    // Drawn inside an inert subtree: never hovered, occludes nothing.
    bool inert { false };
};

class Element {
public:
    virtual ~Element() = default;
    virtual std::optional<ElementId> id() const { return std::nullopt; }
    virtual LayoutId request_layout(Window& window, App& app) = 0;
    virtual void prepaint(Bounds bounds, Window& window, App& app) = 0;
    virtual void paint(Bounds bounds, Window& window, App& app) = 0;
};

// A type-erased element that remembers its layout node and bounds for the frame. Made during a window's frame, the
// element lives in that window's frame arena (arena.h); otherwise on the heap.
class AnyElement {
public:
    AnyElement() = default;
    template<typename E>
        requires std::is_base_of_v<Element, std::remove_cvref_t<E>>
    AnyElement(E&& element)
    {
        emplace<std::remove_cvref_t<E>>(std::forward<E>(element));
    }
    explicit AnyElement(std::unique_ptr<Element> element) : m_element(element.release()) {}
    // Text: a string renders as a text element (text.h).
    AnyElement(const char* text);
    AnyElement(std::string text);

    AnyElement(AnyElement&& other) noexcept;
    AnyElement& operator=(AnyElement&& other) noexcept;
    ~AnyElement();

    explicit operator bool() const { return m_element != nullptr; }
    Element* get() { return m_element; }
    // True when the element lives in a window's frame arena rather than on the heap.
    bool in_frame_arena() const { return bool(m_block); }

    LayoutId request_layout(Window& window, App& app);
    void prepaint(Window& window, App& app);
    void paint(Window& window, App& app);
    LayoutId layout_id() const { return m_layout; }
    Bounds bounds() const { return m_bounds; }

    // Lays this element out on its own (lists, anchored overlays, deferred draws) and prepaints it at `origin`.
    Size layout_as_root(Size available, Window& window, App& app);
    void prepaint_at(Point origin, Window& window, App& app);

private:
    template<typename T, typename... Args>
    void emplace(Args&&... args)
    {
        if (FrameArena* arena = current_frame_arena()) {
            detail::BlockRef block;
            if (void* p = arena->allocate(sizeof(T), alignof(T), block)) {
                m_element = ::new (p) T(std::forward<Args>(args)...);
                m_block = std::move(block);
                m_arena_size = uint32_t(sizeof(T));
                return;
            }
        }
        m_element = std::make_unique<T>(std::forward<Args>(args)...).release();
    }
    void destroy_element();

    // Owned: deleted, or destroyed in place and its block reference dropped (destroy_element).
    Element* m_element { nullptr };
    detail::BlockRef m_block;
    uint32_t m_arena_size { 0 };
    LayoutId m_layout;
    Bounds m_bounds;
    std::optional<GlobalElementId> m_global_id;
};

// A value component rendered (and consumed) each frame: T has `AnyElement render(Window&, App&)`.
template<typename T>
class Component final : public Element {
public:
    explicit Component(T value) : m_value(std::move(value)) {}
    LayoutId request_layout(Window& window, App& app) override
    {
        m_child = std::move(m_value).render(window, app);
        return m_child.request_layout(window, app);
    }
    void prepaint(Bounds, Window& window, App& app) override { m_child.prepaint(window, app); }
    void paint(Bounds, Window& window, App& app) override { m_child.paint(window, app); }

private:
    T m_value;
    AnyElement m_child;
};

template<typename T>
AnyElement component(T value)
{
    return AnyElement(Component<T>(std::move(value)));
}

} // namespace vh::ui
