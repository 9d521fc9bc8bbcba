// The browser in a test window: the app's assets and font, the dark theme, the given vault items and a toast layer.
#pragma once

#include "app/assets/asset_source.h"
#include "app/sftp/sftp_view.h"
#include "app/storage/font_registry.h"
#include "app/theme/app_theme.h"
#include "app/vault/vault_items.h"
#include "primitives/overlay/layer_container.h"
#include "primitives/overlay/toast_layer.h"
#include "ui/div.h"
#include "ui/test/test_app.h"

#include <optional>
#include <utility>

namespace vh::app::test {

struct SftpViewWindow {
    ui::Entity<SftpView> view;
    ui::Window* window;
};

// The view with the toast stack drawn over it, as the workspace draws it, so toasts can be read off the window.
struct SftpViewWithToasts {
    ui::Entity<SftpView> view;
    ui::AnyElement render(ui::Window&, ui::Context<SftpViewWithToasts>&)
    {
        return ui::div().relative().size_full().child(ui::view_element(ui::AnyView(view))).child(primitives::toast_layer_root_element());
    }
};

inline SftpViewWindow open_sftp_view(ui::test::TestApp& t, ui::Size size, VaultItems items = {}, bool toasts = false)
{
    ui::App& a = t.app();
    install_app_asset_source(a);
    (void)load_font_family(a, default_app_font_family);
    init_theme(a, ThemeChoice {}, WindowAppearance::Dark);
    a.set_global(std::move(items));
    primitives::ToastLayer::install(a, std::nullopt);
    std::optional<ui::Entity<SftpView>> view;
    if (toasts) {
        auto h = t.open_window<SftpViewWithToasts>(size, [&](ui::Window& w, ui::App& app) {
            view = SftpView::create(w, app);
            return app.new_entity<SftpViewWithToasts>([&] { return SftpViewWithToasts { *view }; });
        });
        return { *view, h.window(a) };
    }
    auto h = t.open_window<SftpView>(size, [&](ui::Window& w, ui::App& app) {
        view = SftpView::create(w, app);
        return *view;
    });
    return { *view, h.window(a) };
}

} // namespace vh::app::test
