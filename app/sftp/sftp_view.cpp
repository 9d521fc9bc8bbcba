/*
 * Runs a two-pane file browser that pairs this computer's folders with those of hosts reached over
 * SFTP. Calls from the interface start coroutine tasks; their blocking work runs on a background
 * executor and the result returns through update_view into on_session_event, on_listing,
 * on_operation_done or on_batch_done. A pane's connection id and request sequence go up when its
 * state is replaced, so replies to an earlier state can be dropped. Transfers share cancel flags
 * with the view through m_running, and batches caught by a switch of accounts are kept until their
 * outcome can be told to the account that started them.
 */
#include "app/sftp/sftp_view.h"
#include "app/sftp/sftp_setup.h"

#include "app/components/dialog_records.h"
#include "app/components/empty_state.h"
#include "app/components/form_elements.h"
#include "app/components/theme_access.h"
#include "app/components/toast_card.h"
#include "app/sftp/local_ops.h"
#include "app/sftp_editor/editor_window.h"
#include "app/sftp_editor/save_listener.h"
#include "app/sftp/sftp_permissions.h"
#include "app/sftp/sftp_view_parts.h"
#include "app/ssh/stranded.h"
#include "app/ssh/host_auth.h"
#include "app/ssh/terminal_session.h"
#include "app/vault/vault_items.h"
#include "app/components/keyed_toast.h"
#include "app/context/app_hosts.h"
#include "app/context/workspace_views.h"
#include "base/log.h"
#include "primitives/overlay/front_owner_edits.h"
#include "ui/ui_channel.h"

#include <algorithm>
#include <filesystem>

