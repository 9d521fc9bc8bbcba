// The program's own title bar: a row that moves the window when dragged with the left button, with an optional
// leading element, the caller's content and, on request, the caption buttons (minimize, maximize or restore,
// close) at its right end, whose width the content row keeps free. The buttons only draw and mark their areas as
// the window's control areas; the window carries out minimize, zoom and close.
#pragma once

#include "ui/div.h"
#include "ui/window.h"

#include <optional>
#include <vector>

namespace vh::app {

inline constexpr float caption_button_width = 36;

enum class CaptionButtonKind : uint8_t { Minimize, Restore, Maximize, Close };

// One caption button: element id "minimize", "restore", "maximize" or "close", 36 px wide, full height, the
// widget library's generic icon at 10 px in the inherited colour.
ui::AnyElement caption_button(CaptionButtonKind kind, ui::App& app);
// The group "windows-window-controls": minimize when offered; restore (maximized) or maximize when offered; close always.
ui::AnyElement window_caption_controls(bool is_maximized, const ui::WindowControls& controls, ui::App& app);
// The width the title bar keeps free for the group: 36 px for close plus 36 for each offered control.
float caption_inset(const ui::WindowControls& controls);

struct Titlebar {
    ui::ElementId id { "titlebar" };
    ui::StyleRefinement root_style;
    ui::StyleRefinement content_style;
    std::vector<ui::AnyElement> children;
    std::optional<ui::AnyElement> leading;
    bool no_caption_inset { false };
    bool window_controls { false };

    ui::AnyElement render(ui::Window& window, ui::App& app) &&;
};

// The windows' title bar look: full width, `height` high, the theme's subtle surface with a border along its bottom,
// the window controls on.
Titlebar themed_titlebar(ui::ElementId id, float height, ui::App& app);

} // namespace vh::app
