// Tooltips: an element carries a builder for its tooltip, and the window tells the app's tooltip layer when the
// pointer enters or leaves such an element, when it is pressed, and in which frames it is drawn. The layer (the
// widget library's overlay, installed as a global) owns the delays, the switching between tooltips and the drawing.
#pragma once

#include "ui/element.h"
#include "ui/time.h"

#include <functional>
#include <memory>

namespace vh::ui {

// Builds the tooltip's content for its anchor, the bounds of the element that carries it.
using TooltipBuilder = std::function<AnyElement(Window&, App&, Bounds anchor)>;

// The delay the program's tooltips wait for the pointer to rest on their element.
inline constexpr Duration default_tooltip_delay = 700ms;

struct TooltipRequest {
    Bounds anchor;
    // Shared: the layer keeps the request after the frame that made it has gone.
    std::shared_ptr<const TooltipBuilder> build;
    Duration show_delay { default_tooltip_delay };
};

class TooltipLayer {
public:
    virtual ~TooltipLayer() = default;
    // The pointer entered an element with a tooltip (or such an element appeared under it).
    virtual void hover_start(TooltipRequest request, Window& window, App& app) = 0;
    // The pointer left such an element, or the element is no longer drawn under it.
    virtual void hover_end(Window& window, App& app) = 0;
    // A left press on such an element: its tooltip goes at once.
    virtual void hide(Window& window, App& app) = 0;
    // Once for every frame that draws such an element, hovered or not: its bounds and the pointer position.
    virtual void confirm_hover(Bounds bounds, Point pointer, Window& window, App& app) = 0;
};

// The app global through which windows reach the tooltip layer; without it tooltips do nothing.
struct TooltipLayerGlobal {
    std::unique_ptr<TooltipLayer> layer;
};

} // namespace vh::ui
