// Per-user folders of the program on Linux, in place of the Windows known folders: XDG's data home stands for
// Local AppData, $HOME for the profile folder. VORNHALE_DATA_DIR overrides the data folder (tests, portable use).
#pragma once

#include "base/result.h"

#include <filesystem>

namespace vh::platform {

// "<data home>/quillmoor/vornhale/data", where data home is $XDG_DATA_HOME or ~/.local/share.
// Not created here.
Result<std::filesystem::path> data_dir();

// "<data dir>/logs".
Result<std::filesystem::path> logs_dir();

// The user's home folder: $HOME, else the passwd entry.
Result<std::filesystem::path> home_dir();

// Creates the folder and its parents with mode 0700 where new (the data folder holds the vault database), and
// takes group and other access away from the folder itself when it already existed with them.
Result<void> create_private_dir(const std::filesystem::path& dir);

} // namespace vh::platform
