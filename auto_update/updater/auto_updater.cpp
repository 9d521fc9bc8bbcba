/*
 * Takes an update from the periodic check to the installed program. Methods of the entity change
 * the status and the pending update, while the coroutines send blocking work to the background
 * executor and come back through `report` to record what happened. A check ends in set_available,
 * record_no_newer_release or report_check_failure; an installation passes record_installing and
 * ends in record_install_outcome, or earlier in record_download_failure. The status also serves as
 * the lock: check and install look at it first and set it before they spawn a task, so a second
 * request finds the work already under way.
 */
#include "auto_update/updater/auto_updater.h"

#include "auto_update/updater/download.h"
#include "auto_update/updater/installer_run.h"
#include "auto_update/updater/manifest.h"
#include "auto_update/updater/release_check.h"
#include "base/log.h"

#include <cctype>

namespace vh::update {
namespace {

// Turns the two characters backslash and n into a real line end, and backslash and r into a
// carriage return. Text that already has real line ends passes through unchanged.
std::string unescape_line_ends(std::string text)
{
    auto replace_all = [&](std::string_view from, std::string_view to) {
        // `pos` moves past the inserted text, so a replacement is not scanned again.
        for (size_t pos = 0; (pos = text.find(from, pos)) != std::string::npos; pos += to.size())
            text.replace(pos, from.size(), to);
    };
    replace_all("\\r", "\r");
    replace_all("\\n", "\n");
    return text;
}

using Updater = ui::WeakEntity<AutoUpdater>;

// Runs `fn(updater, cx)` on the UI thread when the application and the entity still live; a released entity skips
// the report.
template<typename F>
void report(ui::AsyncApp& app, const Updater& updater, F fn)
{
    (void)app.update([&](ui::App& a) {
        (void)updater.update(a, [&](AutoUpdater& u, ui::Context<AutoUpdater>& cx) { fn(u, cx); });
    });
}

// The tasks are free functions: their parameters live in the coroutine frame, so nothing they use can dangle.
ui::Task<void> run_periodic_checks(Updater updater, ui::AsyncApp app)
{
    // The first tick comes as soon as the task runs, and the wait follows it. periodic_check only
    // starts a check, so a slow server does not delay the timer.
    while (app.is_alive()) {
        report(app, updater, [](AutoUpdater& u, ui::Context<AutoUpdater>& cx) { u.periodic_check(cx); });
        ui::TimerAwaiter wait = app.timer(periodic_check_interval);
        co_await wait;
    }
}

// Runs one check and records its outcome. `config` is a copy and `http` a shared owner, so the
// task does not depend on the entity surviving the wait.
ui::Task<void> check_for_updates(Updater updater, ui::AsyncApp app, AutoUpdaterConfig config,
                                 std::shared_ptr<app::HttpClient> http, bool notify)
{
    // A mock version replaces the request to the server and needs no HTTP client, but goes through
    // set_available like a real find.
    if (config.mock_version) {
        PendingUpdate pending = mock_pending_update(config);
        report(app, updater, [&](AutoUpdater& u, ui::Context<AutoUpdater>& cx) {
            u.set_available(std::move(pending), notify, cx);
        });
        co_return;
    }
    // check_release gets a bare pointer; the captured shared_ptr keeps the client alive until the
    // job is done.
    auto job = [config, http] { return check_release(config, http.get()); };
    ui::Task<Result<std::optional<PendingUpdate>>> checking = app.background_spawn(std::move(job));
    Result<std::optional<PendingUpdate>> outcome = co_await checking;
    // The outcome has two layers: an error, or a success whose optional is empty when there is
    // nothing newer. Hence `**outcome` for the update itself.
    report(app, updater, [&](AutoUpdater& u, ui::Context<AutoUpdater>& cx) {
        if (!outcome)
            u.report_check_failure(notify, outcome.error(), "check", cx);
        else if (!*outcome)
            u.record_no_newer_release(notify, cx);
        else
            u.set_available(std::move(**outcome), notify, cx);
    });
}

// Downloads, then installs, as two separate background jobs with a status report between them.
// `pending` is the task's own copy, so changes to the entity's m_pending do not reach it.
ui::Task<void> install_update(Updater updater, ui::AsyncApp app, PendingUpdate pending,
                              std::optional<std::string> release_url, AutoUpdaterConfig config,
                              std::shared_ptr<app::HttpClient> http)
{
    auto download = [pending, http]() -> Result<std::filesystem::path> {
        DownloadRequest request { .url = pending.download_url,
                                  .expected_sha256 = pending.sha256,
                                  .name = pending.platform_key,
                                  .client = http.get(),
                                  .mock = pending.mock };
        // Only a mock update may go on without a client; for others the null pointer in `request`
        // is caught here before download_asset sees it.
        if (!http && !pending.mock)
            return fail("HTTP client is not installed", ErrorKind::Closed);
        return download_asset(request);
    };
    ui::Task<Result<std::filesystem::path>> downloading = app.background_spawn(std::move(download));
    Result<std::filesystem::path> downloaded = co_await downloading;
    // A failed download ends the task here, so no installer is started.
    if (!downloaded) {
        std::string message = error_message(downloaded.error());
        report(app, updater,
               [&](AutoUpdater& u, ui::Context<AutoUpdater>& cx) { u.record_download_failure(message, cx); });
        co_return;
    }
    std::filesystem::path installer = *downloaded;
    // Reported before the installer starts, so observers see Installing while it runs and not only
    // afterwards.
    report(app, updater,
           [&](AutoUpdater& u, ui::Context<AutoUpdater>& cx) { u.record_installing(pending.version, installer, cx); });

    // The result is reversed from the usual: no value means success, a text is the reason of the
    // failure. The downloaded file is removed only after a successful run.
    auto run = [config, installer]() -> std::optional<std::string> {
        auto ran = run_installer(config, installer);
        if (!ran)
            return error_message(ran.error());
        remove_downloaded_installer(installer);
        return std::nullopt;
    };
    ui::Task<std::optional<std::string>> running = app.background_spawn(std::move(run));
    std::optional<std::string> failure = co_await running;
    report(app, updater, [&](AutoUpdater& u, ui::Context<AutoUpdater>& cx) {
        u.record_install_outcome(failure, pending.version, release_url, cx);
    });
}

} // namespace

std::string error_message(const Error& error) { return error.to_string(); }

AutoUpdater::AutoUpdater(AutoUpdaterConfig config) : m_config(std::move(config))
{
    // Done once, before a task can copy the configuration, so the checks get the key with real
    // line ends.
    m_config.public_key_pem = unescape_line_ends(std::move(m_config.public_key_pem));
}

// The action type is registered before its handler, and the global is set last, when the entity
// already has its periodic task and handler.
ui::Entity<AutoUpdater> AutoUpdater::create(ui::App& app, AutoUpdaterConfig config)
{
    ui::ActionRegistry::instance().register_action<CheckForUpdates>();
    auto entity = app.new_entity<AutoUpdater>([&] { return AutoUpdater(std::move(config)); });
    entity.update(app, [](AutoUpdater& u, ui::Context<AutoUpdater>& cx) {
        u.m_periodic = cx.spawn([](Updater self, ui::AsyncApp async) { return run_periodic_checks(self, async); });
        // The handler captures no entity but goes through the global, so it reaches whichever
        // updater the global holds at that moment.
        u.m_check_action = cx.app().on_action<CheckForUpdates>(
            [](const CheckForUpdates&, ui::App& app) { dispatch_update_action(UpdateAction::Check, app); });
    });
    app.set_global(GlobalAutoUpdater { entity });
    return entity;
}

// Status changes belong here: assigning m_status directly would leave observers without the
// notification.
void AutoUpdater::set_status(UpdateStatus status, ui::Context<AutoUpdater>& cx)
{
    m_status = std::move(status);
    cx.notify();
}

void AutoUpdater::send(UpdateNotice notice, ui::App& app)
{
    // Without a callback notices are dropped; status and log still tell what happened.
    if (m_config.on_notice)
        m_config.on_notice(notice, app);
}

void AutoUpdater::periodic_check(ui::Context<AutoUpdater>& cx)
{
    // The callback is asked at every tick, so a changed setting takes effect at the next one. With
    // no callback there are no periodic checks.
    if (m_config.auto_check_enabled && m_config.auto_check_enabled(cx.app()))
        check(false, cx);
}

void AutoUpdater::check(bool notify, ui::Context<AutoUpdater>& cx)
{
    // ReadyToRestart counts as busy too: another check would overwrite the status that says a
    // restart is due.
    if (std::holds_alternative<status::Checking>(m_status) || std::holds_alternative<status::Downloading>(m_status)
        || std::holds_alternative<status::Installing>(m_status)
        || std::holds_alternative<status::ReadyToRestart>(m_status))
        return;
    // An update already found is not looked up again. A user's request is answered with the known
    // version, and a silent check does nothing.
    if (auto* available = std::get_if<status::Available>(&m_status)) {
        if (notify)
            send({ notice::UpdateAvailable { available->version } }, cx.app());
        return;
    }
    // Drops an update left over from a failed installation. It also keeps install from starting
    // during the check, because install needs m_pending.
    m_pending.reset();
    set_status(status::Checking { notify }, cx);
    auto http = cx.app().http_client<app::HttpClient>();
    cx.spawn([config = m_config, http, notify](Updater self, ui::AsyncApp async) {
          return check_for_updates(self, async, config, http, notify);
      }).detach();
}

void AutoUpdater::record_no_newer_release(bool notify, ui::Context<AutoUpdater>& cx)
{
    log::info(log_target, "no newer version available");
    m_pending.reset();
    set_status(status::Idle {}, cx);
    if (notify)
        send({ notice::UpToDate {} }, cx.app());
}

// A check the user asked for ends in Failed with a notice. A silent one only logs a warning and
// returns to Idle, so being offline does not disturb anyone and the next tick tries again.
void AutoUpdater::report_check_failure(bool notify, const Error& error, std::string_view context_word,
                                       ui::Context<AutoUpdater>& cx)
{
    std::string message = error_message(error);
    if (notify) {
        log::error(log_target, "{} failed: {}", context_word, message);
        // A build without a release address or update key never reached a server: say so rather than blame one.
        bool cannot_check = !m_config.mock_version && (m_config.latest_release_url.empty() || m_config.public_key_pem.empty());
        set_status(status::Failed { message, cannot_check }, cx);
        notice::CheckFailed failed;
        // `reason` is filled only for a build that cannot check; toast_for_notice takes its
        // presence as the sign to show it and leave out the retry button.
        if (cannot_check) {
            failed.reason = message;
            // "no key" becomes "No key", as the text stands alone in the toast. The cast matters
            // because std::toupper is undefined for negative char values.
            if (!failed.reason->empty())
                (*failed.reason)[0] = char(std::toupper(static_cast<unsigned char>((*failed.reason)[0])));
        }
        send({ std::move(failed) }, cx.app());
    } else {
        log::warn(log_target, "{} failed: {}", context_word, message);
        set_status(status::Idle {}, cx);
    }
}

void AutoUpdater::set_available(PendingUpdate pending, bool notify, ui::Context<AutoUpdater>& cx)
{
    // Copied first, because `pending` is moved away on the next line while the status and the
    // notice still need the version.
    std::string version = pending.version;
    m_pending = std::move(pending);
    set_status(status::Available { version }, cx);
    if (notify)
        send({ notice::UpdateAvailable { version } }, cx.app());
}

void AutoUpdater::install(ui::Context<AutoUpdater>& cx)
{
    // The missing m_pending covers two more cases: a running check and a finished installation
    // both leave it empty.
    if (std::holds_alternative<status::Downloading>(m_status) || std::holds_alternative<status::Installing>(m_status)
        || !m_pending)
        return;
    // A copy, not a move: after a failure m_pending is still there, so CheckOrInstall installs
    // again instead of checking.
    PendingUpdate pending = *m_pending;
    // An empty address becomes no value, which later keeps the notes button out of the toast.
    std::optional<std::string> release_url;
    if (!pending.release_url.empty())
        release_url = pending.release_url;
    set_status(status::Downloading { pending.version }, cx);
    send({ notice::InstallStarted {} }, cx.app());

    auto http = cx.app().http_client<app::HttpClient>();
    cx.spawn([pending, release_url, config = m_config, http](Updater self, ui::AsyncApp async) {
          return install_update(self, async, pending, release_url, config, http);
      }).detach();
}

void AutoUpdater::record_download_failure(const std::string& message, ui::Context<AutoUpdater>& cx)
{
    // The details go to the log and the status; the notice itself carries none.
    log::error(log_target, "download failed: {}", message);
    set_status(status::Failed { message }, cx);
    send({ notice::DownloadFailed {} }, cx.app());
}

void AutoUpdater::record_installing(const std::string& version, const std::filesystem::path& installer,
                                    ui::Context<AutoUpdater>& cx)
{
    log::info(log_target, "installing v{} from {}", version, installer.string());
    set_status(status::Installing { version }, cx);
}

// Closes an installation. On success the restart path is built from the running program's folder:
// for /opt/vornhale/vornhale and "tools/auto_update_helper" it is
// /opt/vornhale/tools/auto_update_helper. If the program's own path is not found, the restart path
// is left as it was.
void AutoUpdater::record_install_outcome(const std::optional<std::string>& failure, const std::string& version,
                                         const std::optional<std::string>& release_url, ui::Context<AutoUpdater>& cx)
{
    if (failure) {
        log::error(log_target, "install failed: {}", *failure);
        set_status(status::Failed { *failure }, cx);
        send({ notice::InstallFailed { *failure } }, cx.app());
        return;
    }
    log::info(log_target, "install complete");
    // Nothing is left to install, so a further install request returns at once.
    m_pending.reset();
    set_status(status::ReadyToRestart { version }, cx);
    // The application's restart then starts the update helper, which starts the new program.
    if (auto exe = current_executable(); exe && exe->has_parent_path())
        cx.app().set_restart_path((exe->parent_path() / m_config.restart_helper_path).string());
    // Sent after the restart path is set, because the toast for this notice offers the restart.
    send({ notice::Installed { version, release_url } }, cx.app());
}

void dispatch_update_action(UpdateAction action, ui::App& app)
{
    // None and Restart are settled before the global is looked up, so a restart works in a program
    // without an updater.
    switch (action) {
    case UpdateAction::None:
        return;
    case UpdateAction::Restart:
        app.restart();
        return;
    default:
        break;
    }
    auto* global = app.try_global<GlobalAutoUpdater>();
    if (!global)
        return;
    global->updater.update(app, [action](AutoUpdater& u, ui::Context<AutoUpdater>& cx) {
        // CheckOrInstall installs when an earlier check left an update and checks otherwise. These
        // checks pass true, since someone asked and expects an answer.
        if (action == UpdateAction::Install || (action == UpdateAction::CheckOrInstall && u.pending()))
            u.install(cx);
        else
            u.check(true, cx);
    });
}

} // namespace vh::update
