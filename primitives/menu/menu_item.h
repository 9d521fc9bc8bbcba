// Menu entries of the context and dropdown menus: an item (label builders, an optional shortcut hint, a disabled
// flag, a click handler) or a separator. Label children are built on demand, so each render builds them afresh.
#pragma once

#include "ui/element.h"

#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vh::primitives {

using MenuChildBuilder = std::function<ui::AnyElement()>;

struct MenuItem {
    std::string label;
    std::optional<std::string> shortcut;
    bool disabled { false };
    std::function<void(ui::Window&, ui::App&)> on_click;
    std::vector<MenuChildBuilder> label_children;
};

struct MenuSeparator {};

using MenuEntry = std::variant<MenuItem, MenuSeparator>;

MenuItem menu_item_new();
// Adds a child that shows `text` to the item's label.
MenuItem menu_item_label(MenuItem item, const char* text);

} // namespace vh::primitives
