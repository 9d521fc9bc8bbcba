// Key-binding constructors of the text widgets: one binding from a keystroke text and an action type, with the
// widget's key context fixed ("SingleLineInput", "TextArea", "Editor"). The tables that call them live with the
// widgets. Texts are literals, so one that does not parse is a programming error and stops the program.
#pragma once

#include "ui/keymap.h"

#include <memory>
#include <string_view>

namespace vh::primitives {

inline constexpr std::string_view single_line_input_context = "SingleLineInput";
inline constexpr std::string_view text_area_context = "TextArea";
inline constexpr std::string_view editor_context = "Editor";

// Checks that the keystroke and the predicate parsed.
ui::KeyBinding checked_binding(std::string_view keystroke, std::unique_ptr<ui::Action> action, std::string_view context);

template<typename A>
ui::KeyBinding single_line_binding(std::string_view keystroke)
{
    return checked_binding(keystroke, std::make_unique<A>(), single_line_input_context);
}

template<typename A>
ui::KeyBinding text_area_binding(std::string_view keystroke)
{
    return checked_binding(keystroke, std::make_unique<A>(), text_area_context);
}

template<typename A>
ui::KeyBinding editor_binding(std::string_view keystroke)
{
    return checked_binding(keystroke, std::make_unique<A>(), editor_context);
}

} // namespace vh::primitives
