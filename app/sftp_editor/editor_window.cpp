/*
 * Opens files, local or on a host, in editor windows of their own, and sees them through saving,
 * closing, quitting and changes of account. A global registry holds one window per key, along with
 * the sessions and servers the browser offered for each host. An open reads the file in the
 * background and creates its window back on the app; a save takes the text with its revision,
 * writes in the background and reports to the window if it still exists. Unsaved text is a
 * difference between two revisions, and the questions about discarding it all go through one
 * dialog per window.
 */
#include "app/sftp_editor/editor_window.h"
#include "app/sftp_editor/save_listener.h"

#include "app/actions/action_types.h"
#include "app/components/app_button.h"
#include "app/components/form_elements.h"
#include "app/components/theme_access.h"
#include "app/components/title_bar.h"
#include "app/context/app_phase.h"
#include "app/keybindings/application_menu.h"
#include "app/sftp_editor/file_io.h"
#include "app/syntax/languages.h"
#include "app/ssh/stranded.h"
#include "app/storage/settings_state.h"
#include "app/syntax/language_support.h"
#include "app/vault/vault_access.h"
#include "app/vault/vault_context.h"
#include "auto_update/updater/auto_updater.h"
#include "base/utf8.h"
#include "primitives/actions/editor_actions.h"
#include "primitives/actions/input_actions.h"
#include "primitives/editor/editor.h"
#include "ui/div.h"
#include "ui/text.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <utility>

