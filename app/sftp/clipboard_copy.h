// Copies a text for the user and confirms it with a short toast ("Path copied", "Name copied", "Address copied").
#pragma once

#include "app/sftp/host_picker.h"

#include <optional>
#include <string>
#include <vector>

namespace vh::ui {
class App;
class Window;
} // namespace vh::ui

namespace vh::app {

void copy_text_to_clipboard(const std::string& message, std::string text, ui::Window* window, ui::App& app);

// The host picker's "Copy Address": the marked host's address, looked up in the list its menu was built from;
// nothing when the mark is not a host of that list.
void copy_marked_host_address(const std::optional<Uuid>& marked, const std::vector<HostPickerItem>& items,
                              ui::Window* window, ui::App& app);

} // namespace vh::app
