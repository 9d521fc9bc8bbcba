// Small services around terminal tabs that other screens call: duplicating a tab, sending a snippet's text to the
// active terminal, and the names of the shipped completion specs.
#pragma once

#include "app/tabs/tab_manager.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vh::app {

// A local tab gets a new local shell; an SSH tab a second tab of its saved host (nothing when the host is gone).
void open_terminal_tab(ui::App& app, TabId id);

// The snippet's template is expanded first. With placeholders the expanded text goes to the placeholder filling
// (on the next cycle) and `run` is not used; without, with `run` it is sent as a command (a line feed added unless
// it ends in one), else pasted. False when no terminal tab is active.
bool send_snippet_to_active_terminal(ui::App& app, std::string_view text, bool run);

// Regular files named NAME.js or NAME.mjs (case-sensitive), "sidecar" left out, sorted byte-wise.
std::vector<std::string> list_completion_spec_names(const std::filesystem::path& folder);
std::vector<std::string> list_completion_spec_names();

} // namespace vh::app
