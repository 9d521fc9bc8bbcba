/*
 * Puts text on the platform clipboard, then raises a toast titled with the caller's message; the
 * marked-host variant finds the host by id and goes through the same path.
 */
#include "app/sftp/clipboard_copy.h"

#include "app/components/toast_card.h"
#include "ui/app.h"
#include "ui/platform.h"

namespace vh::app {

void copy_text_to_clipboard(const std::string& message, std::string text, ui::Window* window, ui::App& app)
{
    app.platform().write_clipboard(text);
    AppToast toast;
    toast.title = message;
    (void)show_app_toast(app, std::move(toast), window);
}

void copy_marked_host_address(const std::optional<Uuid>& marked, const std::vector<HostPickerItem>& items,
                              ui::Window* window, ui::App& app)
{
    if (!marked)
        return;
    // Entries that are not hosts are passed over, and the first matching id ends the search.
    for (const auto& item : items)
        if (const auto* host = std::get_if<HostPickerItem::Host>(&item.value); host && host->id == *marked) {
            copy_text_to_clipboard("Address copied", host_address(host->host), window, app);
            return;
        }
}

} // namespace vh::app
