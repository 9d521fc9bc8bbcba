// The application's presence animation: wraps overlay content (toasts, tooltips) as it comes in and leaves. The
// overlays keep leaving content drawn at least as long as the animation asks through the linger cell.
#pragma once

#include "ui/element.h"
#include "ui/time.h"

#include <functional>
#include <memory>

namespace vh::ui {
class App;
class Window;
}

namespace vh::primitives {

// Shared by the overlay and the animation that raises it during the content's render.
using LingerCell = std::shared_ptr<ui::Duration>;

struct Presence {
    ui::ElementId id;  // where the animation keeps its transition state
    LingerCell linger; // raised to the length of the exit animation
    bool visible { true }; // false while the content is leaving
};

using PresenceAnimation = std::function<ui::AnyElement(ui::AnyElement content, const Presence& presence,
                                                       ui::Window& window, ui::App& app)>;

} // namespace vh::primitives
