#include "app/keychain/install_hosts_dialog.h"

#include "app/vault_lists/row_data.h"
#include "app/components/auth_inputs.h"
#include "app/components/app_button.h"
#include "app/components/confirm.h"
#include "app/components/controls.h"
#include "app/components/dialog_header.h"
#include "app/components/form_elements.h"
#include "app/components/scroll_lists.h"
#include "app/components/theme_access.h"
#include "app/components/toast_card.h"
#include "app/hosts/install_key_dialog.h"
#include "app/hosts/installed_key_switch.h"
#include "app/keychain/keychain_view.h"
#include "app/context/app_hosts.h"
#include "app/storage/settings_state.h"
#include "app/vault/vault_context.h"
#include "app/vault_lists/dialog_chrome.h"
#include "primitives/icon/icon.h"
#include "primitives/overlay/tooltip_view.h"
#include "terminal_ui/text/text_utils.h"
#include "ui/div.h"
#include "ui/text.h"

#include <algorithm>

namespace vh::app {

namespace {

// What one host's job needs; the lists are the copies taken when the run started.
struct InstallRun {
    std::vector<Uuid> host_ids;
    Uuid key_id;
    std::string passphrase;
    std::vector<VaultEntry<SshHost>> hosts;
    std::vector<VaultEntry<SshIdentity>> identities;
    std::vector<VaultEntry<SshKey>> keys;
    std::vector<VaultEntry<SshKnownHost>> known_hosts;
};

HostKeyInstaller installer_of(ui::App& app)
{
    if (const auto* g = app.try_global<HostKeyInstallerGlobal>(); g && g->install)
        return g->install;
    return [](const Uuid& host_id, const Uuid& key_id, std::optional<core::SecretBytes> passphrase, KeyInstallLists lists) {
        return install_public_key_blocking(host_id, key_id, std::move(passphrase), lists);
    };
}

// The run holds the dialog's state to its end: its results are told, and its switch made, even when the dialog was
// closed meanwhile.
ui::Task<void> run_install_on_hosts(std::shared_ptr<InstallRun> run, HostKeyInstaller install,
                                    ui::Entity<InstallOnHostsDialog> dialog, ui::AsyncApp cx)
{
    for (const Uuid& host_id : run->host_ids) {
        (void)cx.update([&](ui::App& app) {
            (void)dialog.update(app, [&](InstallOnHostsDialog& d, auto& dcx) { d.mark_host_installing(host_id, dcx); });
        });
        auto job = [run, install, host_id]() {
            std::optional<core::SecretBytes> passphrase;
            if (!run->passphrase.empty())
                passphrase = core::SecretBytes::from_text(run->passphrase);
            // Fresh copies for each host, so one job cannot disturb the next one's lists.
            std::vector<VaultEntry<SshHost>> hosts = run->hosts;
            std::vector<VaultEntry<SshIdentity>> identities = run->identities;
            std::vector<VaultEntry<SshKey>> keys = run->keys;
            std::vector<VaultEntry<SshKnownHost>> known_hosts = run->known_hosts;
            return install(host_id, run->key_id, std::move(passphrase),
                           KeyInstallLists { hosts, identities, keys, known_hosts });
        };
        Result<KeyInstallStatus> result = co_await cx.background_spawn(std::move(job));
        (void)cx.update([&](ui::App& app) {
            (void)dialog.update(app, [&](InstallOnHostsDialog& d, auto& dcx) {
                d.record_host_result(host_id, std::move(result), dcx);
            });
        });
    }
    std::fill(run->passphrase.begin(), run->passphrase.end(), '\0');
    (void)cx.update([&](ui::App& app) {
        (void)dialog.update(app, [&](InstallOnHostsDialog& d, auto& dcx) { d.finish_install(dcx); });
    });
}

bool is_blank(std::string_view text) { return term_ui::trim(text).empty(); }

const InstallHostRow* find_row(const InstallOnHostsState& state, const Uuid& id)
{
    for (const auto& row : state.rows)
        if (row.host_id == id)
            return &row;
    return nullptr;
}

ui::AnyElement status_indicator(const InstallOnHostsState& state, const std::optional<Uuid>& current, const Uuid& id,
                                ui::App& app)
{
    const ThemeColors& c = theme_colors(app);
    if (current == id) {
        SpinnerLook look;
        look.size = ui::rems(0.75f);
        return loading_spinner(app, look);
    }
    auto it = state.results.find(id);
    if (it == state.results.end())
        return ui::div();
    if (const auto* status = std::get_if<KeyInstallStatus>(&it->second))
        return primitives::icon("check", ui::rems(0.75f),
                                to_hsla(*status == KeyInstallStatus::Installed ? c.green : c.muted_foreground));
    if (std::holds_alternative<HostInstallFailed>(it->second))
        return primitives::icon("alert-circle", ui::rems(0.75f), to_hsla(c.red));
    return ui::div();
}

} // namespace

std::string install_on_hosts_label(size_t selected, size_t started, bool installing)
{
    if (installing)
        return "Installing " + std::to_string(std::max<size_t>(started, 1)) + " of " + std::to_string(selected) + "...";
    if (selected < 2)
        return "Install Key";
    return "Install on " + std::to_string(selected) + " Hosts";
}

bool install_on_hosts_needs_passphrase(const InstallOnHostsState& state, const VaultItems& items)
{
    for (const auto& row : state.rows)
        if (row.has_known_host && state.selected.contains(row.host_id))
            if (install_needs_passphrase(row.host, items))
                return true;
    return false;
}

InstallOnHostsDialog::InstallOnHostsDialog(InstallOnHostsHandle dialog, VaultEntry<SshKey> key,
                                           ui::Context<InstallOnHostsDialog>& cx)
    : m_state(InstallOnHostsState::create(std::move(key), app_vault_context(cx.app()).items())),
      m_dialog(std::move(dialog)), m_passphrase(nullptr), m_focus(dialog_focus_handle(cx.app()))
{
    ui::App& app = cx.app();
    primitives::SingleLineInput field = new_field_input(app);
    field.placeholder = "None";
    field.masked = true;
    m_passphrase = app.new_entity<primitives::SingleLineInput>([&] { return std::move(field); });
}

void InstallOnHostsDialog::toggle_host(const Uuid& host_id, ui::Context<InstallOnHostsDialog>& cx)
{
    if (m_state.installing)
        return;
    const InstallHostRow* row = find_row(m_state, host_id);
    if (!row || !row->has_known_host)
        return;
    if (!m_state.selected.erase(host_id))
        m_state.selected.insert(host_id);
    m_state.message.reset();
    cx.notify();
}

void InstallOnHostsDialog::select_all_trusted(ui::Context<InstallOnHostsDialog>& cx)
{
    if (m_state.installing)
        return;
    m_state.selected.clear();
    for (const auto& row : m_state.rows)
        if (row.has_known_host)
            m_state.selected.insert(row.host_id);
    m_state.message.reset();
    cx.notify();
}

void InstallOnHostsDialog::clear_selection(ui::Context<InstallOnHostsDialog>& cx)
{
    if (m_state.installing)
        return;
    m_state.selected.clear();
    cx.notify();
}

void InstallOnHostsDialog::set_link_after_install(bool value, ui::Context<InstallOnHostsDialog>& cx)
{
    if (m_state.installing)
        return;
    m_state.switch_to_key = value;
    cx.notify();
}

void InstallOnHostsDialog::start_install(ui::Context<InstallOnHostsDialog>& cx)
{
    ui::App& app = cx.app();
    if (m_state.installing)
        return;
    if (is_blank(m_state.install_key.record.public_key)) {
        m_state.message = "This SSH key does not include a public key.";
        cx.notify();
        return;
    }
    auto run = std::make_shared<InstallRun>();
    for (const auto& row : m_state.rows)
        if (row.has_known_host && m_state.selected.contains(row.host_id))
            run->host_ids.push_back(row.host_id);
    if (run->host_ids.empty()) {
        m_state.message = "Select at least one trusted host.";
        cx.notify();
        return;
    }
    run->key_id = m_state.install_key.id;
    run->passphrase = m_passphrase.read(app).text.str();
    const VaultItems& items = app_vault_context(app).items();
    run->hosts = items.hosts();
    run->identities = items.identities();
    run->keys = items.keys();
    run->known_hosts = items.known_hosts();

    m_state.message.reset();
    m_state.installing = true;
    m_state.results.clear();
    m_current.reset();
    m_dialog.set_dismissable(false, false, app);
    cx.notify();
    m_toast_owner = toast_owner_now(app);
    m_vault_id = open_vault_id(app);
    app.spawn([run, install = installer_of(app), self = cx.entity()](ui::AsyncApp async) mutable {
           return run_install_on_hosts(std::move(run), std::move(install), std::move(self), std::move(async));
       })
        .detach();
}

void InstallOnHostsDialog::mark_host_installing(const Uuid& host_id, ui::Context<InstallOnHostsDialog>& cx)
{
    m_current = host_id;
    cx.notify();
}

void InstallOnHostsDialog::record_host_result(const Uuid& host_id, Result<KeyInstallStatus> result,
                                              ui::Context<InstallOnHostsDialog>& cx)
{
    if (m_current == host_id)
        m_current.reset();
    if (result)
        m_state.results[host_id] = *result;
    else
        m_state.results[host_id] = HostInstallFailed { result.error().to_string() };
    cx.notify();
}

void InstallOnHostsDialog::finish_install(ui::Context<InstallOnHostsDialog>& cx)
{
    ui::App& app = cx.app();
    m_current.reset();
    m_dialog.set_dismissable(true, true, app);
    // The switch belongs to the vault the run started in; while another account is in front it waits for that vault.
    bool vault_open = !m_vault_id || open_vault_id(app) == m_vault_id;
    std::vector<Uuid> waiting_ids;
    VaultContext& vault = app_vault_context(app);
    // The hosts as the vault holds them now, not the copies the dialog opened with: edits made during the run stay,
    // only the auth changes, and a host deleted meanwhile is not written back.
    auto outcome = m_state.finish_install([&](std::span<const VaultEntry<SshHost>>, std::span<const Uuid> ids,
                                              const Uuid& key_id) -> uint64_t {
        if (!vault_open) {
            waiting_ids.assign(ids.begin(), ids.end());
            return 0;
        }
        std::vector<VaultEntry<SshHost>> current = vault.items().hosts();
        return switch_hosts_to_installed_key(current, ids, key_id, vault);
    });
    auto tell = [owner = m_toast_owner, close = outcome.close](const InstallSummary& summary, ui::App& a) {
        AppToast toast;
        toast.kind = summary.success && close ? ToastKind::Success : ToastKind::Error;
        toast.title = summary.title;
        toast.message = summary.body;
        toast.owner = owner;
        (void)show_app_toast(a, std::move(toast), a.active_window());
    };
    if (waiting_ids.empty()) {
        tell(outcome.summary, app);
    } else {
        InstallCounts counts = count_install_results(m_state.rows, m_state.results);
        switch_to_installed_key_in(app, *m_vault_id, std::move(waiting_ids), m_state.install_key.id,
                                   [counts, tell, self = cx.weak_entity()](uint64_t switched, ui::App& a) {
                                       InstallSummary summary = install_results_summary(
                                           counts.installed, counts.already_present, counts.failed, switched);
                                       (void)self.update(a, [&](InstallOnHostsDialog& d, auto& dcx) {
                                           d.m_state.message = counts.failed != 0 ? std::optional(summary.body)
                                                                                  : std::nullopt;
                                           dcx.notify();
                                       });
                                       tell(summary, a);
                                   });
    }
    if (outcome.close)
        m_dialog.close(app);
    cx.notify();
}

ui::AnyElement InstallOnHostsDialog::render(ui::Window& window, ui::Context<InstallOnHostsDialog>& cx)
{
    ui::App& app = cx.app();
    const ThemeColors& c = theme_colors(app);
    auto self = cx.weak_entity();
    bool busy = m_state.installing;
    ui::Hsla muted = to_hsla(c.muted_foreground);

    ui::Div body = ui::div().flex_col().w_full().gap(ui::rems(1)).px(ui::rems(1)).pb(ui::rems(1));
    if (m_state.message)
        std::move(body).child(form_message_text(*m_state.message, app));
    if (!is_blank(m_state.install_key.record.fingerprint))
        std::move(body).child(ui::div()
                                  .text_size(ui::rems(0.75f))
                                  .text_color(muted)
                                  .font_family(app_settings(app).terminal.font_family)
                                  .child(ui::text(m_state.install_key.record.fingerprint)));

    bool any_trusted = std::ranges::any_of(m_state.rows, [](const InstallHostRow& r) { return r.has_known_host; });
    auto link = [&](std::string id, std::string label, std::function<void(InstallOnHostsDialog&, ui::Context<InstallOnHostsDialog>&)> fn) {
        ui::Div look = ui::div()
                           .id(std::move(id))
                           .text_size(ui::rems(0.75f))
                           .text_color(to_hsla(c.blue))
                           .child(ui::text(std::move(label)))
                           .on_click([self, fn = std::move(fn)](const ui::ClickEvent&, ui::Window& w, ui::App& a) {
                               w.stop_propagation();
                               (void)self.update(a, [&](InstallOnHostsDialog& d, auto& dcx) { fn(d, dcx); });
                           });
        return with_pointer_cursor(std::move(look), app);
    };
    ui::Div header = ui::div().flex().flex_row().items_center().gap(ui::rems(0.5f)).child(form_field_label("Hosts", false, app));
    if (any_trusted)
        std::move(header).child(ui::div().text_size(ui::rems(0.75f)).text_color(muted).child(
            ui::text(std::to_string(m_state.selected.size()) + " selected")));
    if (!m_state.rows.empty() && !busy)
        std::move(header).child(ui::div()
                                    .ml(ui::auto_length())
                                    .flex()
                                    .flex_row()
                                    .gap(ui::rems(0.75f))
                                    .child(link("install-select-all", "Select all",
                                                [](InstallOnHostsDialog& d, auto& dcx) { d.select_all_trusted(dcx); }))
                                    .child(link("install-select-none", "None",
                                                [](InstallOnHostsDialog& d, auto& dcx) { d.clear_selection(dcx); })));
    std::move(body).child(std::move(header));

    if (m_state.rows.empty()) {
        std::move(body).child(ui::div()
                                  .p(ui::rems(0.75f))
                                  .rounded(8)
                                  .border(1)
                                  .border_color(to_hsla(c.border))
                                  .text_size(ui::rems(0.875f))
                                  .text_color(muted)
                                  .child(ui::text("No hosts saved yet. Add a host first.")));
    } else {
        ui::Div list = ui::div().flex_col().w_full();
        bool first = true;
        for (const auto& row : m_state.rows) {
            bool ticked = row.has_known_host && m_state.selected.contains(row.host_id);
            ui::Div box = ui::div()
                              .flex()
                              .items_center()
                              .justify_center()
                              .flex_shrink_0()
                              .size(ui::rems(0.75f))
                              .rounded(2)
                              .border(1)
                              .border_color(to_hsla(ticked ? c.blue : c.border))
                              .bg(to_hsla(ticked ? c.blue : c.background))
                              .child(primitives::icon("check", ui::rems(0.5f), to_hsla(c.background)));
            ui::Div content = ui::div()
                                  .flex_1()
                                  .min_w(ui::px(0))
                                  .flex_col()
                                  .child(ui::div().truncate().font_weight(500).text_size(ui::rems(0.875f)).child(
                                      ui::text(row.host.name)))
                                  .child(ui::div().truncate().text_size(ui::rems(0.75f)).text_color(muted).child(
                                      ui::text(row.host.hostname + ":" + std::to_string(row.host.port))));
            Uuid id = row.host_id;
            bool trusted = row.has_known_host;
            ui::Div r = ui::div()
                            .id("install-host-row-" + id.to_string())
                            .w_full()
                            .flex()
                            .flex_row()
                            .items_center()
                            .gap(ui::rems(0.5f))
                            .py(ui::rems(0.5f))
                            .px(ui::rems(0.25f))
                            .child(std::move(box))
                            .child(std::move(content))
                            .child(status_indicator(m_state, m_current, id, app))
                            .on_click([self, id, busy, trusted](const ui::ClickEvent&, ui::Window& w, ui::App& a) {
                                w.stop_propagation();
                                if (busy || !trusted)
                                    return;
                                (void)self.update(a, [&](InstallOnHostsDialog& d, auto& dcx) { d.toggle_host(id, dcx); });
                            });
            if (!first)
                std::move(r).border_t(1).border_color(to_hsla(c.border));
            first = false;
            if (!trusted) {
                std::move(r).opacity(0.5f).tooltip(
                    primitives::text_tooltip("Open an SSH session and save this host's key before installing."));
                std::move(list).child(std::move(r));
            } else {
                std::move(list).child(with_pointer_cursor(std::move(r), app));
            }
        }
        // The cap is on the scrolling element itself: a box around it would let the rows run on over the switch
        // below, with nothing left for the wheel to scroll. Where the body is short, the body scrolls rather than
        // the list box shrinking under its rows.
        std::move(body).child(
            vertical_scroll_root("install-hosts-list", std::move(list).max_h(ui::rems(15)), m_scroll, window, app)
                .flex_shrink_0());
    }

    bool linked = m_state.switch_to_key;
    std::move(body).child(
        ui::div()
            .flex()
            .flex_row()
            .items_center()
            .gap(ui::rems(0.75f))
            .p(ui::rems(0.75f))
            .rounded(8)
            .border(1)
            .border_color(to_hsla(c.border))
            .child(Toggle { ui::ElementId("link-after-install"),
                            [self](bool value, ui::Window&, ui::App& a) {
                                (void)self.update(a, [&](InstallOnHostsDialog& d, auto& dcx) { d.set_link_after_install(value, dcx); });
                            },
                            linked }
                       .render(window, app))
            .child(ui::div()
                       .flex_col()
                       .child(ui::div().text_size(ui::rems(0.875f)).child(ui::text("Use this key to connect after install")))
                       .child(ui::div().text_size(ui::rems(0.75f)).text_color(muted).child(
                           ui::text("Password hosts and hosts on another key will switch.")))));

    if (install_on_hosts_needs_passphrase(m_state, app_vault_context(app).items()))
        std::move(body).child(ui::div()
                                  .flex_col()
                                  .gap(ui::rems(0.375f))
                                  .child(form_field_label("Connection key passphrase", false, app))
                                  .child(ui::view_element(ui::AnyView(m_passphrase))));

    auto dialog = m_dialog;
    size_t started = m_state.results.size() + (m_current ? 1 : 0);
    bool disabled = !any_trusted || busy || m_state.selected.empty() || is_blank(m_state.install_key.record.public_key);
    ui::Div footer = dialog_footer_with_buttons(
        { .cancel_id = "install-hosts-cancel",
          .cancel_disabled = busy,
          .on_cancel = [dialog](ui::Window&, ui::App& a) { dialog.close(a); },
          .primary_id = "install-hosts-submit",
          .primary_label = install_on_hosts_label(m_state.selected.size(), started, busy),
          .primary_disabled = disabled,
          .primary_spinner = busy,
          .on_primary = [self](ui::Window&, ui::App& a) {
              (void)self.update(a, [&](InstallOnHostsDialog& d, auto& dcx) { d.start_install(dcx); });
          } },
        window, app);

    return ui::div()
        .id("install-hosts-dialog-content")
        .track_focus(m_focus)
        .text_color(to_hsla(c.foreground))
        .flex_col()
        .gap(ui::rems(1))
        .child(dialog_header("server", with_alpha(c.foreground, 0.175f), c.foreground, "Install on Hosts",
                             "Add " + truncate_with_ellipsis(m_state.install_key.record.name, 48)
                                 + " to authorized_keys on the hosts you select.",
                             app))
        .child(dialog_scroll_body("dialog-scroll-content", std::move(body), m_body_scroll, window, app))
        .child(std::move(footer));
}

ui::Entity<InstallOnHostsDialog> new_install_on_hosts_dialog(InstallOnHostsHandle dialog, VaultEntry<SshKey> key,
                                                             ui::Window&, ui::App& app)
{
    return app.new_entity<InstallOnHostsDialog>([&](ui::Context<InstallOnHostsDialog>& cx) {
        return InstallOnHostsDialog(std::move(dialog), std::move(key), cx);
    });
}

} // namespace vh::app
