// The placeholder of a list or pane with nothing to show: an optional icon on a soft badge, a title and a
// description, centred in the space available.
#pragma once

#include "ui/element.h"

#include <optional>
#include <string>

namespace vh::app {

struct Empty {
    std::optional<std::string> icon;
    std::optional<std::string> title;
    std::optional<std::string> description;

    ui::AnyElement render(ui::Window& window, ui::App& app) &&;
};

} // namespace vh::app
