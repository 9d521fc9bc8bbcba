#include "app/shell/setup.h"

#include "app/accounts/session_manager.h"
#include "app/assets/app_assets.h"
#include "app/auth_screens/auth_screens.h"
#include "app/context/app_hosts.h"
#include "app/context/app_phase.h"
#include "app/context/auto_update_init.h"
#include "app/context/front_owner_watch.h"
#include "app/context/root_views.h"
#include "app/context/shell_theme.h"
#include "app/hosts/hosts_view.h"
#include "app/http/api.h"
#include "app/keybindings/app_menus.h"
#include "app/keybindings/global_actions.h"
#include "app/keybindings/keybinding_service.h"
#include "app/keychain/keychain_view.h"
#include "app/known_hosts/known_hosts_view.h"
#include "app/palette/palette_root.h"
#include "app/sftp/sftp_setup.h"
#include "app/shell/root.h"
#include "app/shell/startup_error.h"
#include "app/shell/ui_invoker.h"
#include "app/snippets/snippets_view.h"
#include "app/storage/database.h"
#include "app/storage/font_registry.h"
#include "app/storage/privacy_state.h"
#include "app/storage/settings_state.h"
#include "app/sync/sync_start.h"
#include "app/terminal/terminal_setup.h"
#include "app/theme/app_theme.h"
#include "app/workspace/settings_setup.h"
#include "app/workspace/syncing_watch.h"
#include "app/workspace/workspace_setup.h"
#include "base/check.h"
#include "base/log.h"
#include "http/http_client.h"
#include "platform/paths/paths.h"
#include "platform/secret_store/secret_store.h"
#include "primitives/actions/register_actions.h"
#include "primitives/focus/focus_trap_manager.h"
#include "primitives/icon/icon_root.h"
#include "primitives/overlay/toast_layer.h"
#include "primitives/overlay/tooltip_overlay.h"
#include "terminal_ui/completion/sidecar_service.h"
#include "ui/animation.h"
#include "ui/div.h"
#include "ui/transition.h"

