// Points the command palette's and the global actions' terminal slots at the terminal tabs: a host opens (or
// focuses) its SSH tab, a snippet goes to the active terminal, the local-terminal action opens a shell tab, and the
// tab bar's "Duplicate Tab" opens a tab like the chosen one.
#pragma once

namespace vh::ui {
class App;
}

namespace vh::app {

// Fills only the slots still empty, so tests keep their own.
void install_terminal_tabs(ui::App& app);

} // namespace vh::app
