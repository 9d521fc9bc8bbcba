// Copies a text for the user and confirms it with a short toast ("Path copied", "Name copied", "Address copied").
#pragma once

#include <string>

namespace vh::ui {
class App;
class Window;
} // namespace vh::ui

namespace vh::app {

void copy_text_to_clipboard(const std::string& message, std::string text, ui::Window* window, ui::App& app);

} // namespace vh::app
