#include "app/ssh/key_install_reply.h"

#include "terminal_ui/text/text_utils.h"

namespace vh::app {

Result<KeyInstallStatus> read_key_install_reply(const ExecText& text)
{
    if (text.status != 0) {
        auto err = term_ui::trim(text.stderr_text);
        if (!err.empty())
            return fail("Could not install the SSH key: " + std::string(err));
        return fail("Could not install the SSH key on the server");
    }
    auto out = term_ui::trim(text.stdout_text);
    if (out == key_installed_marker)
        return KeyInstallStatus::Installed;
    if (out == key_already_present_marker)
        return KeyInstallStatus::AlreadyPresent;
    if (out.empty())
        return fail("The server did not report whether the SSH key was installed");
    return fail("Unexpected server response while installing the SSH key: " + std::string(out));
}

} // namespace vh::app
