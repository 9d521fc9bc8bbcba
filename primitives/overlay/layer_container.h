// The elements a window places to show the app-wide overlays: "toast-container" draws the toast layer and
// "tooltip-container" the tooltip overlay, each as its only child, and nothing when its global is not installed.
#pragma once

#include "ui/element.h"

namespace vh::primitives {

ui::AnyElement toast_layer_root_element();
ui::AnyElement tooltip_overlay_root_element();

} // namespace vh::primitives
