#include "app/hosts/install_key_dialog.h"

#include "app/vault_lists/row_data.h"
#include "app/components/auth_inputs.h"
#include "app/components/app_button.h"
#include "app/components/confirm.h"
#include "app/components/dialog_header.h"
#include "app/components/form_elements.h"
#include "app/components/scroll_lists.h"
#include "app/components/theme_access.h"
#include "app/components/toast_card.h"
#include "app/hosts/installed_key_switch.h"
#include "app/vault_lists/host_key_prompt_dialog.h"
#include "app/context/app_hosts.h"
#include "app/vault/vault_context.h"
#include "app/vault_lists/dialog_chrome.h"
#include "app/vault_lists/select_options.h"
#include "base/log.h"
#include "primitives/icon/icon.h"
#include "primitives/select/select.h"
#include "terminal_ui/text/text_utils.h"
#include "ui/div.h"
#include "ui/text.h"

#include <algorithm>

namespace vh::app {

namespace {

// What the background job needs, copied when Install Key is pressed.
struct InstallJob {
    Uuid host_id;
    Uuid key_id;
    std::string passphrase;
    std::vector<VaultEntry<SshHost>> hosts;
    std::vector<VaultEntry<SshIdentity>> identities;
    std::vector<VaultEntry<SshKey>> keys;
    std::vector<VaultEntry<SshKnownHost>> known_hosts;
};

// Whose install it is: the account in front when Install Key was pressed. Its result is told to that account, and
// the switch to the key is made in its vault, whichever account is in front when the result comes.
struct InstallOwner {
    std::string toast_owner;
    std::optional<Uuid> vault_id;
};

void show_install_toast(ui::App& app, ToastKind kind, std::string title, std::string message, std::string owner)
{
    AppToast toast;
    toast.kind = kind;
    toast.title = std::move(title);
    toast.message = std::move(message);
    toast.owner = std::move(owner);
    (void)show_app_toast(app, std::move(toast), app.active_window());
}

void report_install(ui::App& app, const Result<KeyInstallStatus>& result, bool link, const Uuid& host_id,
                    const Uuid& key_id, const InstallOwner& owner)
{
    if (!result) {
        show_install_toast(app, ToastKind::Error, "SSH key install failed", result.error().to_string(), owner.toast_owner);
        return;
    }
    bool installed = *result == KeyInstallStatus::Installed;
    auto tell = [installed, toast_owner = owner.toast_owner](uint64_t switched, ui::App& a) {
        InstallSummary summary = install_results_summary(installed ? 1 : 0, installed ? 0 : 1, 0, switched);
        show_install_toast(a, ToastKind::Success, summary.title, summary.body, toast_owner);
    };
    if (link && owner.vault_id)
        switch_to_installed_key_in(app, *owner.vault_id, { host_id }, key_id, std::move(tell));
    else
        tell(0, app);
}

ui::Task<void> install_key_task(InstallJob job, bool link, InstallOwner owner,
                                ui::WeakEntity<InstallSshKeyDialog> dialog, ui::AsyncApp cx)
{
    Uuid host_id = job.host_id;
    Uuid key_id = job.key_id;
    auto run = [job = std::move(job)]() mutable {
        std::optional<core::SecretBytes> passphrase;
        if (!job.passphrase.empty())
            passphrase = core::SecretBytes::from_text(job.passphrase);
        auto result = install_public_key_blocking(job.host_id, job.key_id, std::move(passphrase),
                                                  KeyInstallLists { job.hosts, job.identities, job.keys, job.known_hosts });
        std::fill(job.passphrase.begin(), job.passphrase.end(), '\0');
        return result;
    };
    auto task = cx.background_spawn(std::move(run));
    Result<KeyInstallStatus> result = co_await std::move(task);
    log::debug("vornhale::hosts", "key install {}", result ? "ended" : "failed");
    (void)cx.update([&](ui::App& app) {
        // The result is told even when the dialog went meanwhile; the dialog only takes back its buttons.
        report_install(app, result, link, host_id, key_id, owner);
        std::optional<std::string> error;
        if (!result)
            error = result.error().to_string();
        (void)dialog.update(app, [&](InstallSshKeyDialog& d, ui::Context<InstallSshKeyDialog>& dcx) {
            d.finish_install(std::move(error), dcx);
        });
    });
}

} // namespace

std::optional<Uuid> host_connection_key(const SshHost& host, const VaultItems& items)
{
    if (auto* key = std::get_if<SshHostAuth::Key>(&host.auth.value))
        return key->key_id;
    if (auto* identity = std::get_if<SshHostAuth::Identity>(&host.auth.value))
        for (const auto& e : items.identities())
            if (e.id == identity->identity_id)
                return e.record.key_id;
    return std::nullopt;
}

bool install_needs_passphrase(const SshHost& host, const VaultItems& items)
{
    auto key_id = host_connection_key(host, items);
    if (!key_id)
        return false;
    for (const auto& e : items.keys())
        if (e.id == *key_id)
            return e.record.is_encrypted && (!e.record.passphrase || e.record.passphrase->view().empty());
    return false;
}

std::string install_key_description(const SshHost& host)
{
    return "Add a saved public key to " + truncate_with_ellipsis(host.name, 48) + " (" + truncate_with_ellipsis(host.hostname, 48)
           + ":" + std::to_string(host.port) + ").";
}

InstallSshKeyDialog::InstallSshKeyDialog(InstallKeyDialogHandle dialog, VaultEntry<SshHost> host,
                                         ui::Context<InstallSshKeyDialog>& cx)
    : m_state(InstallSshKeyState::create(std::move(host), app_vault_context(cx.app()).items())),
      m_dialog(std::move(dialog)), m_key_select(nullptr), m_passphrase(nullptr),
      m_focus(dialog_focus_handle(cx.app()))
{
    ui::App& app = cx.app();
    m_key_select = new_select_state(app, installable_key_options(m_state.key_options, m_state.selected_key));
    primitives::SingleLineInput field = new_field_input(app);
    field.placeholder = "None";
    field.masked = true;
    m_passphrase = app.new_entity<primitives::SingleLineInput>([&] { return std::move(field); });
    m_select_observer = cx.observe(m_key_select, [](InstallSshKeyDialog&, auto, auto& c) { c.notify(); });
}

void InstallSshKeyDialog::install(ui::Window& window, ui::Context<InstallSshKeyDialog>& cx)
{
    ui::App& app = cx.app();
    if (m_state.installing)
        return;
    std::optional<InstallableKeyOption> selected = m_key_select.read(app).selected;
    if (!selected) {
        m_state.message = "Select a public key to install.";
        cx.notify();
        return;
    }
    const VaultItems& items = app_vault_context(app).items();
    InstallJob job { m_state.host.id, selected->key_id, m_passphrase.read(app).text.str(), items.hosts(),
                     items.identities(), items.keys(), items.known_hosts() };
    m_state.message.reset();
    m_state.installing = true;
    m_dialog.set_dismissable(false, false, app);
    cx.notify();
    (void)window;
    InstallOwner owner { toast_owner_now(app), open_vault_id(app) };
    log::debug("vornhale::hosts", "key install started");
    app.spawn([job = std::move(job), link = m_state.link_after_install, owner = std::move(owner),
               self = cx.weak_entity()](ui::AsyncApp async) mutable {
           return install_key_task(std::move(job), link, std::move(owner), std::move(self), std::move(async));
       })
        .detach();
}

void InstallSshKeyDialog::set_link_after_install(bool value, ui::Context<InstallSshKeyDialog>& cx)
{
    if (m_state.installing)
        return;
    m_state.link_after_install = value;
    cx.notify();
}

void InstallSshKeyDialog::finish_install(std::optional<std::string> error, ui::Context<InstallSshKeyDialog>& cx)
{
    ui::App& app = cx.app();
    m_state.installing = false;
    m_dialog.set_dismissable(true, true, app);
    if (error) {
        m_state.message = std::move(error);
        cx.notify();
        return;
    }
    m_dialog.close(app);
    cx.notify();
}

ui::AnyElement InstallSshKeyDialog::render(ui::Window& window, ui::Context<InstallSshKeyDialog>& cx)
{
    ui::App& app = cx.app();
    const ThemeColors& colours = theme_colors(app);
    ui::WeakEntity<InstallSshKeyDialog> self = cx.weak_entity();
    const auto& select_state = m_key_select.read(app);

    ui::Div body = ui::div().flex_col().w_full().gap(ui::rems(1)).px(ui::rems(1)).pb(ui::rems(1));
    if (m_state.message)
        std::move(body).child(form_message_text(*m_state.message, app));

    FieldLook look = style_select_field(control_size_style({}, true), false, app);
    auto select = apply_field_look(primitives::Select<InstallableKeyOption>(ui::ElementId("install-key-select"), m_key_select),
                                   look)
                      .placeholder(m_state.key_options.empty() ? "None" : "Production Ed25519");
    ui::Div key_column = ui::div()
                             .flex_col()
                             .gap(ui::rems(0.375f))
                             .child(form_field_label("Public key", false, app))
                             .child(std::move(select).into_element());
    if (select_state.selected) {
        std::string_view fp = term_ui::trim(select_state.selected->fingerprint);
        std::move(key_column).child(ui::div()
                                        .text_size(ui::rems(0.75f))
                                        .text_color(to_hsla(colours.muted_foreground))
                                        .child(ui::text(fp.empty() ? std::string("Fingerprint unavailable")
                                                                   : select_state.selected->fingerprint)));
    }
    std::move(body).child(std::move(key_column));

    bool checked = m_state.link_after_install;
    ui::Div box = ui::div()
                      .flex()
                      .items_center()
                      .justify_center()
                      .size(ui::rems(1))
                      .flex_shrink_0()
                      .rounded(4)
                      .border(1)
                      .border_color(to_hsla(checked ? colours.blue : colours.border))
                      .bg(to_hsla(checked ? colours.blue : colours.surface));
    if (checked)
        std::move(box).child(primitives::icon("check", ui::rems(0.75f), ui::Hsla { 0, 0, 1, 1 }));
    ui::Div checkbox = ui::div()
                           .id("link-after-install")
                           .flex()
                           .flex_row()
                           .gap(ui::rems(0.5f))
                           .child(ui::div().pt(ui::rems(0.125f)).child(std::move(box)))
                           .child(ui::div()
                                      .flex_col()
                                      .child(ui::div().text_size(ui::rems(0.875f)).child(
                                          ui::text("Use this key to connect after install")))
                                      .child(ui::div()
                                                 .text_size(ui::rems(0.75f))
                                                 .text_color(to_hsla(colours.muted_foreground))
                                                 .child(ui::text("Password hosts and hosts on another key will switch."))))
                           .on_click([self, checked](const ui::ClickEvent&, ui::Window& w, ui::App& a) {
                               w.stop_propagation();
                               (void)self.update(a, [&](InstallSshKeyDialog& d, auto& c) { d.set_link_after_install(!checked, c); });
                           });
    std::move(body).child(with_pointer_cursor(std::move(checkbox), app));

    if (install_needs_passphrase(m_state.host.record, app_vault_context(app).items()))
        std::move(body).child(ui::div()
                                  .flex_col()
                                  .gap(ui::rems(0.375f))
                                  .child(form_field_label("Connection key passphrase", false, app))
                                  .child(ui::view_element(ui::AnyView(m_passphrase))));

    auto dialog = m_dialog;
    bool busy = m_state.installing;
    ui::Div footer = dialog_footer_with_buttons(
        { .cancel_id = "install-key-cancel",
          .cancel_disabled = busy,
          .on_cancel = [dialog](ui::Window&, ui::App& a) { dialog.close(a); },
          .primary_id = "install-key-submit",
          .primary_label = busy ? "Installing Key..." : "Install Key",
          .primary_disabled = busy || m_state.key_options.empty(),
          .primary_spinner = busy,
          .on_primary = [self](ui::Window& w, ui::App& a) {
              (void)self.update(a, [&](InstallSshKeyDialog& d, auto& c) { d.install(w, c); });
          } },
        window, app);

    return ui::div()
        .id("install-key-dialog-content")
        .track_focus(m_focus)
        .text_color(to_hsla(colours.foreground))
        .flex_col()
        .gap(ui::rems(1))
        .child(dialog_header("server", with_alpha(colours.foreground, 0.1f), colours.foreground, "Install Public Key",
                             install_key_description(m_state.host.record), app))
        .child(dialog_scroll_body("dialog-scroll-content", std::move(body), m_scroll, window, app))
        .child(std::move(footer));
}

} // namespace vh::app
