// A test's witness of clicks that nothing stopped: drawn anywhere in a scene, it counts the left releases that went
// past every element under the pointer (a window listener of the last frame hears one only then).
#pragma once

#include "ui/canvas.h"
#include "ui/element.h"

#include <memory>

namespace vh::ui::test {

inline AnyElement click_witness(std::shared_ptr<int> passed)
{
    return AnyElement(canvas([](Bounds, Window&, App&) { return 0; },
                             [passed](Bounds, int&, Window& w, App&) {
                                 w.on_mouse_event<MouseUpEvent>(
                                     [passed](const MouseUpEvent& e, DispatchPhase phase, Window&, App&) {
                                         if (phase == DispatchPhase::Bubble && e.button == MouseButton::Left)
                                             ++*passed;
                                     });
                             }));
}

} // namespace vh::ui::test
