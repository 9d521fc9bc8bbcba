// The file editor window: one top-level window per open file (remote or local) and account, keyed by path, host
// and the account's vault, with an in-window menu bar, a header (name, where it lives, how the last save went) and
// the code editor. Saving runs on the background executor; closing a window with unsaved changes asks first.
#pragma once

#include "app/components/confirm.h"
#include "app/storage/stranded_temporaries.h"
#include "base/result.h"
#include "base/uuid.h"
#include "ui/entity.h"
#include "ui/task.h"
#include "ui/window.h"
#include "vornhale_core/ssh/session.h"

#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace vh::primitives {
class Editor;
}

namespace vh::app {

class ApplicationMenu;

struct EditorKey {
    std::string path;
    std::optional<Uuid> host_id;
    // The vault of the account that opened the file (none: no account): each account has a window of its own, so
    // one account's concealed window never stands in for another's open of the same file.
    std::optional<Uuid> owner_vault;
    bool operator==(const EditorKey& other) const;
};

// A path as its components: repeated separators and "/." steps make no difference.
std::vector<std::string> path_components(std::string_view path);

struct EditorKeyHash {
    size_t operator()(const EditorKey& key) const;
};

class FileEditorWindow;

// Application global, UI thread only.
struct OpenFileEditors {
    std::unordered_map<EditorKey, ui::WindowHandle<FileEditorWindow>, EditorKeyHash> windows;
    // The sessions the browser handed over for each host, newest last: a window whose own session has ended saves
    // through the newest that verified the same machine as its own (host_servers, same_server), so a dropped
    // connection does not leave the window unable to save once a pane is connected there again. A session is
    // dropped from here once a newer one to the same machine is offered.
    std::unordered_map<Uuid, std::vector<core::SshSessionHandle>> host_sessions;
    // The server, account and host key each of the browser's sessions to a host connected to, by session key: a
    // save's stranded temporary is recorded for the session that wrote it, so the browser's next session there
    // removes it, and no other server's (the host may point elsewhere since).
    std::unordered_map<Uuid, std::unordered_map<std::string, StrandedServer>> host_servers;
    // Raised by close_all_editor_windows: an open that started before shows nothing.
    uint64_t generation = 0;
};

// Records the browser's session for a host (every open from the browser does this too).
void offer_editor_session(const Uuid& host_id, core::SshSessionHandle session, ui::App& app);
// Records the server and account the browser's session `session_key` to a host connected to.
void offer_editor_server(const Uuid& host_id, const std::string& session_key, StrandedServer server, ui::App& app);
// The account in front leaves the device: each of its editor windows closes without asking (the unsaved text
// goes with the account; ask_before_closing_account_editors asked first), the sessions offered for saving are
// dropped, and an open still reading its file opens no window. Other accounts' windows stay, concealed.
void close_all_editor_windows(ui::App& app);
// Accounts left the device: each window opened for a vault `kept` says no to closes without asking, whichever
// account is in front (it would never be shown again; its unsaved text goes with its account). Windows opened
// with no account stay.
void close_editor_windows_of_gone_vaults(const std::function<bool(const Uuid& vault)>& kept, ui::App& app);
// Before the account in front leaves the device (Forget): each of its windows with unsaved text is raised and asks
// "Discard unsaved changes?" in turn, as quitting does; `go_on` runs once none is left unsaved, never after a
// Cancel. True when nothing had to be asked (the caller goes on itself; `go_on` is not run).
bool ask_before_closing_account_editors(std::function<void(ui::App&)> go_on, ui::App& app);
// How many windows of vaults not `kept` hold unsaved text: those close_editor_windows_of_gone_vaults would drop.
size_t unsaved_editor_windows_of_gone_vaults(const std::function<bool(const Uuid& vault)>& kept, ui::App& app);

struct SaveState {
    enum class Kind : uint8_t { Idle, Saving, Saved, Failed };
    Kind kind = Kind::Idle;
    std::string message; // Failed only
};

struct StatusLabel {
    enum class Tone : uint8_t { Muted, Green, Red };
    std::string text;
    Tone tone;
    bool operator==(const StatusLabel&) const = default;
};
std::optional<StatusLabel> status_label_for(const SaveState& state, bool dirty);

// The window's title text: "name — place", or the name alone without a place.
std::string editor_title(const std::string& file_name, const std::string& location_label, bool dirty);
// The title while the window is locked: the program's name alone.
inline constexpr std::string_view locked_window_title = "Vornhale";
// The discard question's message in a concealed window, which shows no file name.
inline constexpr std::string_view concealed_discard_message =
    "This window has unsaved changes of an account that is locked or not in front.";
// The last component when it is an ordinary name (invalid UTF-8 replaced), else the whole path as shown.
std::string editor_file_name(const std::string& path);

bool focus_existing_editor(const EditorKey& key, ui::App& app);
// Opens the window on the UI thread, or brings the file's open window to the front. Failures are silent.
void open_editor_window(EditorKey key, std::optional<std::string> host_label,
                        std::optional<core::SshSessionHandle> session, std::string text, ui::App& app);

// The browser's one entry point: brings the file's open window forward, or reads the file on the background
// executor and opens a window for it. The key's owner is the account in front when the open starts: a read that
// ends after a lock or a switch opens that account's window, concealed and without taking the focus. A refusal or
// a read failure goes to `on_error` (the browser shows a toast) on the UI thread; `on_error` may be empty. `on_finished` (may be empty) runs on the UI thread once the open is
// over, whichever way it went, so a caller can hold back a second open of the same file meanwhile.
void open_file_in_editor(EditorKey key, std::optional<std::string> host_label,
                         std::optional<core::SshSessionHandle> session, ui::App& app,
                         std::function<void(std::string message, ui::App&)> on_error,
                         std::function<void(ui::App&)> on_finished = {});

class FileEditorWindow {
public:
    static ui::Entity<FileEditorWindow> create(EditorKey key, std::string file_name, std::string location_label,
                                              std::optional<core::SshSessionHandle> session, std::string_view text,
                                              ui::Window& window, ui::App& app);