namespace vh::app {
namespace {

constexpr const char* black_circle = "\xE2\x97\x8F ";
constexpr const char* em_dash = " \xE2\x80\x94 ";

// Replaces each byte that does not start a valid UTF-8 sequence with U+FFFD.
std::string lossy_utf8(std::string_view bytes)
{
    // The lead byte only proposes a length; the validity check decides. A stray continuation byte
    // keeps length 1 and fails the check, and a sequence cut off by the end of the input fails the
    // bounds test. Only one byte is skipped on failure, so the text after it survives: for the
    // bytes 61 C3 28, "a" is kept, C3 with 28 is no valid pair and becomes U+FFFD, and "(" is then
    // read on its own.
    std::string out;
    size_t i = 0;
    while (i < bytes.size()) {
        size_t len = 1;
        auto c = static_cast<unsigned char>(bytes[i]);
        if (c >= 0xF0)
            len = 4;
        else if (c >= 0xE0)
            len = 3;
        else if (c >= 0xC0)
            len = 2;
        if (c < 0x80 || (i + len <= bytes.size() && is_valid_utf8(bytes.substr(i, len)))) {
            out.append(bytes.substr(i, len));
            i += len;
        } else {
            out += "\xEF\xBF\xBD";
            ++i;
        }
    }
    return out;
}

float rem_for(AppFontSizePreset preset)
{
    switch (preset) {
    case AppFontSizePreset::Small:
        return 14;
    case AppFontSizePreset::Large:
        return 18;
    case AppFontSizePreset::Default:
        break;
    }
    return 16;
}

// The server, account and host key the browser's session `session_key` to the host verified, when it told.
const StrandedServer* offered_server(const OpenFileEditors& editors, const Uuid& host_id, const std::string& session_key)
{
    // Null covers both a host with no entry and a session that has not told its server. The result
    // points into the registry, so use it before that entry changes and copy what has to last
    // longer, as the save does for its recorder.
    auto host = editors.host_servers.find(host_id);
    if (host == editors.host_servers.end())
        return nullptr;
    auto it = host->second.find(session_key);
    return it == host->second.end() ? nullptr : &it->second;
}

const AppSettings& settings_or_defaults(ui::App& app)
{
    // Static because the function returns a reference: the defaults have to outlive the call.
    static const AppSettings defaults;
    return app.has_global<AppSettingsState>() ? app_settings(app) : defaults;
}

} // namespace

// The form in which paths are compared and hashed, without touching the file system.
// "/srv//up/./a/" gives "/", "srv", "up", "a": empty parts come from doubled or trailing slashes
// and are dropped. "./a" keeps its leading ".", so it differs from "a". ".." is kept as written
// and never resolved, so "/a/../b" and "/b" are different files here.
std::vector<std::string> path_components(std::string_view path)
{
    std::vector<std::string> parts;
    if (path.starts_with('/'))
        parts.emplace_back("/");
    size_t i = 0;
    while (i < path.size()) {
        size_t next = path.find('/', i);
        if (next == std::string_view::npos)
            next = path.size();
        std::string_view part = path.substr(i, next - i);
        // "." inside a path is no component of its own; at its start it is.
        if (!part.empty() && !(part == "." && !parts.empty()))
            parts.emplace_back(part);
        i = next + 1;
    }
    return parts;
}

// Two spellings such as "/srv//a" and "/srv/a" name the same window, but the same path on another
// host, or opened by another account, gets a window of its own.
bool EditorKey::operator==(const EditorKey& other) const
{
    return host_id == other.host_id && owner_vault == other.owner_vault
        && path_components(path) == path_components(other.path);
}

// Has to hash the components and not the raw path: keys that compare equal must have equal hashes,
// or "/srv//a" would miss the window registered under "/srv/a". A change to what the comparison
// looks at needs the matching change here.
size_t EditorKeyHash::operator()(const EditorKey& key) const
{
    size_t h = key.host_id ? std::hash<Uuid>()(*key.host_id) ^ 0x9e3779b97f4a7c15ULL : 0;
    if (key.owner_vault)
        h = h * 1099511628211ULL ^ std::hash<Uuid>()(*key.owner_vault) ^ 0x2545f4914f6cdd1dULL;
    for (const auto& part : path_components(key.path))
        h = h * 1099511628211ULL ^ std::hash<std::string>()(part);
    return h;
}

// Edits outrank a finished save: text typed while "Saved" still shows turns the label to "Unsaved"
// at once. A running save and a failure show whether or not there are newer edits, so an error
// message is not hidden by further typing.
std::optional<StatusLabel> status_label_for(const SaveState& state, bool dirty)
{
    using Kind = SaveState::Kind;
    using Tone = StatusLabel::Tone;
    switch (state.kind) {
    case Kind::Idle:
        if (dirty)
            return StatusLabel { "Unsaved", Tone::Muted };
        return std::nullopt;
    case Kind::Saving:
        return StatusLabel { "Saving\xE2\x80\xA6", Tone::Muted };
    case Kind::Saved:
        return dirty ? StatusLabel { "Unsaved", Tone::Muted } : StatusLabel { "Saved", Tone::Green };
    case Kind::Failed:
        return StatusLabel { state.message, Tone::Red };
    }
    return std::nullopt;
}

// With unsaved text, "a.txt" at "web1" gives "● a.txt — web1"; without a location the dash goes
// too.
std::string editor_title(const std::string& file_name, const std::string& location_label, bool dirty)
{
    std::string title = dirty ? black_circle : "";
    title += file_name;
    if (!location_label.empty())
        title += em_dash + location_label;
    return title;
}

// A path without a usable last name is shown whole: "/srv/up/a.txt" gives "a.txt", while
// "/srv/up/" has an empty filename and "/srv/.." ends in "..", so both appear as they are. The
// result is for display only; invalid bytes have been replaced, so it must not be used to reach
// the file.
std::string editor_file_name(const std::string& path)
{
    std::filesystem::path p(path);
    std::string last = p.filename().string();
    if (last.empty() || last == "." || last == "..")
        return lossy_utf8(path);
    return lossy_utf8(last);
}

// An entry can outlast its window or its view. Such an entry counts as no window, so the caller
// opens a new one, which then takes the entry over.
bool focus_existing_editor(const EditorKey& key, ui::App& app)
{
    if (!app.has_global<OpenFileEditors>())
        return false;
    auto& map = app.global<OpenFileEditors>().windows;
    auto it = map.find(key);
    if (it == map.end())
        return false;
    ui::Window* window = it->second.window(app);
    if (!window || !it->second.root_entity())
        return false;
    window->activate();
    return true;
}

void open_editor_window(EditorKey key, std::optional<std::string> host_label,
                        std::optional<core::SshSessionHandle> session, std::string text, ui::App& app)
{
    if (!app.has_global<OpenFileEditors>())
        app.set_global(OpenFileEditors {});
    // Checked again although the open checked before it read: two opens of one file can both be
    // reading at once. The second to end brings the first one's window forward and drops its own
    // text, instead of replacing what may have been edited since.
    if (focus_existing_editor(key, app))
        return;
    std::string file_name = editor_file_name(key.path);
    std::string location = host_label.value_or("Local");
    ui::WindowOptions options;
    options.bounds = ui::WindowOptions::centered({ 840, 620 });
    options.min_size = ui::Size { 420, 280 };
    options.title = editor_title(file_name, location, false);
    options.app_id = "com.quillmoor.vornhale";
    // Like the main window, the editor draws its own title bar with the window's controls.
    options.client_decorations = true;
    // An open that ended after its account left the front opens concealed, behind the account now in front.
    bool for_front = !key.owner_vault || open_vault_id(app) == key.owner_vault;
    options.focus = for_front;
    auto handle = ui::open_window<FileEditorWindow>(
        app, std::move(options), [&](ui::Window& window, ui::App& a) {
            return FileEditorWindow::create(key, file_name, location, std::move(session), text, window, a);
        });
    if (!handle)
        return;
    if (ui::Window* window = handle->window(app)) {
        if (auto root = handle->root_entity())
            window->focus(root->read(app).editor().read(app).focus_handle);
    }
    // Replaces an entry whose window is gone. The key is moved only here, because the creation
    // callback above still copies it.
    app.global<OpenFileEditors>().windows.insert_or_assign(std::move(key), *handle);
}

void offer_editor_session(const Uuid& host_id, core::SshSessionHandle session, ui::App& app)
{
    if (!app.has_global<OpenFileEditors>())
        app.set_global(OpenFileEditors {});
    auto& offered = app.global<OpenFileEditors>().host_sessions[host_id];
    // Taking out the same session before adding it again moves it to the end without a duplicate.
    // The list thus runs from oldest to newest offer, which a save relies on when it looks for a
    // replacement from the back.
    std::erase_if(offered, [&](const core::SshSessionHandle& s) {
        return s.session_key == session.session_key && s.generation == session.generation;
    });
    offered.push_back(std::move(session));
}

void offer_editor_server(const Uuid& host_id, const std::string& session_key, StrandedServer server, ui::App& app)
{
    if (!app.has_global<OpenFileEditors>())
        app.set_global(OpenFileEditors {});
    OpenFileEditors& editors = app.global<OpenFileEditors>();
    // Older sessions to the same machine are superseded: a retry takes the newest anyway.
    auto offered = editors.host_sessions.find(host_id);
    // Only sessions whose server is known and the same are dropped; one that has not told its
    // server stays. The server records of the dropped sessions stay as well, so a window still
    // holding such a session can find out which machine its file came from.
    if (offered != editors.host_sessions.end())
        std::erase_if(offered->second, [&](const core::SshSessionHandle& s) {
            const StrandedServer* known = s.session_key == session_key ? nullptr
                                                                         : offered_server(editors, host_id, s.session_key);
            return known && same_server(*known, server);
        });
    // Comes after the erasing, which still compares against the server that is moved away here.
    editors.host_servers[host_id].insert_or_assign(session_key, std::move(server));
}

namespace {

// Closes, without asking, each window `closes` picks; the others stay registered.
void close_editor_windows_where(const std::function<bool(const FileEditorWindow&)>& closes, ui::App& app)
{
    OpenFileEditors& editors = app.global<OpenFileEditors>();
    // Taken out first: each window's release erases its own entry.
    auto windows = std::move(editors.windows);
    // A moved-from map is only guaranteed to be valid, not empty, so it is cleared before the kept
    // windows are put back.
    editors.windows.clear();
    // The loop walks the local map, so the entries that closing windows remove from the registry
    // cannot invalidate it. A window that stays goes back under its key; an entry without a view
    // is not put back.
    for (auto& [key, handle] : windows) {
        auto root = handle.root_entity();
        if (root && !closes(root->read(app))) {
            editors.windows.insert_or_assign(key, handle);
            continue;
        }
        (void)handle.update(app, [](FileEditorWindow& v, ui::Window& w, ui::Context<FileEditorWindow>&) { v.discard(w); });
    }
}

} // namespace

// Closes the windows of the account in front and those that belong to no account; windows of other
// accounts stay open. It asks nothing, so a caller that wants to spare unsaved text first goes
// through the question for account editors.
void close_all_editor_windows(ui::App& app)
{
    if (!app.has_global<OpenFileEditors>())
        return;
    OpenFileEditors& editors = app.global<OpenFileEditors>();
    // Makes reads still under way outdated: each compares the number it started with when it ends
    // and then opens no window and reports no error.
    ++editors.generation;
    close_editor_windows_where([&](const FileEditorWindow& v) { return v.owned_by_front(app); }, app);
    // The leaving account's hosts go with it; a kept window of another account still saves through the session
    // the browser offered for its host, and records its temporaries for that host's server.
    auto still_open = [&](const Uuid& host) {
        // Looks at the windows left after the closing above, so the order matters: run earlier, it
        // would keep the sessions of hosts whose windows are about to go. Windows of local files
        // have no host and keep nothing.
        return std::any_of(editors.windows.begin(), editors.windows.end(),
                           [&](const auto& entry) { return entry.first.host_id == host; });
    };
    std::erase_if(editors.host_sessions, [&](const auto& entry) { return !still_open(entry.first); });
    std::erase_if(editors.host_servers, [&](const auto& entry) { return !still_open(entry.first); });
}

// Windows without an owning vault are never touched here, whatever `kept` answers.
void close_editor_windows_of_gone_vaults(const std::function<bool(const Uuid& vault)>& kept, ui::App& app)
{
    if (!app.has_global<OpenFileEditors>())
        return;
    close_editor_windows_where([&](const FileEditorWindow& v) { return v.owner_vault() && !kept(*v.owner_vault()); },
                               app);
}

// True means nothing needs asking and the caller goes on itself; `go_on` is then not called. False
// means a question is open and `go_on` may run later. With unsaved windows A and B, the first call
// asks about A; Discard closes A and calls again, which asks about B; Discard there finds none
// left and runs `go_on`. Cancelling at B ends the chain, but A is already closed.
bool ask_before_closing_account_editors(std::function<void(ui::App&)> go_on, ui::App& app)
{
    if (!app.has_global<OpenFileEditors>())
        return true;
    // Handles are copied out first, so the loop does not depend on the registry staying unchanged
    // while windows are activated and asked.
    std::vector<ui::WindowHandle<FileEditorWindow>> handles;
    for (const auto& [key, handle] : app.global<OpenFileEditors>().windows)
        handles.push_back(handle);
    for (auto& handle : handles) {
        auto asked = handle.update(app, [&](FileEditorWindow& v, ui::Window& w, ui::Context<FileEditorWindow>& vcx) {
            if (v.m_discard_confirmed || !v.owned_by_front(app) || !v.is_dirty(app))
                return false;
            w.activate();
            // After Discard the next window with unsaved text asks, and with none left the caller goes on.
            (void)v.ask_before_discarding(w, vcx, [go_on](ui::App& a) {
                if (ask_before_closing_account_editors(go_on, a))
                    go_on(a);
            });
            return true;
        });
        if (asked.has_value() && *asked)
            return false;
    }
    return true;
}

// Picks windows by the same rule as the closing of gone vaults' windows, so a caller can learn
// beforehand how many of them would lose text. Entries whose window or view no longer exists are
// not counted.
size_t unsaved_editor_windows_of_gone_vaults(const std::function<bool(const Uuid& vault)>& kept, ui::App& app)
{
    if (!app.has_global<OpenFileEditors>())
        return 0;
    size_t count = 0;
    for (const auto& [key, handle] : app.global<OpenFileEditors>().windows) {
        auto root = handle.root_entity();
        if (!root || !handle.window(app))
            continue;
        const FileEditorWindow& v = root->read(app);
        if (v.owner_vault() && !kept(*v.owner_vault()) && v.is_dirty(app))
            ++count;
    }
    return count;
}

bool FileEditorWindow::owned_by_front(ui::App& app) const
{
    return !m_key.owner_vault || open_vault_id(app) == m_key.owner_vault;
}

// Without a recorded phase the app counts as ready, so only the owner decides then. A window that
// belongs to no account is concealed by a lock but not by a change of account.
bool FileEditorWindow::concealed(ui::App& app) const
{
    const AppPhase* phase = app.try_global<AppPhase>();
    return (phase && phase->value != phase_ready) || !owned_by_front(app);
}

void FileEditorWindow::discard(ui::Window& window)
{
    // Set before the removal: closing, quitting and the account question all let a window with
    // this flag pass without asking.
    m_discard_confirmed = true;
    window.remove_window();
}

void open_file_in_editor(EditorKey key, std::optional<std::string> host_label,
                         std::optional<core::SshSessionHandle> session, ui::App& app,
                         std::function<void(std::string message, ui::App&)> on_error,
                         std::function<void(ui::App&)> on_finished)
{
    // Offered before looking for an open window: when the file is already open, no new window
    // takes this session, but the existing one can fall back on it once its own has ended.
    if (key.host_id && session)
        offer_editor_session(*key.host_id, *session, app);
    // Whichever account is in front when the read ends, the file was opened by this one.
    key.owner_vault = open_vault_id(app);
    if (focus_existing_editor(key, app)) {
        if (on_finished)
            on_finished(app);
        return;
    }
    if (!app.has_global<OpenFileEditors>())
        app.set_global(OpenFileEditors {});
    // Remembered before the read starts and compared after it, to notice that the account's
    // windows were closed in between.
    uint64_t generation = app.global<OpenFileEditors>().generation;
    app.spawn([key = std::move(key), host_label = std::move(host_label), session = std::move(session),
               on_error = std::move(on_error), on_finished = std::move(on_finished),
               generation](ui::AsyncApp cx) mutable -> ui::Task<void> {
           // The job holds its own copies of the path and session because it runs off the UI
           // thread; the registry, the windows and both callbacks are touched only inside the
           // update that follows.
           auto job = [path = key.path, session] { return open_file_for_edit(session, path); };
           auto task = cx.background_spawn(std::move(job));
           Result<std::string> text = co_await std::move(task);
           (void)cx.update([&](ui::App& a) {
               // Runs first and on each outcome, including an outdated read that is dropped
               // silently, so whatever the caller shows during the read can be ended here.
               if (on_finished)
                   on_finished(a);
               if (!a.has_global<OpenFileEditors>() || a.global<OpenFileEditors>().generation != generation)
                   return;
               if (!text.has_value()) {
                   if (on_error)
                       on_error(text.error().message(), a);
                   return;
               }
               open_editor_window(std::move(key), std::move(host_label), std::move(session), std::move(*text), a);
           });
       })
        .detach();
}

ui::Entity<FileEditorWindow> FileEditorWindow::create(EditorKey key, std::string file_name, std::string location_label,
                                                      std::optional<core::SshSessionHandle> session,
                                                      std::string_view text, ui::Window& window, ui::App& app)
{
    return app.new_entity<FileEditorWindow>([&](ui::Context<FileEditorWindow>& cx) {
        FileEditorWindow view;
        // The callbacks below hold the view weakly. The view owns the editor, so a strong
        // reference in the editor's save callback would form a cycle that keeps both alive. They
        // cannot refer to `view` either, since it is a local that is moved out at the end.
        ui::WeakEntity<FileEditorWindow> weak = cx.weak_entity();
        EditorLanguage language = language_for_path(key.path);
        view.m_editor = app.new_entity<primitives::Editor>([&] {
            return std::move(editor_language_support(app, language))
                .on_save([weak](const primitives::Rope&, ui::Context<primitives::Editor>& ecx) {
                    // Text and revision are read together once the editor's own update is over.
                    ecx.defer([weak](primitives::Editor& editor, ui::Context<primitives::Editor>& later) {
                        std::string current = editor.text();
                        uint64_t revision = editor.buffer.revision;
                        (void)weak.update(later.app(), [&](FileEditorWindow& w, ui::Context<FileEditorWindow>& wcx) {
                            w.save(std::move(current), revision, wcx);
                        });
                    });
                });
        });
        // The first highlight of the file runs in the background; the text shows plain until it arrives.
        attach_language_support(view.m_editor, app);
        view.m_editor.update(app, [&](primitives::Editor& e, ui::Context<primitives::Editor>& ecx) { e.set_text(text, ecx); });
        // Each change in the editor redraws this view, which is how the title's dot and the status
        // label follow typing.
        view.m_subscriptions.push_back(cx.observe(view.m_editor, [](FileEditorWindow&, auto, auto& c) { c.notify(); }));
        // A lock hides the window's content and an unlock brings it back; so does another account in front.
        view.m_subscriptions.push_back(cx.template observe_global<AppPhase>([](FileEditorWindow&, auto& c) { c.notify(); }));
        view.m_subscriptions.push_back(cx.template observe_global<Vault>([](FileEditorWindow&, auto& c) { c.notify(); }));
        view.m_subscriptions.push_back(cx.on_release([](FileEditorWindow& w, ui::App& a) {
            if (!a.has_global<OpenFileEditors>())
                return;
            auto& map = a.global<OpenFileEditors>().windows;
            auto it = map.find(w.m_key);
            // Only this view's own entry: a newer window for the key may have replaced it.
            if (it != map.end() && (!it->second.root_entity() || it->second.root_entity()->id() == w.m_self_id))
                map.erase(it);
        }));
        view.m_subscriptions.push_back(app.on_quit_requested([weak](ui::App& a) {
            // A view that no longer exists has nothing to lose, so it does not hold up the quit.
            // The close callback below decides the same way.
            auto allows = weak.update(a, [](FileEditorWindow& v, ui::Context<FileEditorWindow>& vcx) { return v.may_quit(vcx); });
            return !allows.has_value() || *allows;
        }));
        window.on_should_close([weak](ui::Window& w, ui::App& a) {
            auto closes = weak.update(a, [&](FileEditorWindow& v, ui::Context<FileEditorWindow>& vcx) {
                return v.can_close(w, vcx);
            });
            return !closes.has_value() || *closes;
        });
        view.m_key = std::move(key);
        view.m_session = std::move(session);
        view.m_file_name = std::move(file_name);
        view.m_location_label = std::move(location_label);
        // Kept as a field because the release callback compares it with the view now registered
        // under the same key.
        view.m_self_id = cx.weak_entity().id();
        view.m_discard_confirm = confirm_state_new();
        view.m_app_menu = app.new_entity<ApplicationMenu>([&] {
            ApplicationMenu menu(app);
            // An editor window offers neither the settings nor the update check: both belong to the main window.
            menu.hidden_actions = { typeid(actions::OpenSettings), typeid(update::CheckForUpdates) };
            return menu;
        });
        return view;
    });
}

// Compares revisions, not text. If revision 7 is being saved and typing reaches 9, the finished
// save records 7 as saved, and 9 against 7 still counts as unsaved.
bool FileEditorWindow::is_dirty(ui::App& app) const
{
    const primitives::Editor& e = m_editor.read(app);
    return e.buffer.revision != e.buffer.saved_revision;
}

std::optional<StatusLabel> FileEditorWindow::status_label(ui::App& app) const
{
    return status_label_for(m_save_state, is_dirty(app));
}

void FileEditorWindow::save_current(ui::Context<FileEditorWindow>& cx)
{
    const primitives::Editor& e = m_editor.read(cx.app());
    save(e.text(), e.buffer.revision, cx);
}

// `text` and `revision` must belong to the same moment: the revision is what gets marked as saved
// once this text is written. A pair that does not match would show unsaved edits as saved.
void FileEditorWindow::save(std::string text, uint64_t revision, ui::Context<FileEditorWindow>& cx)
{
    // One write at a time. A request during a running save is dropped, not queued; the newer text
    // stays unsaved and needs another save.
    if (m_save_state.kind == SaveState::Kind::Saving)
        return;
    m_save_state = SaveState { SaveState::Kind::Saving, {} };
    cx.notify();
    std::string path = m_key.path;
    std::optional<core::SshSessionHandle> session = m_session;
    const OpenFileEditors* editors = cx.app().try_global<OpenFileEditors>();
    auto server_of = [&](const std::optional<core::SshSessionHandle>& through) -> const StrandedServer* {
        return editors && through && m_key.host_id ? offered_server(*editors, *m_key.host_id, through->session_key)
                                                   : nullptr;
    };
    // The browser's newest session for the host that verified the machine the file was read from, tried when the
    // window's own one has ended: the host may point at another machine since, which may hold another file at the
    // path.
    std::optional<core::SshSessionHandle> newer;
    // Known only with the registry, a host and a session of the window's own.
    if (const StrandedServer* own = server_of(m_session)) {
        auto offered = editors->host_sessions.find(*m_key.host_id);
        if (offered != editors->host_sessions.end()) {
            // From the back, so the latest offer that fits wins. The window's own session is
            // passed over, but one with the same key and another generation counts as a different
            // session. One whose server is unknown is never taken.
            for (auto it = offered->second.rbegin(); it != offered->second.rend() && !newer; ++it) {
                bool another = it->session_key != m_session->session_key || it->generation != m_session->generation;
                const StrandedServer* theirs = another ? server_of(*it) : nullptr;
                if (theirs && same_server(*own, *theirs))
                    newer = *it;
            }
        }
    }
    // Each attempt's temporary is recorded for the server that attempt's own session connected to.
    auto recorder_for = [&](const std::optional<core::SshSessionHandle>& through) -> core::StrandedSink {
        const AppDatabase* database = cx.app().try_global<AppDatabase>();
        if (!database || !through || !m_key.host_id)
            return nullptr;
        // Copied out of the registry, because the recorder outlives this call and the entry may be
        // replaced meanwhile. With no server known the recorder is still made, only without one.
        std::optional<StrandedServer> server;
        if (const StrandedServer* known = server_of(through))
            server = *known;
        return stranded_recorder(*database, m_key.host_id->to_string(), std::move(server));
    };
    core::StrandedSink stranded = recorder_for(m_session);
    core::StrandedSink stranded_newer = recorder_for(newer);
    // The background job works on copies and the window is held weakly, so closing the window
    // during a save does not stop the write; only the report is dropped.
    cx.spawn([path = std::move(path), text = std::move(text), session = std::move(session), newer = std::move(newer),
              revision, stranded, stranded_newer](ui::WeakEntity<FileEditorWindow> self, ui::AsyncApp acx) mutable -> ui::Task<void> {
          struct Outcome {
              Result<void> result;
              bool through_newer = false;
          };
          // Named job and task: a temporary inside the co_await expression is destroyed twice by GCC 12.
          auto job = [path = std::move(path), text = std::move(text), session = std::move(session), newer, stranded,
                      stranded_newer]() {
              // Only a closed session leads to the second attempt. Any other failure, such as a
              // refused write, is reported as it is, and so is a closed session without a
              // replacement.
              Outcome out { save_file_contents(path, text, session, stranded) };
              // A session that has ended wrote nothing; the replacing write makes a second attempt safe.
              if (!out.result.has_value() && out.result.error().kind() == ErrorKind::Closed && newer) {
                  out.result = save_file_contents(path, text, newer, stranded_newer);
                  out.through_newer = true;
              }
              return out;
          };
          auto task = acx.background_spawn(std::move(job));
          Outcome outcome = co_await std::move(task);
          (void)acx.update([&](ui::App& a) {
              (void)self.update(a, [&](FileEditorWindow& w, ui::Context<FileEditorWindow>& wcx) {
                  // Adopted only after a write through it succeeded; after a failure the window
                  // keeps its old session and the next save chooses again.
                  if (outcome.through_newer && outcome.result.has_value())
                      w.m_session = newer; // later saves go straight through the live session
                  w.finish_save(std::move(outcome.result), revision, wcx);
              });
          });
      }).detach();
}

void FileEditorWindow::finish_save(Result<void> result, uint64_t revision, ui::Context<FileEditorWindow>& cx)
{
    if (result.has_value()) {
        m_editor.update(cx.app(), [revision](primitives::Editor& e, ui::Context<primitives::Editor>& ecx) {
            // The revision that was written, not the current one: edits made during the save have
            // to stay unsaved.
            e.buffer.saved_revision = revision;
            ecx.notify();
        });
        m_save_state = SaveState { SaveState::Kind::Saved, {} };
        if (const auto* listener = cx.app().try_global<EditorSaveListener>(); listener && listener->saved)
            listener->saved(m_key, cx.app());
        m_saved_reset_task = cx.spawn([](ui::WeakEntity<FileEditorWindow> self, ui::AsyncApp acx) -> ui::Task<void> {
            co_await acx.timer(std::chrono::seconds(2));
            (void)acx.update([&](ui::App& a) {
                (void)self.update(a, [](FileEditorWindow& w, ui::Context<FileEditorWindow>& wcx) {
                    // After two seconds another save may be running or have failed; its label must
                    // not be wiped by this timer.
                    if (w.m_save_state.kind != SaveState::Kind::Saved)
                        return;
                    w.m_save_state = SaveState {};
                    wcx.notify();
                });
            });
        });
    } else {
        // The saved revision is left alone, so after a failed save the text still counts as
        // unsaved and closing still asks. The message stays until the next save starts.
        m_save_state = SaveState { SaveState::Kind::Failed, result.error().message() };
    }
    cx.notify();
}

// True lets the window close now. A concealed window with unsaved text is minimised instead of
// asked about, so it keeps its text until its account is back; a concealed window without unsaved
// text closes normally.
bool FileEditorWindow::can_close(ui::Window& window, ui::Context<FileEditorWindow>& cx)
{
    if (!m_discard_confirmed && concealed(cx.app()) && is_dirty(cx.app())) {
        window.minimize();
        return false;
    }
    return ask_before_discarding(window, cx, nullptr);
}

// The quit callback brings no window, so the view looks up its own in the registry; without one
// there is nowhere to ask and the quit is allowed. False holds the quit back until Discard resumes
// it, while cancelling leaves the app running.
bool FileEditorWindow::may_quit(ui::Context<FileEditorWindow>& cx)
{
    if (m_discard_confirmed || !is_dirty(cx.app()))
        return true;
    ui::App& app = cx.app();
    if (!app.has_global<OpenFileEditors>())
        return true;
    auto& map = app.global<OpenFileEditors>().windows;
    auto it = map.find(m_key);
    ui::Window* window = it == map.end() ? nullptr : it->second.window(app);
    if (!window)
        return true;
    window->activate();
    return ask_before_discarding(*window, cx, [](ui::App& a) { a.resume_quit(); });
}

// True means there is nothing to ask, and `after_discard` is not run. False means the question is
// open, so the caller must not close anything itself; on Discard the dialog's callback removes the
// window and then runs `after_discard`.
bool FileEditorWindow::ask_before_discarding(ui::Window& window, ui::Context<FileEditorWindow>& cx,
                                             std::function<void(ui::App&)> after_discard)
{
    if (m_discard_confirmed || !is_dirty(cx.app()))
        return true;
    // A second click on close, or a quit during the question, leaves the open dialog as it is.
    if (confirm_is_open(m_discard_confirm, cx.app()))
        return false;
    ConfirmOptions options;
    options.title = "Discard unsaved changes?";
    // A concealed window still asks where the user sees it (a quit waits for the answer), but names no file.
    options.message = concealed(cx.app()) ? std::string(concealed_discard_message) : m_file_name + " has unsaved changes.";
    options.confirm_label = "Discard";
    options.destructive = true;
    open_confirm(m_discard_confirm, std::move(options), window, cx.app(),
                 [key = m_key, after_discard = std::move(after_discard)](bool confirmed, ui::App& app) {
        if (!confirmed)
            return;
        // Put off until the dialog's own update is over. The window is looked up again by key,
        // since it may have closed by then.
        app.defer([key, after_discard](ui::App& a) {
            if (!a.has_global<OpenFileEditors>())
                return;
            auto& map = a.global<OpenFileEditors>().windows;
            auto it = map.find(key);
            if (it == map.end())
                return;
            // A copy, because removing the window can erase the registry entry that `it` points
            // to.
            ui::WindowHandle<FileEditorWindow> handle = it->second;
            ui::Window* w = handle.window(a);
            auto root = handle.root_entity();
            if (!w || !root)
                return;
            // Comes before the removal and the callback: a resumed quit or the next round of the
            // account question must find this window already confirmed, or it would ask again.
            root->update(a, [](FileEditorWindow& v, auto&) { v.m_discard_confirmed = true; });
            w->remove_window();
            if (after_discard)
                after_discard(a);
        });
    });
    // Drawn again at once: a concealed window has nothing else that would draw the question.
    cx.notify();
    return false;
}

// Lets the menu's general edit actions reach the text even when the focus is elsewhere in the
// window. The focus moves first, so the dispatch starts at the editor. The action sent on is of
// the editor's own type, not the one received, so it does not come back to the handler that
// forwarded it.
void FileEditorWindow::forward_to_editor(const ui::Action& action, ui::Window& window, ui::App& app)
{
    const ui::FocusHandle& focus = m_editor.read(app).focus_handle;
    if (!window.is_rendered(focus))
        return;
    window.focus(focus);
    (void)window.dispatch_action(action);
}

ui::AnyElement FileEditorWindow::render(ui::Window& window, ui::Context<FileEditorWindow>& cx)
{
    ui::App& app = cx.app();
    const AppSettings& settings = settings_or_defaults(app);
    // Sizes given in rems follow the app's font setting: text of 0.875 rem is 12.25 pixels at
    // Small, 14 at the default and 15.75 at Large.
    window.set_rem_size(rem_for(settings.appearance.app_font_size));
    bool dirty = is_dirty(app);
    // Until the account that opened it is unlocked and in front again, the window shows nothing of the file, not
    // even its name in the title, and takes no input; the editor keeps its text and gets the focus back then.
    bool locked = concealed(app);
    const ui::FocusHandle& editor_focus = m_editor.read(app).focus_handle;
    // Acts only on the change, not on each draw while concealed. Later draws would find the editor
    // without focus and overwrite the note that it had it.
    if (locked && !m_locked) {
        m_locked = true;
        m_refocus_at_unlock = editor_focus.is_focused(window);
    } else if (!locked && m_locked) {
        m_locked = false;
        // The note is cleared as it is read, so the focus is given back once per unlock, and only
        // if the editor had it before. Deferred so that the focus moves after this draw, when the
        // editor is shown again.
        if (std::exchange(m_refocus_at_unlock, false))
            window.defer([focus = editor_focus](ui::Window& w, ui::App&) { focus.focus(w); });
    }
    std::string title = locked ? std::string(locked_window_title) : editor_title(m_file_name, m_location_label, dirty);
    // Drawing happens often, with each keystroke for one, so the window system hears of the title
    // only when it changed.
    if (window.title() != title)
        window.set_title(title);
    const ThemeColors& colours = theme_colors(app);
    ui::Hsla muted = to_hsla(colours.muted_foreground);

    ui::WeakEntity<FileEditorWindow> self = cx.weak_entity();
    // Builds a handler that ignores the action it receives and passes on the one fixed here. It
    // holds the view weakly, so it does nothing once the view is gone.
    auto forward = [self](auto action) {
        return [self, action](const auto&, ui::Window& w, ui::App& a) {
            (void)self.update(a, [&](FileEditorWindow& v, auto&) { v.forward_to_editor(action, w, a); });
        };
    };

    ui::Div header = ui::div()
                         .flex()
                         .items_center()
                         .gap(ui::rems(0.5f))
                         .px(ui::rems(0.75f))
                         .py(ui::rems(0.375f))
                         .flex_shrink_0()
                         .border_b(1)
                         .border_color(to_hsla(colours.border))
                         .child(ui::div()
                                    .id("file-name")
                                    .flex_shrink(1)
                                    .min_w(ui::px(0))
                                    .overflow_hidden()
                                    .font_weight(500)
                                    .text_size(ui::rems(0.875f))
                                    .truncate()
                                    .child(ui::text(m_file_name)))
                         .child(ui::div()
                                    .flex_shrink_0()
                                    .text_size(ui::rems(0.75f))
                                    .text_color(muted)
                                    .whitespace_nowrap()
                                    .child(ui::text(m_location_label)));
    // An empty stretch that takes the free width and pushes the status and the Save button to the
    // right edge.
    std::move(header).child(ui::div().flex_1());
    if (auto label = status_label(app)) {
        Rgba tone = label->tone == StatusLabel::Tone::Green ? colours.green
                    : label->tone == StatusLabel::Tone::Red ? colours.red
                                                            : colours.muted_foreground;
        std::move(header).child(ui::div()
                                    .id("save-status")
                                    .flex_shrink_0()
                                    .text_size(ui::rems(0.75f))
                                    .text_color(to_hsla(tone))
                                    .whitespace_nowrap()
                                    .child(ui::text(label->text)));
    }

    auto save_look = small_button_look()
                         .id("file-editor-save")
                         .on_click([self](const ui::ClickEvent&, ui::Window&, ui::App& a) {
                             (void)self.update(a, [](FileEditorWindow& v, ui::Context<FileEditorWindow>& vcx) { v.save_current(vcx); });
                         })
                         .child(ui::text("Save"));
    std::move(header).child(app_button(with_pointer_cursor(std::move(save_look), app), "file-editor-save-button",
                                       ButtonVariant::Ghost, app)
                                .render(window, app));

    // The title bar: the window's menus at the left, the drag area, the window's controls at the right. It stays
    // out of the concealment, so a concealed window can still be moved, minimised and closed; its menus, which
    // act on the file, are left out meanwhile.
    Titlebar bar = themed_titlebar("file-editor-titlebar", 36, app);
    bar.content_style.padding_left = ui::px(6);
    if (!locked)
        bar.children.push_back(ui::view_element(ui::AnyView(m_app_menu)));
    bar.children.push_back(ui::div().flex_1());

    auto content = ui::div()
        .id("file-editor-window")
        .key_context("FileEditor")
        .w_full()
        .flex_1()
        .min_h(ui::px(0))
        .flex_col()
        .on_action<primitives::SingleLineUndo>(forward(primitives::editor::Undo {}))
        .on_action<primitives::SingleLineRedo>(forward(primitives::editor::Redo {}))
        .on_action<primitives::SingleLineCut>(forward(primitives::editor::Cut {}))
        .on_action<primitives::SingleLineCopy>(forward(primitives::editor::Copy {}))
        .on_action<primitives::SingleLinePaste>(forward(primitives::editor::Paste {}))
        .on_action<primitives::SingleLineSelectAll>(forward(primitives::editor::SelectAll {}))
        .on_action<actions::SaveFile>([self](const actions::SaveFile&, ui::Window&, ui::App& a) {
            (void)self.update(a, [](FileEditorWindow& v, ui::Context<FileEditorWindow>& vcx) { v.save_current(vcx); });
        })
        .on_action<actions::CloseTab>([self](const actions::CloseTab&, ui::Window& w, ui::App& a) {
            // Goes through the same check as the window's own close button, so the shortcut cannot
            // skip the question. The window is removed here only on a clear yes; after a question,
            // the dialog's callback does it.
            auto closes = self.update(a, [&](FileEditorWindow& v, ui::Context<FileEditorWindow>& vcx) {
                return v.can_close(w, vcx);
            });
            if (closes.has_value() && *closes)
                w.remove_window();
        })
        .on_action<actions::WindowMinimize>([](const actions::WindowMinimize&, ui::Window& w, ui::App&) { w.minimize(); })
        .on_action<actions::WindowZoom>([](const actions::WindowZoom&, ui::Window& w, ui::App&) { w.zoom(); })
        .child(std::move(header))
        .child(ui::div().id("editor-area").flex_1().min_h(ui::px(0)).overflow_hidden().child(
            ui::view_element(ui::AnyView(m_editor))));
    // The discard question is drawn over a concealed window too: asked by a quit, it must be seen to be answered.
    // One asked while the account was in front names the file: it belongs to that account (the dialog's owner), is
    // set aside while it is not in front, and comes back with it.
    auto shown = ui::div()
                     .size_full()
                     .flex_col()
                     .bg(to_hsla(colours.background))
                     .text_color(to_hsla(colours.foreground))
                     .font_family(settings.appearance.app_font_family)
                     .child(std::move(bar).render(window, app))
                     .child(std::move(content).conceal(locked))
                     .child(Confirm { m_discard_confirm }.render(window, app));
    return window_backdrop(std::move(shown), window, colours.border);
}

} // namespace vh::app
