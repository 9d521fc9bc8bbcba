// The interactive side of an element: hover/active/focus styles, groups, listeners, focus, actions, drag and drop
// and scrolling. Elements embed an Interactivity and expose its fluent setters through InteractiveElement<Self>.
#pragma once

#include "ui/element.h"
#include "ui/style.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vh::ui {

struct Interactivity {
    std::optional<StyleRefinement> hover_style;
    std::optional<StyleRefinement> active_style;
    std::optional<std::string> group;
    std::optional<std::pair<std::string, StyleRefinement>> group_hover_style;
    bool occlude { false };
    bool block_mouse { false };

    bool needs_hitbox() const { return hover_style || active_style || group || group_hover_style || occlude; }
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
    template<typename F>
    Self&& active(F&& fn) &&
    {
        m_interactivity.active_style = fn(typename Self::RefinementType {}).style();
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

protected:
    Self&& self() { return static_cast<Self&&>(*this); }
    Interactivity m_interactivity;
};

} // namespace vh::ui