namespace vh::app {

struct SftpSessionEventBox {
    SftpSessionEvent event;
};

namespace {

using namespace std::chrono_literals;

constexpr std::string_view log_target = "vornhale::sftp";

// The account whose workspace is in front; none without accounts.
std::optional<Uuid> front_account(ui::App& app)
{
    const AccountsAccess* access = app.try_global<AccountsAccess>();
    return access && access->active_account_id ? access->active_account_id(app) : std::nullopt;
}

// Told to an account back in front: the transfers a switch to another account stopped, those that had finished,
// and what the stopped ones left where.
void show_transfers_stopped_toast(const SwitchedTransfers& switched, std::string owner, ui::Window* window, ui::App& app)
{
    auto text = switched_transfers_text(switched);
    AppToast toast;
    toast.owner = std::move(owner);
    toast.kind = ToastKind::Info;
    // What a stop left on a server stays said until the user dismisses it: shown amid the switch back, a timed
    // toast can run out unread.
    toast.persistent = !switched.left.empty();
    toast.title = std::move(text.title);
    toast.message = std::move(text.message);
    (void)show_app_toast(app, std::move(toast), window);
    // Shown from within the switch, which may draw no further frame of its own.
    if (window)
        window->refresh();
}

// The way back from a background task to the view. Returns false when the app no longer runs
// updates or the view is gone, and fn is then not called; callers use that to end their loop or to
// take another route. fn runs before this returns, so it may capture the caller's locals by
// reference.
template<typename F>
bool update_view(const ui::WeakEntity<SftpView>& self, ui::AsyncApp& cx, F&& fn)
{
    auto done = cx.update([&](ui::App& app) {
        auto view = self.upgrade();
        if (!view)
            return false;
        view->update(app, [&](SftpView& v, ui::Context<SftpView>& c) { fn(v, c); });
        return true;
    });
    return done.has_value() && *done;
}

ui::Task<void> connect_task(ui::WeakEntity<SftpView> self, ui::AsyncApp cx, PaneIndex pane, uint64_t connection,
                            std::shared_ptr<ui::UiReceiver<SftpSessionEvent>> events)
{
    // Runs for as long as the pane's connection: it ends when the channel yields nothing more or
    // the view is gone. The connection id taken at the start goes with each event, so
    // on_session_event can drop those of a session the pane has since left.
    for (;;) {
        auto event = co_await events->recv();
        if (!event)
            co_return;
        if (!update_view(self, cx, [&](SftpView& v, ui::Context<SftpView>& c) {
                v.on_session_event(pane, connection, SftpSessionEventBox { std::move(*event) }, c);
            }))
            co_return;
    }
}

// The sweep of what earlier sessions left on the server. What it cannot tell from another's file is told to the
// account whose session swept, once, and forgotten: the file stays, and no later sweep would know more of it.
ui::Task<void> sweep_task(ui::AsyncApp cx, AppDatabase database, StrandedServer server, core::SshSessionHandle session,
                          std::string host, std::string owner)
{
    // The sweep is given the database and the session, so it runs in the background on its own
    // copies of both handles, whatever the pane shows by then.
    auto work = cx.background_spawn([database, server = std::move(server), session = std::move(session)] {
        return sweep_stranded_temporaries(database, server, session);
    });
    std::vector<StrandedTemporary> undecided = co_await std::move(work);
    if (undecided.empty())
        co_return;
    auto told = cx.update([&](ui::App& app) {
        auto text = kept_temporaries_text(undecided, host);
        AppToast toast;
        toast.kind = ToastKind::Warning;
        toast.title = std::move(text.title);
        toast.message = std::move(text.message);
        toast.owner = owner;
        (void)show_app_toast(app, std::move(toast), app.active_window());
    });
    // Records are forgotten only after the toast went out. If the app was gone by then, they stay
    // and a later sweep can report them.
    if (!told.has_value())
        co_return;
    auto forgotten = cx.background_spawn([database, undecided = std::move(undecided)] {
        forget_undecided_temporaries(database, undecided);
    });
    co_await std::move(forgotten);
}

ui::Task<void> listing_task(ui::WeakEntity<SftpView> self, ui::AsyncApp cx, PaneIndex pane, bool children,
                            std::function<ListingReply()> job)
{
    // GCC 12 destroys some co_await temporaries twice: the task is a named local.
    auto work = cx.background_spawn(std::move(job));
    ListingReply reply = co_await std::move(work);
    update_view(self, cx, [&](SftpView& v, ui::Context<SftpView>& c) { v.on_listing(pane, std::move(reply), children, c); });
}

ui::Task<void> operation_task(ui::WeakEntity<SftpView> self, ui::AsyncApp cx, PaneIndex pane, uint64_t sequence,
                              const char* title, std::function<Result<void>()> job, std::vector<std::string> forget,
                              std::vector<std::string> relist, SftpView::OperationApplied applied)
{
    // The job owns copies of the paths and session it needs, so it completes even if the pane
    // moves on; whether its outcome still counts is decided by the sequence in on_operation_done.
    auto work = cx.background_spawn(std::move(job));
    Result<void> result = co_await std::move(work);
    update_view(self, cx, [&](SftpView& v, ui::Context<SftpView>& c) {
        v.on_operation_done(pane, sequence, title, std::move(result), std::move(forget), std::move(relist),
                            std::move(applied), c);
    });
}

ui::Task<void> transfer_batch_task(ui::WeakEntity<SftpView> self, ui::AsyncApp cx, std::vector<SftpTransfer> transfers,
                          std::shared_ptr<TransferProgress> progress, std::shared_ptr<bool> running,
                          std::vector<std::pair<std::string, std::string>> pairs, uint64_t window, uint64_t batch)
{
    // The lambda is mutable because the transfers are moved out of it; it must therefore run once.
    // The progress object is shared with the toast, which reads it while the batch runs.
    auto job = [transfers = std::move(transfers), progress]() mutable {
        return run_transfer_batch(std::move(transfers), progress);
    };
    auto work = cx.background_spawn(std::move(job));
    TransferBatchOutcome outcome = co_await std::move(work);
    *running = false;
    // With the view gone there are no marks or panes to update, but the user is still told the
    // result if the window that started the batch exists.
    if (!update_view(self, cx, [&](SftpView& v, ui::Context<SftpView>& c) { v.on_batch_done(pairs, outcome, window, batch, c); }))
        (void)cx.update([&](ui::App& app) {
            if (auto* w = app.window_by_id(window))
                show_transfer_result_toast(outcome, app, w);
        });
}

// Redraws the window that shows the progress toast, whichever window is in front.
ui::Task<void> transfer_progress_ticker(ui::AsyncApp cx, std::shared_ptr<bool> running, uint64_t window)
{
    // Reads the shared flag that transfer_batch_task clears, so it stops within about one 100 ms
    // wait of the batch's end. The window is looked up by id each time, since it may close while
    // transfers run.
    while (*running) {
        (void)cx.update([window](ui::App& app) {
            if (auto* w = app.window_by_id(window))
                w->refresh();
        });
        co_await cx.timer(100ms);
    }
}

std::string transfer_name(const std::string& path)
{
    auto name = final_name(path);
    return name ? display_name(*name) : std::string("1 item");
}

std::string items_text(size_t n) { return n == 1 ? std::string("1 item") : std::to_string(n) + " items"; }

// Files above this are not read for the editor; the listing's size refuses them before any request.
constexpr uint64_t editor_size_limit = 16ull * 1024 * 1024;

// A field in the theme's colours: its placeholder, selection and cursor follow the theme on screen.
ui::Entity<primitives::SingleLineInput> themed_input(ui::App& app)
{
    return app.new_entity<primitives::SingleLineInput>([&] {
        primitives::SingleLineInput input(app);
        input.placeholder_color = [](ui::App& a) { return to_hsla(theme_colors(a).muted_foreground); };
        input.selection_color = [](ui::App& a) { return to_hsla(theme_colors(a).selection_background); };
        input.cursor_color = [](ui::App& a) { return to_hsla(theme_colors(a).cursor); };
        input.style_fn = [](ui::StyleRefinement r, ui::App& a) {
            r.text.color = to_hsla(theme_colors(a).foreground);
            return r;
        };
        return input;
    });
}

} // namespace

// ---- construction ----

SftpPane::SftpPane(std::string folder, ui::App& app)
    : model(std::move(folder)),
      filter_input(themed_input(app)), name_input(themed_input(app)),
      list_focus(ui::FocusHandle::create()), list(0, ui::ListAlignment::Top, ui::Pixels(200))
{
}

SftpHostPickerState::SftpHostPickerState(ui::Entity<primitives::SingleLineInput> input)
    : filter_input(std::move(input)), list(0, ui::ListAlignment::Top, ui::Pixels(200))
{
}

SftpView::SftpView(ui::Context<SftpView>& cx)
    : m_host_key_dialog(std::make_shared<const HostKeyDialogHandle>()), m_host_key_answered(std::make_shared<bool>(false)),
      m_host_key_relay(std::make_shared<std::optional<Sender<uint8_t>>>()),
      m_host_key_pending(std::make_shared<std::optional<HostKeyQuestion>>()), m_confirm(confirm_state_new()),
      m_permissions(std::make_shared<SftpPermissionsSlot>())
{
    ui::App& app = cx.app();
    // The handler captures the shared cells and not `this`: the view can be moved, which would
    // leave a captured pointer dangling.
    m_host_key_dialog->set_handler([answered = m_host_key_answered, relay = m_host_key_relay](ui::App&) {
        host_key_dialog_dismissed(answered, *relay);
    });
    m_panes[0] = std::make_unique<SftpPane>(local_home_dir_or_drive_root(), app);
    m_panes[1] = std::make_unique<SftpPane>("/", app);
    // Pane 0 starts on this computer and is listed at once; pane 1 starts at the host picker and
    // requests nothing until a source is chosen.
    m_connections[0].source = SftpPaneSource::ThisComputer;
    m_connections[1].source = SftpPaneSource::ChoosingHost;
    for (PaneIndex i = 0; i < 2; ++i) {
        m_pickers[i] = std::make_unique<SftpHostPickerState>(themed_input(app));
    }
    open_local_home(0, cx);
    primitives::end_edits_with_front_owner(cx, [](SftpView& v, ui::Context<SftpView>& c) { v.end_inline_edits(c); });
}

SftpView::SftpView(SftpView&&) noexcept = default;

SftpView::~SftpView()
{
    // A running batch holds its own reference to each flag, so raising it reaches the batch after
    // the view has gone. Without this, transfers would carry on with no view left to cancel them.
    for (auto& [path, flag] : m_running)
        flag->store(true);
    for (PaneIndex i = 0; i < 2; ++i)
        if (m_connections[i].session)
            (void)m_connections[i].session->commands.send(core::cmd::Close {});
}

namespace {
// The browsers made, so an account's Forget reaches each (the workspace makes one).
struct SftpViewRegistry {
    std::vector<ui::WeakEntity<SftpView>> views;
};
} // namespace

ui::Entity<SftpView> SftpView::create(ui::Window&, ui::App& app)
{
    auto view = app.new_entity<SftpView>([](ui::Context<SftpView>& cx) { return SftpView(cx); });
    if (!app.has_global<SftpViewRegistry>())
        app.set_global(SftpViewRegistry {});
    auto& views = app.global<SftpViewRegistry>().views;
    // Dead entries are dropped whenever a view is added, so the list does not grow with browsers
    // long closed. The references are weak and keep no view alive.
    std::erase_if(views, [](const ui::WeakEntity<SftpView>& v) { return !v.upgrade(); });
    views.push_back(view.downgrade());
    return view;
}

void SftpView::reset_pane(PaneIndex pane, const std::string& folder, ui::App& app)
{
    // A new SftpPane drops the selection, open folders, transfer marks and cached rows in one
    // step. The input fields and the focus handle are carried over, so handles held elsewhere
    // still refer to the ones in use.
    auto fresh = std::make_unique<SftpPane>(folder, app);
    fresh->filter_input = m_panes[pane]->filter_input;
    fresh->name_input = m_panes[pane]->name_input;
    fresh->list_focus = m_panes[pane]->list_focus;
    // The carried-over field still holds the old text, while the new pane's filter starts empty;
    // both must agree or the field would show a filter that is not applied.
    fresh->filter_input.update(app, [](primitives::SingleLineInput& input, auto& c) { input.set_text("", c); });
    // No way back to what the pane showed before: a host pane's first listing seeds the history with its home, a
    // local pane's first navigation.
    fresh->model.clear_history();
    m_panes[pane] = std::move(fresh);
}

void SftpView::open_local_home(PaneIndex pane, ui::Context<SftpView>& cx)
{
    // Pending until the listing is read: the body shows "Opening…", not an empty folder.
    m_panes[pane]->model.reset_listing();
    begin_request(pane, m_panes[pane]->model.folder(), cx);
}

void SftpView::reset_picker(PaneIndex pane, ui::App& app)
{
    auto input = m_pickers[pane]->filter_input;
    input.update(app, [](primitives::SingleLineInput& field, auto& c) { field.set_text("", c); });
    m_pickers[pane] = std::make_unique<SftpHostPickerState>(std::move(input));
}

void SftpView::reset_all(ui::Context<SftpView>& cx)
{
    // The sessions hear of their close before the transfers of their cancel, so that a server that stopped
    // answering holds neither.
    for (PaneIndex i = 0; i < 2; ++i)
        close_pane_session(i);
    for (auto& [path, flag] : m_running)
        flag->store(true);
    // The batches still hold their flags, so clearing the map here does not lose the cancellation;
    // it frees the paths for transfers started after the reset.
    m_running.clear();
    // The batches end with the reset. Those of an account that is no longer in front (a switch) are told to it
    // when its browser is drawn again; those of the account in front (a Forget, or no accounts) end without a word.
    const std::optional<Uuid> front = front_account(cx.app());
    // Batch ids move from m_batches to m_switched_batches, where on_batch_done looks for an id it
    // no longer finds in the first map. Names are appended because one account may have several
    // batches stopped by the same switch, and one toast tells of them together.
    for (auto& [id, batch] : m_batches)
        if (batch.account && batch.account != front) {
            m_switched_batches[id] = SwitchedBatch { *batch.account, batch.hosts };
            auto& stopped = m_stopped_by_switch[*batch.account];
            stopped.names.insert(stopped.names.end(), batch.names.begin(), batch.names.end());
            stopped.window = batch.window;
            stopped.toast_owner = batch.toast_owner;
        }
    m_batches.clear();
    if (auto* w = cx.app().active_window())
        dismiss_keyed_toast(*w, sftp_transfer_toast_key, cx.app());
    for (PaneIndex i = 0; i < 2; ++i) {
        close_pane_session(i);
        m_connections[i].host_picker_open = false;
        reset_picker(i, cx.app());
    }
    m_connections[0].source = SftpPaneSource::ThisComputer;
    reset_pane(0, local_home_dir_or_drive_root(), cx.app());
    m_connections[1].source = SftpPaneSource::ChoosingHost;
    reset_pane(1, "/", cx.app());
    // An account's dialogs and questions were cancelled when it left the front (their anchors say so); one opened
    // while no account was in front has no owner, and goes with the panes it asked about.
    m_host_key_dialog->close(cx.app());
    m_permissions->dialog->close(cx.app());
    m_permissions->pending->reset();
    m_full_size.reset();
    open_local_home(0, cx);
    tell_stopped_transfers(cx);
    cx.notify();
}

void SftpView::tell_stopped_transfers(ui::Context<SftpView>& cx)
{
    // Called from both reset_all and on_batch_done, since either may come last: the return to the
    // account or the end of its last stopped batch. It returns without a word until both have
    // happened.
    if (m_stopped_by_switch.empty())
        return;
    auto front = front_account(cx.app());
    auto stopped = front ? m_stopped_by_switch.find(*front) : m_stopped_by_switch.end();
    if (stopped == m_stopped_by_switch.end())
        return;
    // Told once every stopped batch of the account has ended: until then what finished and what was left are not
    // known.
    if (std::any_of(m_switched_batches.begin(), m_switched_batches.end(),
                    [&](const auto& b) { return b.second.account == *front; }))
        return;
    // The subscript creates an empty outcome when no batch reported one, and every name then
    // counts as stopped. The record is erased right after, so the account is told once.
    SwitchedTransfers switched = std::move(m_switched_outcomes[*front]);
    m_switched_outcomes.erase(*front);
    // Each name the switch caught is stopped unless one that finished answers for it.
    std::vector<std::string> finished = switched.finished;
    // Matched one for one, so equal names are counted: with names a.txt, a.txt, b.txt and a.txt
    // finished, one a.txt is struck off and a.txt and b.txt are reported as stopped. The working
    // copy leaves switched.finished whole for the text.
    for (const auto& name : stopped->second.names) {
        if (auto it = std::find(finished.begin(), finished.end(), name); it != finished.end()) {
            finished.erase(it);
            continue;
        }
        switched.stopped.push_back(name);
    }
    ui::Window* window = cx.app().active_window();
    // The report goes to the window in front, or to the one the transfers began in when none is
    // active. `stopped` points into the map, so its entry is erased only after its owner and
    // window have been read.
    show_transfers_stopped_toast(switched, stopped->second.toast_owner,
                                 window ? window : cx.app().window_by_id(stopped->second.window), cx.app());
    m_stopped_by_switch.erase(stopped);
}

void SftpView::note_switched_outcome(const SwitchedBatch& batch, const TransferBatchOutcome& outcome)
{
    SwitchedTransfers& noted = m_switched_outcomes[batch.account];
    auto host_of = [&](const std::string& destination) {
        // Keyed by destination path, with host names recorded when the batch started: by now the
        // pane may be connected elsewhere or closed.
        auto it = batch.hosts.find(destination);
        return it == batch.hosts.end() ? std::string("the server") : it->second;
    };
    auto note_finished = [&](const std::string& destination) {
        noted.finished.push_back(transfer_name(destination));
        log::info(log_target, "a transfer to {} on {} had finished when its account was switched away", destination,
                  host_of(destination));
    };
    for (const auto& destination : outcome.finished)
        note_finished(destination);
    // A transfer cancelled too late to stop is finished all the same and is counted so; the others
    // each add a sentence to the toast. One with an error is logged as a warning with what it
    // left, one without as information.
    for (const auto& left : outcome.left_after_cancel) {
        if (left.finished) {
            note_finished(left.destination);
            continue;
        }
        noted.left.push_back(switched_leftover_sentence(left, host_of(left.destination)));
        if (left.error)
            log::warn(log_target, "a transfer stopped by a switch of accounts left {} files ({} bytes) in {} on {}: {}; {}",
                      left.files_left.size(), left_bytes(left.files_left), left.destination, host_of(left.destination),
                      *left.error, left_files_text(left.files_left));
        else
            log::info(log_target, "a transfer stopped by a switch of accounts kept {} on {}: {}", left.destination,
                      host_of(left.destination), cancel_leftover_message({ left }));
    }
}

void SftpView::forget_account(const Uuid& account)
{
    // A batch still running is not stopped by this. Its id is then in neither map, so
    // on_batch_done returns without touching panes or showing a toast, and a reset that follows
    // has nothing to keep for the account.
    std::erase_if(m_switched_batches, [&](const auto& b) { return b.second.account == account; });
    m_switched_outcomes.erase(account);
    m_stopped_by_switch.erase(account);
    std::erase_if(m_batches, [&](const auto& b) { return b.second.account == account; });
}

// ---- sessions ----

void SftpView::close_pane_session(PaneIndex pane)
{
    auto& conn = m_connections[pane];
    // A question waiting for this pane would otherwise be answered for a connection that is gone.
    m_questions.forget(pane);
    if (conn.session) {
        (void)conn.session->commands.send(core::cmd::Close {});
        log::debug("vornhale::screens::sftp", "pane {}: SFTP session closed", int(pane));
    }
    // Host, user and verified key describe one connection and are cleared together; pane_server
    // would otherwise name a server from parts of two.
    conn.session.reset();
    conn.host.reset();
    conn.user.clear();
    conn.host_key.clear();
    conn.host_id.reset();
    conn.connect_task.reset();
    conn.listing_task.reset();
    // Raising the sequence outdates operations already under way, as on_operation_done compares it
    // with the number they were started with. The counter is raised and not set to zero, so an old
    // number does not come up again.
    ++conn.state.request_sequence;
    conn.state.status = SftpPaneStatus::Connecting;
    conn.state.failure.clear();
    // Events already queued for the old session carry the previous id and are dropped by
    // on_session_event.
    ++m_connection_ids[pane];
}

void SftpView::connect_pane(PaneIndex pane, const Uuid& host_id, ui::Context<SftpView>& cx)
{
    auto& conn = m_connections[pane];
    conn.host_picker_open = false;
    // Picking the host the pane is already using only closes the picker. A pane that is still
    // connecting, waits for a host key answer or has failed is started afresh.
    const bool live = conn.source == SftpPaneSource::SavedHost && conn.host_id == host_id && conn.session
        && (conn.state.status == SftpPaneStatus::LoadingFiles || conn.state.status == SftpPaneStatus::Ready);
    if (live) {
        cx.notify();
        return;
    }
    std::optional<SshHost> host;
    const VaultItems* items = cx.app().has_global<VaultItems>() ? &cx.app().global<VaultItems>() : nullptr;
    // The record is copied, so the pane keeps the host as it was at connection even if the vault
    // item is edited later.
    if (items)
        for (const auto& e : items->hosts())
            if (e.id == host_id)
                host = e.record;
    // Closing clears the host fields and raises the connection id, so it must come before the new
    // host is stored and before the id is read for the event task below.
    close_pane_session(pane);
    conn.source = SftpPaneSource::SavedHost;
    conn.host_id = host_id;
    conn.host = host;
    reset_pane(pane, "/", cx.app());
    // The pane already has this host as its source, so the failure appears in its place, and
    // picking the host again retries, since Failed is not live.
    if (!host || !items) {
        conn.state.status = SftpPaneStatus::Failed;
        conn.state.failure = "Host not found";
        cx.notify();
        return;
    }
    Result<core::SshAuth> auth = resolve_host_auth(*host, items->identities(), items->keys());
    if (!auth) {
        conn.state.status = SftpPaneStatus::Failed;
        conn.state.failure = auth.error().message();
        cx.notify();
        return;
    }
    // Taken here because the credentials are moved into the session on the next line. The name
    // later goes into the server record of pane_server.
    conn.user = std::visit([](const auto& a) { return a.user; }, *auth);
    SftpSession session = start_sftp_session(host->hostname, host->port == 0 ? 22 : host->port, std::move(*auth),
                                             known_host_entries(items->known_hosts(), host->hostname, host->port));
    conn.session = session.handle;
    conn.state.status = SftpPaneStatus::Connecting;
    log::debug("vornhale::screens::sftp", "pane {}: SFTP session started", int(pane));
    m_questions.connect(pane, std::move(session.host_key_answers));
    auto events = std::make_shared<ui::UiReceiver<SftpSessionEvent>>(cx.app().dispatcher(), std::move(session.statuses));
    // Copied now and carried by the task, which compares nothing itself: on_session_event checks
    // it against the pane's current id.
    uint64_t id = m_connection_ids[pane];
    conn.connect_task.emplace(cx.spawn([pane, id, events](ui::WeakEntity<SftpView> self, ui::AsyncApp acx) {
        return connect_task(std::move(self), std::move(acx), pane, id, events);
    }));
    cx.notify();
}

void SftpView::on_session_event(PaneIndex pane, uint64_t connection, SftpSessionEventBox&& box, ui::Context<SftpView>& cx)
{
    // A pane on id 3 that switches host goes to id 4 as the old session closes; an event of that
    // session arriving with 3 is ignored, and cannot fail the new connection.
    if (connection != m_connection_ids[pane])
        return;
    auto& conn = m_connections[pane];
    std::visit(
        [&](auto& e) {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, sftp_event::Connected>) {
                // Without a fingerprint the key stays empty, pane_server then gives no server, and
                // the sweep below does not run.
                if (!e.host_key.fingerprint.empty())
                    conn.host_key = e.host_key.key_type + " " + e.host_key.fingerprint;
                // No folder is given, so the job asks the server for the home directory first and
                // lists that. A status other than these two means the pane is already past
                // connecting.
                if (conn.state.status == SftpPaneStatus::Connecting || conn.state.status == SftpPaneStatus::AwaitingHostKey)
                    begin_request(pane, std::nullopt, cx);
                auto* hook = cx.app().try_global<SftpOpenFileHook>();
                if (hook && hook->session_ready && conn.host_id && conn.session)
                    hook->session_ready(*conn.host_id, *conn.session, cx.app());
                // pane_server gives a value only with a session and a host, so the session may be
                // read below.
                auto server = pane_server(pane);
                if (server && conn.host_id)
                    offer_editor_server(*conn.host_id, conn.session->session_key, *server, cx.app());
                // Detached and given copies, because the sweep may outlast the pane's interest in
                // this host; the listing does not wait for it.
                if (const AppDatabase* database = cx.app().try_global<AppDatabase>(); database && server && conn.session)
                    cx.spawn([database = *database, server = std::move(*server), session = *conn.session,
                              host = conn.host ? conn.host->name : std::string(), owner = toast_owner_now(cx.app())](
                                 ui::WeakEntity<SftpView>, ui::AsyncApp acx) mutable {
                          return sweep_task(std::move(acx), std::move(database), std::move(server), std::move(session),
                                            std::move(host), std::move(owner));
                      }).detach();
            } else if constexpr (std::is_same_v<E, sftp_event::Failed>) {
                conn.state.status = SftpPaneStatus::Failed;
                conn.state.failure = e.message;
            } else if constexpr (std::is_same_v<E, sftp_event::Closed>) {
                // A close that follows a failure keeps the first message, which says more than a
                // plain disconnect.
                if (conn.state.status != SftpPaneStatus::Failed && conn.host) {
                    conn.state.status = SftpPaneStatus::Failed;
                    conn.state.failure = sftp_texts::disconnected_from_host;
                }
            } else {
                // The remaining alternative is a host key question: the pane waits in this state
                // until the user's answer reaches the session through m_questions.
                conn.state.status = SftpPaneStatus::AwaitingHostKey;
                m_questions.ask(pane, std::move(e.request));
            }
        },
        box.event);
    cx.notify();
}

