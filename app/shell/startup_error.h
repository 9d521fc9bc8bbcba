// The start-up error screen: when the program cannot use its data folder (the disk is full, the folder is
// read-only or unreadable), it opens a window that says what happened and where, with a Quit button, before the
// start ends, instead of ending with a line on standard error and no window. The data already in the folder is not
// changed.
#pragma once

#include "base/result.h"

#include <filesystem>
#include <optional>
#include <string>

#include "ui/element.h"

namespace vh::ui {
class App;
class Window;
}

namespace vh::app {

struct StartupError {
    std::string title;   // "Vornhale could not start"
    std::string message; // "database initialization: " and the error
    std::string advice;  // what the user can do, naming the folder
};

// The screen's texts for a database that could not be opened, created or written; `data_dir` is the folder the
// program keeps its data in (none when it could not be resolved).
StartupError database_startup_error(const Error& error, const std::optional<std::filesystem::path>& data_dir);

// The screen: the title, the message in a red box, the advice, and Quit, which ends the start.
ui::AnyElement startup_error_screen(const StartupError& error, ui::Window& window, ui::App& app);

// Opens the window; when it closes or Quit is clicked the start ends with the fatal error of the message (its line
// on standard error, the log and the crash record), as a start that cannot go on does.
void open_startup_error_window(ui::App& app, StartupError error);

} // namespace vh::app
