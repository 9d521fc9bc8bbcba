// The updater entity: one per run, an entity of the UI application that lives on the UI thread and is reachable
// through the `GlobalAutoUpdater` global. It holds the configuration, the update the last check found and the
// status; starts checks and installations one at a time as tasks of the UI executor whose blocking work runs on the
// background executor; notifies the entity's observers of every status change and hands notices to the
// configuration's `on_notice`.
#pragma once

#include "auto_update/updater/types.h"
#include "http/http_client.h"
#include "ui/action.h"
#include "ui/app.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vh::update {

// The updater's action: a check that reports its outcome.
struct CheckForUpdates : ui::ActionOf<CheckForUpdates> {
    static constexpr std::string_view action_name = "auto_update::CheckForUpdates";
};

// The product checks once an hour while the user allows automatic updates.
inline constexpr ui::Duration periodic_check_interval = std::chrono::hours(1);

class AutoUpdater {
public:
    // Creates the entity, starts its periodic checks, installs `GlobalAutoUpdater` holding it (replacing an earlier
    // one) and registers the global handler of `CheckForUpdates`. The tasks use the application's HTTP client,
    // kept in the application's slot as an `app::HttpClient`.
    static ui::Entity<AutoUpdater> create(ui::App& app, AutoUpdaterConfig config);

    explicit AutoUpdater(AutoUpdaterConfig config);

    void check(bool notify, ui::Context<AutoUpdater>& cx);
    void install(ui::Context<AutoUpdater>& cx);
    void set_available(PendingUpdate pending, bool notify, ui::Context<AutoUpdater>& cx);

    const UpdateStatus& status() const { return m_status; }
    const std::optional<PendingUpdate>& pending() const { return m_pending; }
    const AutoUpdaterConfig& config() const { return m_config; }

    // Outcome recording, by the check and install tasks.
    void record_no_newer_release(bool notify, ui::Context<AutoUpdater>& cx);
    void report_check_failure(bool notify, const Error& error, std::string_view context_word,
                              ui::Context<AutoUpdater>& cx);
    void record_download_failure(const std::string& message, ui::Context<AutoUpdater>& cx);
    void record_installing(const std::string& version, const std::filesystem::path& installer,
                           ui::Context<AutoUpdater>& cx);
    void record_install_outcome(const std::optional<std::string>& failure, const std::string& version,
                                const std::optional<std::string>& release_url, ui::Context<AutoUpdater>& cx);
    // Periodic tick: a silent check when the application allows it.
    void periodic_check(ui::Context<AutoUpdater>& cx);

private:
    void set_status(UpdateStatus status, ui::Context<AutoUpdater>& cx);
    void send(UpdateNotice notice, ui::App& app);

    AutoUpdaterConfig m_config;
    std::optional<PendingUpdate> m_pending;
    UpdateStatus m_status = status::Idle {};
    ui::Task<void> m_periodic;          // ends with the entity
    ui::Subscription m_check_action;    // the global handler of CheckForUpdates, likewise
};

// The application global that holds the updater entity.
struct GlobalAutoUpdater {
    ui::Entity<AutoUpdater> updater;
};

// The one request entry of views, toast buttons and actions. `Restart` asks the application to restart and needs
// no updater; the others do nothing without the global.
void dispatch_update_action(UpdateAction action, ui::App& app);

// The message of an error with all its causes: "text: cause: cause".
std::string error_message(const Error& error);

} // namespace vh::update
