// The program's entry: file logging, crash reporting, then the UI application with the embedded assets.
#pragma once

namespace vh::app {

// Runs the program; returns the exit code once the application has quit.
int app_main();

} // namespace vh::app
