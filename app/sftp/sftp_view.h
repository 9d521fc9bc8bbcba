// SftpView: the two-pane file browser of the "SFTP" tab. Each pane shows this computer, the host picker, or a saved
// host over SFTP; listings, file operations and transfers run off the UI thread and come back as view updates.
#pragma once

#include "app/components/confirm.h"
#include "app/sftp/host_key_questions.h"
#include "app/sftp/host_picker.h"
#include "app/sftp/moves.h"
#include "app/sftp/pane_menus.h"
#include "app/sftp/pane_model.h"
#include "app/sftp/rows.h"
#include "app/sftp/sftp_view_parts.h"
#include "app/sftp/transfer.h"
#include "app/storage/settings.h"
#include "app/storage/stranded_temporaries.h"
#include "app/vault/records.h"
#include "app/vault_lists/host_key_prompt_dialog.h"
#include "primitives/context_menu/context_menu.h"
#include "primitives/text/single_line_input.h"
#include "ui/list.h"
#include "ui/task.h"
#include "ui/window.h"

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>

namespace vh::app {

// Entries dragged out of a pane.
struct SftpDrag {
    PaneIndex from = 0;
    std::vector<SftpItem> items;
    // The pane's selection as it is when the drag ends, in place of `items`: a row does not gather the whole
    // selection each time it is built.
    bool whole_selection = false;
    // The selection gathered when the drag starts, for the drop targets' highlight while it hovers them.
    std::shared_ptr<std::vector<SftpItem>> started_with = std::make_shared<std::vector<SftpItem>>();
};

// Whether a drop of `drag` onto `folder` of pane `to` would do anything: always from the other pane, within one
// pane only when some entry would really move (not into the folder that holds it, nor into itself).
bool sftp_drop_would_act(const SftpDrag& drag, PaneIndex to, const std::string& folder);

// The divider between the panes while it is dragged; also its drag preview, which draws nothing.
struct SplitDrag {
    ui::AnyElement render(ui::Window& window, ui::Context<SplitDrag>& cx);
};

// The request the browser hands the file editor when a file is opened.
struct SftpOpenFileRequest {
    std::string path;
    std::optional<core::SshSessionHandle> session; // none: a file on this computer
    std::optional<Uuid> host_id;
    std::string host_name;
    std::string toast_owner; // the account whose open it is, taken when it starts: its failure is told to it alone
};
// Filled by the set-up with the editor's entry points; a missing hook leaves files unopened.
struct SftpOpenFileHook {
    // `finished` is called on the UI thread once the open is over (the window shown, brought forward or refused).
    std::function<void(SftpOpenFileRequest, ui::Window&, ui::App&, std::function<void(ui::App&)> finished)> open;
    // A pane's session to a saved host is ready: open editor windows of that host whose session ended save
    // through it.
    std::function<void(const Uuid& host_id, core::SshSessionHandle, ui::App&)> session_ready;
};

// "host" or "host:port" (port 22 is left out).
std::string sftp_host_address(const SshHost& host);

struct SftpHostPickerState {
    explicit SftpHostPickerState(ui::Entity<primitives::SingleLineInput> input);

    std::optional<Uuid> group;   // the group entered; none: the top level
    std::string filter;
    ui::Entity<primitives::SingleLineInput> filter_input;
    SortMode sort = SortMode::NewToOld; // groups and hosts
    std::set<Uuid> expanded;            // groups listed open at the top level
    // The row the menus act on (the nil id stands for this computer); shared with the menus, whose labels follow it.
    std::shared_ptr<std::optional<Uuid>> marked = std::make_shared<std::optional<Uuid>>();
    std::optional<PickerQueryKey> last_query;
    ui::ListState list;
};

struct SftpPane {
    explicit SftpPane(std::string folder, ui::App& app);

