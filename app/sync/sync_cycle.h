// The vault sync run: push the outbox, pull the pages since the checkpoint (apply, checkpoint, acknowledge each),
// repeat while the outbox holds rows or another sync was asked for. Network steps run on the run's own thread;
// every step that touches the database or the vault state goes through the UI-thread invoker.
#pragma once

#include "app/sync/sync_bodies.h"
#include "app/sync/sync_tables.h"
#include "app/vault/vault_context.h"
#include "http/http_client.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace vh::app {

enum class SyncFailureKind : uint8_t { SessionExpired, AccessRevoked, Network, Other };

struct SyncFailure {
    SyncFailureKind kind = SyncFailureKind::Other;
    Error error;
};

inline constexpr std::string_view sync_log_target = "vornhale::services::vault::sync";
inline constexpr int64_t device_token_max_age_seconds = 86399;
// The most items one pull page may hold: twenty times the reference server's page. A page is stored in one
// transaction and read on the UI thread, so a server must not hand over hundreds of thousands of items in one (a
// 32 MiB reply holds 340,000 minimal ones); a larger page is refused whole and nothing of it is kept.
inline constexpr size_t max_pull_page_items = 10000;

// What the run needs of the accounts code and the shell; each may be left empty where a test does not need it.
struct SyncHooks {
    // Unix seconds of the active account's token issue; none when nothing is stored.
    std::function<Result<std::optional<int64_t>>()> device_token_issued_at;
    // Stores the refreshed token, sets its issue time to now and makes later requests use it.
    std::function<Result<void>(const DeviceRefreshResponse&)> save_device_token;
    std::function<Result<void>()> mark_full_login_required;
    // Shows the notice (when a window exists) and locks the active account.
    std::function<void(std::string_view id, std::string_view title, std::string_view text)> notify_and_lock;
    std::function<Result<void>(const SyncUserProfile&)> apply_profile;
    std::function<int64_t()> now_unix; // empty: the system clock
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

    // Turns a failed phase into a status or a notice and a lock; true when the run must stop.
    bool handle_sync_failure(const SyncFailure& failure);

    // None on success.
    std::optional<SyncFailure> ensure_device_token(const Uuid& vault_id);
    std::optional<SyncFailure> push_phase(const Uuid& vault_id);
    std::optional<SyncFailure> pull_phase(const Uuid& vault_id);

    void on_ui(const std::function<void()>& step);
    void wait_idle(); // joins the runs started so far

private:
    bool guard(const Uuid& vault_id) const;
    int64_t now() const;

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
};

} // namespace vh::app
