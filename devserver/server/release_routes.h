// The release API of the reference server: "releases/latest" lists the files of a releases folder as the assets of
// one release, and each asset is downloaded through a redirect, as a release host's download addresses are.
#pragma once

#include <filesystem>

namespace vh::devserver {

class DevServer;

void register_release_routes(DevServer& server, std::filesystem::path releases_dir);

} // namespace vh::devserver