    SftpPaneModel model;
    SortState sort;
    bool show_hidden = false;
    std::string filter;
    ui::Entity<primitives::SingleLineInput> filter_input;
    ui::Entity<primitives::SingleLineInput> name_input;
    ui::FocusHandle list_focus;
    ui::ListState list;
    std::map<std::string, bool> incoming_entries; // destinations of running transfers into this pane
    std::set<std::string> outgoing_paths;
    std::set<std::string> opening_files; // handed to the editor and not yet open: a second open waits for it
    std::optional<std::string> rename_target;
    bool name_input_focus_requested = false;
    // The context menus of the rows, the ".." row and the empty body; kept here because the rows are built while
    // the list lays out, apart from where the menus are drawn.
    primitives::ContextMenuHandle row_menu, parent_menu, pane_menu;
    // What the row menu's first and last entries are drawn from, stored by each render of the menus.
    std::shared_ptr<PaneMenuInput> row_menu_input = std::make_shared<PaneMenuInput>();
    // The pane's width in the last frame it was laid out at a width; the crumbs and the columns fit it.
    std::shared_ptr<std::optional<float>> measured_width = std::make_shared<std::optional<float>>();
    // Rows built for (revision, filter, sort, hidden); rebuilt when one of them changes.
    std::shared_ptr<const std::vector<SftpPaneRow>> rows = std::make_shared<const std::vector<SftpPaneRow>>();
    std::optional<std::tuple<uint64_t, std::string, SortColumn, bool, bool, size_t>> rows_key;
    // Built with the rows: where each path is shown, and whether any row is a folder (the expander column).
    std::unordered_map<std::string, size_t> row_index;
    bool rows_have_folders = false;
};

struct SftpSessionEventBox;
struct SftpPermissionsSlot;

struct SftpPaneConnection {
    SftpPaneSource source = SftpPaneSource::ThisComputer;
    bool host_picker_open = false;
    std::optional<Uuid> host_id;
    std::optional<SshHost> host;
    std::string user; // the account the session signs in as
    std::string host_key; // the key the session's server proved ("type SHA256:..."), once connected
    std::optional<core::SshSessionHandle> session;
    PaneConnectionState state;
    std::optional<ui::Task<void>> connect_task;
    std::optional<ui::Task<void>> listing_task;
};

class SftpView {
public:
    explicit SftpView(ui::Context<SftpView>& cx);
    ~SftpView();
    SftpView(SftpView&&) noexcept;

    static ui::Entity<SftpView> create(ui::Window& window, ui::App& app);

    ui::AnyElement render(ui::Window& window, ui::Context<SftpView>& cx);

    // Both panes back to their start: left this computer, right the host picker; transfers cancelled.
    void reset_all(ui::Context<SftpView>& cx);

    // ---- pane operations (UI thread) ----
    void connect_pane(PaneIndex pane, const Uuid& host_id, ui::Context<SftpView>& cx);
    void use_this_computer(PaneIndex pane, ui::Context<SftpView>& cx);
    void disconnect_pane(PaneIndex pane, ui::Context<SftpView>& cx);
    void toggle_host_picker(PaneIndex pane, ui::Context<SftpView>& cx);
    void toggle_full_size(PaneIndex pane, ui::Context<SftpView>& cx);
    // The divider dragged to `pointer_x` across a split laid out at `split`.
    void on_split_drag_move(ui::Bounds split, float pointer_x, ui::Context<SftpView>& cx);

