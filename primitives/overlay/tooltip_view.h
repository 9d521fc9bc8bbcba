// The tooltip bubble: a text or a built element in a small padded box, with the caller's style over the bubble's.
#pragma once

#include "ui/element.h"
#include "ui/style.h"
#include "ui/tooltip.h"

#include <functional>
#include <string>
#include <variant>

namespace vh::primitives {

struct TooltipView {
    ui::StyleRefinement style;
    std::variant<std::string, std::function<ui::AnyElement(ui::Window&, ui::App&)>> content;

    ui::AnyElement render(ui::Window& window, ui::App& app) &&;
};

// A text tooltip in the theme's tooltip colours, for `.tooltip(...)` on any element.
ui::TooltipBuilder text_tooltip(std::string text);

} // namespace vh::primitives
