// The program's entry: file logging, crash reporting, then the UI application with the embedded assets.
#pragma once

namespace vh::app {

// Runs the program; returns when the application has quit.
void app_main();

} // namespace vh::app
