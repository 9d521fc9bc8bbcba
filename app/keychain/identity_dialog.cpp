#include "app/keychain/identity_dialog.h"

#include "app/components/app_button.h"
#include "app/components/auth_inputs.h"
#include "app/components/confirm.h"
#include "app/components/dialog_header.h"
#include "app/components/form_elements.h"
#include "app/components/scroll_lists.h"
#include "app/components/theme_access.h"
#include "app/context/app_hosts.h"
#include "app/vault_lists/dialog_chrome.h"
#include "app/vault_lists/form_records.h"
#include "app/vault_lists/save_tasks.h"
#include "primitives/form/select_binding.h"
#include "terminal_ui/text/text_utils.h"
#include "ui/div.h"
#include "ui/text.h"

namespace vh::app {

namespace {

uint8_t auth_mode_from_text(std::string_view text)
{
    if (text == "key")
        return 2;
    if (text == "password")
        return 1;
    return 0;
}

std::string auth_mode_text(uint8_t mode) { return text_of(static_cast<ProfileAuthMode>(mode > 2 ? 0 : mode)); }

ui::Task<void> identity_submit_task(IdentityFormValues values, ui::WeakEntity<IdentityForm> form, ui::AsyncApp cx,
                                    std::optional<Uuid> item_id, primitives::DialogHandle<IdentityDialog> dialog,
                                    std::optional<Uuid> vault_id)
{
    (void)cx.update([&](ui::App& app) {
        auto record = identity_from_form_values(std::move(values));
        if (!record) {
            std::string message = record.error().message();
            (void)form.update(app, [&](IdentityForm& f, ui::Context<IdentityForm>& fcx) {
                (void)f.set_field_error(IdentityFormField::Key, message, fcx);
                f.finish_submit(Error(message, ErrorKind::InvalidInput), fcx);
            });
            return;
        }
        auto saved = save_identity_record(app_vault_context(app),
                                          SaveRequest<SshIdentity, IdentityDialog> { std::move(*record), item_id, dialog, vault_id },
                                          app);
        // A failed write leaves the dialog open with what was typed and the error under the form.
        (void)form.update(app, [&](IdentityForm& f, ui::Context<IdentityForm>& fcx) {
            f.finish_submit(save_failure_for_form(saved), fcx);
        });
    });
    co_return;
}

} // namespace

IdentityFormValues identity_initial_values(const std::optional<EditingIdentity>& editing)
{
    IdentityFormValues values;
    values.password = std::string();
    if (!editing)
        return values;
    const SshIdentity& identity = editing->identity;
    values.name = identity.name;
    values.username = identity.username;
    values.password = identity.password ? std::string(*identity.password) : std::string();
    values.key = identity.key_id ? identity.key_id->to_string() : std::string();
    values.auth_mode = identity.key_id ? 2 : identity.password ? 1 : 0;
    return values;
}

IdentityDialog::IdentityDialog(primitives::DialogHandle<IdentityDialog> dialog, std::optional<EditingIdentity> editing,
                               ui::Context<IdentityDialog>& cx)
    : m_dialog(std::move(dialog)), m_editing(std::move(editing)), m_form(nullptr), m_auth_mode(nullptr), m_key(nullptr),
      m_focus(dialog_focus_handle(cx.app()))
{
    ui::App& app = cx.app();
    IdentityFormValues initial = identity_initial_values(m_editing);
    auto make_input = [&](std::string placeholder, bool masked, bool autofocus) {
        primitives::SingleLineInput input = new_field_input(app);
        input.placeholder = std::move(placeholder);
        input.masked = masked;
        input.autofocus = autofocus;
        return app.new_entity<primitives::SingleLineInput>([&] { return std::move(input); });
    };
    auto name = make_input("Production Admin", false, true);
    auto username = make_input("ubuntu", false, false);
    auto password = make_input(std::string(bullet_placeholder_8), true, false);
    primitives::SelectState<ProfileAuthMode> modes = profile_auth_mode_options();
    modes.selected = static_cast<ProfileAuthMode>(initial.auth_mode);
    m_auth_mode = new_select_state(app, std::move(modes));
    m_key = new_select_state(app, key_options(app_vault_context(app).items().keys(), "Saved SSH keys", initial.key));

    using V = IdentityFormValues;
    std::optional<Uuid> item_id = m_editing ? std::optional<Uuid>(m_editing->id) : std::nullopt;
    auto handle = m_dialog;
    // The profile goes into the vault of the account the dialog was opened for, or nowhere.
    auto submit = [item_id, handle, vault_id = open_vault_id(app_vault_context(app))](V values, ui::WeakEntity<IdentityForm> form,
                                                                                      ui::AsyncApp async) {
        return identity_submit_task(std::move(values), std::move(form), std::move(async), item_id, handle, vault_id);
    };
    auto auth_select = m_auth_mode;
    auto key_select = m_key;
    m_form = app.new_entity<IdentityForm>([&](ui::Context<IdentityForm>& fcx) {
        IdentityForm form(initial, [](IdentityFormField f) { return field_debug_name(f); });
        (void)std::move(form).on_submit(submit);
        (void)std::move(form).add_field(
            IdentityFormField::Name,
            primitives::FormFieldSpec<V>([](const V& v) { return v.name; }, [](V& v, std::string t) { v.name = std::move(t); })
                .required("Name is required")
                .input(name));
        (void)std::move(form).add_field(
            IdentityFormField::Username,
            primitives::FormFieldSpec<V>([](const V& v) { return v.username; },
                                         [](V& v, std::string t) { v.username = std::move(t); })
                .required("Username is required")
                .input(username));
        (void)std::move(form).add_field(
            IdentityFormField::AuthMode,
            primitives::FormFieldSpec<V>([](const V& v) { return auth_mode_text(v.auth_mode); },
                                         [](V& v, std::string t) { v.auth_mode = auth_mode_from_text(t); })
                .required("Select how this profile authenticates"));
        (void)std::move(form).add_field(
            IdentityFormField::Password,
            primitives::FormFieldSpec<V>([](const V& v) { return v.password.value_or(""); },
                                         [](V& v, std::string t) { v.password = std::move(t); })
                .validate([](const std::string& text, const V& v) -> std::optional<std::string> {
                    if (v.auth_mode == 1 && term_ui::trim(text).empty())
                        return std::string("Password is required for password profiles");
                    return std::nullopt;
                })
                .input(password));
        (void)std::move(form).add_field(
            IdentityFormField::Key,
            primitives::FormFieldSpec<V>([](const V& v) { return v.key; }, [](V& v, std::string t) { v.key = std::move(t); })
                .validate([](const std::string& text, const V& v) -> std::optional<std::string> {
                    if (v.auth_mode == 2 && term_ui::trim(text).empty())
                        return std::string("Select an SSH key for this profile");
                    return std::nullopt;
                }));
        IdentityForm bound = std::move(form).bind_inputs(fcx);
        primitives::bind_select<IdentityFormField, V, ProfileAuthMode>(
            bound, IdentityFormField::AuthMode, auth_select, select_field_callback<ProfileAuthMode>(SelectField::IdentityAuthMode),
            [](const ProfileAuthMode& m) { return text_of(m); }, fcx);
        primitives::bind_select<IdentityFormField, V, KeyOption>(
            bound, IdentityFormField::Key, key_select, select_field_callback<KeyOption>(SelectField::IdentityKey),
            [](const KeyOption& k) { return text_of(k); }, fcx);
        return bound;
    });
    m_form_observer = cx.observe(m_form, [](IdentityDialog&, ui::Entity<IdentityForm>, auto& c) { c.notify(); });
}

void IdentityDialog::save(ui::Context<IdentityDialog>& cx)
{
    m_form.update(cx.app(), [](IdentityForm& f, ui::Context<IdentityForm>& fcx) { (void)f.submit(fcx); });
}

ui::AnyElement IdentityDialog::render(ui::Window& window, ui::Context<IdentityDialog>& cx)
{
    ui::App& app = cx.app();
    const ThemeColors& c = theme_colors(app);
    const IdentityForm& form = m_form.read(app);
    auto self = cx.weak_entity();
    bool is_editing = m_editing.has_value();
    uint8_t mode = form.values.auth_mode;

    ui::Div body = ui::div().flex_col().gap(ui::rems(1)).px(ui::rems(1)).pb(ui::rems(1)).w_full();
    if (form.form_error)
        std::move(body).child(form_message_text(*form.form_error, app));
    std::move(body)
        .child(form.render_field(IdentityFormField::Name, "Name", app))
        .child(form.render_field(IdentityFormField::Username, "Username", app))
        .child(form.render_field(IdentityFormField::AuthMode, "Authentication", app));
    // Password and key are required by mode (their validators check it), so their markers are drawn here.
    if (mode == 1)
        std::move(body).child(form.render_field(IdentityFormField::Password, "Password", app, true));
    if (mode == 2)
        std::move(body)
            .child(form.render_field(IdentityFormField::Key, "SSH Key", app, true))
            .child(form.render_field(IdentityFormField::Password, "Password / Passphrase", app, false));

    ui::Div footer = dialog_footer_with_buttons(
        { .cancel_id = "identity-cancel",
          .on_cancel = [dialog = m_dialog](ui::Window&, ui::App& a) { dialog.close(a); },
          .primary_id = "identity-save",
          .primary_label = is_editing ? "Save changes" : "Save profile",
          .primary_disabled = form.submitting,
          .on_primary = [self](ui::Window&, ui::App& a) {
              (void)self.update(a, [](IdentityDialog& d, ui::Context<IdentityDialog>& dcx) { d.save(dcx); });
          } },
        window, app);

    return ui::div()
        .id("identity-dialog-content")
        .track_focus(m_focus)
        .text_color(to_hsla(c.foreground))
        .flex_col()
        .gap(ui::rems(1))
        .child(dialog_header("id-badge", with_alpha(c.foreground, 0.175f), c.foreground,
                             is_editing ? "Edit profile" : "Create profile",
                             is_editing ? "Update how this login profile authenticates."
                                        : "Save a reusable login profile for your hosts.",
                             app))
        .child(dialog_scroll_body("dialog-scroll-content", std::move(body), m_scroll, window, app))
        .child(std::move(footer));
}

ui::Entity<IdentityDialog> new_identity_dialog(primitives::DialogHandle<IdentityDialog> dialog,
                                               std::optional<EditingIdentity> editing, ui::Window&, ui::App& app)
{
    return app.new_entity<IdentityDialog>(
        [&](ui::Context<IdentityDialog>& cx) { return IdentityDialog(std::move(dialog), std::move(editing), cx); });
}

} // namespace vh::app
