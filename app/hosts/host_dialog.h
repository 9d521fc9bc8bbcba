// The host dialog: creates a saved host or edits one. Its form checks the fields, builds the host record and writes
// it as one vault item; a failed write keeps the dialog open with what was typed and shows the error under the form.
#pragma once

#include "app/vault/records.h"
#include "app/vault_lists/form_fields.h"
#include "primitives/dialog/dialog_handle.h"
#include "primitives/form/form_controller.h"
#include "ui/lists.h"
#include "ui/window.h"

#include <memory>
#include <optional>

namespace vh::app {

struct HostEditTarget {
    SshHost host;
    Uuid id;
};
// Shared by the hosts view and its dialog: none creates a host.
using HostEditCell = std::shared_ptr<std::optional<HostEditTarget>>;

using HostForm = primitives::FormController<HostFormField, HostFormValues>;

// The form's first values: the edited host's, or empty ones with the group given and the profile mode when the
// vault has profiles. An edited host's own group wins over `group`.
HostFormValues host_form_initial_values(const std::optional<HostEditTarget>& editing, std::optional<Uuid> group,
                                        bool has_identities);

class HostDialog {
public:
    HostDialog(primitives::DialogHandle<HostDialog> dialog, HostEditCell editing, std::optional<Uuid> group,
               ui::Context<HostDialog>& cx);

    ui::FocusHandle focus_handle() const { return m_focus; }
    const ui::Entity<HostForm>& form() const { return m_form; }
    // Typed values differ from those the dialog opened with (a click beside it then keeps it open).
    bool has_typed_input(ui::App& app) const { return m_form.read(app).is_dirty(); }
    bool editing() const { return m_editing && m_editing->has_value(); }

    void save(ui::Context<HostDialog>& cx);
    ui::AnyElement render(ui::Window& window, ui::Context<HostDialog>& cx);

private:
    ui::Entity<HostForm> m_form;
    primitives::DialogHandle<HostDialog> m_dialog;
    HostEditCell m_editing;
    ui::FocusHandle m_focus;
    ui::ScrollHandle m_scroll;
    ui::Subscription m_form_observer;
};

} // namespace vh::app
