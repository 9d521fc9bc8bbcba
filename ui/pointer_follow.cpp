#include "ui/pointer_follow.h"

#include "ui/window.h"

namespace vh::ui {

// The window's listeners of the bubble phase come after every element's, so an element that keeps the move for
// itself (a window frame's content, which stops the move its resize edge would otherwise see) hides it from them;
// in the capture phase nothing has been stopped yet.
void follow_pointer_moves(Window& window, UniqueFunction<void(const MouseMoveEvent&, Window&, App&)> fn)
{
    window.on_mouse_event<MouseMoveEvent>(
        [fn = std::move(fn)](const MouseMoveEvent& e, DispatchPhase phase, Window& w, App& a) mutable {
            if (phase == DispatchPhase::Capture)
                fn(e, w, a);
        });
}

void follow_pointer_releases(Window& window, UniqueFunction<void(const MouseUpEvent&, Window&, App&)> fn)
{
    window.on_mouse_event<MouseUpEvent>(
        [fn = std::move(fn)](const MouseUpEvent& e, DispatchPhase phase, Window& w, App& a) mutable {
            if (phase == DispatchPhase::Capture)
                fn(e, w, a);
        });
}

} // namespace vh::ui
