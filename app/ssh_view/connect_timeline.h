// The drawing of the connection steps in an SSH tab's overlay: one row per step with its round indicator, title
// and description, joined by connectors that fill as the steps complete, and the three pulsing dots of the header.
// Everything is drawn from the progress handed in; only the animations keep state, per element id.
#pragma once

#include "app/ssh_view/connection_progress.h"
#include "ui/element.h"
#include "ui/entity.h"

namespace vh::ui {
class App;
class Window;
}

namespace vh::app {

struct TimelineInputs {
    StepLookInputs looks;
    bool remote_autocomplete_enabled = false;
    std::optional<uint8_t> autocomplete_status;
};

// The animations keep their state under ids scoped to the SSH view (`view`, its entity id), so that each tab of a
// window has its own: switching tabs never carries one tab's fade or colours over to another.
ui::ElementId ssh_view_element_id(ui::EntityId view, std::string_view name);
ui::ElementId indexed_element_id(ui::EntityId view, std::string_view name, uint8_t index);

ui::AnyElement render_connect_step_row(ui::EntityId view, uint8_t index, const ConnectStep& step,
                                       const TimelineInputs& in, ui::Window& window, ui::App& app);
ui::AnyElement render_connect_step_indicator(ui::EntityId view, uint8_t index, ConnectStepLook look,
                                             std::string_view icon, ui::Window& window, ui::App& app);
ui::AnyElement render_connecting_dot(ui::EntityId view, uint8_t index, ui::Hsla colour);

// A dot's opacity at progress t (0..1) of its 1.3 s cycle.
float connecting_dot_opacity(uint8_t index, float t);

} // namespace vh::app
