// The vault conflict dialog: the blocked local version and the server's version of one item side by side (secrets
// redacted), and the three ways out: keep local, keep remote, or keep both with the local one as a new item. Each
// vault list view holds one `ConflictDialogState`, places its anchor in its tree and gives every conflicted row the
// "Resolve" button.
#pragma once

#include "app/vault/vault_context.h"
#include "app/vault/vault_sync.h"
#include "base/json.h"
#include "primitives/dialog/dialog_handle.h"
#include "ui/lists.h"
#include "ui/window.h"

#include <memory>
#include <optional>
#include <string>

namespace vh::app {

class VaultConflictDialog;

struct ConflictDialogState {
    primitives::DialogHandle<VaultConflictDialog> dialog;
    std::shared_ptr<std::optional<VaultConflictEntry>> pending_conflict =
        std::make_shared<std::optional<VaultConflictEntry>>();
    // The content builder lives in the handle, so it reaches the handle weakly through this.
    std::shared_ptr<const primitives::DialogHandle<VaultConflictDialog>> anchor_link;
};

ConflictDialogState new_conflict_dialog_state();

// The "Resolve" button of a conflicted row: fills the state's cell with the entry and opens the dialog; the click
// goes no further (the row's own click must not fire).
ui::AnyElement conflict_resolve_button(const ConflictDialogState& state, const VaultConflictEntry& entry,
                                       ui::Window& window, ui::App& app);
// The dialog's anchor, placed once in the owning view's tree on every render.
ui::AnyElement conflict_dialog_anchor(const ConflictDialogState& state);

// Replaces the value of every "password", "passphrase" and "private_key" member, at any depth, with "[redacted]".
void redact_secrets(json::Value& value);
// What a version panel shows: "Deleted", or the redacted value as JSON indented by two spaces.
std::string conflict_version_text(const std::optional<json::Value>& value);
// "The synced vault snapshot at version N."
std::string remote_version_description(int64_t version);
// The remote panel's text for a server copy this device cannot read.
inline constexpr std::string_view unreadable_remote_text = "Cannot be read on this device";

// Resolves the conflict through the vault store; a failure is logged and shown as an error toast (the row keeps
// its marker). Returns whether it succeeded.
bool apply_conflict_resolution(VaultContext& vault, const VaultConflictEntry& entry, ConflictResolution resolution,
                               ui::App& app);

class VaultConflictDialog {
public:
    VaultConflictDialog(primitives::DialogHandle<VaultConflictDialog> dialog,
                        std::shared_ptr<std::optional<VaultConflictEntry>> pending, ui::FocusHandle focus)
        : m_dialog(std::move(dialog)), m_pending(std::move(pending)), m_focus(std::move(focus))
    {
    }
    ui::FocusHandle focus_handle() const { return m_focus; }
    ui::AnyElement render(ui::Window& window, ui::Context<VaultConflictDialog>& cx);

private:
    primitives::DialogHandle<VaultConflictDialog> m_dialog;
    std::shared_ptr<std::optional<VaultConflictEntry>> m_pending;
    ui::FocusHandle m_focus;
    ui::ScrollHandle m_scroll;
};

} // namespace vh::app
