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

} // namespace vh::app
