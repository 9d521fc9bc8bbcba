// The identity dialog: creates or edits a login profile (a name, a username and optionally a password or a saved
// SSH key). Saving writes one vault item; a failed write keeps the dialog open with the error under the form.
#pragma once

#include "app/keychain/keychain_view.h"
#include "app/vault_lists/form_fields.h"
#include "app/vault_lists/select_options.h"
#include "primitives/dialog/dialog_handle.h"
#include "primitives/form/form_controller.h"
#include "ui/window.h"

#include <optional>

namespace vh::app {

using IdentityForm = primitives::FormController<IdentityFormField, IdentityFormValues>;

// The form's first values: empty in mode None for a new profile; for a saved one its texts, and mode Key when it
// names a key, else Password when it has a password, else None.
IdentityFormValues identity_initial_values(const std::optional<EditingIdentity>& editing);

class IdentityDialog {
public:
    IdentityDialog(primitives::DialogHandle<IdentityDialog> dialog, std::optional<EditingIdentity> editing,
                   ui::Context<IdentityDialog>& cx);

    ui::FocusHandle focus_handle() const { return m_focus; }
    const ui::Entity<IdentityForm>& form() const { return m_form; }
    // Typed values differ from those the dialog opened with (a click beside it then keeps it open).
    bool has_typed_input(ui::App& app) const { return m_form.read(app).is_dirty(); }
    const ui::Entity<primitives::SelectState<ProfileAuthMode>>& auth_mode_select() const { return m_auth_mode; }
    const ui::Entity<primitives::SelectState<KeyOption>>& key_select() const { return m_key; }
    bool editing() const { return m_editing.has_value(); }
    void save(ui::Context<IdentityDialog>& cx);

    ui::AnyElement render(ui::Window& window, ui::Context<IdentityDialog>& cx);

private:
    primitives::DialogHandle<IdentityDialog> m_dialog;
    std::optional<EditingIdentity> m_editing;
    ui::Entity<IdentityForm> m_form;
    ui::Entity<primitives::SelectState<ProfileAuthMode>> m_auth_mode;
    ui::Entity<primitives::SelectState<KeyOption>> m_key;
    ui::FocusHandle m_focus;
    ui::ScrollHandle m_scroll;
    ui::Subscription m_form_observer;
};

ui::Entity<IdentityDialog> new_identity_dialog(primitives::DialogHandle<IdentityDialog> dialog,
                                               std::optional<EditingIdentity> editing, ui::Window& window,
                                               ui::App& app);

} // namespace vh::app
