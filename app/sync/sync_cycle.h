// The vault sync run: push the outbox, pull the pages since the checkpoint (apply, checkpoint, acknowledge each),
// repeat while the outbox holds rows or another sync was asked for. A run that fails with changes still unpushed
// tries again by itself, backing off. Network steps run on the run's own thread; every step that touches the
// database or the vault state goes through the UI-thread invoker.
#pragma once

#include "app/sync/sync_bodies.h"
#include "app/sync/sync_tables.h"
#include "app/vault/vault_context.h"
#include "http/http_client.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace vh::app {

enum class SyncFailureKind : uint8_t { SessionExpired, AccessRevoked, Network, Other };

struct SyncFailure {
    SyncFailureKind kind = SyncFailureKind::Other;
    Error error;
};

inline constexpr std::string_view sync_log_target = "vornhale::services::vault::sync";
// The most items one pull page may hold: twenty times the reference server's page. A page is stored in one
// transaction and read on the UI thread, so a server must not hand over hundreds of thousands of items in one (a
// 32 MiB reply holds 340,000 minimal ones); a larger page is refused whole and nothing of it is kept.
inline constexpr size_t max_pull_page_items = 10000;
// One sync takes at most this many pages, and keeps at most this many pulled items it cannot read (stored for a
// later version): a server that keeps saying "more" must not hold the run, or fill the disk, without end.
inline constexpr size_t max_pull_pages_per_sync = 2000;
inline constexpr size_t max_unreadable_kept_per_sync = 5000;
// ... and at most this many bytes of pull pages (each page is capped by the HTTP client's in-memory reply size,
// which 2,000 times over is 62 GiB): far above a whole vault of a hundred thousand items. Past it the run ends with
// an error; the pages taken so far are kept, and the next sync goes on from there.
inline constexpr size_t max_pull_bytes_per_sync = size_t(1) << 30;

// What the run needs of the accounts code and the shell; each may be left empty where a test does not need it.
struct SyncHooks {
    // The account whose session is open now (a run takes it when it starts).
    std::function<std::optional<Uuid>()> active_account;
    // The active account when its device token is a day old, none when it is not due; an error when its issue
    // time is not stored.
    std::function<Result<std::optional<Uuid>>()> device_token_refresh_due;
    // Keeps the token the server issued for that account (the server has dropped the old one), whichever account
    // is active by now: stores it with its issue time and makes that account's later requests use it. `live` is
    // false when the UI thread took no step (quitting): then only the stored copy is written, off the UI thread.
    std::function<Result<void>(const Uuid& account_id, const DeviceRefreshResponse&, bool live)> save_device_token;
    std::function<Result<void>(const Uuid& account_id)> mark_full_login_required;
    // Shows the notice (when a window exists) and locks the account.
    std::function<void(const Uuid& account_id, std::string_view id, std::string_view title, std::string_view text)>
        notify_and_lock;
    std::function<Result<void>(const SyncUserProfile&)> apply_profile;
};

// What a run holds of the session it started for: its vault, the epoch and the account. Its answers are that
// account's, acted on only while that session is still the current one.
struct SyncRun {
    Uuid vault_id;
    uint64_t epoch = 0;
    std::optional<Uuid> account_id;
};

// The wait before the sync tries again after a failed run that left changes unpushed: doubled each time up to the
// longest, back to the first after a run that succeeds.
struct SyncRetryDelays {
    std::chrono::milliseconds first { 5000 };
    std::chrono::milliseconds longest { 30000 };
};

// Runs a closure on the UI thread and returns when it has run.
using UiInvoker = std::function<void(const std::function<void()>&)>;

class SyncEngine {
public:
    // Without an invoker, UI steps run on the calling thread under one engine-wide lock.
    SyncEngine(VaultContext& context, std::shared_ptr<HttpClient> client, SyncHooks hooks, UiInvoker ui = {});
    ~SyncEngine(); // waits for runs it started

    // Makes the context's sync requests start runs of this engine on threads of their own.
    void install();

    // One whole run, blocking.
    void run_vault_sync(const Uuid& vault_id, uint64_t epoch);

    // Turns a failed phase into a status or a notice and a lock of the run's account; true when the run must stop.
    bool handle_sync_failure(const SyncFailure& failure, const SyncRun& run);

    // None on success.
    std::optional<SyncFailure> ensure_device_token(const Uuid& vault_id);
    // Keeps a refreshed token for the account it was asked for, on the UI thread while the run may take it there.
    Result<void> store_refreshed_device_token(const Uuid& account_id, const DeviceRefreshResponse& refreshed);
    std::optional<SyncFailure> push_phase(const Uuid& vault_id);
    std::optional<SyncFailure> pull_phase(const Uuid& vault_id);

    // Runs the step on the UI thread; false when the invoker did not run it (the program is quitting).
    bool on_ui(const std::function<void()>& step);
    void wait_idle(); // joins the runs started so far

    void set_retry_delays(SyncRetryDelays delays) { m_retry_delays = delays; }
    void set_max_pull_bytes(size_t bytes) { m_max_pull_bytes = bytes; } // tests: a smaller bound
    // Ends the waiting retry for good (quitting).
    void stop_retry();
    // The retry waiting, if any (tests).
    std::optional<std::chrono::milliseconds> retry_pending() const;

private:
    bool guard(const Uuid& vault_id) const;
    size_t pushable_count(const Uuid& vault_id);
    void schedule_retry();
    void retry_loop();

    VaultContext& m_context;
    std::shared_ptr<HttpClient> m_client;
    SyncHooks m_hooks;
    UiInvoker m_ui;
    std::recursive_mutex m_ui_lock;
    struct RunThread {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::mutex m_threads_lock;
    std::vector<RunThread> m_threads; // finished ones are joined when the next run starts

    // Outbox rows that cannot be pushed (they do not decode), by op id: left for the user, not in the way of the
    // rest. Found again by every run.
    std::mutex m_unpushable_lock;
    std::vector<Uuid> m_unpushable;
    std::string m_unpushable_error;

    SyncRetryDelays m_retry_delays;
    size_t m_max_pull_bytes = max_pull_bytes_per_sync;
    mutable std::mutex m_retry_lock;
    std::condition_variable m_retry_wake;
    std::thread m_retry_thread;
    std::optional<std::chrono::steady_clock::time_point> m_retry_at;
    std::chrono::milliseconds m_retry_delay { 0 };
    bool m_retry_stop = false;
};

} // namespace vh::app
