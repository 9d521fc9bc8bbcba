/*
 * Builds the binding first and then checks its error field, so a text that failed to parse stops
 * here instead of reaching a caller.
 */
#include "primitives/actions/key_bindings.h"

#include "base/check.h"

#include <string>

namespace vh::primitives {

ui::KeyBinding checked_binding(std::string_view keystroke, std::unique_ptr<ui::Action> action, std::string_view context)
{
    ui::KeyBinding binding(keystroke, std::move(action), context);
    vh::check(!binding.error, "a widget key binding's keystroke or context text does not parse");
    return binding;
}

} // namespace vh::primitives
