// Following the pointer past the element a gesture began on (a text selection dragged out of its view): window
// listeners, registered while painting for the next frame's events, that hear every pointer move and button
// release of the window wherever the pointer is: over other elements, over ones that stop the event on its way up,
// and outside the window while a button is held (the platform keeps the pointer for the window until the release).
#pragma once

#include "ui/input.h"
#include "ui/unique_function.h"

namespace vh::ui {

class App;
class Window;

// Each runs before any element hears the event and stops nothing itself.
void follow_pointer_moves(Window& window, UniqueFunction<void(const MouseMoveEvent&, Window&, App&)> fn);
void follow_pointer_releases(Window& window, UniqueFunction<void(const MouseUpEvent&, Window&, App&)> fn);

} // namespace vh::ui
