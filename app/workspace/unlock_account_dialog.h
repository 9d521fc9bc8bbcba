// The unlock-account dialog: unlocks another remembered account of this device from inside the workspace with its
// password or, when set up, its PIN. The account menu opens it through the shell; the forms' submit tasks (the
// password's key derivation and the PIN's Argon2id check run on the background executor) open the session and
// close the dialog.
#pragma once

#include "app/auth_screens/auth_forms.h"
#include "app/vault/account_row.h"
#include "primitives/dialog/dialog_handle.h"
#include "ui/lists.h"
#include "ui/window.h"

#include <optional>
#include <string>

namespace vh::app {

class UnlockAccountDialog {
public:
    // None when the account's row cannot be read (the dialog needs its name and avatar).
    static std::optional<ui::Entity<UnlockAccountDialog>> create(const Uuid& account_id,
                                                                 primitives::DialogHandle<UnlockAccountDialog> dialog,
                                                                 ui::App& app);

    UnlockAccountDialog(RememberedAccount account, primitives::DialogHandle<UnlockAccountDialog> dialog,
                        FormEntity<UnlockField> password_form, FormEntity<UnlockPinField> pin_form,
                        InputEntity password_input, InputEntity pin_input, bool pin_available, ui::FocusHandle focus);

    ui::FocusHandle focus_handle() const { return m_focus; }
    bool pin_mode() const { return m_pin_mode; }
    bool pin_available() const { return m_pin_available; }
    void toggle_unlock_mode(ui::Context<UnlockAccountDialog>& cx);
    // Submits the form on screen.
    void submit(ui::Context<UnlockAccountDialog>& cx);
    bool submitting(ui::App& app) const;
    // A password or PIN typed in (a click beside the dialog then keeps it open).
    bool has_typed_input(ui::App& app) const
    {
        return m_password_form.read(app).is_dirty() || m_pin_form.read(app).is_dirty();
    }

    ui::AnyElement render(ui::Window& window, ui::Context<UnlockAccountDialog>& cx);

private:
    RememberedAccount m_account;
    primitives::DialogHandle<UnlockAccountDialog> m_dialog;
    FormEntity<UnlockField> m_password_form;
    FormEntity<UnlockPinField> m_pin_form;
    InputEntity m_password_input;
    InputEntity m_pin_input;
    ui::FocusHandle m_focus;
    ui::ScrollHandle m_scroll;
    ui::Subscription m_password_observer;
    ui::Subscription m_pin_observer;
    bool m_pin_available { false };
    bool m_pin_mode { false };
    // The field shown after a switch takes the keyboard focus with the next frame.
    bool m_focus_field_pending { false };
};

// The shell's host of the dialog: an anchor bound to the shell's handle, 400 px wide, whose content is built for
// the account in `target` when the dialog opens (an empty cell builds nothing).
// The builder lives inside the handle, so it reaches the handle weakly through `link`.
ui::AnyElement unlock_dialog_anchor(const std::shared_ptr<const primitives::DialogHandle<UnlockAccountDialog>>& link,
                                    std::shared_ptr<std::optional<Uuid>> target);

} // namespace vh::app
