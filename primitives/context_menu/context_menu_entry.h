// What a context menu lists: items (the widget core's menu items), text labels and separators, plus the optional
// style hooks an application uses to restyle the panel, rows, labels and scrollbar after the built-in look.
#pragma once

#include "primitives/dialog/dialog_overlay.h"
#include "primitives/menu/menu_item.h"
#include "primitives/scroll/scrollbar_style.h"
#include "ui/div.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vh::primitives {

struct MenuLabel {
    std::string text;
    bool emphasised { false };
};

using ContextMenuEntry = std::variant<MenuItem, MenuLabel, MenuSeparator>;
using ContextMenuEntries = std::shared_ptr<const std::vector<ContextMenuEntry>>;

// Chosen by the keyboard or a click: not disabled and something to run.
bool is_actionable(const ContextMenuEntry& entry);

struct ContextMenuStyles {
    // Height of the scrolling list; none means 256 px.
    std::optional<ui::Pixels> max_height;
    std::shared_ptr<StyleHook> panel_style;
    std::shared_ptr<StyleHook> entry_style;
    std::shared_ptr<StyleHook> item_hover_style;
    std::shared_ptr<StyleHook> highlighted_style;
    std::shared_ptr<StyleHook> separator_style;
    std::shared_ptr<StyleHook> label_style;
    std::function<VerticalScrollbarStyle(ui::App&)> scrollbar_style;

    // Out of line (context_menu_view.cpp), as ContextMenu's.
    ContextMenuStyles();
    ContextMenuStyles(const ContextMenuStyles&);
    ContextMenuStyles(ContextMenuStyles&&) noexcept;
    ContextMenuStyles& operator=(const ContextMenuStyles&);
    ContextMenuStyles& operator=(ContextMenuStyles&&) noexcept;
    ~ContextMenuStyles();
};

// What a panel wrapper (an application's open and close animation) is told about the menu it wraps.
struct ContextMenuPanelContext {
    ui::ElementId focus_id;
    // A wrapper that animates the exit stores its length here; the menu waits that long before it closes.
    std::shared_ptr<ui::Duration> close_delay;
    ui::Point content_origin;
    bool open { true };
};

// Receives the panel before the list is added to it, and returns the panel to use.
using ContextMenuPanelWrapper = std::function<ui::Div(ui::Div panel, const ContextMenuPanelContext&, ui::Window&, ui::App&)>;

} // namespace vh::primitives