void SftpView::on_host_key_answer(uint8_t answer, ui::Context<SftpView>& cx)
{
    // Emptied first, so that a later dismissal of the dialog finds no relay to answer through.
    m_host_key_relay->reset();
    m_questions.answer(static_cast<core::HostKeyAnswer>(std::min<uint8_t>(answer, 2)));
    cx.notify();
}

void SftpView::use_this_computer(PaneIndex pane, ui::Context<SftpView>& cx)
{
    auto& conn = m_connections[pane];
    conn.host_picker_open = false;
    // A pane already on this computer keeps its folder, history and selection; only its picker
    // closes.
    if (conn.source != SftpPaneSource::ThisComputer) {
        close_pane_session(pane);
        conn.source = SftpPaneSource::ThisComputer;
        reset_pane(pane, local_home_dir_or_drive_root(), cx.app());
        open_local_home(pane, cx);
    }
    cx.notify();
}

void SftpView::disconnect_pane(PaneIndex pane, ui::Context<SftpView>& cx)
{
    // The pane's model is left as it was behind the picker; connect_pane or use_this_computer
    // replaces it when a source is chosen.
    close_pane_session(pane);
    m_connections[pane].source = SftpPaneSource::ChoosingHost;
    m_connections[pane].host_picker_open = false;
    // The picker keeps its order and open groups; it shows the top level, unmarked and unfiltered.
    auto& pk = *m_pickers[pane];
    pk.group.reset();
    pk.marked->reset();
    pk.filter.clear();
    pk.filter_input.update(cx.app(), [](primitives::SingleLineInput& input, auto& c) { input.set_text("", c); });
    cx.notify();
}

void SftpView::toggle_host_picker(PaneIndex pane, ui::Context<SftpView>& cx)
{
    auto& conn = m_connections[pane];
    conn.host_picker_open = !conn.host_picker_open;
    if (conn.host_picker_open) {
        // The top level, with the pane's own row marked and its host's group open.
        auto& pk = *m_pickers[pane];
        pk.group.reset();
        pk.marked->reset();
        // The nil id marks the row for this computer, which open_marked_row reads back in the same
        // way. A pane with no source yet gets no mark.
        if (conn.source == SftpPaneSource::ThisComputer)
            *pk.marked = Uuid {};
        else if (conn.host && conn.host_id)
            *pk.marked = *conn.host_id;
        if (conn.source != SftpPaneSource::ThisComputer && conn.host && conn.host->group_id)
            pk.expanded.insert(*conn.host->group_id);
    }
    cx.notify();
}

void SftpView::toggle_full_size(PaneIndex pane, ui::Context<SftpView>& cx)
{
    // With pane 0 full size, a call for 0 returns to two panes and a call for 1 switches straight
    // to the other.
    m_full_size = m_full_size == pane ? std::nullopt : std::optional<PaneIndex>(pane);
    cx.notify();
}

// The pointer position is made relative to the split: a pointer at 620 over a split starting at
// 200 asks for 420. split_width_for_drag may give no width, and the last one then stays.
void SftpView::on_split_drag_move(ui::Bounds split, float pointer_x, ui::Context<SftpView>& cx)
{
    // Kept when the window later narrows: only a drag sets it.
    if (auto width = split_width_for_drag(split.size.width, pointer_x - split.origin.x)) {
        m_split_width = width;
        cx.notify();
    }
}

