// The code editor's default key map: 47 bindings under "Editor", of which the editing ones also require a writable
// editor and Enter, Tab and Shift+Tab a multi-line (or, for Submit, single-line) one, so the editor's modes switch
// whole groups on and off through its key context.
#pragma once

#include "ui/keymap.h"

#include <vector>

namespace vh::ui {
class App;
}

namespace vh::primitives {

std::vector<ui::KeyBinding> editor_key_bindings();
// Adds the table to the app's keymap.
void editor_bindings(ui::App& app);

} // namespace vh::primitives
