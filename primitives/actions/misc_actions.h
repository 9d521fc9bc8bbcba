// Tab focus cycling, the devtools toggle (registered only) and the command palette's toggle, which the palette's
// global listener handles.
#pragma once

#include "ui/action.h"

#include <string_view>

namespace vh::primitives {

struct TabNext : ui::ActionOf<TabNext> {
    static constexpr std::string_view action_name = "primitives_tab_focus::TabNext";
};
struct TabPrev : ui::ActionOf<TabPrev> {
    static constexpr std::string_view action_name = "primitives_tab_focus::TabPrev";
};
struct ToggleDevtools : ui::ActionOf<ToggleDevtools> {
    static constexpr std::string_view action_name = "primitives_devtools::ToggleDevtools";
};
struct ToggleCmdk : ui::ActionOf<ToggleCmdk> {
    static constexpr std::string_view action_name = "app::ToggleCmdk";
};

} // namespace vh::primitives
