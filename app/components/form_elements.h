// Element builders many screens share: the loading spinner, the window frame around a window's whole content (the
// resize margin, rounded corners, border and shadow of a window that draws its own decorations), the error and
// success banners of forms, a form field's label and a labelled row.
#pragma once

#include "app/theme/theme.h"
#include "ui/div.h"
#include "ui/window.h"

#include <optional>
#include <string>
#include <string_view>

namespace vh::app {

struct SpinnerLook {
    std::optional<ui::Length> size;   // none: the icon's own size
    std::optional<ui::Hsla> colour;   // none: the theme's muted colour
    std::optional<ui::Length> margin_top;
};
// "loading-spinner" turning once a second (ease-in-out), in the muted colour unless the caller gives another.
ui::AnyElement loading_spinner(ui::App& app, SpinnerLook look = {});

// The invisible margin in which the pointer resizes a window that draws its own frame.
inline constexpr ui::Pixels window_frame_inset = 10;

// The resize zone under `position` in a window of `size`: corners are 1.5 × inset squares (tested only where the
// top or bottom edge is free), edges are inset-wide bands; none in the middle or on tiled edges.
std::optional<ui::ResizeEdge> resize_edge(ui::Tiling tiling, ui::Point position, ui::Pixels inset, ui::Size size);

// How the frame is drawn: a client frame needs client-side decorations on a surface with alpha (the corners and
// the margin must be see-through); anything else draws no frame.
struct WindowFrame {
    bool client { false };
    ui::Tiling tiling;
};
WindowFrame window_frame_for(ui::Window& window);

// The frame around the root: element id "window-backdrop". Sets the window's client inset (10 px with a client
// frame, else 0).
ui::AnyElement window_backdrop(ui::AnyElement content, ui::Window& window, const Rgba& border_colour);
ui::AnyElement window_backdrop_with(WindowFrame frame, ui::AnyElement content, ui::Window& window,
                                    const Rgba& border_colour);

ui::AnyElement form_message_text(std::string message, ui::App& app);
ui::AnyElement form_success_text(std::string_view message, ui::App& app);
// A field's own error line under it, in the danger colour (the form-level message is `form_message_text`).
ui::AnyElement form_field_error_text(std::string message, ui::App& app);
ui::AnyElement form_field_label(std::string label, bool required, ui::App& app);
// The same label with the marker's colour given, for the form fields' label hook of the widget theme.
ui::AnyElement form_field_label(std::string label, bool required, ui::Hsla marker);
ui::AnyElement labeled_control_row(std::string label, ui::AnyElement control);

} // namespace vh::app
