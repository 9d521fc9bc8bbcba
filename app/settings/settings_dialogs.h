// The two dialogs of the settings rows: "Set a PIN" (PIN and confirmation, "Save PIN" stores it and turns PIN
// unlock on) and "Reset password" (reset token, new password and confirmation, reset while this device is
// unlocked). Both are drawn over the account forms of the authentication screens and opened through the settings
// view's dialog handles. Each opening is a dialog of its own, for the account in front when it opened: what is
// typed in it, and what it does, stay that account's.
#pragma once

#include "app/auth_screens/auth_forms.h"
#include "primitives/dialog/dialog_handle.h"
#include "ui/focus.h"
#include "ui/lists.h"

namespace vh::app {

class SettingsView;

class PinUnlockDialog {
public:
    PinUnlockDialog(primitives::DialogHandle<PinUnlockDialog> dialog, ui::App& app);
    ui::FocusHandle focus_handle() const { return m_focus; }
    const FormEntity<PinUnlockField>& form() const { return m_form; }
    ui::AnyElement render(ui::Window& window, ui::Context<PinUnlockDialog>& cx);

private:
    primitives::DialogHandle<PinUnlockDialog> m_dialog;
    InputEntity m_pin;
    InputEntity m_confirm;
    FormEntity<PinUnlockField> m_form;
    ui::FocusHandle m_focus;
    ui::ScrollHandle m_scroll;
};

class PasswordResetDialog {
public:
    PasswordResetDialog(primitives::DialogHandle<PasswordResetDialog> dialog, ui::Context<PasswordResetDialog>& cx);
    ui::FocusHandle focus_handle() const { return m_focus; }
    const FormEntity<PasswordResetField>& form() const { return m_form; }
    bool done() const { return m_done; }
    ui::AnyElement render(ui::Window& window, ui::Context<PasswordResetDialog>& cx);

private:
    primitives::DialogHandle<PasswordResetDialog> m_dialog;
    InputEntity m_token;
    InputEntity m_password;
    InputEntity m_confirm;
    FormEntity<PasswordResetField> m_form;
    ui::FocusHandle m_focus;
    ui::ScrollHandle m_scroll;
    bool m_done { false };
};

// Gives the view its two dialog handles: the openers the rows call and the anchors the view draws.
void install_settings_dialogs(SettingsView& view);

} // namespace vh::app
