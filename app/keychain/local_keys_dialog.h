// The local SSH keys import dialog: lists the keys "Import Local" found in this computer's .ssh folder that the
// keychain lacks, and imports all of them as new key items in one vault write.
#pragma once

#include "app/keychain/local_keys.h"
#include "primitives/dialog/dialog_handle.h"
#include "ui/lists.h"
#include "ui/window.h"

#include <string>
#include <vector>

namespace vh::app {

// "Import 1 SSH key", "Import 2 SSH keys".
std::string local_keys_import_title(size_t count);

class LocalSshKeysImportDialog {
public:
    LocalSshKeysImportDialog(primitives::DialogHandle<LocalSshKeysImportDialog> dialog,
                             std::vector<LocalKeyCandidate> candidates, ui::App& app);

    ui::FocusHandle focus_handle() const { return m_focus; }
    const std::vector<LocalKeyCandidate>& candidates() const { return m_candidates; }

    // Writes every candidate as a new key; a success toasts and closes, a failure toasts and stays open.
    void import(ui::Window& window, ui::App& app);

    ui::AnyElement render(ui::Window& window, ui::Context<LocalSshKeysImportDialog>& cx);

private:
    primitives::DialogHandle<LocalSshKeysImportDialog> m_dialog;
    std::vector<LocalKeyCandidate> m_candidates;
    ui::FocusHandle m_focus;
    ui::ScrollHandle m_scroll;
};

ui::Entity<LocalSshKeysImportDialog> new_local_keys_import_dialog(
    primitives::DialogHandle<LocalSshKeysImportDialog> dialog, std::vector<LocalKeyCandidate> candidates,
    ui::Window& window, ui::App& app);

} // namespace vh::app
