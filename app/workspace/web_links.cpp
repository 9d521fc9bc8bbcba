/*
 * Decides by prefix and character checks whether an address may go to the system browser, and
 * hands over just those that pass.
 */
#include "app/workspace/web_links.h"

#include "base/log.h"
#include "ui/app.h"
#include "ui/platform.h"

#include <cctype>
#include <string>

namespace vh::app {

namespace {

// Only `text` is lowered, so `prefix` must be given in lower case.
bool starts_with_nocase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i])
            return false;
    return true;
}

} // namespace

bool is_web_address(std::string_view address)
{
    std::string_view rest;
    if (starts_with_nocase(address, "https://"))
        rest = address.substr(8);
    else if (starts_with_nocase(address, "http://"))
        rest = address.substr(7);
    else
        return false;
    if (rest.empty() || rest.front() == '/' )
        return false;
    // Control characters and spaces have no place in an address and could split it on its way to the browser.
    for (char c : address)
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f)
            return false;
    return true;
}

bool open_web_address(std::string_view address, ui::App& app)
{
    // The log line leaves out the refused address itself.
    if (!is_web_address(address)) {
        log::warn("vornhale::screens::app", "refused to open an address that is not http or https");
        return false;
    }
    app.platform().open_url(std::string(address));
    // True means the address was handed to the platform, not that a page loaded.
    return true;
}

} // namespace vh::app