    // ---- host picker ----
    void set_picker_sort(PaneIndex pane, SortMode mode, ui::Context<SftpView>& cx);
    void mark_picker_row(PaneIndex pane, const Uuid& id, ui::Context<SftpView>& cx);
    void open_picker_group(PaneIndex pane, const Uuid& group, ui::Context<SftpView>& cx);
    void toggle_picker_group(PaneIndex pane, const Uuid& group, ui::Context<SftpView>& cx);
    void picker_go_root(PaneIndex pane, ui::Context<SftpView>& cx);
    // The marked row's menu entry: this computer's files, or into the marked group.
    void open_marked_row(PaneIndex pane, ui::Context<SftpView>& cx);
    // The marked host of the list the menu was built from; nothing when it is not in it.
    void connect_marked_host(PaneIndex pane, const std::vector<HostPickerItem>& items, ui::Context<SftpView>& cx);
    void navigate(PaneIndex pane, const std::string& folder, ui::Context<SftpView>& cx);
    void go_back(PaneIndex pane, ui::Context<SftpView>& cx);
    void go_forward(PaneIndex pane, ui::Context<SftpView>& cx);
    void go_up(PaneIndex pane, ui::Context<SftpView>& cx);
    void refresh_pane(PaneIndex pane, ui::Context<SftpView>& cx);
    void toggle_folder(PaneIndex pane, const std::string& folder, ui::Context<SftpView>& cx);
    void click_row(PaneIndex pane, const SftpPaneRow& row, const ui::ClickEvent& event, ui::Window& window,
                   ui::Context<SftpView>& cx);
    void select_step(PaneIndex pane, int delta, bool extend, ui::Context<SftpView>& cx);
    void open_focused(PaneIndex pane, ui::Window& window, ui::Context<SftpView>& cx);
    // A file of the pane to the editor, after the checks that need no read (a folder, too large, being written by
    // a transfer, a host pane without its session); each refusal has its toast.
    void open_in_editor(PaneIndex pane, const std::string& path, ui::Window& window, ui::Context<SftpView>& cx);
    // The editor saved a file of this computer: a local pane listing its folder, or showing it expanded, reads it
    // again so the file's size and date are the written ones.
    void show_saved_file(const std::string& path, ui::Context<SftpView>& cx);
    // Escape in the filter field: the text cleared and the field left, so it folds up.
    void clear_filter(PaneIndex pane, ui::Window& window, ui::Context<SftpView>& cx);
    void set_filter(PaneIndex pane, std::string text, ui::Context<SftpView>& cx);
    void toggle_hidden_files(PaneIndex pane, ui::Context<SftpView>& cx);
    void sort_by(PaneIndex pane, SortColumn column, ui::Context<SftpView>& cx);
    void select_all(PaneIndex pane, ui::Context<SftpView>& cx);
    // Left and right on the focused folder: collapse or expand it in place.
    void expand_focused(PaneIndex pane, bool expand, ui::Context<SftpView>& cx);
    // A secondary press on a row: a selected row takes the focus, another becomes the only selection.
    void secondary_press_row(PaneIndex pane, const SftpPaneRow& row, ui::Window& window, ui::Context<SftpView>& cx);
    // A plain primary press on a row outside the selection selects it, so a drag begun there carries that row.
    void press_row(PaneIndex pane, const SftpPaneRow& row, const ui::MouseDownEvent& event, ui::Window& window,
                   ui::Context<SftpView>& cx);

    // ---- context menus ----
    PaneMenuInput menu_input(PaneIndex pane);
    // `address` is the host address as the menu showed it.
    void run_menu_action(PaneIndex pane, PaneMenuAction action, const std::string& folder, const std::string& address,
                         ui::Window& window, ui::Context<SftpView>& cx);
    // Pickers of local paths: files and folders to send into a saved-host pane's folder, a folder to receive its
    // selection.
    void pick_upload_files(PaneIndex pane, ui::Window& window, ui::Context<SftpView>& cx);
    // The paths Upload… picked for `folder` of a pane whose connection was `connection` when the prompt opened:
    // sent up through that connection's session, or "Could not transfer" when the pane has lost it since.
    void upload_picked(PaneIndex pane, uint64_t connection, const std::vector<std::string>& paths,
                       const std::string& folder, ui::Window& window, ui::Context<SftpView>& cx);
    void pick_download_folder(PaneIndex pane, ui::Window& window, ui::Context<SftpView>& cx);
    // The permissions dialog for the selected entries of a saved-host pane; its save applies the change.
    void open_permissions(PaneIndex pane, ui::Window& window, ui::Context<SftpView>& cx);
    // The permissions dialog's save: the change applied to each path and written into the listed entries, then
    // "Permissions updated".
    void save_permissions(PaneIndex pane, std::vector<std::string> paths, PermissionChange change,
                          ui::Context<SftpView>& cx);
    // Busy entries are not deleted; when every target is busy its transfers are cancelled instead.
    void delete_or_cancel(PaneIndex pane, ui::Window& window, ui::Context<SftpView>& cx);

    // A free "New File"/"New Folder" name created in the pane's folder, then renamed in place.
    void create_entry(PaneIndex pane, bool folder, ui::Context<SftpView>& cx);
    // The inline name box on `path`, holding its current name; the box takes the focus on the next render.
    void begin_rename(PaneIndex pane, const std::string& path, ui::Context<SftpView>& cx);
    void commit_rename(PaneIndex pane, const std::string& typed, ui::Context<SftpView>& cx);
    void cancel(PaneIndex pane, ui::Window& window, ui::Context<SftpView>& cx);
    // Both panes' name boxes close as Escape closes them, the typed names dropped (the owner in front changed).
    void end_inline_edits(ui::Context<SftpView>& cx);
    void confirm_delete(PaneIndex pane, ui::Window& window, ui::Context<SftpView>& cx);
    void delete_entries(PaneIndex pane, std::vector<SftpItem> items, ui::Context<SftpView>& cx);

