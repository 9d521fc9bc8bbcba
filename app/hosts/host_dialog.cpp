/*
 * Builds the dialog that creates an SSH host or edits a stored one. The constructor turns the
 * vault's groups, identities and keys and the starting values into inputs and selects, then binds
 * them all to one form entity, whose values both drawing and saving go by. Pressing the primary
 * button calls save, which submits the form; the submit listener starts host_submit_task, which
 * converts the values to a record, hands it to the vault and gives the outcome back to the form. A
 * shared cell holding the optional edit target decides between create and edit, both when drawing
 * and when submitting.
 */
#include "app/hosts/host_dialog.h"

#include "app/components/auth_inputs.h"
#include "app/components/confirm.h"
#include "app/components/controls.h"
#include "app/components/dialog_header.h"
#include "app/components/field_rules.h"
#include "app/components/form_elements.h"
#include "app/components/scroll_lists.h"
#include "app/components/theme_access.h"
#include "app/context/app_hosts.h"
#include "app/vault/vault_context.h"
#include "app/vault_lists/dialog_chrome.h"
#include "app/vault_lists/form_records.h"
#include "app/vault_lists/save_tasks.h"
#include "app/vault_lists/select_options.h"
#include "primitives/form/select_binding.h"
#include "ui/div.h"

namespace vh::app {

namespace {

using V = HostFormValues;

// The builder lambda captures the local field by reference and moves it out, so it has to run once
// and before this function returns. Placeholder, mask and autofocus are set first, so the entity
// starts out with them.
ui::Entity<primitives::SingleLineInput> host_input(ui::App& app, std::string_view placeholder, bool masked = false,
                                                   bool autofocus = false)
{
    primitives::SingleLineInput field = new_field_input(app);
    field.placeholder = std::string(placeholder);
    field.masked = masked;
    field.autofocus = autofocus;
    return app.new_entity<primitives::SingleLineInput>([&] { return std::move(field); });
}

// The AuthMode field reads its value through text_of and writes it through this function, so the
// strings here have to match what text_of gives. Text that matches neither string, the empty
// string included, becomes Password without an error.
HostAuthMode auth_mode_from_text(std::string_view text)
{
    if (text == "key")
        return HostAuthMode::Key;
    if (text == "profile")
        return HostAuthMode::Profile;
    return HostAuthMode::Password;
}

// A coroutine that takes its arguments by value, so they live in its own frame however late it
// runs. The form is held weakly and the results of the updates are dropped: a form that is gone by
// then simply gets no message.
ui::Task<void> host_submit_task(V values, ui::WeakEntity<HostForm> form, ui::AsyncApp cx, HostEditCell editing,
                                primitives::DialogHandle<HostDialog> dialog, std::optional<Uuid> vault_id)
{
    (void)cx.update([&](ui::App& app) {
        std::optional<HostEditTarget> edited = *editing; // a copy: the cell may change under a later render
        // The pointer goes into the local copy above, which outlives the call; null means a new
        // host. The values are moved from here and must not be read afterwards.
        auto record = host_from_form_values(std::move(values), edited ? &edited->host : nullptr);
        std::optional<Error> failure;
        if (!record) {
            failure = record.error();
        } else {
            // The id is what ties the request to an existing item: with an edit target it is that
            // host's id, for a new host it is nullopt.
            SaveRequest<SshHost, HostDialog> request { std::move(*record),
                                                       edited ? std::optional<Uuid>(edited->id) : std::nullopt, dialog,
                                                       vault_id };
            // An empty failure means the save went through. The conversion error and the save
            // error share this one variable, so both reach finish_submit below, and so does
            // success.
            failure = save_failure_for_form(save_host_record(app_vault_context(app), std::move(request), app));
        }
        // A failure keeps the dialog open with its values and the error as the form's message.
        (void)form.update(app, [&](HostForm& f, ui::Context<HostForm>& fcx) { f.finish_submit(failure, fcx); });
    });
    // Nothing is awaited above; this statement is what makes the function a coroutine that can
    // return a Task.
    co_return;
}

// Address and port side by side; the port's error goes under the whole row, where it has room for one line.
ui::AnyElement address_and_port(const HostForm& form, ui::App& app)
{
    // The index is dereferenced unchecked, which holds because the constructor registers Port. The
    // element drawn below also needs the field's bound input, so the registration has to keep its
    // input.
    const auto& port = form.fields[*form.index_of(HostFormField::Port)];
    auto row = ui::div()
                   .flex()
                   .flex_row()
                   .gap(ui::rems(0.5f))
                   .child(ui::div().flex_1().min_w(ui::px(0)).child(
                       form.render_field(HostFormField::Address, "Hostname/IP", app)))
                   .child(ui::div()
                              .w(ui::rems(6))
                              .flex_shrink_0()
                              .flex()
                              .flex_col()
                              .child(form_field_label("Port", false, app))
                              .child(port.bound->element_for(port.error.has_value(), app)));
    // Without an error the bare row is returned; the extra column exists only to carry the error
    // line.
    if (!port.error)
        return row;
    return ui::div().flex().flex_col().child(std::move(row)).child(form_field_error_text(*port.error, app));
}

} // namespace

// Computes the values the form opens with. When the edited host has a group, that group wins over
// the one passed in.
HostFormValues host_form_initial_values(const std::optional<HostEditTarget>& editing, std::optional<Uuid> group,
                                        bool has_identities)
{
    V v;
    if (editing && editing->host.group_id)
        group = editing->host.group_id;
    // The form stores the group as text, and the empty string stands for no group; the constructor
    // tests for it before parsing the text back into an id.
    v.group = group ? group->to_string() : std::string();
    if (!editing) {
        // A new host starts on a saved profile (1) when the vault has at least one identity, else
        // on a password (0).
        v.auth_mode = has_identities ? 1 : 0;
        return v;
    }
    const SshHost& h = editing->host;
    v.name = h.name;
    v.address = h.hostname;
    v.port = std::to_string(h.port);
    std::visit(
        [&](const auto& a) {
            using A = std::decay_t<decltype(a)>;
            // The numbers set in these branches, 0 for password, 1 for profile and 2 for key, are
            // the ones render switches on and the constructor casts to HostAuthMode, so they must
            // change together. The last branch takes every remaining alternative, so a new one
            // without a username and password fails to compile there.
            if constexpr (std::is_same_v<A, SshHostAuth::Identity>) {
                v.auth_mode = 1;
                v.identity = a.identity_id.to_string();
            } else if constexpr (std::is_same_v<A, SshHostAuth::Key>) {
                v.auth_mode = 2;
                v.username = a.username;
                v.key = a.key_id.to_string();
            } else {
                v.auth_mode = 0;
                v.username = a.username;
                v.password = std::string(a.password.view());
            }
        },
        h.auth.value);
    return v;
}

// m_form starts null because the form can only be built once the inputs and selects exist. The
// editing parameter has been moved from by the time the body runs, so the body reads m_editing.
HostDialog::HostDialog(primitives::DialogHandle<HostDialog> dialog, HostEditCell editing, std::optional<Uuid> group,
                       ui::Context<HostDialog>& cx)
    : m_form(nullptr), m_dialog(std::move(dialog)), m_editing(std::move(editing)), m_focus(dialog_focus_handle(cx.app()))
{
    ui::App& app = cx.app();
    const VaultItems& items = app_vault_context(app).items();
    std::vector<VaultEntry<SshHostGroup>> groups = items.host_groups();
    std::vector<VaultEntry<SshIdentity>> identities = items.identities();
    std::vector<VaultEntry<SshKey>> keys = items.keys();
    // The same emptiness test picks the starting mode and is passed to the mode options below.
    // With no identities a new host gets mode 0 and the options get false; the two have to stay in
    // step.
    V initial = host_form_initial_values(*m_editing, group, !identities.empty());

    auto name = host_input(app, "Production", false, true);
    auto address = host_input(app, "server.example.com");
    auto port = host_input(app, "22");
    auto username = host_input(app, "ubuntu");
    auto password = host_input(app, "\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022", true);

    std::optional<Uuid> initial_group = initial.group.empty() ? std::nullopt : parse_item_id(initial.group);
    auto group_select = new_select_state(app, group_options(groups, none_option<GroupOption>("No group"), initial_group));
    auto mode_select = new_select_state(
        app, host_auth_mode_options(!identities.empty(), static_cast<HostAuthMode>(initial.auth_mode)));
    auto identity_select = new_select_state(
        app, identity_options(identities, initial.identity, to_hsla(theme_colors(app).muted_foreground)));
    auto key_select = new_select_state(app, key_options(keys, std::nullopt, initial.key));

    // The host goes into the vault of the account the dialog was opened for, or nowhere.
    auto listener = [editing = m_editing, handle = m_dialog, vault_id = open_vault_id(app_vault_context(app))](
                        V values, ui::WeakEntity<HostForm> form, ui::AsyncApp async) {
        return host_submit_task(std::move(values), std::move(form), std::move(async), editing, handle, vault_id);
    };
    using Spec = primitives::FormFieldSpec<V>;
    // Each field is a getter and setter pair over the form's values. Text fields attach their
    // entity with input; Group, AuthMode, Identity and Key have none here and get their select
    // further down.
    m_form = app.new_entity<HostForm>([&](ui::Context<HostForm>& fcx) {
        HostForm form(initial, [](HostFormField f) { return field_debug_name(f); });
        (void)std::move(form).on_submit(listener);
        (void)std::move(form).add_field(
            HostFormField::Name,
            Spec([](const V& v) { return v.name; }, [](V& v, std::string t) { v.name = std::move(t); })
                .required("Name is required")
                .input(name));
        (void)std::move(form).add_field(
            HostFormField::Address,
            Spec([](const V& v) { return v.address; }, [](V& v, std::string t) { v.address = std::move(t); })
                .required("Address is required")
                .input(address));
        (void)std::move(form).add_field(
            HostFormField::Port,
            Spec([](const V& v) { return v.port; }, [](V& v, std::string t) { v.port = std::move(t); })
                .validate(port_validator<V>())
                .input(port));
        (void)std::move(form).add_field(
            HostFormField::Group,
            Spec([](const V& v) { return v.group; }, [](V& v, std::string t) { v.group = std::move(t); }));
        (void)std::move(form).add_field(
            HostFormField::AuthMode,
            Spec([](const V& v) { return text_of(static_cast<HostAuthMode>(v.auth_mode)); },
                 [](V& v, std::string t) { v.auth_mode = static_cast<uint8_t>(auth_mode_from_text(t)); })
                .required("Select an authentication method"));
        (void)std::move(form).add_field(
            HostFormField::Identity,
            Spec([](const V& v) { return v.identity; }, [](V& v, std::string t) { v.identity = std::move(t); })
                .validate(host_profile_validator<V>()));
        (void)std::move(form).add_field(
            HostFormField::Username,
            Spec([](const V& v) { return v.username; }, [](V& v, std::string t) { v.username = std::move(t); })
                .validate(host_username_validator<V>())
                .input(username));
        (void)std::move(form).add_field(
            HostFormField::Password,
            Spec([](const V& v) { return v.password; }, [](V& v, std::string t) { v.password = std::move(t); })
                .input(password));
        (void)std::move(form).add_field(
            HostFormField::Key,
            Spec([](const V& v) { return v.key; }, [](V& v, std::string t) { v.key = std::move(t); })
                .validate(host_key_validator<V>()));
        // This consumes the form, so the selects below are bound to the returned one and not to
        // the moved-from object.
        HostForm bound = std::move(form).bind_inputs(fcx);
        primitives::bind_select<HostFormField, V, GroupOption>(
            bound, HostFormField::Group, group_select, select_field_callback<GroupOption>(SelectField::HostGroup),
            [](const GroupOption& o) { return text_of(o); }, fcx);
        // The mode travels as text: for "key" the setter yields HostAuthMode::Key and stores its
        // number in auth_mode.
        primitives::bind_select<HostFormField, V, HostAuthMode>(
            bound, HostFormField::AuthMode, mode_select, select_field_callback<HostAuthMode>(SelectField::HostAuthMode),
            [](const HostAuthMode& m) { return text_of(m); }, fcx);
        primitives::bind_select<HostFormField, V, IdentityOption>(
            bound, HostFormField::Identity, identity_select,
            select_field_callback<IdentityOption>(SelectField::HostIdentity),
            [](const IdentityOption& o) { return text_of(o); }, fcx);
        primitives::bind_select<HostFormField, V, KeyOption>(
            bound, HostFormField::Key, key_select, select_field_callback<KeyOption>(SelectField::HostKey),
            [](const KeyOption& o) { return text_of(o); }, fcx);
        return bound;
    });
    // Drawing depends on the form's mode, errors and submitting flag. Without this notify,
    // choosing another mode could leave the previous mode's fields on screen.
    m_form_observer = cx.observe(m_form, [](HostDialog&, ui::Entity<HostForm>, auto& c) { c.notify(); });
}

// Only starts the submit; the write happens in the listener's task. The result is dropped here
// because a failed save comes back through the form and is drawn from form_error.
void HostDialog::save(ui::Context<HostDialog>& cx)
{
    m_form.update(cx.app(), [](HostForm& f, ui::Context<HostForm>& fcx) { (void)f.submit(fcx); });
}

ui::AnyElement HostDialog::render(ui::Window& window, ui::Context<HostDialog>& cx)
{
    ui::App& app = cx.app();
    const ThemeColors& colours = theme_colors(app);
    const HostForm& form = m_form.read(app);
    // The save button's callback holds the dialog weakly, so a footer that is still around does
    // not keep the dialog alive.
    ui::WeakEntity<HostDialog> self = cx.weak_entity();
    bool edit = editing();
    // The cell's optional is dereferenced only behind the editing test, since it is empty for a
    // new host.
    std::optional<std::string> icon = edit ? (*m_editing)->host.icon : std::nullopt;

    // The required marker of the mode's own fields is drawn always; their labels come from the form's field.
    auto marked = [&](HostFormField field, const char* label) {
        auto index = form.index_of(field);
        const auto& entry = form.fields[*index];
        ui::Div column = ui::div().flex().flex_col().gap(ui::rems(0.375f)).child(form_field_label(label, true, app));
        // The move does not give the column away: child adds to the same object, which is used
        // again below and returned at the end.
        std::move(column).child(entry.bound->element_for(entry.error.has_value(), app));
        if (entry.error)
            std::move(column).child(form_field_error_text(*entry.error, app));
        return ui::AnyElement(std::move(column));
    };

    ui::Div body = ui::div()
                       .flex_col()
                       .w_full()
                       .gap(ui::rems(1))
                       .px(ui::rems(1))
                       .pb(ui::rems(1))
                       .child(form.render_field(HostFormField::Name, "Name", app))
                       .child(address_and_port(form, app))
                       .child(form.render_field(HostFormField::Group, "Group", app))
                       .child(form.render_field(HostFormField::AuthMode, "Authentication", app));
    // Chooses which fields are drawn and clears nothing. Going from 2 to 0 swaps the key select
    // for the password input, while the key stays in the form's values.
    switch (form.values.auth_mode) {
    case 1: std::move(body).child(marked(HostFormField::Identity, "Saved profile")); break;
    case 2:
        std::move(body).child(marked(HostFormField::Username, "Username")).child(marked(HostFormField::Key, "Saved key"));
        break;
    default:
        // Password is drawn without the required marker, in line with its registration, which has
        // neither a required rule nor a validator.
        std::move(body)
            .child(marked(HostFormField::Username, "Username"))
            .child(form.render_field(HostFormField::Password, "Password", app));
        break;
    }
    // A failed save (the disk full) is shown under the header, in view whatever the body's scroll position. Its row
    // takes at most this much of the body's height (a longer message is cut), so the footer stays in the window.
    constexpr float save_error_row_height = 60;
    // Holds no element or one, so that without an error no empty child is added to the content
    // column.
    std::vector<ui::AnyElement> save_error_row;
    if (form.form_error)
        save_error_row.push_back(ui::div()
                                     .id("host-dialog-save-error")
                                     .px(ui::rems(1))
                                     .max_h(ui::px(save_error_row_height))
                                     .overflow_hidden()
                                     .child(form_message_text(*form.form_error, app)));
    // The scroll body is told the row's upper limit, 60, even when the message is shorter, and 0
    // when there is no row.
    ui::Pixels save_error_height = form.form_error ? save_error_row_height : 0;

    // The primary button is disabled while a submit is running, so a second press cannot start
    // another save. Cancel closes through its own copy of the dialog handle.
    ui::Div footer = dialog_footer_with_buttons(
        { .cancel_id = "host-dialog-cancel",
          .on_cancel = [dialog = m_dialog](ui::Window&, ui::App& a) { dialog.close(a); },
          .primary_id = "host-dialog-save",
          .primary_label = edit ? "Save changes" : "Save host",
          .primary_disabled = form.submitting,
          .on_primary = [self](ui::Window&, ui::App& a) { (void)self.update(a, [](HostDialog& d, auto& c) { d.save(c); }); } },
        window, app);

    // The error row, body and footer are moved in, so each can be placed only once. The scroll
    // state is a member and so outlasts the elements, which are rebuilt on each render.
    return ui::div()
        .id("host-dialog-content")
        .track_focus(m_focus)
        .text_color(to_hsla(colours.foreground))
        .flex_col()
        .gap(ui::rems(1))
        // The host's own icon (an operating system's logo keeps its colours), else the server glyph.
        .child(dialog_header_with(HostIcon { icon, std::nullopt, HostIconSize::Large }.render(window, app),
                                  edit ? "Edit host" : "Create host",
                                  edit ? "Update the host details and authentication profile."
                                       : "Save a new SSH host to your vault.",
                                  app))
        .children(std::move(save_error_row))
        .child(dialog_scroll_body("dialog-scroll-content", std::move(body), m_scroll, window, app,
                                  save_error_height))
        .child(std::move(footer));
}

} // namespace vh::app
