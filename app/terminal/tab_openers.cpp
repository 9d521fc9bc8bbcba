#include "app/terminal/tab_openers.h"

#include "app/components/toast_card.h"
#include "app/ssh/host_auth.h"
#include "app/ssh_view/ssh_terminal_view.h"
#include "app/storage/settings_state.h"
#include "app/terminal/tab_services.h"
#include "app/terminal/terminal_component.h"
#include "base/log.h"
#include "terminal_ui/completion/sidecar_service.h"
#include "terminal_ui/runtime/local_shell.h"

namespace vh::app {

namespace {

constexpr std::string_view openers_log_target = "vornhale::components::terminal";

void show_error(ui::App& app, std::string title, std::string message)
{
    AppToast toast;
    toast.kind = ToastKind::Error;
    toast.title = std::move(title);
    toast.message = std::move(message);
    (void)show_app_toast(app, std::move(toast), app.active_window());
}

struct SshTabInputs {
    Uuid host_id;
    SshHost host;
    std::string icon;
    core::SshAuth auth;
    std::vector<core::KnownHostEntry> known_hosts;
};

Result<SshTabParts> build_ssh_tab(const std::shared_ptr<SshTabInputs>& in, std::shared_ptr<std::optional<TabId>> tab_id,
                                  const GridMetrics& metrics, ui::App& app)
{
    AppSettings settings = app.has_global<AppSettingsState>() ? app_settings(app) : AppSettings {};
    const bool completion = settings.terminal.fig_autocomplete_enabled;
    auto [updates_tx, updates_rx] = channel<SshConnectionState>();
    auto [key_tx, key_rx] = channel<uint8_t>();
    auto [companion_tx, companion_rx] = channel<uint8_t>();
    auto [wake_tx, wake_rx] = channel<term_ui::WakeSignal>();
    auto [end_tx, end_rx] = channel<StreamEnded>();

    TerminalSessionRequest request;
    request.host = in->host.hostname;
    request.port = in->host.port;
    request.auth = std::move(in->auth);
    request.known_hosts = std::move(in->known_hosts);
    request.size = { metrics.cell_width, metrics.line_height, metrics.columns, metrics.rows };
    request.remote_autocomplete_enabled = completion;
    request.companion_prompts_disabled = in->host.companion_prompt_policy == SshCompanionPromptPolicy::Never;
    request.candidate_commands = list_completion_spec_names();
    request.terminal_config = term_ui::build_engine_config(settings.terminal.scrollback_history, true);
    request.colors = terminal_color_config(terminal_colors_from_theme(app));
    request.wake = std::move(wake_tx);
    if (auto* tuned = app.try_global<SshTabSettings>())
        request.timeouts = tuned->timeouts;
    request.parse_os = parse_os_release_name;
    SshTerminalSession session
        = start_terminal_session(std::move(request), std::move(updates_tx), std::move(key_rx), std::move(companion_rx));

    auto threads = std::make_unique<SshSessionThreads>();
    threads->handle = session.handle;
    threads->helper = std::move(session.helper);
    threads->bridge = std::move(session.bridge);

    auto terminal = app.new_entity<term_ui::TerminalView>([&] {
        term_ui::TerminalView view(std::move(session.runtime), std::move(wake_rx), terminal_appearance_from_settings(app),
                                   terminal_view_options(app));
        view.set_exit_callback([end = end_tx]() mutable { (void)end.send(StreamEnded {}); });
        if (completion)
            if (auto service = term_ui::autocomplete_service_global(app))
                view.set_completion_service(*service);
        return view;
    });
    ui::FocusHandle focus = terminal.update(app, [](term_ui::TerminalView& v, auto&) { return v.focus_handle(); });

    SshTerminalViewArgs args;
    args.terminal_view = terminal;
    args.updates = std::move(updates_rx);
    args.stream_end = std::move(end_rx);
    args.host_label = std::make_shared<std::string>(in->host.hostname + ":" + std::to_string(in->host.port));
    args.host_icon = in->icon;
    args.host_name = in->host.name;
    args.hostname = in->host.hostname;
    args.port = in->host.port;
    args.host_id = in->host_id;
    args.tab_id = std::move(tab_id);
    args.host_key_decisions = std::move(key_tx);
    args.companion_decisions = std::move(companion_tx);
    args.remote_autocomplete_enabled = completion;
    args.reconnect = [](const Uuid& id, const SshHost& host, ui::App& a) { open_ssh_terminal_tab(a, id, host, true); };
    args.session = std::move(threads);
    auto view = app.new_entity<SshTerminalView>(
        [&](ui::Context<SshTerminalView>& cx) { return SshTerminalView(std::move(args), cx); });
    return SshTabParts { ui::AnyView(view), focus };
}

} // namespace

void open_ssh_terminal_tab(ui::App& app, const Uuid& host_id, const SshHost& host, bool focus_existing)
{
    auto in = std::make_shared<SshTabInputs>();
    in->host_id = host_id;
    in->host = host;
    in->icon = host.icon.value_or("server");
    const VaultItems* items = app.try_global<VaultItems>();
    Result<core::SshAuth> auth = items ? resolve_host_auth(host, items->identities(), items->keys())
                                       : Result<core::SshAuth>(fail("the vault is not open"));
    if (!auth.has_value()) {
        std::string reason = auth.error().to_string();
        log::error(openers_log_target, "Failed to resolve SSH auth for '{}': {}", host.name, reason);
        show_error(app, "Failed to resolve SSH auth for '" + host.name + "': " + reason, {});
        return;
    }
    in->auth = std::move(*auth);
    in->known_hosts = known_host_entries(items->known_hosts(), host.hostname, host.port);
    auto manager = tab_manager(app);
    if (!manager)
        return;
    SshTabRequest request;
    request.title = host.name;
    request.icon = TabIcon::host(in->icon);
    request.build = [in, cell = request.tab_id_cell](const GridMetrics& metrics, ui::App& a) {
        return build_ssh_tab(in, cell, metrics, a);
    };
    manager->update(app, [&](TabManager& tabs, ui::Context<TabManager>& cx) {
        (void)tabs.open_ssh_tab(std::move(request), focus_existing, cx);
    });
}

void open_local_terminal_tab(ui::App& app)
{
    auto manager = tab_manager(app);
    if (!manager)
        return;
    auto component = new_terminal_component(app);
    if (!component.has_value()) {
        std::string reason = component.error().to_string();
        log::error(openers_log_target, "failed to open a local terminal: {}", reason);
        show_error(app, "Could not open Terminal", reason);
        return;
    }
    // The tab's id reaches the end callback once the tab exists; a shell that ends before that closes nothing.
    auto tab_id = std::make_shared<std::optional<TabId>>();
    auto view = app.new_entity<term_ui::TerminalView>([&] {
        term_ui::TerminalView v = std::move(*component);
        v.set_exit_callback([&app, tab_id] {
            if (!*tab_id)
                return;
            // After the view's own update: the tab holds the view that runs this.
            app.defer([id = **tab_id](ui::App& a) {
                if (auto tabs = tab_manager(a))
                    tabs->update(a, [id](TabManager& m, ui::Context<TabManager>& cx) { m.close_tab(id, cx); });
            });
        });
        return v;
    });
    ui::FocusHandle focus = view.update(app, [](term_ui::TerminalView& v, auto&) { return v.focus_handle(); });
    manager->update(app, [&](TabManager& tabs, ui::Context<TabManager>& cx) {
        *tab_id = tabs.open_tab("Terminal", TabIcon::named("square-terminal"), ui::AnyView(view), focus, cx);
    });
}

std::optional<ui::Entity<term_ui::TerminalView>> active_terminal_view(ui::App& app)
{
    auto manager = tab_manager(app);
    if (!manager)
        return std::nullopt;
    const Tab* tab = manager->read(app).active_tab();
    if (!tab)
        return std::nullopt;
    if (auto terminal = tab->view.downcast<term_ui::TerminalView>())
        return terminal;
    if (auto ssh = tab->view.downcast<SshTerminalView>())
        return ssh->read(app).terminal_view();
    return std::nullopt;
}

} // namespace vh::app
