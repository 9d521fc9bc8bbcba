// Transitions: a value kept in element state that eases from where it is towards a target over a duration. A view
// asks for the value with its current target on every render; while the value moves the window keeps drawing, and
// once it has arrived no more frames are asked for. Time comes from the window's clock (virtual in tests).
#pragma once

#include "ui/animation.h"
#include "ui/color.h"
#include "ui/element.h"
#include "ui/time.h"

namespace vh::ui {

class Window;

// The value of the transition under `id` (a child of the current element) for this frame. Seen for the first time
// it starts at `initial`, moving at once when the target differs. A new target starts a full run of `duration`
// from the current value, so reversing mid-way never jumps.
float use_transition_f32(Window& window, const ElementId& id, Duration duration, const Easing& easing, float target,
                         float initial);
// The same for a colour, interpolated in HSLA the short way round the hue circle.
Hsla use_transition_hsla(Window& window, const ElementId& id, Duration duration, const Easing& easing, Hsla target,
                         Hsla initial);

} // namespace vh::ui
