// The updater entity: one per run, living on the UI thread. It holds the configuration, the update the last check
// found and the status; starts checks and installations one at a time on background threads, whose outcomes come
// back through the UI thread's queue; and reaches the application only through its configuration's functions.
#pragma once

#include "app/http/http_client.h"
#include "auto_update/updater/types.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vh::update {

// What the updater needs of the application around it until it is wired onto the UI framework.
struct UpdaterRuntime {
    std::shared_ptr<app::HttpClient> http {};
    // Runs a function on the UI thread, in order. Outcomes of tasks arrive this way.
    std::function<void(std::function<void()>)> post_to_ui {};
    // Runs a blocking function off the UI thread; empty: a detached thread per task.
    std::function<void(std::function<void()>)> run_in_background {};
    // Seconds between periodic checks; the product waits an hour.
    std::chrono::milliseconds check_interval { std::chrono::hours(1) };
};

class AutoUpdater : public std::enable_shared_from_this<AutoUpdater> {
public:
    // Creates the entity, starts its periodic checks and installs it as the global updater.
    static std::shared_ptr<AutoUpdater> create(AutoUpdaterConfig config, UpdaterRuntime runtime);
    ~AutoUpdater();

    void check(bool notify);
    void install();
    void set_available(PendingUpdate pending, bool notify);

    const UpdateStatus& status() const { return m_status; }
    const std::optional<PendingUpdate>& pending() const { return m_pending; }
    const AutoUpdaterConfig& config() const { return m_config; }

    // Observers re-render from the status; each change calls them on the UI thread.
    void observe(std::function<void()> observer) { m_observers.push_back(std::move(observer)); }

    // Outcome recording, on the UI thread.
    void record_no_newer_release(bool notify);
    void report_check_failure(bool notify, const Error& error, std::string_view context_word);

private:
    struct Periodic;
    AutoUpdater(AutoUpdaterConfig config, UpdaterRuntime runtime);
    void set_status(UpdateStatus status);
    void send(UpdateNotice notice);
    void notify_observers();
    void background(std::function<void()> fn);

    AutoUpdaterConfig m_config;
    UpdaterRuntime m_runtime;
    std::optional<PendingUpdate> m_pending;
    UpdateStatus m_status = status::Idle {};
    std::vector<std::function<void()>> m_observers;
    std::shared_ptr<Periodic> m_periodic; // shared with its timer thread, which outlives nothing else
};

// The global updater; released when the entity is.
std::shared_ptr<AutoUpdater> global_auto_updater();

// The one request entry of views, toast buttons and actions.
void dispatch_update_action(UpdateAction action);

// The application's restart: ends the program and, once it has exited, starts the restart path (or the program
// itself). Installed by the application; the default starts the program at the path and exits.
void set_application_restart(std::function<void(std::optional<std::filesystem::path>)> restart);
void set_restart_path(std::filesystem::path path);
std::optional<std::filesystem::path> restart_path();

// The message of an error with all its causes: "text: cause: cause".
std::string error_message(const Error& error);

} // namespace vh::update
