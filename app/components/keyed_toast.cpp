/*
 * Finds a toast by key in the app-wide toast layer and dismisses it; the window-id variant looks
 * the window up first and then takes the same path.
 */
#include "app/components/keyed_toast.h"

#include "primitives/overlay/toast_layer.h"
#include "ui/app.h"
#include "ui/window.h"

#include <string>

namespace vh::app {

void dismiss_keyed_toast(ui::Window&, std::string_view key, ui::App& app)
{
    const auto* global = app.try_global<primitives::ToastLayerGlobal>();
    if (!global)
        return;
    primitives::ToastKey wanted { std::string(key) };
    (void)global->layer.downgrade().update(app, [&](primitives::ToastLayer& layer, ui::Context<primitives::ToastLayer>& cx) {
        for (const auto& toast : layer.toasts) {
            if (!(toast.options.key == wanted))
                continue;
            if (!toast.closing)
                layer.dismiss(wanted, toast.id, cx);
            // Stops at the first match, so the loop does not go on over a list that `dismiss` may
            // have changed.
            return;
        }
    });
}

void toast_op_in_window(ui::App& app, uint64_t window_id, std::string_view key)
{
    if (ui::Window* window = app.window_by_id(window_id))
        dismiss_keyed_toast(*window, key, app);
}

} // namespace vh::app
