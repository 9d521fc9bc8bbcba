// The key dialog: generates a new key pair, imports a pasted OpenSSH private key, or edits a saved key. It shows
// the private key (concealed when the privacy setting asks, with reveal, hide and copy), the derived public key,
// its fingerprint and whether it is or will be encrypted. Key work runs through a KeyTaskExecutor (key_tasks.h).
#pragma once

#include "app/keychain/key_tasks.h"
#include "app/keychain/keychain_view.h"
#include "app/vault_lists/form_fields.h"
#include "primitives/dialog/dialog_handle.h"
#include "primitives/form/form_controller.h"
#include "primitives/select/select_state.h"
#include "primitives/text/text_area.h"
#include "ui/window.h"

#include <memory>
#include <optional>

namespace vh::app {

enum class KeyDialogMode : uint8_t { Generate = 0, Import = 1 };

using KeyForm = primitives::FormController<KeyFormField, KeyFormValues>;

// The executor key work runs on: the UI framework's background pool and UI queue, unless a test installed another.
struct KeyTaskExecutorGlobal {
    std::shared_ptr<KeyTaskExecutor> executor;
};
std::shared_ptr<KeyTaskExecutor> key_task_executor(ui::App& app);

// A deep copy of a key record.
SshKey clone_key_record(const SshKey& key);

// What the preview shows for a saved key being edited: its stored values, completed by inspecting its private key.
KeyPreview edited_key_preview(const SshKey& key);

class KeyDialogBridge;

class KeyDialog {
public:
    KeyDialog(primitives::DialogHandle<KeyDialog> dialog, std::optional<EditingKey> editing, ui::Window& window,
              ui::Context<KeyDialog>& cx);

    ui::FocusHandle focus_handle() const { return m_focus; }
    const ui::Entity<KeyForm>& form() const { return m_form; }
    // Typed values differ from those the dialog opened with (a click beside it then keeps it open).
    bool has_typed_input(ui::App& app) const { return m_form.read(app).is_dirty(); }
    const ui::Entity<primitives::SelectState<SshKeyType>>& key_type_select() const { return m_key_type; }
    bool creating() const;
    KeyDialogMode mode() const;
    bool generating() const;
    const std::optional<KeyPreview>& preview() const;
    // Whether the private key is concealed now.
    bool hidden(ui::App& app) const;

    void choose_mode(KeyDialogMode mode, ui::Context<KeyDialog>& cx);
    void generate(ui::Context<KeyDialog>& cx);
    void set_revealed(bool revealed, ui::Context<KeyDialog>& cx);
    void save(ui::Context<KeyDialog>& cx);

    ui::AnyElement render(ui::Window& window, ui::Context<KeyDialog>& cx);

private:
    primitives::DialogHandle<KeyDialog> m_dialog;
    std::shared_ptr<KeyDialogBridge> m_bridge;
    ui::Entity<KeyForm> m_form;
    ui::Entity<primitives::SelectState<SshKeyType>> m_key_type;
    ui::FocusHandle m_focus;
    ui::ScrollHandle m_scroll;
    ui::Subscription m_form_observer;
};

ui::Entity<KeyDialog> new_key_dialog(primitives::DialogHandle<KeyDialog> dialog, std::optional<EditingKey> editing,
                                     ui::Window& window, ui::App& app);

} // namespace vh::app
