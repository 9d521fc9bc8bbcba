// The update chip of the workspace title bar: what the updater is doing, as a small button that starts the next
// step. Built on every render of the shell from the updater's status; it keeps nothing.
#pragma once

#include "auto_update/updater/types.h"
#include "ui/element.h"

#include <cstdint>
#include <optional>
#include <string>

namespace vh::ui {
class App;
class Window;
}

namespace vh::app {

struct UpdateChipModel {
    enum class Lead : uint8_t { Spinner, Import, Alert };
    std::string label;
    Lead lead { Lead::Spinner };
    std::optional<std::string> tooltip;
    update::UpdateAction action { update::UpdateAction::None };
    friend bool operator==(const UpdateChipModel&, const UpdateChipModel&) = default;
};

// None when the status shows nothing (idle, or a check nobody asked to see).
std::optional<UpdateChipModel> update_chip_model(const update::UpdateStatus& status);

// The chip for the installed updater; none without one or when its status shows nothing.
std::optional<ui::AnyElement> update_chip(ui::Window& window, ui::App& app);

inline constexpr std::string_view update_chip_id = "update-status-chip";

} // namespace vh::app
