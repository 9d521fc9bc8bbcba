// Scrolling: ScrollHandle for scrolling divs, uniform_list (equal-height rows, only the visible ones built),
// anchored() overlays and deferred() layers drawn above ordinary content.
#pragma once

#include "ui/element.h"
#include "ui/style.h"
#include "ui/unique_function.h"

#include <memory>
#include <optional>
#include <vector>

namespace vh::ui {

// Shared between a view and the scrolling element it renders. Offsets are negative when scrolled down.
class ScrollHandle {
public:
    ScrollHandle();
    Point offset() const;
    void set_offset(Point offset);
    Point max_offset() const; // positive extents: how far the content can scroll
    Bounds bounds() const;
    std::optional<Bounds> bounds_for_item(size_t index) const;
    // Scrolls as little as needed to show the item (applied now if its bounds are known).
    void scroll_to_item(size_t index);
    // Brings the item's top to the top of the view at the scroller's next layout, against that layout's children:
    // a view that asks while building new content gets the new content's item, not the last frame's.
    void scroll_to_top_of_item(size_t index);
    // Applies what scroll_to_top_of_item asked for; the scrolling element calls it once its children are laid out.
    void apply_pending_scroll();

    struct State {
        Point offset;
        Point max_offset;
        Bounds bounds;
        std::vector<Bounds> item_bounds; // children of the last layout, relative to the content origin
        std::optional<size_t> pending_top_item;
    };
    std::shared_ptr<State> state() const { return m_state; }

private:
    std::shared_ptr<State> m_state;
};

enum class ScrollStrategy : uint8_t { Top, Nearest };

class UniformListScrollHandle {
public:
    UniformListScrollHandle();
    // Applied after the next layout.
    void scroll_to_item(size_t index, ScrollStrategy strategy = ScrollStrategy::Nearest);
    Pixels offset() const;
    void set_offset(Pixels offset);

    struct State {
        Pixels offset { 0 }; // negative when scrolled down
        Pixels item_height { 0 };
        Pixels viewport_height { 0 };
        size_t count { 0 };
        std::optional<std::pair<size_t, ScrollStrategy>> pending;
        size_t last_built { 0 }; // rows built in the last frame
    };
    std::shared_ptr<State> state() const { return m_state; }

private:
    std::shared_ptr<State> m_state;
};

using RenderRange = UniqueFunction<std::vector<AnyElement>(size_t start, size_t end, Window&, App&)>;

class UniformList final : public Element, public Styled<UniformList> {
public:
    UniformList(ElementId id, size_t count, RenderRange render);
    UniformList&& track_scroll(UniformListScrollHandle handle) &&;
    std::optional<ElementId> id() const override { return m_id; }
    LayoutId request_layout(Window& window, App& app) override;
    void prepaint(Bounds bounds, Window& window, App& app) override;
    void paint(Bounds bounds, Window& window, App& app) override;

private:
    ElementId m_id;
    size_t m_count;
    RenderRange m_render;
    UniformListScrollHandle m_handle;
    std::vector<AnyElement> m_items;
    std::optional<Hitbox> m_hitbox;
};

UniformList uniform_list(ElementId id, size_t count, RenderRange render);

enum class Corner : uint8_t { TopLeft, TopCenter, TopRight, RightCenter, BottomRight, BottomCenter, BottomLeft, LeftCenter };

// An overlay that takes no layout space: its child is laid out on its own and placed with one of its corners or
// edge centres at a point (its own origin, or an explicit window position), plus an offset.
class Anchored final : public Element {
public:
    Anchored&& child(AnyElement child) &&;
    Anchored&& anchor(Corner corner) &&;
    Anchored&& position(Point window_position) &&;
    Anchored&& offset(Point offset) &&;
    // Moves the far edge inside the window first, then the near edge; never flips.
    Anchored&& snap_to_window_with_margin(Pixels margin) &&;

    LayoutId request_layout(Window& window, App& app) override;
    void prepaint(Bounds bounds, Window& window, App& app) override;
    void paint(Bounds bounds, Window& window, App& app) override;

private:
    AnyElement m_child;
    Corner m_corner { Corner::TopLeft };
    std::optional<Point> m_position;
    Point m_offset;
    std::optional<Pixels> m_margin;
};

inline Anchored anchored() { return Anchored(); }

// Paints and hit-tests its child above ordinary content: priority 1 for dialogs and popovers, 2 for toasts.
class Deferred final : public Element {
public:
    explicit Deferred(AnyElement child) : m_child(std::move(child)) {}
    Deferred&& priority(int p) &&
    {
        m_priority = p;
        return std::move(*this);
    }
    LayoutId request_layout(Window& window, App& app) override;
    void prepaint(Bounds bounds, Window& window, App& app) override;
    void paint(Bounds, Window&, App&) override {}

private:
    AnyElement m_child;
    int m_priority { 0 };
};

inline Deferred deferred(AnyElement child) { return Deferred(std::move(child)); }

} // namespace vh::ui
