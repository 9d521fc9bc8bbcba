// Enters the widget library's 106 actions into the framework's action registry, so key bindings, menus and
// lookups by name can build them. The program calls it once at start-up; later calls change nothing.
#pragma once

namespace vh::primitives {

void register_widget_actions();

} // namespace vh::primitives