    // The selected entries of `from` go to the other pane's folder.
    void copy_selection_to_pane(PaneIndex from, ui::Window& window, ui::Context<SftpView>& cx);
    // Entries dropped on a folder of pane `to`: a transfer between panes, a move within one.
    void drop_entries_on_folder(const SftpDrag& drag, PaneIndex to, const std::string& folder, ui::Window& window,
                      ui::Context<SftpView>& cx);
    void copy_external_paths_into_pane(const std::vector<std::string>& paths, PaneIndex to, const std::string& folder,
                       ui::Window& window, ui::Context<SftpView>& cx);
    void cancel_all_transfers(ui::Window& window, ui::Context<SftpView>& cx);
    // The running transfers registered under `paths` stopped and their marks removed; the progress toast goes
    // once nothing is left running.
    void cancel_transfers(const std::vector<std::string>& paths, ui::Window& window, ui::Context<SftpView>& cx);

    // ---- replies from the background and the sessions ----
    void on_session_event(PaneIndex pane, uint64_t connection, SftpSessionEventBox&& event,
                          ui::Context<SftpView>& cx);
    void on_listing(PaneIndex pane, ListingReply reply, bool children, ui::Context<SftpView>& cx);
    // What a finished operation changes in the view; by default the deleted or moved paths are forgotten and the
    // folder is listed again, with those of `relist` that are expanded in it.
    using OperationApplied = std::function<void(SftpView&, ui::Context<SftpView>&)>;
    void on_operation_done(PaneIndex pane, uint64_t sequence, const char* title, Result<void> result,
                           std::vector<std::string> forget, std::vector<std::string> relist, OperationApplied applied,
                           ui::Context<SftpView>& cx);
    void on_host_key_answer(uint8_t answer, ui::Context<SftpView>& cx);
    // `window` is the id of the window that shows the progress toast; the result replaces it there. A batch of an
    // account the view has been reset away from since (a switch, a Forget) ends unseen: its account was told, or
    // is gone.
    void on_batch_done(std::vector<std::pair<std::string, std::string>> pairs, TransferBatchOutcome outcome,
                       uint64_t window, uint64_t batch, ui::Context<SftpView>& cx);
    // The account leaves the device: nothing of its transfers is told any more.
    void forget_account(const Uuid& account);
    // The transfers a switch stopped for the account now in front, told once.
    void tell_stopped_transfers(ui::Context<SftpView>& cx);

