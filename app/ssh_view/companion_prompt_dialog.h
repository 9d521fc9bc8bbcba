// The question an SSH tab asks before the shell companion is installed on a host, or after its installation or
// update failed: install (or retry), continue without it, or never ask again for this host. The decision byte
// goes back to the waiting autocomplete preparation of the session.
#pragma once

#include "app/ssh/remote_shell.h"
#include "base/channel.h"
#include "base/result.h"
#include "base/uuid.h"
#include "primitives/dialog/dialog_handle.h"
#include "ui/focus.h"

#include <memory>
#include <optional>
#include <string>

namespace vh::app {

class VaultContext;

struct CompanionPrompt {
    enum class Kind : uint8_t { InstallOffer = 0, InstallFailed = 1, UpdateFailed = 2 };
    Kind kind { Kind::InstallOffer };
    std::string error;
    std::string required_version;
    std::optional<std::string> installed_version;
};
// The prompt an update asks for; none for the updates that ask nothing.
std::optional<CompanionPrompt> companion_prompt_from_state(const SshConnectionState& state);

struct CompanionPromptTexts {
    std::string title;
    std::string description;
    std::string primary_label; // "Install" or "Retry"
};
// The host label is cut to 48 characters followed by "..." when longer.
CompanionPromptTexts companion_prompt_texts(const CompanionPrompt& prompt, std::string_view host_label);

enum class CompanionDecision : uint8_t { Install = 0, ContinueWithout = 1, NeverAsk = 2 };

class CompanionPromptDialog;
using CompanionDialogHandle = primitives::DialogHandle<CompanionPromptDialog>;

class CompanionPromptDialog {
public:
    CompanionPromptDialog(CompanionPrompt prompt, std::string host_label, std::optional<Uuid> host_id,
                          std::optional<Sender<uint8_t>> decisions, std::shared_ptr<bool> answered,
                          CompanionDialogHandle handle, ui::FocusHandle focus);

    ui::FocusHandle focus_handle() const { return m_focus; }
    ui::AnyElement render(ui::Window& window, ui::Context<CompanionPromptDialog>& cx);
    // One answer per prompt: "Never ask again" saves the host's preference first; the decision is sent even
    // when saving failed.
    void answer(CompanionDecision decision, ui::App& app);

private:
    CompanionPrompt m_prompt;
    std::string m_host_label;
    std::optional<Uuid> m_host_id;
    std::optional<Sender<uint8_t>> m_decisions;
    std::shared_ptr<bool> m_answered;
    CompanionDialogHandle m_handle;
    ui::FocusHandle m_focus;
};

// Sets the host's companion prompt policy to never; a host that is gone is not written.
Result<void> save_companion_prompt_preference(VaultContext& context, const Uuid& host_id);
void persist_companion_prompt_preference(const Uuid& host_id, ui::App& app);

} // namespace vh::app