namespace vh::app {

namespace {

// The watch of the syncing screen on show; replaced by the next one.
struct SyncingScreenWatches {
    std::shared_ptr<SyncingWatch> current;
};

struct EntranceAnimation {
    ui::Point origin; // transform origin, fractions of the content's box
    float offset { 0 };
    float start_scale { 1 };
    ui::Duration duration {};
};

// Opacity 0 to 1 while offset and scale move to 0 and 1, over the same duration.
primitives::PresenceAnimation presence(EntranceAnimation v)
{
    return [v](ui::AnyElement content, const primitives::Presence& p, ui::Window& window, ui::App&) -> ui::AnyElement {
        if (!p.visible)
            *p.linger = std::max(*p.linger, v.duration);
        window.push_element_id(p.id);
        float t = ui::use_transition_f32(window, "presence", v.duration, ui::easing::ease_out_quint,
                                         p.visible ? 1.0f : 0.0f, 0.0f);
        window.pop_element_id();
        ui::Transformation transform;
        transform.scale = v.start_scale + (1 - v.start_scale) * t;
        transform.origin_fraction = v.origin;
        transform.translate = { 0, (1 - t) * v.offset };
        return ui::div().opacity(t).transform(transform).child(std::move(content));
    };
}

const EntranceAnimation tooltip_entrance { { 0.5f, 0.5f }, -4.0f, 0.95f, std::chrono::milliseconds(150) };
const EntranceAnimation toast_entrance { { 0.5f, 1.0f }, 18.0f, 0.92f, std::chrono::milliseconds(180) };


void install_http_client(ui::App& app)
{
    if (auto base = configured_api_base_url(std::nullopt); base)
        set_api_base_url(*base);
    else
        log::warn("vornhale::main", "API base ignored: {}", base.error().to_string());
    auto client = AppHttpClient::create();
    if (!client)
        fatal("HTTP client: " + client.error().to_string());
    std::shared_ptr<HttpClient> shared = *client;
    std::weak_ptr<HttpClient> weak = shared;
    app.set_http_client<HttpClient>(shared, [weak](const std::string& url) -> Result<std::vector<uint8_t>> {
        auto c = weak.lock();
        if (!c)
            return fail("the HTTP client is gone", ErrorKind::Other);
        auto response = c->get(url, true).get();
        if (!response)
            return std::move(response).error();
        if (response->status < 200 || response->status > 299)
            return fail("HTTP status " + std::to_string(response->status), ErrorKind::Other);
        return std::move(response->body);
    });
}

void load_initial_fonts(ui::App& app)
{
    const AppSettings& settings = app_settings(app);
    std::vector<std::string> families { settings.appearance.app_font_family, settings.terminal.font_family,
                                        "Symbols Nerd Font Mono" };
    for (const auto& family : families)
        if (auto loaded = load_font_family(app, family); !loaded)
            fatal("failed to load initial fonts: " + loaded.error().to_string());
}

// The accounts state over the desktop's Secret Service, bound to the window's phase, and the root's views before
// the workspace (unless a test put its own there).
void install_accounts_and_auth(ui::App& app)
{
    std::shared_ptr<platform::SecretStore> secrets = platform::make_secret_service_store();
    if (const SecretStoreWrap* wrap = app.try_global<SecretStoreWrap>())
        secrets = wrap->wrap(std::move(secrets));
    PhaseAccess phase;
    phase.read = [](ui::App& a) { return app_phase(a); };
    phase.write = [](ui::App& a, uint8_t value) {
        // Entering the workspace from the sign-in screens fades it in through the root; the rest is immediate.
        if (value == phase_ready && app_phase(a) == phase_signed_out)
            enter_workspace_after_activation(a);
        else
            set_app_phase(a, value);
    };
    install_accounts(app, std::move(secrets), app_vault_context(app), std::move(phase));
    app.set_global(AccountsAccess {
        [](ui::App& a) { return active_account_id(a); },
        [](ui::App& a) { return unlocked_account_ids(a); },
        [](ui::App& a) { lock_all_accounts(a); },
    });
    RootViewConstructors& views = root_view_constructors(app);
    if (!views.auth_router)
        views.auth_router = auth_router_init;
    if (!views.syncing_screen)
        views.syncing_screen = [](ui::Window& window, ui::App& a) {
            ui::AnyView view = new_syncing_screen(window, a);
            // The watch moves the window on to the workspace once the first sync has ended.
            a.global<SyncingScreenWatches>().current = std::make_shared<SyncingWatch>(a);
            return view;
        };
    app.set_global(SyncingScreenWatches {});
    // The watch lives as long as its screen: a lock (or anything else that leaves the syncing phase) drops both, so
    // the end of that first sync no longer moves the window anywhere.
    app.observe_global<AppPhase>([](ui::App& a) {
           if (app_phase(a) != phase_syncing)
               a.global<SyncingScreenWatches>().current.reset();
       })
        .detach();
}

// The vault sync of the accounts: its steps reach the UI thread through the shell's invoker, paused while the UI
// thread joins the events stream's reader or the sync threads.
void install_sync(ui::App& app)
{
    VaultSyncWiring wiring;
    wiring.ui = app_ui_invoker(app).invoker();
    wiring.paused = [&app](const std::function<void()>& fn) { app_ui_invoker(app).paused(fn); };
    wiring.set_requester = [&app](std::function<void(ui::App&)> request) {
        app.set_global(VaultSyncRequester { std::move(request) });
    };
    install_vault_sync(app, std::move(wiring));
    // A step given up while the invoker was paused was a sync run's or the stream's: without it that run ended having
    // applied nothing (the first sync's syncing screen would wait for ever), so a new run makes up for it.
    app_ui_invoker(app).on_given_up([&app] { shell_request_vault_sync(app); });
}

} // namespace

void setup_application(ui::App& app)
{
    setup_application(app, std::async(std::launch::deferred, [] { return open_app_database(); }));
}

void setup_application(ui::App& app, std::future<Result<Connection>> database)
{
    install_http_client(app);

    auto connection = database.get();
    if (!connection) {
        // A full disk or a read-only data folder is the user's to fix: say so in a window, and touch nothing.
        auto dir = platform::data_dir();
        open_startup_error_window(app, database_startup_error(connection.error(), dir ? std::optional(*dir) : std::nullopt));
        return;
    }
    app.set_global(AppDatabase(std::move(*connection)));

    primitives::set_icon_root("icons");
    init_font_registry(app);
    AppHosts& hosts = app_hosts(app);
    init_app_settings(app, *hosts.settings);
    init_device_privacy(app, *hosts.privacy);
    // Before any other interceptor, so that a key another one stops still counts as activity.
    install_keystroke_activity(app);
    load_initial_fonts(app);
    (void)init_theme(app, app.platform().appearance());
    install_widget_theme(app);

    init_auto_update(app);
    term_ui::init_autocomplete_sidecar(app);

    // The widget library's actions and its tab handlers first: the key map built below names them.
    primitives::register_widget_actions();
    primitives::install_tab_focus(app);
    init_keybinding_service(app, &apply_keybindings_and_menus);
    // The synchronised preferences arrive with the vault: reload them then, with the key bindings they carry.
    app_vault_context(app).hooks.reload_settings_from_vault = [&app] { return reload_settings_and_keybindings(app); };
    register_window_actions(app);
    register_text_edit_fallbacks(app);
    install_locked_action_gate(app);
    install_app_palette(app); // the palette's toggle handler, before the key map names app::ToggleCmdk
    apply_keybindings_and_menus(app);
    install_front_owner_watch(app); // whose toasts and dialogs are drawn: the account in front's
    install_workspace(app); // the workspace shell for the root view, the updater's toasts
    install_settings_screen(app); // the settings overlay of the workspace
    install_sftp_browser(app);    // the workspace's "SFTP" tab
    install_terminal_tabs(app);   // hosts and snippets from the palette, the local-terminal action
    install_hosts_view(app);      // the vault view's hosts section
    install_known_hosts_view(app); // its known hosts section
    install_snippets_view(app);   // its snippets section
    install_keychain_view(app);   // the vault view's keychain section
    install_accounts_and_auth(app);
    install_sync(app);

    ui::WindowOptions options;
    options.bounds = ui::WindowOptions::centered(main_window_size);
    options.min_size = main_window_min_size;
    options.title = std::string(main_window_title);
    options.app_id = std::string(main_window_app_id);
    options.client_decorations = true;
    auto handle = ui::open_window<Root>(app, std::move(options), [](ui::Window& window, ui::App& a) {
        window.activate();
        (void)primitives::TooltipOverlay::install(a, presence(tooltip_entrance));
        (void)primitives::ToastLayer::install(a, presence(toast_entrance));
        return build_root_state(window, a);
    });
    if (!handle)
        fatal("failed to open the main window");
    app.set_global(MainWindowGlobal { *handle });
    app.platform().activate(true);
    log::info("vornhale::main", "main window open");
}

} // namespace vh::app