    void save(std::string text, uint64_t revision, ui::Context<FileEditorWindow>& cx);
    void save_current(ui::Context<FileEditorWindow>& cx);
    void finish_save(Result<void> result, uint64_t revision, ui::Context<FileEditorWindow>& cx);
    // The session the window saves through (none for a file of this computer).
    const std::optional<core::SshSessionHandle>& session() const { return m_session; }
    // The close check. A concealed window with unsaved text does not close and asks nothing (whoever is in front
    // would decide about another account's text): it is minimised instead, its text kept for its account.
    bool can_close(ui::Window& window, ui::Context<FileEditorWindow>& cx);
    // The application's "may quit?": unsaved changes ask as closing the window does; Discard closes the window and
    // resumes the quit (or restart), Cancel keeps the program running.
    bool may_quit(ui::Context<FileEditorWindow>& cx);
    // Closing without asking (close_all_editor_windows).
    void discard(ui::Window& window);
    // Whether the window belongs to the account in front (a window opened with no account belongs to any).
    bool owned_by_front(ui::App& app) const;
    const std::optional<Uuid>& owner_vault() const { return m_key.owner_vault; }
    // Drawn concealed now: under a lock, or while another account is in front.
    bool concealed(ui::App& app) const;
    std::optional<StatusLabel> status_label(ui::App& app) const;
    bool is_dirty(ui::App& app) const;
    void forward_to_editor(const ui::Action& action, ui::Window& window, ui::App& app);

    ui::AnyElement render(ui::Window& window, ui::Context<FileEditorWindow>& cx);

    const EditorKey& key() const { return m_key; }
    const SaveState& save_state() const { return m_save_state; }
    ui::Entity<primitives::Editor> editor() const { return m_editor; }
    const ConfirmState& discard_confirm() const { return m_discard_confirm; }

private:
    friend bool ask_before_closing_account_editors(std::function<void(ui::App&)> go_on, ui::App& app);
    // Asks "Discard unsaved changes?" in `window`; false while the changes are unsaved. Discard closes the window,
    // then runs `after_discard`.
    bool ask_before_discarding(ui::Window& window, ui::Context<FileEditorWindow>& cx,
                               std::function<void(ui::App&)> after_discard);

    EditorKey m_key;
    std::optional<core::SshSessionHandle> m_session;
    SaveState m_save_state;
    std::optional<ui::Task<void>> m_saved_reset_task;
    std::string m_file_name;
    std::string m_location_label;
    ui::Entity<primitives::Editor> m_editor;
    ConfirmState m_discard_confirm;
    ui::Entity<ApplicationMenu> m_app_menu;
    bool m_discard_confirmed = false;
    bool m_locked = false;             // drawn concealed, under a lock or another account
    bool m_refocus_at_unlock = false;  // the editor had the focus when the lock came
    ui::EntityId m_self_id = 0;
    std::vector<ui::Subscription> m_subscriptions;
};

} // namespace vh::app
