// The browser in a test window: the app's assets and font, the dark theme, the given vault items and a toast layer.
#pragma once

#include "app/assets/asset_source.h"
#include "app/sftp/sftp_view.h"
#include "app/storage/font_registry.h"
#include "app/theme/app_theme.h"
#include "app/vault/vault_items.h"
#include "primitives/overlay/toast_layer.h"
#include "ui/test/test_app.h"

#include <optional>
#include <utility>

namespace vh::app::test {

struct SftpViewWindow {
    ui::Entity<SftpView> view;
    ui::Window* window;
};

inline SftpViewWindow open_sftp_view(ui::test::TestApp& t, ui::Size size, VaultItems items = {})
{
    ui::App& a = t.app();
    install_app_asset_source(a);
    (void)load_font_family(a, default_app_font_family);
    init_theme(a, ThemeChoice {}, WindowAppearance::Dark);
    a.set_global(std::move(items));
    primitives::ToastLayer::install(a, std::nullopt);
    std::optional<ui::Entity<SftpView>> view;
    auto h = t.open_window<SftpView>(size, [&](ui::Window& w, ui::App& app) {
        view = SftpView::create(w, app);
        return *view;
    });
    return { *view, h.window(a) };
}

} // namespace vh::app::test
