// The application's one modal yes-or-no question. A view keeps a `ConfirmState`, renders `Confirm` somewhere in
// its tree and calls `open_confirm`; the answer comes exactly once per request: true for Confirm, false for Cancel
// or any other way the dialog closes (its account leaving the front, for a question that is cancelled then). A
// request replaced by a newer one is never answered.
#pragma once

#include "primitives/dialog/dialog_anchor.h"
#include "ui/focus.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vh::app {

struct ConfirmOptions {
    std::optional<std::string> title {};         // none: "Are you sure?"
    std::optional<std::string> message {};       // none: empty
    std::optional<std::string> confirm_label {}; // none: "Confirm"
    bool destructive { false };
};

using ConfirmCallback = std::function<void(bool confirmed, ui::App&)>;

struct ConfirmContent {
    std::string title { "Confirm" };
    std::string message;
    std::string confirm_label { "Confirm" };
    std::string cancel_label { "Cancel" };
    std::optional<ConfirmCallback> callback;
    bool destructive { false };

    // Takes the pending callback out (at most one caller ever gets it).
    std::optional<ConfirmCallback> take_callback();
};

class ConfirmationPanel;

struct ConfirmState {
    primitives::DialogHandle<ConfirmationPanel> dialog;
    // The texts of the latest request; UI thread only.
    std::shared_ptr<ConfirmContent> content;
    // The latest request with its callback, which its panel and its dismiss handler keep: a question set aside
    // with its account answers only the one who asked it, whatever is asked through the state meanwhile.
    std::shared_ptr<std::shared_ptr<ConfirmContent>> asking = std::make_shared<std::shared_ptr<ConfirmContent>>();
    // The dialog's content builder is stored in the handle itself, so it holds the handle only weakly through this
    // (a strong copy would keep the handle alive for ever); copies of the state share it.
    std::shared_ptr<const primitives::DialogHandle<ConfirmationPanel>> anchor_link;
};

ConfirmState confirm_state_new();
void open_confirm(const ConfirmState& state, ConfirmOptions options, ui::Window& window, ui::App& app,
                  ConfirmCallback on_result);
bool confirm_is_open(const ConfirmState& state, ui::App& app);
// A focus handle that is no tab stop, for dialog content views.
ui::FocusHandle dialog_focus_handle(ui::App& app);
// Answers a pending request with false; nothing when none is pending.
void confirm_dismiss_hook(const std::shared_ptr<ConfirmContent>& content, ui::App& app);

class ConfirmationPanel {
public:
    ConfirmationPanel(primitives::DialogHandle<ConfirmationPanel> dialog, std::shared_ptr<ConfirmContent> content,
                      ui::FocusHandle focus)
        : m_dialog(std::move(dialog)), m_content(std::move(content)), m_focus(std::move(focus))
    {
    }
    ui::FocusHandle focus_handle() const { return m_focus; }
    ui::AnyElement render(ui::Window& window, ui::Context<ConfirmationPanel>& cx);

private:
    primitives::DialogHandle<ConfirmationPanel> m_dialog;
    std::shared_ptr<ConfirmContent> m_content;
    ui::FocusHandle m_focus;
    // The Confirm button takes the focus when the panel first shows, so Enter answers and the focus look says what
    // it answers; Tab moves it to Cancel.
    bool m_accept_focus_pending = true;
};

// The element a view renders for its state: the dialog anchor (375 px panel, dismissable by Escape and by a click
// outside) with an empty child. `ownership`: what becomes of a question when the account it was asked for leaves
// the front (primitives/dialog/dialog_owner.h).
struct Confirm {
    ConfirmState state;
    primitives::DialogOwnership ownership { primitives::DialogOwnership::SetAside };
    ui::AnyElement render(ui::Window& window, ui::App& app) &&;
};

} // namespace vh::app
