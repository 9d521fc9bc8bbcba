// The default key maps of the two text fields: 38 bindings in "SingleLineInput" and 49 in "TextArea". The
// application adds them each time it applies its key bindings (after clearing the keymap, so never twice).
#pragma once

#include "ui/keymap.h"

#include <vector>

namespace vh::ui {
class App;
}

namespace vh::primitives {

std::vector<ui::KeyBinding> single_line_input_key_bindings();
std::vector<ui::KeyBinding> text_area_key_bindings();

// Add the table to the app's keymap (which refreshes the windows).
void single_line_input_bindings(ui::App& app);
void text_area_bindings(ui::App& app);

} // namespace vh::primitives
