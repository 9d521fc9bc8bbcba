// The fixed list of user-visible commands that can carry a keyboard shortcut, in registry order: id, title,
// description, category, default shortcut texts and the action each dispatches.
#pragma once

#include "ui/action.h"

#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace vh::app {

struct CommandDefinition {
    std::string_view id;
    std::string_view title;
    std::string_view description;
    std::string_view category;
    std::vector<std::string_view> default_keys;
    std::unique_ptr<ui::Action> (*make_action)();
};

// The twelve commands, built on first use; the same list on every call.
std::span<const CommandDefinition> command_registry();

} // namespace vh::app