    // ---- reading ----
    const SftpPane& pane(PaneIndex i) const { return *m_panes[i]; }
    const SftpPaneConnection& connection(PaneIndex i) const { return m_connections[i]; }
    const SftpHostPickerState& picker(PaneIndex i) const { return *m_pickers[i]; }
    const HostKeyQuestions& host_key_questions() const { return m_questions; }
    const std::map<std::string, core::CancelFlag>& running_transfers() const { return m_running; }
    // The left pane's width once the divider was dragged; none: the panes share the width.
    std::optional<float> split_width() const { return m_split_width; }
    std::optional<PaneIndex> full_size_pane() const { return m_full_size; }
    // The width a pane's columns and crumbs fit: the dragged width for the left pane while both panes show, else
    // the measured one; none before the pane was first laid out.
    std::optional<float> pane_width(PaneIndex pane) const;
    // The rows a pane shows, built for its current state.
    std::shared_ptr<const std::vector<SftpPaneRow>> rows(PaneIndex pane);

private:
    friend struct SftpViewRender;
    void close_pane_session(PaneIndex pane);
    // A fresh pane at `folder` with an empty history, keeping the pane's fields and focus handle.
    void reset_pane(PaneIndex pane, const std::string& folder, ui::App& app);
    // A local pane back at its home folder, "Opening…" until its listing is read.
    void open_local_home(PaneIndex pane, ui::Context<SftpView>& cx);
    // The list scrolled to bring the pane's focused row into view (nothing without a focus among the rows).
    void reveal_focus(PaneIndex pane);
    // The picker back to its top level, unmarked and unfiltered.
    void reset_picker(PaneIndex pane, ui::App& app);
    void begin_request(PaneIndex pane, std::optional<std::string> folder, ui::Context<SftpView>& cx);
    void load_children(PaneIndex pane, const std::string& folder, ui::Context<SftpView>& cx);
    void reload_after_change(PaneIndex pane, ui::Context<SftpView>& cx);
    PaneSide side(PaneIndex pane) const;
    // The server and account a saved-host pane's session connected to, with the host key it verified; none
    // before the session is verified.
    std::optional<StrandedServer> pane_server(PaneIndex pane) const;
    std::vector<SftpItem> selected_items(PaneIndex pane);
    void start_transfer_batch(std::vector<SftpTransfer> transfers, ui::Window& window, ui::Context<SftpView>& cx);
    // Files and folders of this computer, by path, into `folder` of the pane side `to`.
    void send_local_paths(const std::vector<std::string>& paths, const PaneSide& to, PaneIndex to_pane,
                          const std::string& folder, ui::Window& window, ui::Context<SftpView>& cx);
    // Entries of `from` copied into `folder` on `to` (the side marked as receiving them is pane `to_pane`).
    void send_paths(const std::vector<SftpItem>& items, const PaneSide& from, const PaneSide& to, PaneIndex to_pane,
                    const std::string& folder, ui::Window& window, ui::Context<SftpView>& cx);
    // The selected paths, or the focused one when nothing is selected.
    std::vector<std::string> menu_targets(PaneIndex pane);
    // Whether every menu target is busy, stopping at the first one that is not (the menus ask every frame).
    bool all_targets_busy(PaneIndex pane);
    bool is_busy(PaneIndex pane, const std::string& path) const;
    void run_operation(PaneIndex pane, const char* title, std::function<Result<void>()> job,
                       std::vector<std::string> forget, ui::Context<SftpView>& cx, OperationApplied applied = {},
                       std::vector<std::string> relist = {});
    void show_error_toast(const std::string& title, const std::string& message, ui::App& app);

    std::array<std::unique_ptr<SftpPane>, 2> m_panes;
    std::array<SftpPaneConnection, 2> m_connections;
    std::array<std::unique_ptr<SftpHostPickerState>, 2> m_pickers;
    std::array<uint64_t, 2> m_connection_ids { 0, 0 };
    HostKeyQuestions m_questions;
    std::shared_ptr<const HostKeyDialogHandle> m_host_key_dialog;
    std::shared_ptr<bool> m_host_key_answered;
    std::shared_ptr<std::optional<Sender<uint8_t>>> m_host_key_relay;
    std::shared_ptr<std::optional<HostKeyQuestion>> m_host_key_pending;
    std::optional<ui::Task<void>> m_host_key_task;
    ConfirmState m_confirm;
    std::shared_ptr<SftpPermissionsSlot> m_permissions;
    std::map<std::string, core::CancelFlag> m_running;
    std::vector<ui::Task<void>> m_batch_tasks;
    // The running batches by id: the account in front when each started (none without accounts) and the names
    // its toast gives. A reset for another account ends them; that account hears of it when it is back in front.
    struct RunningBatch {
        std::optional<Uuid> account;
        std::vector<std::string> names;
        uint64_t window = 0; // the window that showed its progress
        std::map<std::string, std::string> hosts; // each destination's host, as the account names it
        std::string toast_owner; // whose toasts tell of it, whichever account is in front when they are shown
    };
    // A batch a switch stopped, until its outcome (what its clean-up left, what had finished) comes back.
    struct SwitchedBatch {
        Uuid account;
        std::map<std::string, std::string> hosts;
    };
    std::map<uint64_t, SwitchedBatch> m_switched_batches;
    std::map<Uuid, SwitchedTransfers> m_switched_outcomes; // by account, told with the names a switch stopped
    void note_switched_outcome(const SwitchedBatch& batch, const TransferBatchOutcome& outcome);
    std::map<uint64_t, RunningBatch> m_batches;
    uint64_t m_next_batch = 0;
    std::map<Uuid, RunningBatch> m_stopped_by_switch; // all the names a switch stopped, by account
    std::optional<PaneIndex> m_full_size;
    std::optional<float> m_split_width;
};

} // namespace vh::app
