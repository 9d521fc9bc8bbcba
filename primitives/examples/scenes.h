// The gallery's scenes: each builds the view a window shows and a probe that describes, in one line, what a
// real-window test checks. Add a scene with one function here and one row in the table of gallery_main.cpp.
#pragma once

#include "ui/window.h"

#include <functional>
#include <string>

namespace vh::primitives::gallery {

struct GalleryScene {
    ui::AnyView view;
    // "key=value ..." of the scene's state; printed whenever it changes (VH_GALLERY_PROBE=1).
    std::function<std::string(ui::Window&, ui::App&)> probe;
    // Puts the scene into the state a screenshot shows (VH_GALLERY_SCREENSHOT).
    std::function<void(ui::Window&, ui::App&)> before_screenshot;
};

GalleryScene core_scene(ui::Window& window, ui::App& app);
GalleryScene fields_scene(ui::Window& window, ui::App& app);
GalleryScene dialog_scene(ui::Window& window, ui::App& app);
GalleryScene overlays_scene(ui::Window& window, ui::App& app);
GalleryScene combobox_scene(ui::Window& window, ui::App& app);
GalleryScene palette_scene(ui::Window& window, ui::App& app);
GalleryScene editor_scene(ui::Window& window, ui::App& app);

// Set by scenes whose journeys press Escape themselves: a probed gallery then quits on Ctrl+Q instead.
inline bool scene_keeps_escape = false;

} // namespace vh::primitives::gallery
