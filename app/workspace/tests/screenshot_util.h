// Where the workspace tests save their screenshots: $VH_TEST_OUTPUT, else <build>/test-output.
#pragma once

#include "ui/test/test_app.h"

#include <cstdlib>
#include <filesystem>
#include <string>

namespace vh::app::testing {

// Captures the window's current frame as a PNG and returns its path, even when saving fails, since
// that result is dropped.
inline std::filesystem::path save_test_screenshot(ui::test::TestApp& t, ui::Window& window, const std::string& name)
{
    std::filesystem::path dir;
    // An empty variable counts as unset; with neither set, the folder is vornhale-test-output
    // under the system's temporary directory.
    if (const char* out = std::getenv("VH_TEST_OUTPUT"); out && *out)
        dir = out;
    else if (const char* build = std::getenv("VH_BINARY_DIR"); build && *build)
        dir = std::filesystem::path(build) / "test-output";
    else
        dir = std::filesystem::temp_directory_path() / "vornhale-test-output";
    // An existing folder is fine; failing to create one throws.
    std::filesystem::create_directories(dir);
    std::filesystem::path path = dir / (name + ".png");
    (void)t.capture_frame(window).save_png(path.string());
    return path;
}

} // namespace vh::app::testing
