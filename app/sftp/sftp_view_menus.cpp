// The pane context menus' operations, the keyboard's extra steps and the local path pickers.
#include "app/sftp/sftp_view.h"

#include "app/components/toast_card.h"
#include "app/sftp/clipboard_copy.h"
#include "app/sftp/local_ops.h"
#include "app/sftp/sftp_permissions.h"
#include "ui/platform.h"

#include <filesystem>

namespace vh::app {

namespace {

// "Permissions updated" with "1 item" or "N items".
void show_permissions_updated_toast(size_t count, ui::App& app)
{
    AppToast toast;
    toast.kind = ToastKind::Success;
    toast.title = "Permissions updated";
    toast.message = count == 1 ? std::string("1 item") : std::to_string(count) + " items";
    (void)show_app_toast(app, std::move(toast), app.active_window());
}

// The picked paths go on in the window the command was given in, whichever window is active once the system's
// picker has closed (none, often, while the desktop hands the focus back). One that is gone takes them nowhere: say so.
void show_pick_lost_toast(ui::App& app)
{
    AppToast toast;
    toast.kind = ToastKind::Error;
    toast.title = transfer_titles::transfer;
    toast.message = "The window it was asked from is closed.";
    (void)show_app_toast(app, std::move(toast), app.active_window());
}

// In the view, in its window `window_id`; false when either is gone.
template<typename F>
bool in_pane_window(ui::App& app, const ui::WeakEntity<SftpView>& self, uint64_t window_id, F&& fn)
{
    // Both the window and the view are looked up again here, since either may have gone while a
    // prompt was open. A true result only means that fn ran: it says nothing about what fn
    // achieved, so a refusal inside fn has to show its own message.
    ui::Window* window = app.window_by_id(window_id);
    if (!window)
        return false;
    return self.update(app, [&](SftpView& v, ui::Context<SftpView>& c) { fn(v, *window, c); }).has_value();
}

// Waits for the picker, then hands the paths to upload_picked in the window the command came from.
// The parameters are taken by value because the coroutine resumes long after its caller has
// returned; its frame has to own the folder and the ids.
ui::Task<void> upload_prompt_task(ui::WeakEntity<SftpView> self, ui::AsyncApp cx, PaneIndex pane, uint64_t connection,
                                  std::string folder, uint64_t window_id)
{
    ui::PathPromptOptions options;
    // Folders picked go up as trees, as dropped ones do.
    options.files = true;
    options.directories = true;
    options.multiple = true;
    options.prompt = "Upload";
    auto prompt = cx.update([&](ui::App& app) { return ui::prompt_for_paths(app, options); });
    if (!prompt)
        co_return;
    ui::PathPromptResult picked = co_await std::move(*prompt);
    // The result has two layers, and both must hold a value before the paths are read through the
    // double dereference below. Otherwise the task ends without a message.
    if (!picked || !*picked)
        co_return;
    (void)cx.update([&](ui::App& app) {
        if (!in_pane_window(app, self, window_id, [&](SftpView& v, ui::Window& window, ui::Context<SftpView>& c) {
                v.upload_picked(pane, connection, **picked, folder, window, c);
            }))
            show_pick_lost_toast(app);
    });
}

} // namespace

// Selects from the rows the pane shows now. While a rename is open the command does nothing, so
// the selection does not change under the name being edited.
void SftpView::select_all(PaneIndex pane, ui::Context<SftpView>& cx)
{
    auto& p = *m_panes[pane];
    if (p.rename_target)
        return;
    p.model.select_all(*rows(pane));
    reveal_focus(pane);
    cx.notify();
}

// Opens or closes the focused folder, with the wanted state given by the caller. It does nothing
// during a rename, without a focus, or when the focused path is not among the shown rows.
void SftpView::expand_focused(PaneIndex pane, bool expand, ui::Context<SftpView>& cx)
{
    auto& p = *m_panes[pane];
    if (p.rename_target || !p.model.focus())
        return;
    for (const auto& row : *rows(pane))
        if (row.entry.path == *p.model.focus()) {
            // toggle_folder only flips the state, so it is called just when the row differs from
            // what was asked: asking to expand a folder that is already expanded must not collapse
            // it. Files and the parent row have nothing to expand.
            if (row.entry.is_folder && !row.is_parent_row && row.expanded != expand)
                toggle_folder(pane, row.entry.path, cx);
            return;
        }
}

// Prepares the selection for the context menu. With a and b selected, a press on b keeps both and
// moves the focus to b, so the menu acts on the pair; a press on c leaves c alone selected.
void SftpView::secondary_press_row(PaneIndex pane, const SftpPaneRow& row, ui::Window& window, ui::Context<SftpView>& cx)
{
    auto& p = *m_panes[pane];
    p.list_focus.focus(window);
    if (p.model.selection().contains(row.entry.path))
        p.model.focus_on(row.entry.path);
    else
        p.model.select_only(row.entry.path);
    cx.notify();
}

// An entry is busy while a transfer is writing it into this pane or reading it out of it; either
// set is enough.
bool SftpView::is_busy(PaneIndex pane, const std::string& path) const
{
    return m_panes[pane]->incoming_entries.contains(path) || m_panes[pane]->outgoing_paths.contains(path);
}

// The paths a menu command acts on: the selected items or, when there are none, the focused path
// alone. The result is empty only when there is no focus either.
std::vector<std::string> SftpView::menu_targets(PaneIndex pane)
{
    std::vector<std::string> out;
    for (const auto& i : selected_items(pane))
        out.push_back(i.path);
    if (out.empty() && m_panes[pane]->model.focus())
        out.push_back(*m_panes[pane]->model.focus());
    return out;
}

// Decides whether the menu is about running transfers only. One idle entry makes it false: with a
// busy and b idle the answer is false, with both busy it is true. With no selection that counts,
// the focused path decides, and without a focus the answer is false.
bool SftpView::all_targets_busy(PaneIndex pane)
{
    // The positions in row_index are used as indexes into this listing, so the two must describe
    // the same rows.
    auto shown = rows(pane);
    const auto& p = *m_panes[pane];
    bool any_selected = false;
    for (const auto& path : p.model.selection()) {
        auto it = p.row_index.find(path);
        // Selected paths that are no longer shown, and the parent row, neither count as busy nor
        // hold the answer back. If nothing else is selected, any_selected stays false and the
        // focus decides below.
        if (it == p.row_index.end() || (*shown)[it->second].is_parent_row)
            continue;
        any_selected = true;
        if (!is_busy(pane, path))
            return false;
    }
    if (any_selected)
        return true;
    const auto& focus = p.model.focus();
    return focus && is_busy(pane, *focus);
}

// Gathers the state the pane's menu depends on into plain values, covering this pane, the opposite
// one and the focused row. It is a snapshot, so it has to be built anew each time the menu is
// needed.
PaneMenuInput SftpView::menu_input(PaneIndex pane)
{
    const auto& conn = m_connections[pane];
    const auto& other = m_connections[pane == 0 ? 1 : 0];
    const auto& p = *m_panes[pane];
    PaneMenuInput in;
    in.source = conn.source;
    in.has_host = conn.host.has_value();
    in.other_picker_open = other.host_picker_open;
    in.other_source = other.source;
    // A pane that is not on a saved host needs no connection and counts as ready at once; one on a
    // saved host must have reached Ready.
    in.other_ready = other.source != SftpPaneSource::SavedHost || other.state.status == SftpPaneStatus::Ready;
    auto shown = rows(pane);
    if (const auto& focus = p.model.focus())
        if (auto it = p.row_index.find(*focus); it != p.row_index.end()) {
            const auto& row = (*shown)[it->second];
            // The parent row leads to a folder, so it counts as one whatever its entry says. When
            // the focus is missing or not shown, the field keeps its default.
            in.focused_is_folder = row.entry.is_folder || row.is_parent_row;
        }
    in.all_targets_busy = all_targets_busy(pane);
    in.show_hidden = p.show_hidden;
    return in;
}

// One command with two meanings: it cancels when every target is in a transfer, and asks to delete
// in all other cases. With three targets of which two are busy, it goes to confirm_delete.
void SftpView::delete_or_cancel(PaneIndex pane, ui::Window& window, ui::Context<SftpView>& cx)
{
    auto targets = menu_targets(pane);
    // The check for an empty list is needed because all_of is true for an empty range, which would
    // turn a command without targets into a cancel of nothing.
    bool all_busy = !targets.empty()
        && std::all_of(targets.begin(), targets.end(), [&](const std::string& t) { return is_busy(pane, t); });
    if (!all_busy) {
        confirm_delete(pane, window, cx);
        return;
    }
    cancel_transfers(targets, window, cx);
}

// Starts an upload into the folder the pane is in. It needs a ready saved host, and no host picker
// open over the pane.
void SftpView::pick_upload_files(PaneIndex pane, ui::Window& window, ui::Context<SftpView>& cx)
{
    const auto& conn = m_connections[pane];
    if (conn.source != SftpPaneSource::SavedHost || conn.state.status != SftpPaneStatus::Ready || conn.host_picker_open)
        return;
    // The folder and the connection id are fixed before the picker opens. The user may move to
    // another folder meanwhile and the files still go where the command was given; upload_picked
    // compares the id to see whether the connection is still the same.
    std::string folder = m_panes[pane]->model.folder();
    uint64_t connection = m_connection_ids[pane];
    cx.spawn([pane, connection, folder, window_id = window.id()](ui::WeakEntity<SftpView> self, ui::AsyncApp acx) {
          return upload_prompt_task(std::move(self), std::move(acx), pane, connection, folder, window_id);
      }).detach();
}

void SftpView::upload_picked(PaneIndex pane, uint64_t connection, const std::vector<std::string>& paths,
                             const std::string& folder, ui::Window& window, ui::Context<SftpView>& cx)
{
    // The pane may have been disconnected or bound elsewhere while the prompt was open: only the connection the
    // folder belongs to takes the paths. A host picker opened over the pane keeps that connection.
    const auto& conn = m_connections[pane];
    // The id is compared as well as the state because a pane that was reconnected looks just as
    // ready. If the prompt was opened under id 7 and the pane now has id 8, the paths are refused,
    // even though a session exists.
    if (connection != m_connection_ids[pane] || conn.source != SftpPaneSource::SavedHost || !conn.session
        || conn.state.status != SftpPaneStatus::Ready) {
        show_error_toast(transfer_titles::transfer, sftp_texts::session_disconnected, cx.app());
        return;
    }
    // Describes the destination with the pane's present session, which the check above has shown
    // to be the one the folder belongs to.
    PaneSide host;
    host.source = SftpPaneSource::SavedHost;
    host.session = conn.session;
    if (conn.host_id)
        host.host_id = conn.host_id->to_string();
    send_local_paths(paths, host, pane, folder, window, cx);
}

// Downloads the selected entries into a local folder the user picks. Unlike menu_targets it does
// not fall back to the focused entry: with no selection, no picker opens.
void SftpView::pick_download_folder(PaneIndex pane, ui::Window& window, ui::Context<SftpView>& cx)
{
    const auto& conn = m_connections[pane];
    if (conn.source != SftpPaneSource::SavedHost || conn.state.status != SftpPaneStatus::Ready || conn.host_picker_open)
        return;
    // The entries selected now go, whatever the selection is once the folder is picked.
    std::vector<SftpItem> items = selected_items(pane);
    if (items.empty())
        return;
    // The source side is taken together with the items, before the wait, so that the two describe
    // the same moment.
    PaneSide from = side(pane);
    uint64_t connection = m_connection_ids[pane];
    cx.spawn([pane, items = std::move(items), from, connection, window_id = window.id()](
                 ui::WeakEntity<SftpView> self, ui::AsyncApp acx) -> ui::Task<void> {
          ui::PathPromptOptions options;
          options.files = false;
          options.directories = true;
          // Only one folder can be chosen, which is why the first path is used below; the check
          // for an empty list must come before that access.
          options.multiple = false;
          options.prompt = "Download";
          auto prompt = acx.update([&](ui::App& app) { return ui::prompt_for_paths(app, options); });
          if (!prompt)
              co_return;
          ui::PathPromptResult picked = co_await std::move(*prompt);
          if (!picked || !*picked || (*picked)->empty())
              co_return;
          std::string folder = (**picked)[0];
          (void)acx.update([&](ui::App& app) {
              bool went_on = in_pane_window(app, self, window_id, [&](SftpView& v, ui::Window& window, ui::Context<SftpView>& c) {
                  // The entries belong to the connection the prompt was opened for: once the pane has lost it
                  // (disconnected, or bound to another host), they are not fetched through whatever it has now.
                  const auto& now = v.connection(pane);
                  if (connection != v.m_connection_ids[pane] || now.source != SftpPaneSource::SavedHost || !now.session) {
                      v.show_error_toast(transfer_titles::transfer, sftp_texts::session_disconnected, app);
                      return;
                  }
                  PaneSide local;
                  local.source = SftpPaneSource::ThisComputer;
                  // The destination index is the opposite pane, 1 for pane 0 and 0 for pane 1, but
                  // the files go to the picked folder, not to the one that pane is showing.
                  v.send_paths(items, from, local, pane == 0 ? 1 : 0, folder, window, c);
              });
              // This is false only when the window or the view is gone. A lost connection has
              // already shown its own toast inside the callback and still counts as having gone
              // on, so the user gets one message and not two.
              if (!went_on)
                  show_pick_lost_toast(app);
          });
      }).detach();
}

// Applies a permission change to the paths and then to the listed entries. A saved host goes
// through run_operation, which is given the follow-up to run; this computer is changed directly in
// this call, and the model is updated from its result.
void SftpView::save_permissions(PaneIndex pane, std::vector<std::string> paths, PermissionChange change,
                                ui::Context<SftpView>& cx)
{
    const auto& conn = m_connections[pane];
    if (paths.empty())
        return;
    // Success writes the new values into the listed entries; the folder is not listed again.
    auto applied = [pane, paths, change](SftpView& v, ui::Context<SftpView>& c) {
        // The pane is reached through the view passed in, not through this, because on the remote
        // path the callback is handed over to run later.
        for (const auto& path : paths)
            v.m_panes[pane]->model.apply_permission_change(path, change);
        show_permissions_updated_toast(paths.size(), c.app());
    };
    if (conn.source == SftpPaneSource::SavedHost && conn.session) {
        // The work gets its own copies of the session, the paths and the change, so it does not
        // depend on the pane's state while it runs.
        run_operation(pane, "Could not change permissions",
                      [session = *conn.session, paths, change] { return remote_set_permissions(session, paths, change); },
                      {}, cx, std::move(applied));
    } else if (conn.source == SftpPaneSource::ThisComputer) {
        // Only an owner or group other than the one listed counts as a change of owner.
        bool changes_owner = false;
        for (const auto& row : *rows(pane))
            if (std::find(paths.begin(), paths.end(), row.entry.path) != paths.end())
                changes_owner = changes_owner || (change.owner_id && change.owner_id != row.entry.owner_id)
                    || (change.group_id && change.group_id != row.entry.group_id);
        auto failure = apply_local_permissions(paths, change.mode, changes_owner);
        if (!failure) {
            applied(*this, cx);
        } else {
            // The paths changed before the failure show their new mode; owners here never change.
            PermissionChange mode_only { .mode = change.mode };
            // The failure's applied count is read as a prefix of paths. If five paths were given
            // and applied is 2, entries 0 and 1 get the new mode and the others keep the listed
            // one. The second bound keeps the index inside the list.
            for (size_t i = 0; i < failure->applied && i < paths.size(); ++i)
                m_panes[pane]->model.apply_permission_change(paths[i], mode_only);
            show_error_toast(failure->title, failure->message, cx.app());
        }
        cx.notify();
    }
}

// Builds the request for the permissions dialog from the selected rows of a ready saved host and
// opens it. Nothing changes until the dialog submits, which leads to save_permissions.
void SftpView::open_permissions(PaneIndex pane, ui::Window& window, ui::Context<SftpView>& cx)
{
    const auto& conn = m_connections[pane];
    if (conn.source != SftpPaneSource::SavedHost || conn.state.status != SftpPaneStatus::Ready)
        return;
    std::vector<const SftpEntry*> chosen;
    // The chosen pointers point into this listing, so it is held in a local until the request has
    // been filled. The request itself copies what it needs and keeps no pointer to a row.
    auto shown = rows(pane);
    const auto& selection = m_panes[pane]->model.selection();
    for (const auto& row : *shown)
        if (!row.is_parent_row && selection.contains(row.entry.path))
            chosen.push_back(&row.entry);
    if (chosen.empty())
        return;
    // The owners and groups offered: those of the folder's entries (a filter hiding some offers them still), then
    // of the selected ones (which may sit in expanded folders).
    std::vector<SftpEntry> seen = m_panes[pane]->model.folder_listing();
    for (const auto* e : chosen)
        seen.push_back(*e);
    // Called with false for owners and true for groups, over the same entries, so both lists of
    // choices come from one set.
    auto options = [&](bool groups) {
        std::vector<AccountOption> out;
        for (auto& [name, id] : known_accounts(seen, groups))
            out.push_back(AccountOption { name, id });
        return out;
    };
    PermissionsRequest request;
    for (const auto* e : chosen)
        request.targets.push_back(PermissionsTarget { e->path, uint8_t(e->is_folder ? 1 : 0) });
    request.owner_choices = options(false);
    request.group_choices = options(true);
    // With several entries, the first one in row order supplies the owner and group shown as
    // current, even if the others differ.
    request.current_owner = chosen[0]->owner_id;
    request.current_group = chosen[0]->group_id;
    request.name = chosen.size() == 1 ? chosen[0]->name : std::to_string(chosen.size()) + " items";
    request.initial_mode = permissions_initial_mode(chosen);
    // True only when all the chosen entries are folders; a single file among them makes it false.
    request.is_directory = std::all_of(chosen.begin(), chosen.end(), [](const SftpEntry* e) { return e->is_folder; });
    // The dialog's callback holds the view weakly: if the view is gone by the time of the submit,
    // nothing happens. It uses the targets the dialog hands back, so a selection changed meanwhile
    // has no effect on which paths are saved.
    request.on_submit = [weak = cx.weak_entity(), pane](const PermissionsChange& change,
                                                        const std::vector<PermissionsTarget>& targets, ui::App& a) {
        PermissionChange applied { .mode = change.mode, .owner_id = change.owner_id, .owner_name = change.owner_name,
                                   .group_id = change.group_id, .group_name = change.group_name };
        std::vector<std::string> paths;
        for (const auto& t : targets)
            paths.push_back(t.path);
        (void)weak.update(a, [&](SftpView& v, ui::Context<SftpView>& c) { v.save_permissions(pane, std::move(paths), applied, c); });
    };
    *m_permissions->pending = std::move(request);
    // The dialog is opened only once pending holds the new request, so that it does not open on an
    // earlier one.
    m_permissions->dialog->set_open(true, window, cx.app());
}

// Carries out the chosen menu entry for the pane. The folder and address come from the caller as
// given, while the selection and the focus are read from the pane at this moment.
void SftpView::run_menu_action(PaneIndex pane, PaneMenuAction action, const std::string& folder, const std::string& address,
                               ui::Window& window, ui::Context<SftpView>& cx)
{
    auto& p = *m_panes[pane];
    // Returns a copy of the focused row, which stays valid whatever happens to the listing. It is
    // empty when there is no focus or the focused path is not shown, and the commands using it
    // then do nothing.
    auto focused_row = [&]() -> std::optional<SftpPaneRow> {
        if (p.model.focus())
            for (const auto& row : *rows(pane))
                if (row.entry.path == *p.model.focus())
                    return row;
        return std::nullopt;
    };
    // Covers the selection alone, without the fallback to the focused path that menu_targets has.
    auto selected_paths = [&] {
        std::vector<std::string> out;
        for (const auto& i : selected_items(pane))
            out.push_back(i.path);
        return out;
    };
    switch (action) {
    case PaneMenuAction::OpenFocused: open_focused(pane, window, cx); break;
    case PaneMenuAction::CopySelectedPaths:
        copy_text_to_clipboard("Path copied", joined_paths(selected_paths()), &window, cx.app());
        break;
    case PaneMenuAction::CopySelectedNames:
        copy_text_to_clipboard("Name copied", joined_names(selected_paths()), &window, cx.app());
        break;
    case PaneMenuAction::CopyAddress: copy_text_to_clipboard("Address copied", address, &window, cx.app()); break;
    case PaneMenuAction::CopyFocusedPath:
        if (auto row = focused_row())
            copy_text_to_clipboard("Path copied", joined_paths({ row->entry.path }), &window, cx.app());
        break;
    case PaneMenuAction::CopyFolderPath:
        copy_text_to_clipboard("Path copied", joined_paths({ folder }), &window, cx.app());
        break;
    case PaneMenuAction::Rename:
        // A second rename must not start over one in progress, and without a focus there is no
        // path to rename.
        if (!p.rename_target && p.model.focus())
            begin_rename(pane, *p.model.focus(), cx);
        break;
    case PaneMenuAction::Permissions: open_permissions(pane, window, cx); break;
    case PaneMenuAction::CopyToOtherPane: copy_selection_to_pane(pane, window, cx); break;
    case PaneMenuAction::DownloadToFolder: pick_download_folder(pane, window, cx); break;
    case PaneMenuAction::UploadFiles: pick_upload_files(pane, window, cx); break;
    case PaneMenuAction::DeleteOrCancel: delete_or_cancel(pane, window, cx); break;
    case PaneMenuAction::RevealFocused:
        if (auto row = focused_row())
            cx.app().platform().reveal_path(row->entry.path);
        break;
    case PaneMenuAction::RevealFolder: cx.app().platform().reveal_path(folder); break;
    case PaneMenuAction::NewFile: create_entry(pane, false, cx); break;
    case PaneMenuAction::NewFolder: create_entry(pane, true, cx); break;
    case PaneMenuAction::ToggleHidden: toggle_hidden_files(pane, cx); break;
    case PaneMenuAction::Refresh: refresh_pane(pane, cx); break;
    }
}

std::string sftp_host_address(const SshHost& host) { return host_address(host); }

} // namespace vh::app