std::optional<float> SftpView::pane_width(PaneIndex pane) const
{
    // The dragged width is known before the next layout, so pane 0 can use it at once; it does not
    // apply while one pane fills the view. Otherwise the answer is the last measured width, empty
    // until one has been recorded.
    if (pane == 0 && !m_full_size && m_split_width)
        return m_split_width;
    return *m_panes[pane]->measured_width;
}

void SftpView::set_picker_sort(PaneIndex pane, SortMode mode, ui::Context<SftpView>& cx)
{
    m_pickers[pane]->sort = mode;
    cx.notify();
}

void SftpView::mark_picker_row(PaneIndex pane, const Uuid& id, ui::Context<SftpView>& cx)
{
    *m_pickers[pane]->marked = id;
    cx.notify();
}

void SftpView::open_picker_group(PaneIndex pane, const Uuid& group, ui::Context<SftpView>& cx)
{
    // Marks belong to one level of the picker, so the mark is dropped with the change;
    // open_marked_row would otherwise act on a row no longer shown.
    m_pickers[pane]->group = group;
    m_pickers[pane]->marked->reset();
    cx.notify();
}

void SftpView::toggle_picker_group(PaneIndex pane, const Uuid& group, ui::Context<SftpView>& cx)
{
    auto& expanded = m_pickers[pane]->expanded;
    if (!expanded.erase(group))
        expanded.insert(group);
    cx.notify();
}

void SftpView::picker_go_root(PaneIndex pane, ui::Context<SftpView>& cx)
{
    m_pickers[pane]->group.reset();
    m_pickers[pane]->marked->reset();
    cx.notify();
}

void SftpView::open_marked_row(PaneIndex pane, ui::Context<SftpView>& cx)
{
    // A copy, because open_picker_group receives the id by reference and clears the stored mark.
    const auto marked = *m_pickers[pane]->marked;
    if (!marked)
        return;
    // The nil id is this computer's row; other ids are taken as groups, hosts being handled by
    // connect_marked_host.
    if (marked->is_nil()) {
        use_this_computer(pane, cx);
        return;
    }
    open_picker_group(pane, *marked, cx);
}

void SftpView::connect_marked_host(PaneIndex pane, const std::vector<HostPickerItem>& items, ui::Context<SftpView>& cx)
{
    const auto marked = *m_pickers[pane]->marked;
    if (!marked)
        return;
    // Searched among the items passed in, so a mark on a group or on a host the list does not hold
    // connects nothing.
    for (const auto& item : items)
        if (const auto* host = std::get_if<HostPickerItem::Host>(&item.value); host && host->id == *marked) {
            connect_pane(pane, host->id, cx);
            return;
        }
}

// ---- listings ----

void SftpView::begin_request(PaneIndex pane, std::optional<std::string> folder, ui::Context<SftpView>& cx)
{
    auto& conn = m_connections[pane];
    auto& model = m_panes[pane]->model;
    std::function<ListingReply()> job;
    // Raised before any early return, so even a call that starts no listing makes earlier
    // operations' outcomes outdated. The reply carries the number back, next to a generation kept
    // per folder, for apply_listing to judge it by.
    uint64_t sequence = ++conn.state.request_sequence;
    std::optional<uint64_t> generation;
    if (folder)
        generation = model.next_request_generation(*folder);
    if (conn.source == SftpPaneSource::SavedHost) {
        if (!conn.session)
            return;
        // A request with no folder named, the first after connecting, puts the pane into
        // LoadingFiles; one for a named folder leaves the status as it is, so refresh_pane still
        // sees Ready.
        if (!folder)
            conn.state.status = SftpPaneStatus::LoadingFiles;
        // The job runs in the background, so it takes copies of the handle and values and touches
        // no pane. With no folder it resolves the home first, and the reply names the folder
        // actually listed.
        job = [session = *conn.session, folder, generation, sequence] {
            std::string path = folder ? *folder : resolve_remote_home(session);
            return ListingReply { path, sftp_call_for_path(session, path), generation, sequence };
        };
    } else if (conn.source == SftpPaneSource::ThisComputer) {
        if (!folder)
            return;
        job = [folder = *folder, generation, sequence] {
            return ListingReply { folder, list_local_folder(folder), generation, sequence };
        };
    } else {
        return;
    }
    // Replacing the stored task drops the one before it: a pane has one main listing in progress,
    // the latest asked for.
    conn.listing_task.emplace(cx.spawn([pane, job = std::move(job)](ui::WeakEntity<SftpView> self, ui::AsyncApp acx) mutable {
        return listing_task(std::move(self), std::move(acx), pane, false, std::move(job));
    }));
    cx.notify();
}

void SftpView::load_children(PaneIndex pane, const std::string& folder, ui::Context<SftpView>& cx)
{
    auto& conn = m_connections[pane];
    // Child listings take a generation but leave the request sequence alone, so opening a folder
    // does not discard the outcome of a rename or delete in progress. Their tasks are detached, as
    // several folders may load at once.
    uint64_t generation = m_panes[pane]->model.next_request_generation(folder);
    std::function<ListingReply()> job;
    if (conn.source == SftpPaneSource::SavedHost && conn.session)
        job = [session = *conn.session, folder, generation] {
            return ListingReply { folder, sftp_call_for_path(session, folder), generation, 0 };
        };
    else if (conn.source == SftpPaneSource::ThisComputer)
        job = [folder, generation] { return ListingReply { folder, list_local_folder(folder), generation, 0 }; };
    else
        return;
    cx.spawn([pane, job = std::move(job)](ui::WeakEntity<SftpView> self, ui::AsyncApp acx) mutable {
          return listing_task(std::move(self), std::move(acx), pane, true, std::move(job));
      }).detach();
}

void SftpView::on_listing(PaneIndex pane, ListingReply reply, bool children, ui::Context<SftpView>& cx)
{
    auto& model = m_panes[pane]->model;
    const std::string folder = reply.folder;
    const size_t entries = reply.entries ? reply.entries->size() : 0;
    SftpPaneModel::Applied applied = children ? model.apply_children(std::move(reply))
                                              : model.apply_listing(std::move(reply), m_connections[pane].state);
    if (applied.toast_error)
        show_error_toast("Could not open folder", *applied.toast_error, cx.app());
    if (applied.applied) {
        log::debug("vornhale::screens::sftp", "pane {}: listed {} ({} entries)", int(pane), folder, entries);
        cx.notify();
    }
}

void SftpView::navigate(PaneIndex pane, const std::string& folder, ui::Context<SftpView>& cx)
{
    auto& p = *m_panes[pane];
    // The history is updated first, then the old rows are dropped and the list sent to its top, so
    // the pane shows the new folder as pending instead of old entries. An open name box is closed
    // uncommitted, since its path belongs to the folder being left.
    p.model.navigate_to(folder);
    p.rename_target.reset();
    p.model.reset_listing();
    p.list.scroll_to({});
    begin_request(pane, folder, cx);
    cx.notify();
}

void SftpView::go_back(PaneIndex pane, ui::Context<SftpView>& cx)
{
    auto& p = *m_panes[pane];
    // With nothing earlier in the history the pane is left as it is, name box included. Otherwise
    // the steps are those of navigate, except that the model picks the folder from its history.
    if (auto folder = p.model.go_back()) {
        p.rename_target.reset();
        p.model.reset_listing();
        p.list.scroll_to({});
        begin_request(pane, *folder, cx);
        cx.notify();
    }
}

void SftpView::go_forward(PaneIndex pane, ui::Context<SftpView>& cx)
{
    auto& p = *m_panes[pane];
    if (auto folder = p.model.go_forward()) {
        p.rename_target.reset();
        p.model.reset_listing();
        p.list.scroll_to({});
        begin_request(pane, *folder, cx);
        cx.notify();
    }
}

void SftpView::go_up(PaneIndex pane, ui::Context<SftpView>& cx)
{
    const std::string& folder = m_panes[pane]->model.folder();
    auto crumbs = path_breadcrumbs(folder);
    if (folder == "/" || folder.empty())
        return;
    std::string parent = crumbs.size() >= 2 ? crumbs[crumbs.size() - 2].second : std::string("/");
    navigate(pane, parent, cx);
}

void SftpView::refresh_pane(PaneIndex pane, ui::Context<SftpView>& cx)
{
    auto& conn = m_connections[pane];
    // Before Ready a host pane's first listing is still to come, and a request here would outdate
    // it by raising the sequence.
    if (conn.source == SftpPaneSource::SavedHost && conn.state.status != SftpPaneStatus::Ready)
        return;
    // This computer's folder is read afresh and shown from the top; a host's keeps its place.
    if (conn.source == SftpPaneSource::ThisComputer)
        m_panes[pane]->list.scroll_to({});
    begin_request(pane, m_panes[pane]->model.folder(), cx);
    for (const auto& folder : m_panes[pane]->model.expanded_folders())
        load_children(pane, folder, cx);
}

void SftpView::reload_after_change(PaneIndex pane, ui::Context<SftpView>& cx)
{
    auto& conn = m_connections[pane];
    if (conn.host_picker_open || conn.source == SftpPaneSource::ChoosingHost)
        return;
    refresh_pane(pane, cx);
}

void SftpView::toggle_folder(PaneIndex pane, const std::string& folder, ui::Context<SftpView>& cx)
{
    auto& model = m_panes[pane]->model;
    if (!model.toggle_expanded(folder)) {
        cx.notify();
        return;
    }
    // Cached children show at once while a fresh listing is fetched; a folder without any is
    // marked as loading, so it is not taken for an empty one.
    if (!model.children_cache().contains(folder))
        model.mark_loading(folder);
    load_children(pane, folder, cx);
    cx.notify();
}

