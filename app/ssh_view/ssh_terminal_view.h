// SshTerminalView: the view of one SSH tab. It draws the tab's terminal and, while the session connects or after it
// failed, the connection overlay with its steps; it receives the session's updates, opens the host-key and shell
// companion questions and sends their answers back, and keeps the session's threads until the tab goes.
#pragma once

#include "app/ssh/terminal_session.h"
#include "app/ssh_view/companion_prompt_dialog.h"
#include "app/ssh_view/connection_progress.h"
#include "app/tabs/tab_manager.h"
#include "app/vault/records.h"
#include "app/vault_lists/host_key_prompt_dialog.h"
#include "terminal_ui/view/terminal_view.h"
#include "ui/lists.h"
#include "ui/task.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vh::app {

struct StreamEnded {};

// The threads of a session; joined off the UI thread once the tab has gone.
struct SshSessionThreads {
    core::SshSessionHandle handle;
    std::thread helper;
    std::thread bridge;
};

struct SshTerminalViewArgs {
    ui::Entity<term_ui::TerminalView> terminal_view;
    Receiver<SshConnectionState> updates;
    Receiver<StreamEnded> stream_end;
    std::shared_ptr<std::string> host_label; // the header's second line
    std::optional<std::string> host_icon;
    std::string host_name; // the saved host's name, for the host-key question
    std::string hostname;
    uint16_t port { 22 };
    Uuid host_id;
    std::shared_ptr<std::optional<TabId>> tab_id = std::make_shared<std::optional<TabId>>();
    Sender<uint8_t> host_key_decisions;
    Sender<uint8_t> companion_decisions;
    bool remote_autocomplete_enabled { false };
    // Opens a new tab for the host ("Reconnect"); the tab openers supply it.
    std::function<void(const Uuid& id, const SshHost& host, ui::App&)> reconnect;
    std::unique_ptr<SshSessionThreads> session;
};

class SshTerminalView {
public:
    SshTerminalView(SshTerminalViewArgs args, ui::Context<SshTerminalView>& cx);
    ~SshTerminalView();
    SshTerminalView(SshTerminalView&&) noexcept;

    ui::AnyElement render(ui::Window& window, ui::Context<SshTerminalView>& cx);

    void handle_session_event(SshConnectionState update, ui::Context<SshTerminalView>& cx);
    void on_stream_closed(ui::Context<SshTerminalView>& cx);
    void set_connection_closed(ui::Context<SshTerminalView>& cx);
    void persist_detected_host_metadata(const ssh_state::HostMetadataDetected& metadata, ui::App& app);

    const ConnectionProgress& progress() const { return m_progress; }
    const ui::Entity<term_ui::TerminalView>& terminal_view() const { return m_args.terminal_view; }
    const Uuid& host_id() const { return m_args.host_id; }
    const std::shared_ptr<std::optional<TabId>>& tab_id() const { return m_args.tab_id; }
    bool host_key_prompt_open() const { return m_host_key_prompt_open; }
    bool companion_prompt_open() const { return m_companion_prompt_open; }
    const HostKeyDialogHandle& host_key_dialog() const { return *m_host_key_dialog; }
    const CompanionDialogHandle& companion_dialog() const { return *m_companion_dialog; }

private:
    ui::AnyElement render_overlay(ui::EntityId view, float opacity, ui::Window& window, ui::App& app);
    ui::AnyElement render_dialogs(ui::Window& window, ui::App& app);

    SshTerminalViewArgs m_args;
    ConnectionProgress m_progress;
    std::optional<ui::Task<void>> m_status_task;
    std::optional<ui::Task<void>> m_stream_task;
    std::optional<ui::Task<void>> m_animation_task;
    // Shared with the dialogs' builders, which hold them weakly (the handle keeps its builder).
    std::shared_ptr<const HostKeyDialogHandle> m_host_key_dialog;
    std::shared_ptr<std::optional<HostKeyQuestion>> m_pending_host_key;
    std::shared_ptr<bool> m_host_key_answered;
    std::shared_ptr<const CompanionDialogHandle> m_companion_dialog;
    std::shared_ptr<std::optional<CompanionPrompt>> m_pending_companion;
    std::shared_ptr<bool> m_companion_answered;
    bool m_host_key_prompt_open { false };
    bool m_companion_prompt_open { false };
    ui::ScrollHandle m_overlay_scroll; // the card's steps, once the card is taller than the window leaves it
};

} // namespace vh::app
