// Whether a window can show see-through pixels: its surface was made with an alpha channel, which we ask for only
// for frameless windows on an X screen that a compositing manager owns. Without one, transparent pixels would show
// as black, so frames that draw their own shadow and resize margin fall back to none.
#pragma once

namespace vh::ui {

class Window;

// The X screen `display_name` (null: $DISPLAY) has a compositing manager: its _NET_WM_CM_S<screen> selection has
// an owner. False when no X server answers.
bool x_screen_composites(const char* display_name = nullptr);
// The same for the screen the application's windows open on; false on non-X platforms (offscreen, Wayland).
bool app_screen_composites();
// The window's surface has an alpha channel (headless windows: never).
bool window_has_alpha_surface(Window& window);

} // namespace vh::ui
