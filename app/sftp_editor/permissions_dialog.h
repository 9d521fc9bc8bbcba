// The permissions dialog the SFTP browser opens for one or more entries: owner and group from searchable lists,
// the nine access bits and the three special bits as check boxes, and the mode typed in octal, the two kept in
// step. The mode, the field's text and the saving run in the dialog's state record; saving hands the change to the
// browser's callback and closes; the browser applies it.
#pragma once

#include "app/components/dialog_records.h"
#include "primitives/combobox/combobox_view.h"
#include "primitives/dialog/dialog_handle.h"
#include "ui/focus.h"
#include "ui/lists.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vh::primitives {
class SingleLineInput;
}

namespace vh::app {


// "drwsr-Sr-T": the type letter, then read, write and execute (s/S, t/T with the special bits) per class.
std::string symbolic_mode(uint32_t mode, bool is_directory);

class PermissionsDialog {
public:
    static ui::Entity<PermissionsDialog> create(PermissionsRequest request,
                                               primitives::DialogHandle<PermissionsDialog> dialog, ui::Window& window,
                                               ui::App& app);

    void toggle_bit(uint32_t bit, ui::Context<PermissionsDialog>& cx);
    void on_numeric_mode_changed(std::string_view text, ui::Context<PermissionsDialog>& cx);
    void save(ui::Window& window, ui::Context<PermissionsDialog>& cx);
    // `save` with the numeric field's text given (Enter in the field).
    void save_typed(std::string_view typed_text, ui::Window& window, ui::Context<PermissionsDialog>& cx);
    bool changed(ui::App& app) const;
    uint32_t mode() const { return m_state.mode; }
    const ui::Entity<primitives::SingleLineInput>& numeric_input() const { return m_numeric; }
    const ui::Entity<primitives::ComboBoxState<primitives::AccountOption>>& owner_state() const { return m_owner; }
    const ui::Entity<primitives::ComboBoxState<primitives::AccountOption>>& group_state() const { return m_group; }

    ui::FocusHandle focus_handle() const { return m_focus; }
    ui::AnyElement render(ui::Window& window, ui::Context<PermissionsDialog>& cx);

private:
    explicit PermissionsDialog(ui::FocusHandle focus) : m_focus(std::move(focus)) {}

    PermissionsDialogState m_state;
    ui::Entity<primitives::ComboBoxState<primitives::AccountOption>> m_owner;
    ui::Entity<primitives::ComboBoxState<primitives::AccountOption>> m_group;
    ui::Entity<primitives::SingleLineInput> m_numeric;
    primitives::DialogHandle<PermissionsDialog> m_dialog;
    ui::FocusHandle m_focus;
    ui::ScrollHandle m_scroll;
};

// The element the browser renders for the dialog handle it keeps: the dialog anchor, whose content is made from the
// request `take_request` hands out when the dialog opens (nothing shown when it has none). To open the dialog, the
// browser stores a request where `take_request` finds it and calls `dialog->set_open(true, window, app)`.
ui::AnyElement permissions_dialog_anchor(const std::shared_ptr<const primitives::DialogHandle<PermissionsDialog>>& dialog,
                                         std::function<std::optional<PermissionsRequest>()> take_request);

} // namespace vh::app
