// div(): the styled box with children that most of the UI is made of. Interactivity (listeners, focus, actions,
// drag and drop, scrolling) is added through the methods of interactivity.h.
#pragma once

#include "ui/element.h"
#include "ui/interactivity.h"
#include "ui/lists.h"
#include "ui/style.h"

#include <functional>
#include <vector>

namespace vh::ui {

// A bare refinement with the fluent setters, for hover/active/focus styles: `.hover([](Refinement s) { return
// std::move(s).bg(c); })`.
struct Refinement : Styled<Refinement> {};

class Div final : public Element, public Styled<Div>, public InteractiveElement<Div> {
public:
    using RefinementType = Refinement;
    Div();
    Div(Div&&) noexcept;
    ~Div() override;

    std::optional<ElementId> id() const override { return m_id; }
    Div&& id(ElementId id) &&
    {
        m_id = std::move(id);
        return std::move(*this);
    }
    Div&& child(AnyElement child) &&
    {
        m_children.push_back(std::move(child));
        return std::move(*this);
    }
    Div&& children(std::vector<AnyElement> children) &&
    {
        for (auto& c : children)
            m_children.push_back(std::move(c));
        return std::move(*this);
    }
    // Scrolls the children inside this div (the scrolling axes are those with overflow Scroll, else the vertical
    // one): wheel scrolling is built in, and the handle learns the offset range and each child's bounds.
    Div&& track_scroll(const ScrollHandle& handle) &&
    {
        m_scroll = handle;
        return std::move(*this);
    }
    template<typename F>
    Div&& when(bool condition, F&& fn) &&
    {
        if (condition)
            return fn(std::move(*this));
        return std::move(*this);
    }

    LayoutId request_layout(Window& window, App& app) override;
    void prepaint(Bounds bounds, Window& window, App& app) override;
    void paint(Bounds bounds, Window& window, App& app) override;

    std::vector<AnyElement>& child_elements() { return m_children; }

private:
    void update_scroll(Bounds bounds, Window& window);
    void reveal_focused(Bounds bounds, Window& window);
    void listen_for_wheel(Window& window);

    std::optional<ElementId> m_id;
    std::vector<AnyElement> m_children;
    Style m_style_resolved;
    std::optional<Hitbox> m_hitbox;
    std::optional<HitboxId> m_group_hitbox;
    Point m_scroll_offset;
    std::optional<ScrollHandle> m_scroll;
};

inline Div div() { return Div(); }

} // namespace vh::ui