std::shared_ptr<const std::vector<SftpPaneRow>> SftpView::rows(PaneIndex pane)
{
    auto& p = *m_panes[pane];
    // The rows are rebuilt only when something they depend on changes, as this may be called often
    // within a frame. The transfer marks count by number alone, so code that swaps one for another
    // must call touch_rows to have the rows built again.
    auto key = std::make_tuple(p.model.rows_revision(), p.filter, p.sort.column, p.sort.descending, p.show_hidden,
                               p.incoming_entries.size());
    if (p.rows_key != key) {
        RowInputs inputs;
        inputs.folder = p.model.folder();
        inputs.listing = &p.model.folder_listing();
        inputs.children = &p.model.children_cache();
        inputs.expanded = &p.model.expanded_folders();
        inputs.incoming_entries = &p.incoming_entries;
        inputs.filter = p.filter;
        inputs.show_hidden = p.show_hidden;
        inputs.sort = p.sort;
        // A new shared vector, so callers still holding the previous rows can go on reading them.
        p.rows = std::make_shared<const std::vector<SftpPaneRow>>(build_pane_rows(inputs));
        p.rows_key = key;
        p.row_index.clear();
        p.rows_have_folders = false;
        for (size_t i = 0; i < p.rows->size(); ++i) {
            const auto& row = (*p.rows)[i];
            p.row_index.emplace(row.entry.path, i);
            p.rows_have_folders = p.rows_have_folders || (row.entry.is_folder && !row.is_parent_row);
        }
        // Rows share one height: a folder opened or closed in place grows or shrinks the list at its end and the
        // top row stays; a new folder has already sent the list to its top.
        size_t shown = p.list.item_count();
        // From 10 rows to 14, the empty range at 10 is replaced by 4 new items; from 14 to 10,
        // items 10 to 14 are replaced by none.
        if (shown < p.rows->size())
            p.list.splice(ui::ItemRange { shown, shown }, p.rows->size() - shown);
        else if (shown > p.rows->size())
            p.list.splice(ui::ItemRange { p.rows->size(), shown }, 0);
        p.list.remeasure();
    }
    return p.rows;
}

// ---- selection and keys ----

void SftpView::click_row(PaneIndex pane, const SftpPaneRow& row, const ui::ClickEvent& event, ui::Window& window,
                         ui::Context<SftpView>& cx)
{
    // A click made by the keyboard ignores modifiers and click count and just selects the row.
    // Range and toggle work on the rows as shown, so the order is the sorted and filtered one.
    auto& p = *m_panes[pane];
    p.list_focus.focus(window);
    const std::string& path = row.entry.path;
    // Shift and control shape the selection whatever the click count: a modified double click opens nothing. The
    // parent row takes no part in a selection, so for it they count as a plain click.
    const bool modified = !event.keyboard && !row.is_parent_row;
    if (modified && event.down.modifiers.shift) {
        p.model.select_range(path, *rows(pane));
    } else if (modified && event.down.modifiers.control) {
        p.model.toggle_selected(path, *rows(pane));
    } else if (!event.keyboard && event.up.click_count > 1) {
        // A double click opens the row clicked, whichever row has the focus.
        if (row.entry.is_folder || row.is_parent_row)
            navigate(pane, path, cx);
        else
            open_in_editor(pane, path, window, cx);
        return;
    } else {
        p.model.select_only(path);
    }
    reveal_focus(pane);
    cx.notify();
}

void SftpView::press_row(PaneIndex pane, const SftpPaneRow& row, const ui::MouseDownEvent& event, ui::Window& window,
                         ui::Context<SftpView>& cx)
{
    auto& p = *m_panes[pane];
    const std::string& path = row.entry.path;
    // A row already selected is left alone so that a drag can take the whole selection; if no drag
    // follows, the plain click narrows it to this row. Modified presses are left to click_row, and
    // a press in the open name box must not take its focus.
    if (row.is_parent_row || p.rename_target == path || event.modifiers.shift || event.modifiers.control
        || p.model.selection().contains(path))
        return;
    p.list_focus.focus(window);
    p.model.select_only(path);
    cx.notify();
}

void SftpView::reveal_focus(PaneIndex pane)
{
    auto& p = *m_panes[pane];
    if (!p.model.focus())
        return;
    (void)rows(pane); // the index of the rows as they are now
    // A focused path that the filter or a closed folder hides is not in the index, and the list
    // then stays where it is.
    if (auto at = p.row_index.find(*p.model.focus()); at != p.row_index.end())
        p.list.scroll_to_reveal_item(at->second);
}

void SftpView::select_step(PaneIndex pane, int delta, bool extend, ui::Context<SftpView>& cx)
{
    auto& p = *m_panes[pane];
    if (p.rename_target)
        return;
    auto shown = rows(pane);
    if (shown->empty())
        return;
    // A focus no longer shown counts as the first row.
    size_t at = 0;
    if (const auto& focus = p.model.focus())
        if (auto it = p.row_index.find(*focus); it != p.row_index.end())
            at = it->second;
    // With 10 rows: no focus gives row 0, up from 3 gives 2, up from 0 stays at 0, down from 9
    // stays at 9. The step is one row whatever the size of delta, and a delta below 1 moves up.
    size_t next = !p.model.focus() ? 0 : delta < 1 ? (at == 0 ? 0 : at - 1) : std::min(at + 1, shown->size() - 1);
    const std::string& path = (*shown)[next].entry.path;
    if (extend)
        p.model.select_range(path, *shown);
    else
        p.model.select_only(path);
    p.list.scroll_to_reveal_item(next);
    cx.notify();
}

void SftpView::open_focused(PaneIndex pane, ui::Window& window, ui::Context<SftpView>& cx)
{
    auto& p = *m_panes[pane];
    if (p.rename_target || !p.model.focus())
        return;
    auto shown = rows(pane);
    for (const auto& row : *shown) {
        if (row.entry.path != *p.model.focus())
            continue;
        if (row.entry.is_folder || row.is_parent_row) {
            navigate(pane, row.entry.path, cx);
            return;
        }
        open_in_editor(pane, row.entry.path, window, cx);
        return;
    }
}

void SftpView::open_in_editor(PaneIndex pane, const std::string& path, ui::Window& window, ui::Context<SftpView>& cx)
{
    if (path.empty())
        return;
    auto& p = *m_panes[pane];
    // The listed entry, in the folder or an expanded one; a path not listed goes to the read, which checks it.
    const SftpEntry* entry = nullptr;
    // The pointer refers into the model, which stays unchanged until its last use below. The
    // pane's own folder is searched before the cached children, and those count only if it had no
    // match.
    for (const auto& e : p.model.folder_listing())
        if (same_path(e.path, path))
            entry = &e;
    for (const auto& [folder, entries] : p.model.children_cache())
        for (const auto& e : entries)
            if (!entry && same_path(e.path, path))
                entry = &e;
    if (entry && entry->is_folder) {
        show_error_toast("Can't edit a folder", "", cx.app());
        return;
    }
    // A file of exactly 16777216 bytes still passes. Without a listed size nothing is refused
    // here.
    bool too_large = entry && entry->size && *entry->size > editor_size_limit;
    // A file still arriving is incomplete, so the request is dropped without a toast.
    if (p.incoming_entries.contains(path))
        return;
    if (too_large) {
        show_error_toast("This file is too large to edit.", "", cx.app());
        return;
    }
    const auto& conn = m_connections[pane];
    if (conn.source == SftpPaneSource::SavedHost) {
        if (!conn.host) {
            show_error_toast("Connect to a host first.", "", cx.app());
            return;
        }
        if (!conn.session) {
            show_error_toast("The remote session is disconnected.", "", cx.app());
            return;
        }
    }
    SftpOpenFileRequest request { path, std::nullopt, std::nullopt, "", toast_owner_now(cx.app()) };
    if (conn.source == SftpPaneSource::SavedHost) {
        request.session = conn.session;
        request.host_id = conn.host_id;
        request.host_name = conn.host->name;
    }
    auto* hook = cx.app().try_global<SftpOpenFileHook>();
    // A path already being opened is not opened twice; the entry stays until the opener calls
    // `finished`.
    if (!hook || !hook->open || p.opening_files.contains(path))
        return;
    p.opening_files.insert(path);
    cx.notify();
    // The pane may have been replaced meanwhile: its successor never held the path, so the erase does nothing.
    auto finished = [weak = cx.weak_entity(), pane, path](ui::App& a) {
        (void)weak.update(a, [&](SftpView& v, ui::Context<SftpView>& c) {
            if (v.m_panes[pane]->opening_files.erase(path))
                c.notify();
        });
    };
    // Deferred, so the opener runs after the current update of this view has ended and may update
    // it itself through `finished`. The lambda holds a copy of the hook's function and does not
    // read the global again.
    window.defer([open = hook->open, request = std::move(request), finished](ui::Window& w, ui::App& a) {
        open(request, w, a, finished);
    });
}

void SftpView::show_saved_file(const std::string& path, ui::Context<SftpView>& cx)
{
    // Both the pane's own folder and folders open in its tree count as showing the file; panes on
    // a host are skipped because the path is a local one.
    std::string folder = std::filesystem::path(path).parent_path().string();
    for (PaneIndex i = 0; i < 2; ++i) {
        const auto& conn = m_connections[i];
        if (conn.source != SftpPaneSource::ThisComputer || conn.host_picker_open)
            continue;
        const auto& model = m_panes[i]->model;
        bool shown = same_path(model.folder(), folder)
            || std::any_of(model.expanded_folders().begin(), model.expanded_folders().end(),
                           [&](const std::string& f) { return same_path(f, folder); });
        if (shown)
            refresh_pane(i, cx);
    }
}

void SftpView::set_filter(PaneIndex pane, std::string text, ui::Context<SftpView>& cx)
{
    m_panes[pane]->filter = std::move(text);
    cx.notify();
}

void SftpView::clear_filter(PaneIndex pane, ui::Window& window, ui::Context<SftpView>& cx)
{
    auto& p = *m_panes[pane];
    if (!p.filter_input.read(cx.app()).text.str().empty())
        p.filter_input.update(cx.app(), [](primitives::SingleLineInput& input, auto& c) { input.set_text("", c); });
    p.filter.clear();
    window.blur();
    cx.notify();
}

void SftpView::toggle_hidden_files(PaneIndex pane, ui::Context<SftpView>& cx)
{
    m_panes[pane]->show_hidden = !m_panes[pane]->show_hidden;
    cx.notify();
}

void SftpView::sort_by(PaneIndex pane, SortColumn column, ui::Context<SftpView>& cx)
{
    m_panes[pane]->sort.click(column);
    cx.notify();
}

namespace {
// The pane's name box closes as Escape closes it: nothing typed is committed.
void close_name_box(SftpPane& p)
{
    // Clearing the target is what cancels the edit: the commit handler set by begin_rename
    // compares it with its own path, so a blur that follows finds no match and does nothing.
    p.rename_target.reset();
    p.name_input_focus_requested = false;
}
} // namespace

