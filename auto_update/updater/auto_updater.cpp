#include "auto_update/updater/auto_updater.h"

#include "auto_update/updater/download.h"
#include "auto_update/updater/installer_run.h"
#include "auto_update/updater/manifest.h"
#include "auto_update/updater/release_check.h"
#include "base/log.h"

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace vh::update {
namespace {

std::mutex g_mutex;
std::weak_ptr<AutoUpdater> g_updater;
std::optional<std::filesystem::path> g_restart_path;
std::function<void(std::optional<std::filesystem::path>)> g_restart;

std::string unescape_line_ends(std::string text)
{
    auto replace_all = [&](std::string_view from, std::string_view to) {
        for (size_t pos = 0; (pos = text.find(from, pos)) != std::string::npos; pos += to.size())
            text.replace(pos, from.size(), to);
    };
    replace_all("\\r", "\r");
    replace_all("\\n", "\n");
    return text;
}

} // namespace

// The timer thread's side: it only posts to the UI thread and never touches the entity.
struct AutoUpdater::Periodic {
    std::mutex mutex;
    std::condition_variable wake;
    bool stopped = false;
};

std::string error_message(const Error& error) { return error.to_string(); }

AutoUpdater::AutoUpdater(AutoUpdaterConfig config, UpdaterRuntime runtime)
    : m_config(std::move(config)), m_runtime(std::move(runtime)), m_periodic(std::make_shared<Periodic>())
{
    m_config.public_key_pem = unescape_line_ends(std::move(m_config.public_key_pem));
}

AutoUpdater::~AutoUpdater()
{
    std::lock_guard lock(m_periodic->mutex);
    m_periodic->stopped = true;
    m_periodic->wake.notify_all();
}

std::shared_ptr<AutoUpdater> AutoUpdater::create(AutoUpdaterConfig config, UpdaterRuntime runtime)
{
    std::shared_ptr<AutoUpdater> updater(new AutoUpdater(std::move(config), std::move(runtime)));
    std::weak_ptr<AutoUpdater> weak = updater;
    auto post = updater->m_runtime.post_to_ui;
    auto interval = updater->m_runtime.check_interval;
    std::thread([periodic = updater->m_periodic, weak, post, interval] {
        std::unique_lock lock(periodic->mutex);
        while (!periodic->stopped) {
            post([weak] {
                auto self = weak.lock();
                if (self && self->m_config.auto_check_enabled && self->m_config.auto_check_enabled())
                    self->check(false);
            });
            periodic->wake.wait_for(lock, interval, [&] { return periodic->stopped; });
        }
    }).detach();
    std::lock_guard lock(g_mutex);
    g_updater = updater;
    return updater;
}

void AutoUpdater::background(std::function<void()> fn)
{
    if (m_runtime.run_in_background)
        m_runtime.run_in_background(std::move(fn));
    else
        std::thread(std::move(fn)).detach();
}

void AutoUpdater::set_status(UpdateStatus status) { m_status = std::move(status); }

void AutoUpdater::send(UpdateNotice notice)
{
    if (m_config.on_notice)
        m_config.on_notice(notice);
}

void AutoUpdater::notify_observers()
{
    for (const auto& observer : m_observers)
        observer();
}

void AutoUpdater::check(bool notify)
{
    if (std::holds_alternative<status::Checking>(m_status) || std::holds_alternative<status::Downloading>(m_status)
        || std::holds_alternative<status::Installing>(m_status)
        || std::holds_alternative<status::ReadyToRestart>(m_status))
        return;
    if (auto* available = std::get_if<status::Available>(&m_status)) {
        if (notify)
            send({ notice::UpdateAvailable { available->version } });
        return;
    }
    set_status(status::Checking { notify });
    m_pending.reset();
    notify_observers();

    std::weak_ptr<AutoUpdater> weak = weak_from_this();
    auto post = m_runtime.post_to_ui;
    background([weak, post, notify, config = m_config, http = m_runtime.http] {
        if (config.mock_version) {
            auto pending = mock_pending_update(config);
            post([weak, notify, pending = std::move(pending)]() mutable {
                if (auto self = weak.lock())
                    self->set_available(std::move(pending), notify);
            });
            return;
        }
        auto outcome = check_release(config, http.get());
        post([weak, notify, outcome = std::move(outcome)]() mutable {
            auto self = weak.lock();
            if (!self)
                return;
            if (!outcome)
                self->report_check_failure(notify, outcome.error(), "check");
            else if (!*outcome)
                self->record_no_newer_release(notify);
            else
                self->set_available(std::move(**outcome), notify);
        });
    });
}

void AutoUpdater::record_no_newer_release(bool notify)
{
    log::info(log_target, "no newer version available");
    set_status(status::Idle {});
    m_pending.reset();
    notify_observers();
    if (notify)
        send({ notice::UpToDate {} });
}

void AutoUpdater::report_check_failure(bool notify, const Error& error, std::string_view context_word)
{
    std::string message = error_message(error);
    if (notify) {
        log::error(log_target, "{} failed: {}", context_word, message);
        set_status(status::Failed { message });
        send({ notice::CheckFailed {} });
    } else {
        log::warn(log_target, "{} failed: {}", context_word, message);
        set_status(status::Idle {});
    }
    notify_observers();
}

void AutoUpdater::set_available(PendingUpdate pending, bool notify)
{
    set_status(status::Available { pending.version });
    if (notify)
        send({ notice::UpdateAvailable { pending.version } });
    m_pending = std::move(pending);
    notify_observers();
}

void AutoUpdater::install()
{
    if (std::holds_alternative<status::Downloading>(m_status) || std::holds_alternative<status::Installing>(m_status)
        || !m_pending)
        return;
    PendingUpdate pending = *m_pending;
    std::optional<std::string> release_url;
    if (!pending.release_url.empty())
        release_url = pending.release_url;
    set_status(status::Downloading { pending.version });
    notify_observers();
    send({ notice::InstallStarted {} });

    std::weak_ptr<AutoUpdater> weak = weak_from_this();
    auto post = m_runtime.post_to_ui;
    background([weak, post, pending, release_url, config = m_config, http = m_runtime.http] {
        DownloadRequest request { .url = pending.download_url,
                                  .expected_sha256 = pending.sha256,
                                  .name = pending.platform_key,
                                  .client = http.get(),
                                  .mock = pending.mock };
        auto downloaded = (http || pending.mock) ? download_asset(request)
                                                 : Result<std::filesystem::path>(fail("HTTP client is not installed", ErrorKind::Closed));
        if (!downloaded) {
            std::string message = error_message(downloaded.error());
            post([weak, message] {
                auto self = weak.lock();
                if (!self)
                    return;
                log::error(log_target, "download failed: {}", message);
                self->set_status(status::Failed { message });
                self->notify_observers();
                self->send({ notice::DownloadFailed {} });
            });
            return;
        }
        std::filesystem::path installer = *downloaded;
        post([weak, version = pending.version, installer] {
            auto self = weak.lock();
            if (!self)
                return;
            log::info(log_target, "installing v{} from {}", version, installer.string());
            self->set_status(status::Installing { version });
            self->notify_observers();
        });
        auto ran = run_installer(config, installer);
        if (ran)
            remove_downloaded_installer(installer);
        std::optional<std::string> failure;
        if (!ran)
            failure = error_message(ran.error());
        post([weak, failure, version = pending.version, release_url, helper = config.restart_helper_path] {
            auto self = weak.lock();
            if (!self)
                return;
            if (failure) {
                log::error(log_target, "install failed: {}", *failure);
                self->set_status(status::Failed { *failure });
                self->notify_observers();
                self->send({ notice::InstallFailed {} });
                return;
            }
            log::info(log_target, "install complete");
            self->set_status(status::ReadyToRestart { version });
            self->m_pending.reset();
            self->notify_observers();
            if (auto exe = current_executable(); exe && exe->has_parent_path())
                set_restart_path(exe->parent_path() / helper);
            self->send({ notice::Installed { version, release_url } });
        });
    });
}

std::shared_ptr<AutoUpdater> global_auto_updater()
{
    std::lock_guard lock(g_mutex);
    return g_updater.lock();
}

void set_application_restart(std::function<void(std::optional<std::filesystem::path>)> restart)
{
    std::lock_guard lock(g_mutex);
    g_restart = std::move(restart);
}

void set_restart_path(std::filesystem::path path)
{
    std::lock_guard lock(g_mutex);
    g_restart_path = std::move(path);
}

std::optional<std::filesystem::path> restart_path()
{
    std::lock_guard lock(g_mutex);
    return g_restart_path;
}

void dispatch_update_action(UpdateAction action)
{
    switch (action) {
    case UpdateAction::None:
        return;
    case UpdateAction::Restart: {
        std::function<void(std::optional<std::filesystem::path>)> restart;
        {
            std::lock_guard lock(g_mutex);
            restart = g_restart;
        }
        auto path = restart_path();
        if (restart) {
            restart(path);
            return;
        }
        auto program = path ? path : current_executable();
        if (program && start_after_exit(*program, static_cast<int>(::getpid())))
            std::exit(0);
        return;
    }
    default:
        break;
    }
    auto updater = global_auto_updater();
    if (!updater)
        return;
    if (action == UpdateAction::Check)
        updater->check(true);
    else if (action == UpdateAction::Install)
        updater->install();
    else if (updater->pending())
        updater->install();
    else
        updater->check(true);
}

} // namespace vh::update
