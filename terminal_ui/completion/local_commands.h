// The completion context of a local terminal: its folder, shell, completion variables and the names of every
// command on its search path. Listing the search path is the costly part, done once per PATH value per process.
#pragma once

#include "terminal_ui/completion/sidecar_protocol.h"

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vh::term_ui {

// Every entry name of every folder on the search path (":"-separated), sorted by bytes, each once. Unreadable
// folders and names that are not valid UTF-8 are skipped. Cached per exact PATH value for the process's life.
std::vector<std::string> local_command_list(const std::string& path_value);

// The context a local back end hands to completion. Only the completion variables of `env` are carried.
AutocompleteContext local_completion_context(const std::optional<std::filesystem::path>& start_directory,
                                             const std::map<std::string, std::string>& env);

} // namespace vh::term_ui