void SftpView::cancel(PaneIndex pane, ui::Window& window, ui::Context<SftpView>& cx)
{
    auto& p = *m_panes[pane];
    // One call undoes one thing, in this order: the name box, then a drag under way, then the
    // selection. Stopping a drag changes nothing in the view's own state, so only the window is
    // redrawn.
    if (p.rename_target) {
        close_name_box(p);
    } else if (window.has_active_drag()) {
        window.stop_active_drag();
        window.refresh();
        return;
    } else {
        p.model.clear_selection();
    }
    cx.notify();
}

void SftpView::end_inline_edits(ui::Context<SftpView>& cx)
{
    bool closed = false;
    for (auto& pane : m_panes)
        if (pane->rename_target) {
            close_name_box(*pane);
            closed = true;
        }
    if (closed)
        cx.notify();
}

// ---- file operations ----

PaneSide SftpView::side(PaneIndex pane) const
{
    const auto& conn = m_connections[pane];
    PaneSide s;
    // While the picker is open the pane counts as having no folder, though its source is unchanged
    // underneath; route_between then sees the same source as for a pane that has none.
    s.source = conn.host_picker_open ? SftpPaneSource::ChoosingHost : conn.source;
    s.session = conn.session;
    if (conn.host_id)
        s.host_id = conn.host_id->to_string();
    return s;
}

std::optional<StrandedServer> SftpView::pane_server(PaneIndex pane) const
{
    // What the session itself reached: the host as it was when it connected and the key it verified, not the keys
    // trusted for the address now (another machine's among them, accepted since).
    const auto& conn = m_connections[pane];
    // The key is empty until the Connected event stores it, so a server is given only for a
    // session that has finished connecting.
    if (conn.source != SftpPaneSource::SavedHost || !conn.host || !conn.session || conn.host_key.empty())
        return std::nullopt;
    return StrandedServer { conn.host->hostname, conn.host->port == 0 ? uint16_t(22) : conn.host->port, conn.user,
                            conn.host_key };
}

std::vector<SftpItem> SftpView::selected_items(PaneIndex pane)
{
    std::vector<SftpItem> items;
    const auto& selection = m_panes[pane]->model.selection();
    // Every frame asks (the menus' state): nothing selected needs no walk over a long listing.
    if (selection.empty())
        return items;
    // Taken from the rows shown: a selected path that the filter or a closed folder hides is left
    // out, so what acts on the selection touches only what the pane lists. The items come in row
    // order.
    for (const auto& row : *rows(pane))
        if (!row.is_parent_row && selection.contains(row.entry.path))
            items.push_back({ row.entry.path, row.entry.is_folder });
    return items;
}

void SftpView::show_error_toast(const std::string& title, const std::string& message, ui::App& app)
{
    AppToast toast;
    toast.kind = ToastKind::Error;
    toast.title = title;
    toast.message = message;
    (void)show_app_toast(app, std::move(toast), app.active_window());
}

// Starts `job` in the background and reports to on_operation_done. `title` is kept as a bare
// pointer until then, so it must be a literal or otherwise outlive the task. With `applied` set, a
// success is shown by calling it; without it, `forget` and `relist` say what to drop and list
// again.
void SftpView::run_operation(PaneIndex pane, const char* title, std::function<Result<void>()> job,
                             std::vector<std::string> forget, ui::Context<SftpView>& cx, OperationApplied applied,
                             std::vector<std::string> relist)
{
    auto& conn = m_connections[pane];
    uint64_t sequence = conn.state.request_sequence;
    auto task = cx.spawn([pane, sequence, title, job = std::move(job), forget = std::move(forget), relist = std::move(relist),
                          applied = std::move(applied)](ui::WeakEntity<SftpView> self, ui::AsyncApp acx) mutable {
        return operation_task(std::move(self), std::move(acx), pane, sequence, title, std::move(job), std::move(forget),
                              std::move(relist), std::move(applied));
    });
    // Detached: its reply starts a listing, which replaces the listing task (a task must not drop itself); the
    // request sequence tells whether the reply still counts.
    task.detach();
}

void SftpView::on_operation_done(PaneIndex pane, uint64_t sequence, const char* title, Result<void> result,
                                 std::vector<std::string> forget, std::vector<std::string> relist,
                                 OperationApplied applied, ui::Context<SftpView>& cx)
{
    // The pane changed folder, source or connection, or listed again, since the operation started: its outcome
    // belongs to a state no longer shown, on this computer as on a host.
    if (m_connections[pane].state.request_sequence != sequence)
        return;
    // An operation that says what it changes updates the pane in place: expanded folders and the selection stay.
    if (applied) {
        if (!result)
            show_error_toast(title, result.error().message(), cx.app());
        else
            applied(*this, cx);
        cx.notify();
        return;
    }
    // A failure leads to a new listing as well, because the job may have done part of its work:
    // remote_delete, for one, stops at the first error with earlier items gone.
    if (!result) {
        show_error_toast(title, result.error().message(), cx.app());
    } else {
        for (const auto& path : forget)
            m_panes[pane]->model.forget_path(path);
    }
    const std::string folder = m_panes[pane]->model.folder();
    begin_request(pane, folder, cx);
    // Collected before these requests start, so the loop does not walk the model's own set while
    // load_children uses the model. The pane's folder is left out, as begin_request above lists
    // it.
    std::vector<std::string> expanded;
    for (const auto& shown : m_panes[pane]->model.expanded_folders())
        if (!same_path(shown, folder)
            && std::any_of(relist.begin(), relist.end(), [&](const std::string& f) { return same_path(f, shown); }))
            expanded.push_back(shown);
    for (const auto& shown : expanded)
        load_children(pane, shown, cx);
    cx.notify();
}

void SftpView::create_entry(PaneIndex pane, bool folder, ui::Context<SftpView>& cx)
{
    auto& p = *m_panes[pane];
    auto& conn = m_connections[pane];
    if (conn.source == SftpPaneSource::SavedHost && conn.state.status != SftpPaneStatus::Ready)
        return;
    // Names come from the full listing, hidden and filtered entries included, so the default name
    // does not clash with one the user cannot see.
    std::vector<std::string> taken;
    for (const auto& e : p.model.folder_listing())
        taken.push_back(display_name(final_name(e.path).value_or("")));
    std::string name = unique_new_name(folder ? "New Folder" : "New File", taken);
    std::string path = join_path(p.model.folder(), name);
    const char* title = folder ? "Could not create folder" : "Could not create file";
    std::function<Result<void>()> job;
    if (conn.source == SftpPaneSource::SavedHost && conn.session)
        job = [session = *conn.session, path, folder] { return remote_create(session, path, folder); };
    else if (conn.source == SftpPaneSource::ThisComputer)
        job = [path, folder] { return folder ? create_local_folder(path) : create_local_file(path); };
    else
        return;
    bool local = conn.source == SftpPaneSource::ThisComputer;
    // The new entry shows at once, already in its name box; a local folder is read again for the rest.
    run_operation(pane, title, std::move(job), {}, cx, [pane, path, name, folder, local](SftpView& v, ui::Context<SftpView>& c) {
        // Entered in the model first, because begin_rename looks for the row of this path. A new
        // file has size 0 and a folder none.
        v.m_panes[pane]->model.add_entry(make_entry(name, path, folder, folder ? std::nullopt : std::optional<uint64_t>(0), std::nullopt));
        if (local)
            v.refresh_pane(pane, c);
        v.begin_rename(pane, path, c);
        // The default name only holds the place: what the user types replaces it.
        if (v.m_panes[pane]->rename_target == path)
            v.m_panes[pane]->name_input.update(c.app(), [](primitives::SingleLineInput& input, auto& ic) {
                input.select_all();
                ic.notify();
            });
    });
}

void SftpView::begin_rename(PaneIndex pane, const std::string& path, ui::Context<SftpView>& cx)
{
    auto& p = *m_panes[pane];
    bool is_folder = false;
    // The parent row stands for the folder above and has no name box. The walk also finds whether
    // the entry is a folder, which rename_selection_end needs to decide how much of the name is
    // selected.
    for (const auto& row : *rows(pane)) {
        if (row.entry.path != path)
            continue;
        if (row.is_parent_row)
            return;
        is_folder = row.entry.is_folder;
    }
    std::string name = display_name(final_name(path).value_or(""));
    // Enter and leaving the box both commit, only while the box is still open on this path: a commit that reports
    // after the edit was cancelled or moved on to another entry does nothing.
    auto commit = [weak = cx.weak_entity(), pane, path](const std::string& text, ui::Window&, ui::App& a) {
        (void)weak.update(a, [&](SftpView& v, ui::Context<SftpView>& c) {
            if (v.m_panes[pane]->rename_target == path)
                v.commit_rename(pane, text, c);
        });
    };
    // The pane has one name field for all its entries, so both handlers are replaced each time,
    // and the text is set before the range that refers to it.
    p.name_input.update(cx.app(), [&](primitives::SingleLineInput& input, auto& c) {
        input.set_text(name, c);
        // Typing replaces the name and keeps its extension.
        input.selected_range = { 0, rename_selection_end(name, is_folder) };
        input.selection_reversed = false;
        input.on_submit = commit;
        input.on_blur = commit;
    });
    p.model.select_only(path);
    reveal_focus(pane);
    p.rename_target = path;
    p.name_input_focus_requested = true;
    cx.notify();
}

void SftpView::commit_rename(PaneIndex pane, const std::string& typed, ui::Context<SftpView>& cx)
{
    auto& p = *m_panes[pane];
    if (!p.rename_target)
        return;
    std::string from = *p.rename_target;
    std::string old_name = final_name(from).value_or("");
    CheckedName checked = check_new_name(typed, old_name);
    // The box closes whatever the outcome; a refused name keeps the entry's old one.
    p.rename_target.reset();
    p.name_input_focus_requested = false;
    if (checked.verdict == NameVerdict::Invalid) {
        show_error_toast("Could not rename", sftp_texts::enter_valid_name, cx.app());
        cx.notify();
        return;
    }
    if (checked.verdict == NameVerdict::Unchanged) {
        cx.notify();
        return;
    }
    std::string to = with_final_name(from, checked.name);
    // A name taken in the listing is refused before anything is sent.
    for (const auto& e : p.model.folder_listing())
        if (same_path(e.path, to)) {
            show_error_toast("Could not rename", sftp_texts::already_exists, cx.app());
            cx.notify();
            return;
        }
    // The clash check above covers the pane's own folder; for an entry deeper in the tree, a taken
    // name is left to the operation.
    auto& conn = m_connections[pane];
    std::function<Result<void>()> job;
    if (conn.source == SftpPaneSource::SavedHost && conn.session)
        job = [session = *conn.session, from, to] { return remote_rename(session, from, to); };
    else if (conn.source == SftpPaneSource::ThisComputer)
        job = [from, to] { return rename_local(from, to); };
    else
        return;
    bool local = conn.source == SftpPaneSource::ThisComputer;
    // The pane's paths follow the new name: an expanded folder stays open and what was selected inside it stays so.
    run_operation(pane, "Could not rename", std::move(job), {}, cx, [pane, from, to, local](SftpView& v, ui::Context<SftpView>& c) {
        // Paths are rewritten in the model: after renaming /a/x to /a/y, an open /a/x/sub is known
        // as /a/y/sub. A local folder is then read again, while a host pane relies on this update
        // alone.
        v.m_panes[pane]->model.apply_rename(from, to);
        if (local)
            v.refresh_pane(pane, c);
    });
    cx.notify();
}

