// Addresses the workspace hands to the system browser. Some come from the server (release notes), so only web
// addresses are opened: a "file:" or custom-scheme address could start another program.
#pragma once

#include <string_view>

namespace vh::ui {
class App;
}

namespace vh::app {

// "http://" or "https://" (scheme in any letter case) followed by a host.
bool is_web_address(std::string_view address);
// Opens a web address in the browser; anything else is logged and dropped. Returns whether it was opened.
bool open_web_address(std::string_view address, ui::App& app);

} // namespace vh::app
