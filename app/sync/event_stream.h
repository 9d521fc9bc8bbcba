// The server's events stream: one long-lived signed GET of "events/stream" per active account, read as server-sent
// events. "vault_changed" asks for a sync when the server is ahead of the checkpoint; "profile" updates the account.
// Every failure reconnects after a pause, except a 401 or 403, which ends the stream until the next start.
#pragma once

#include "app/sync/sse.h"
#include "app/sync/sync_cycle.h"
#include "http/http_client.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace vh::app {

inline constexpr std::string_view events_log_target = "vornhale::services::events";

struct EventStreamOptions {
    // Three missed keep-alives (the server sends one every 15 s): the connection is dead.
    std::chrono::seconds stall_after { 45 };
    std::chrono::milliseconds reconnect_delay { 5000 };
};

// The running stream: destroying or stopping it ends the stream.
class EventStream {
public:
    EventStream(SyncEngine& engine, VaultContext& context, std::shared_ptr<HttpClient> client,
                ProfileUpdateHandler on_profile, EventStreamOptions options = {});
    ~EventStream();

    // Starts the stream (again, after a rejection or a stop); a running stream is replaced.
    void start();
    void stop();

    bool rejected() const { return m_rejected.load(); }
    uint64_t connections() const { return m_connections.load(); }

private:
    void run();
    // One connection: ok when the server ended it, or the failure that ended it.
    Result<void> read_stream();

    SyncEngine& m_engine;
    VaultContext& m_context;
    std::shared_ptr<HttpClient> m_client;
    ProfileUpdateHandler m_on_profile;
    EventStreamOptions m_options;
    std::thread m_thread;
    std::atomic<bool> m_stopping { false };
    std::atomic<bool> m_rejected { false };
    std::atomic<uint64_t> m_connections { 0 };
    std::mutex m_wait_mutex;
    std::condition_variable m_wait;
};

// The UI application's global holding the running stream of the active account. Removing or replacing the global
// drops the stream, which ends it; after a rejection it keeps the ended stream until the next start or stop.
struct SseSubscription {
    std::unique_ptr<EventStream> stream;
};

// Ends the running stream (the old global is removed first), starts a new one and installs it as the global. The
// engine, the context and the client's owner outlive the global.
void start_event_stream(ui::App& app, SyncEngine& engine, VaultContext& context, std::shared_ptr<HttpClient> client,
                        ProfileUpdateHandler on_profile, EventStreamOptions options = {});
// Ends the running stream by removing the global; nothing when there is none (sign-out, locking).
void stop_event_stream(ui::App& app);

} // namespace vh::app