void SftpView::confirm_delete(PaneIndex pane, ui::Window& window, ui::Context<SftpView>& cx)
{
    auto& p = *m_panes[pane];
    if (p.rename_target)
        return;
    std::vector<SftpItem> items = selected_items(pane);
    if (items.empty())
        return;
    std::vector<SftpItem> kept = retain_paths_not_in_pane_set(items, p.incoming_entries);
    // Only entries still arriving: Delete stops their transfers instead.
    if (kept.empty()) {
        std::vector<std::string> paths;
        for (const auto& i : items)
            paths.push_back(i.path);
        cancel_transfers(paths, window, cx);
        return;
    }
    items = std::move(kept);
    ConfirmOptions options;
    options.confirm_label = "Delete";
    options.destructive = true;
    if (items.size() == 1) {
        std::string name = delete_name_label(final_name(items[0].path).value_or(""));
        options.title = items[0].is_folder ? "Delete folder?" : "Delete file?";
        options.message = items[0].is_folder ? name + " and everything inside it will be permanently deleted."
                                             : name + " will be permanently deleted.";
    } else {
        options.title = "Delete " + std::to_string(items.size()) + " items?";
        options.message = "These items will be permanently deleted.";
    }
    auto self = cx.weak_entity();
    // The items are captured by value, so what the dialog named is what gets deleted even if the
    // selection changes while it is open.
    open_confirm(m_confirm, std::move(options), window, cx.app(), [self, pane, items](bool confirmed, ui::App& app) {
        if (!confirmed)
            return;
        (void)self.update(app, [&](SftpView& v, ui::Context<SftpView>& c) { v.delete_entries(pane, items, c); });
    });
}

void SftpView::delete_entries(PaneIndex pane, std::vector<SftpItem> items, ui::Context<SftpView>& cx)
{
    const char* title = items.size() > 1 ? "Could not delete items"
        : !items.empty() && items[0].is_folder ? "Could not delete folder"
                                               : "Could not delete file";
    // One such entry refuses the whole deletion before anything is sent. An empty path is treated
    // like the root, since it names no particular entry.
    for (const auto& i : items)
        if (i.is_folder && (i.path.empty() || i.path == "/")) {
            show_error_toast(title, "This folder cannot be deleted.", cx.app());
            return;
        }
    std::vector<std::string> forget;
    for (const auto& i : items)
        forget.push_back(i.path);
    auto& conn = m_connections[pane];
    std::function<Result<void>()> job;
    if (conn.source == SftpPaneSource::SavedHost && conn.session)
        job = [session = *conn.session, items] { return remote_delete(session, items); };
    else if (conn.source == SftpPaneSource::ThisComputer)
        job = [items] {
            for (const auto& i : items)
                if (auto r = delete_local(i.path); !r)
                    return r;
            return Result<void>();
        };
    else
        return;
    // No `applied` function is given, so success drops these paths from the model and the folder
    // is listed again.
    run_operation(pane, title, std::move(job), std::move(forget), cx);
}

// ---- transfers ----

bool sftp_drop_would_act(const SftpDrag& drag, PaneIndex to, const std::string& folder)
{
    // Between panes a drop starts a transfer; within one it moves entries, which needs at least
    // one that can go into the folder.
    if (drag.from != to)
        return true;
    const auto& items = drag.whole_selection ? *drag.started_with : drag.items;
    return std::any_of(items.begin(), items.end(), [&](const SftpItem& i) { return can_place_into(i.path, folder); });
}

void SftpView::copy_selection_to_pane(PaneIndex from, ui::Window& window, ui::Context<SftpView>& cx)
{
    std::vector<SftpItem> items = selected_items(from);
    if (items.empty())
        return;
    PaneIndex to = from == 0 ? 1 : 0;
    drop_entries_on_folder(SftpDrag { from, std::move(items) }, to, m_panes[to]->model.folder(), window, cx);
}

void SftpView::drop_entries_on_folder(const SftpDrag& drag, PaneIndex to, const std::string& folder, ui::Window& window,
                            ui::Context<SftpView>& cx)
{
    // The selection is read at the drop, and the second call gets it as a plain list, so this
    // recurses once.
    if (drag.whole_selection) {
        drop_entries_on_folder(SftpDrag { drag.from, selected_items(drag.from) }, to, folder, window, cx);
        return;
    }
    if (drag.items.empty())
        return;
    // A pane showing its host picker lists no folder to drop into.
    if (m_connections[to].host_picker_open || m_connections[to].source == SftpPaneSource::ChoosingHost)
        return;
    // Within one pane a drop moves the entries; between panes it goes on to send_paths, which
    // plans a transfer.
    if (drag.from == to) {
        const auto& model = m_panes[to]->model;
        bool local = m_connections[to].source == SftpPaneSource::ThisComputer;
        // On this computer anything at the destination is a clash; on a host only what its listings show, the
        // pane's folder or a folder of the tree, and a folder never listed leaves it to the server.
        auto taken = [&](const std::string& path) {
            if (local) {
                std::error_code ec;
                // symlink_status does not follow links, so a dangling link at the destination also
                // counts as taken.
                return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
            }
            const std::vector<SftpEntry>* listed = nullptr;
            if (same_path(folder, model.folder()))
                listed = &model.folder_listing();
            else if (auto c = model.children_cache().find(folder); c != model.children_cache().end())
                listed = &c->second;
            return listed && std::any_of(listed->begin(), listed->end(), [&](const SftpEntry& e) { return same_path(e.path, path); });
        };
        MovePlan plan = plan_move(drag.items, folder, taken);
        // One clash refuses the whole move, so no part of it is carried out.
        if (plan.clash) {
            show_error_toast(move_texts::title, sftp_texts::already_exists, cx.app());
            return;
        }
        if (plan.pairs.empty()) {
            if (plan.into_itself)
                show_error_toast(move_texts::title, move_texts::into_itself, cx.app());
            return;
        }
        auto& conn = m_connections[to];
        std::function<Result<void>()> job;
        if (conn.source == SftpPaneSource::SavedHost) {
            // The paths are the host's: without its session nothing moves, least of all a local namesake.
            if (!conn.session) {
                show_error_toast(transfer_titles::transfer, sftp_texts::session_disconnected, cx.app());
                return;
            }
            job = [session = *conn.session, pairs = plan.pairs] { return move_remote(session, pairs); };
        } else {
            job = [pairs = plan.pairs] { return move_local(pairs); };
        }
        // The moved entries leave the folders they were listed in, and the target folder gains them: each of those
        // folders still open in the tree is listed again, not only the pane's folder.
        std::vector<std::string> moved, relist { folder };
        // Moving /a/x/f into /a/y forgets /a/x/f and lists /a/y and /a/x again if they are open in
        // the tree.
        for (const auto& pair : plan.pairs) {
            moved.push_back(pair.from);
            relist.push_back(std::filesystem::path(pair.from).parent_path().string());
        }
        run_operation(to, move_texts::title, std::move(job), std::move(moved), cx, {}, std::move(relist));
        return;
    }
    send_paths(drag.items, side(drag.from), side(to), to, folder, window, cx);
}

void SftpView::copy_external_paths_into_pane(const std::vector<std::string>& paths, PaneIndex to, const std::string& folder,
                             ui::Window& window, ui::Context<SftpView>& cx)
{
    send_local_paths(paths, side(to), to, folder, window, cx);
}

void SftpView::send_local_paths(const std::vector<std::string>& paths, const PaneSide& to, PaneIndex to_pane,
                                const std::string& folder, ui::Window& window, ui::Context<SftpView>& cx)
{
    std::vector<SftpItem> items;
    for (const auto& p : paths) {
        // The error code overload does not throw for a path that cannot be examined: it is passed
        // on as a file.
        std::error_code ec;
        items.push_back({ p, std::filesystem::is_directory(p, ec) });
    }
    // The dropped paths come from outside the panes, so the source is a side with neither session
    // nor host.
    PaneSide local;
    local.source = SftpPaneSource::ThisComputer;
    send_paths(items, local, to, to_pane, folder, window, cx);
}

void SftpView::send_paths(const std::vector<SftpItem>& items, const PaneSide& from, const PaneSide& to,
                          PaneIndex to_pane, const std::string& folder, ui::Window& window, ui::Context<SftpView>& cx)
{
    Result<RouteChoice> route = route_between(from, to);
    if (!route) {
        show_error_toast(transfer_titles::transfer, route.error().message(), cx.app());
        return;
    }
    // Temporaries an upload cannot remove are remembered for the target host's next session.
    const AppDatabase* database = cx.app().try_global<AppDatabase>();
    if (database && to.host_id) {
        // The recorder is tied to the server the target pane actually reached, and goes to the two
        // routes that write to a host; a download has none.
        auto server = pane_server(to_pane);
        if (auto* up = std::get_if<route::Upload>(&route->route))
            up->stranded = stranded_recorder(*database, *to.host_id, server);
        else if (auto* both = std::get_if<route::RemoteToRemote>(&route->route))
            both->stranded = stranded_recorder(*database, *to.host_id, server);
    }
    std::vector<PlanInput> inputs;
    for (const auto& i : items)
        inputs.push_back({ i.path, i.is_folder });
    TransferPlan plan = plan_transfers(inputs, to_pane, folder, route->route, route->check_into_itself);
    // Refused entries are dropped quietly while others go.
    if (plan.transfers.empty()) {
        if (plan.refused_into_itself)
            show_error_toast(transfer_titles::transfer, sftp_texts::into_itself, cx.app());
        return;
    }
    start_transfer_batch(std::move(plan.transfers), window, cx);
}

