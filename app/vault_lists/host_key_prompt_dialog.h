// The question an SSH tab or an SFTP pane asks when the server's host key is unknown or differs from the one in the
// vault: the dialog's content view, its three answers (one byte each to the waiting session thread) and the vault
// write of "Accept & Save" / "Replace Known Host".
#pragma once

#include "base/channel.h"
#include "base/result.h"
#include "base/uuid.h"
#include "primitives/dialog/dialog_handle.h"
#include "primitives/dialog/dialog_overlay.h"
#include "ui/focus.h"
#include "ui/lists.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vh::app {

class VaultContext;

enum class HostKeyDecision : uint8_t { AcceptOnce = 0, AcceptAndSave = 1, Reject = 2 };

struct HostKeyQuestion {
    std::string key_type;
    std::string fingerprint;
    std::optional<std::string> expected_fingerprint; // present: the key changed
};

// Who is being connected to, as the opener shows it.
struct HostKeyTarget {
    std::string name;     // the saved host's name
    std::string address;  // a second display text ("host:port")
    std::string hostname; // what the session connected to; saved with the key
    uint16_t port { 22 };
    std::optional<std::string> detail;
    std::optional<Uuid> host_id;
};

// The name cut to 48 characters followed by "..." when longer.
std::string host_key_host_label(std::string_view name);

class HostKeyPromptDialog;
using HostKeyDialogHandle = primitives::DialogHandle<HostKeyPromptDialog>;

// The panel an opener shows the dialog in: the themed panel, 440 px wide.
primitives::StyleHook host_key_dialog_panel_style();

class HostKeyPromptDialog {
public:
    HostKeyPromptDialog(HostKeyQuestion question, HostKeyTarget target, std::shared_ptr<bool> answered,
                        std::optional<Sender<uint8_t>> decisions, HostKeyDialogHandle handle, ui::FocusHandle focus);

    ui::FocusHandle focus_handle() const { return m_focus; }
    ui::AnyElement render(ui::Window& window, ui::Context<HostKeyPromptDialog>& cx);

    bool changed() const { return m_question.expected_fingerprint.has_value(); }
    // The button's answer: sends it (a gone session is ignored), saves the key for "Accept & Save", marks the
    // question answered and closes the dialog. A second answer does nothing.
    void answer(HostKeyDecision decision, ui::App& app);

private:
    HostKeyQuestion m_question;
    HostKeyTarget m_target;
    std::shared_ptr<bool> m_answered;
    std::optional<Sender<uint8_t>> m_decisions;
    HostKeyDialogHandle m_handle;
    ui::FocusHandle m_focus;
    ui::ScrollHandle m_scroll; // the detail rows, when the window is too short for them
};

// Stores the key as the known host for hostname, port and key type (RSA's three names count as one): the first
// stored entry of that triple is overwritten in place, any further ones are deleted in the same write.
Result<void> save_known_host(VaultContext& context, std::string_view hostname, uint16_t port,
                             std::string_view key_type, std::string_view fingerprint);

// The same on the application's vault. The answer has already gone to the session; a failed write is logged and
// shown as an error toast with the error's text.
void host_key_dialog_trust(ui::App& app, std::string_view hostname, uint16_t port, std::string_view key_type,
                           std::string_view fingerprint);

// The close handler an opener installs on its dialog handle: an unanswered close rejects; either way the answered
// cell is reset for the next question.
void host_key_dialog_dismissed(const std::shared_ptr<bool>& answered, std::optional<Sender<uint8_t>>& decisions);

} // namespace vh::app
