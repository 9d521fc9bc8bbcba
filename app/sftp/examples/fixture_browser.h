// What the browser's example programs share: the vault items for the sshd fixture's host (its key, the host and
// its known host keys), the app's set-up for the browser, and the window's root, which draws the toast stack over
// the view as the workspace does.
#pragma once

#include "app/components/theme_access.h"
#include "app/context/shell_theme.h"
#include "app/keybindings/sftp_keys.h"
#include "app/sftp/sftp_setup.h"
#include "app/sftp/sftp_view.h"
#include "app/storage/settings.h"
#include "app/testing/shot_setup.h"
#include "app/theme/app_theme.h"
#include "app/theme/builtin_themes.h"
#include "app/vault/vault_items.h"
#include "primitives/focus/focus_trap_manager.h"
#include "primitives/overlay/layer_container.h"
#include "primitives/overlay/toast_layer.h"
#include "primitives/text/text_bindings.h"
#include "vornhale_core/testing/sshd_fixture.h"

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

namespace vh::app::testing {

struct FixtureVault {
    VaultItems items;
    Uuid key_id, host_id;
};
// The fixture's host as the saved host "fixture", signing in with a key made in `dir` and authorised there; none
// (and a line on stderr) when that fails.
inline std::optional<FixtureVault> fixture_vault(core::testing::SshdServer& sshd, const std::filesystem::path& dir)
{
    auto key = core::testing::make_client_key(dir, "ed25519");
    if (!key || !sshd.authorize(*key)) {
        std::fprintf(stderr, "client key failed\n");
        return std::nullopt;
    }
    FixtureVault out { {}, Uuid::new_v4(), Uuid::new_v4() };
    SshKey k;
    k.name = "fixture key";
    k.private_key = key->private_key;
    out.items.put_record(out.key_id, k);
    SshHost host;
    host.name = "fixture";
    host.hostname = sshd.host();
    host.port = sshd.port();
    host.auth.value = SshHostAuth::Key { out.key_id, sshd.user() };
    out.items.put_record(out.host_id, host);
    for (const auto& e : sshd.known_hosts())
        out.items.put_record(Uuid::new_v4(), SshKnownHost { e.host, e.port, e.key_type, e.fingerprint });
    return out;
}

// Assets, the theme (the questions' panels in the window's theme too, as the program draws them), the toast layer,
// tab focus, the browser's editor hook (files open in editor windows) and its keys.
inline void set_up_browser_app(ui::App& app, WindowAppearance appearance, VaultItems items)
{
    load_shot_assets(app);
    auto theme = default_theme_ref(appearance);
    app.set_global(AppTheme { theme, theme });
    install_widget_theme(app);
    app.set_global(std::move(items));
    primitives::ToastLayer::install(app, std::nullopt);
    primitives::install_tab_focus(app);
    install_sftp_browser(app);
    app.bind_keys(sftp::key_bindings());
    primitives::single_line_input_bindings(app);
}

struct BrowserRoot;
// The browser in a 1100 × 640 window titled `title`, its right pane connecting to the saved host `host_id`; none
// (and a line on stderr) when no window opens.
std::optional<ui::WindowHandle<BrowserRoot>> open_browser_window(ui::App& app, const char* title, const Uuid& host_id);

struct BrowserRoot {
    ui::Entity<SftpView> view;
    ui::AnyElement render(ui::Window&, ui::Context<BrowserRoot>& cx)
    {
        const ThemeColors& c = theme_colors(cx.app());
        return ui::div()
            .relative()
            .size_full()
            .font_family(std::string(default_app_font_family))
            .bg(to_hsla(c.background))
            .text_color(to_hsla(c.foreground))
            .child(ui::view_element(ui::AnyView(view)))
            .child(primitives::toast_layer_root_element());
    }
};

inline std::optional<ui::WindowHandle<BrowserRoot>> open_browser_window(ui::App& app, const char* title, const Uuid& host_id)
{
    ui::WindowOptions options;
    options.bounds = ui::Bounds { { 0, 0 }, { 1100, 640 } };
    options.title = title;
    auto handle = ui::open_window<BrowserRoot>(app, std::move(options), [](ui::Window& w, ui::App& a) {
        auto view = SftpView::create(w, a);
        return a.new_entity<BrowserRoot>([&] { return BrowserRoot { view }; });
    });
    if (!handle) {
        std::fprintf(stderr, "no window\n");
        return std::nullopt;
    }
    ui::Entity<SftpView> view = handle->root_entity()->read(app).view;
    view.update(app, [&](SftpView& v, ui::Context<SftpView>& cx) { v.connect_pane(1, host_id, cx); });
    return *handle;
}

} // namespace vh::app::testing