void SftpView::start_transfer_batch(std::vector<SftpTransfer> transfers, ui::Window& window, ui::Context<SftpView>& cx)
{
    if (transfers.empty())
        return;
    size_t uploads = 0, downloads = 0, copies = 0;
    std::vector<std::pair<std::string, std::string>> pairs;
    for (auto& t : transfers) {
        if (std::holds_alternative<route::Upload>(t.route))
            ++uploads;
        else if (std::holds_alternative<route::Download>(t.route))
            ++downloads;
        else
            ++copies;
        // There are two panes, so the source's is the one that is not the target. Its mark is left
        // out while it shows a picker and no folder.
        PaneIndex other = t.target_side == 0 ? 1 : 0;
        m_panes[t.target_side]->incoming_entries[t.destination] = t.is_folder;
        m_panes[t.target_side]->model.touch_rows();
        const auto& oc = m_connections[other];
        if (!oc.host_picker_open && oc.source != SftpPaneSource::ChoosingHost) {
            m_panes[other]->outgoing_paths.insert(t.source);
            m_panes[other]->model.touch_rows();
        }
        // One flag under both paths, so the transfer can be cancelled from the pane it leaves or
        // the one it enters. on_batch_done removes both keys.
        t.cancel_flag = std::make_shared<std::atomic<bool>>(false);
        m_running[t.source] = t.cancel_flag;
        m_running[t.destination] = t.cancel_flag;
        pairs.emplace_back(t.source, t.destination);
    }
    auto progress = std::make_shared<TransferProgress>(transfers.size());
    auto running = std::make_shared<bool>(true);
    const size_t n = transfers.size();
    AppToast toast;
    toast.key = primitives::ToastKey(std::string(sftp_transfer_toast_key));
    toast.kind = ToastKind::Info;
    toast.persistent = true;
    toast.loading = true;
    // Three uploads out of three read "Uploading"; two uploads and a download match no single
    // count and read "Transferring".
    toast.title = uploads == n ? "Uploading" : downloads == n ? "Downloading" : copies == n ? "Copying" : "Transferring";
    toast.message = n == 1 ? transfer_name(transfers[0].source) : items_text(n);
    // The toast reads the fraction through this when it is drawn, and transfer_progress_ticker
    // provides the redraws; the capture keeps the progress object alive for as long as the toast.
    toast.progress = [progress] { return transfer_progress_fraction(*progress); };
    toast.actions = sftp_transfer_toast_cancel(cx.weak_entity());
    (void)show_app_toast(cx.app(), std::move(toast), &window);

    uint64_t window_id = window.id();
    cx.spawn([running, window_id](ui::WeakEntity<SftpView>, ui::AsyncApp acx) {
          return transfer_progress_ticker(std::move(acx), running, window_id);
      }).detach();
    // The id ties the end of the batch to this record: on_batch_done acts on the panes only if it
    // is still in m_batches.
    uint64_t batch = ++m_next_batch;
    RunningBatch& owner = m_batches[batch];
    owner.account = front_account(cx.app());
    owner.window = window_id;
    owner.toast_owner = toast_owner_now(cx.app());
    for (const auto& [source, destination] : pairs)
        owner.names.push_back(transfer_name(source));
    // Must come before the transfers are moved into the task. Host names are stored now because a
    // report after a switch can no longer ask the pane.
    for (const auto& t : transfers) {
        const auto& target = m_connections[t.target_side];
        owner.hosts[t.destination] = target.source == SftpPaneSource::SavedHost && target.host ? target.host->name
                                                                                                : std::string("this computer");
    }
    cx.spawn([transfers = std::move(transfers), progress, running, pairs = std::move(pairs), window_id, batch](
                 ui::WeakEntity<SftpView> self, ui::AsyncApp acx) mutable {
          return transfer_batch_task(std::move(self), std::move(acx), std::move(transfers), progress, running, std::move(pairs),
                            window_id, batch);
      }).detach();
    cx.notify();
}

void SftpView::cancel_transfers(const std::vector<std::string>& paths, ui::Window& window, ui::Context<SftpView>& cx)
{
    bool cancelled = false;
    for (const auto& path : paths) {
        auto it = m_running.find(path);
        // exchange returns the old value, so a transfer already cancelled, or named by both its
        // source and destination, is counted once.
        if (it == m_running.end() || it->second->exchange(true))
            continue;
        cancelled = true;
        // The counts are added with + so that both sets are cleared. The mark under the transfer's
        // other path stays until on_batch_done removes it.
        for (auto& pane : m_panes)
            if (pane->incoming_entries.erase(path) + pane->outgoing_paths.erase(path))
                pane->model.touch_rows();
    }
    if (!cancelled)
        return;
    // Cancelled entries stay in m_running until their batch ends, so the flags and not the map's
    // size tell whether something still runs.
    bool still_running = std::any_of(m_running.begin(), m_running.end(), [](const auto& r) { return !r.second->load(); });
    if (!still_running)
        dismiss_keyed_toast(window, sftp_transfer_toast_key, cx.app());
    cx.notify();
}

void SftpView::cancel_all_transfers(ui::Window& window, ui::Context<SftpView>& cx)
{
    bool cancelled = false;
    for (auto& [path, flag] : m_running) {
        // Each flag is stored under two paths; the second visit finds it raised and skips it.
        if (flag->exchange(true))
            continue;
        cancelled = true;
    }
    if (!cancelled)
        return;
    for (auto& pane : m_panes) {
        pane->incoming_entries.clear();
        pane->outgoing_paths.clear();
        pane->model.touch_rows();
    }
    dismiss_keyed_toast(window, sftp_transfer_toast_key, cx.app());
    cx.notify();
}

void SftpView::on_batch_done(std::vector<std::pair<std::string, std::string>> pairs, TransferBatchOutcome outcome,
                             uint64_t window, uint64_t batch, ui::Context<SftpView>& cx)
{
    // Reset away from since: its paths may be another account's transfers now, and its result is not this one's.
    // A batch a switch stopped is told to its account: what finished, and what its clean-up left where.
    if (m_batches.erase(batch) == 0) {
        auto switched = m_switched_batches.find(batch);
        if (switched == m_switched_batches.end())
            return;
        // The account may already be back in front by now, so the report is tried here too; if it
        // is not, the outcome waits for the reset that brings it back.
        note_switched_outcome(switched->second, outcome);
        m_switched_batches.erase(switched);
        tell_stopped_transfers(cx);
        cx.notify();
        return;
    }
    for (const auto& [source, destination] : pairs) {
        m_running.erase(source);
        m_running.erase(destination);
        for (auto& pane : m_panes) {
            // Added, not joined with ||, which would stop at the first match and leave the other
            // marks behind.
            bool changed = pane->incoming_entries.erase(source) + pane->incoming_entries.erase(destination)
                + pane->outgoing_paths.erase(source) + pane->outgoing_paths.erase(destination);
            if (changed)
                pane->model.touch_rows();
        }
    }
    // The marks are gone by now, so the new listings show the arrived files as real entries and
    // not as placeholders.
    for (PaneIndex side : outcome.sides_to_refresh)
        reload_after_change(side, cx);
    show_transfer_result_toast(outcome, cx.app(), cx.app().window_by_id(window));
    cx.notify();
}

// ---- set-up ----

void install_sftp_browser(ui::App& app)
{
    WorkspaceViewConstructors& views = workspace_view_constructors(app);
    // An entry already filled is kept, so installing twice or after another view has been set
    // changes nothing.
    if (!views.sftp_view)
        views.sftp_view = [](ui::Window& window, ui::App& a) { return ui::AnyView(SftpView::create(window, a)); };
    if (!views.reset_sftp)
        views.reset_sftp = [](const ui::AnyView& view, ui::App& a) {
            if (auto entity = view.downcast<SftpView>())
                entity->update(a, [](SftpView& v, ui::Context<SftpView>& cx) { v.reset_all(cx); });
        };
    if (!views.close_sftp_windows)
        views.close_sftp_windows = [](ui::App& a) {
            close_all_editor_windows(a);
            // The account in front leaves the device: what a switch stopped for it is never told.
            auto account = front_account(a);
            if (!account || !a.has_global<SftpViewRegistry>())
                return;
            // A copy of the list, so a view made or dropped during an update does not disturb the
            // loop.
            auto views = a.global<SftpViewRegistry>().views;
            for (const auto& weak : views)
                if (auto view = weak.upgrade())
                    view->update(a, [&](SftpView& v, ui::Context<SftpView>&) { v.forget_account(*account); });
        };
    if (!views.ask_before_closing_sftp_windows)
        views.ask_before_closing_sftp_windows = ask_before_closing_account_editors;
    if (!app.has_global<EditorSaveListener>())
        app.set_global(EditorSaveListener { [](const EditorKey& key, ui::App& a) {
            // A key with a host id is a remote file, whose path means nothing to the local folders
            // that show_saved_file looks at.
            if (key.host_id || !a.has_global<SftpViewRegistry>())
                return;
            auto views = a.global<SftpViewRegistry>().views;
            for (const auto& weak : views)
                if (auto view = weak.upgrade())
                    view->update(a, [&](SftpView& v, ui::Context<SftpView>& cx) { v.show_saved_file(key.path, cx); });
        } });
    if (!app.has_global<SftpOpenFileHook>())
        app.set_global(SftpOpenFileHook { [](SftpOpenFileRequest request, ui::Window&, ui::App& a,
                                             std::function<void(ui::App&)> finished) {
            // Without a session the file is local and the editor gets no host label.
            std::optional<std::string> label;
            if (request.session)
                label = request.host_name;
            // The editor reports a failure through the callback, with the toast owner taken when
            // the file was requested, so the message goes to that account even after a switch.
            // `finished` is what removes the path from the pane's opening_files.
            open_file_in_editor(EditorKey { request.path, request.host_id, std::nullopt }, std::move(label), std::move(request.session), a,
                                [owner = std::move(request.toast_owner)](std::string message, ui::App& app) {
                                    AppToast toast;
                                    toast.kind = ToastKind::Error;
                                    toast.title = std::move(message); // the reason is the whole title
                                    toast.owner = owner;
                                    (void)show_app_toast(app, std::move(toast), app.active_window());
                                },
                                std::move(finished));
        },
        [](const Uuid& host_id, core::SshSessionHandle session, ui::App& a) {
            // Called from on_session_event when a pane connects, with a session that editors of
            // this host's files can use.
            offer_editor_session(host_id, std::move(session), a);
        } });
}

} // namespace vh::app
