/*
 * Keeps a server-sent event stream open on a thread of its own and applies what arrives to the
 * vault context. The thread loops in run(): read_stream() makes one connection and returns when it
 * ends, then a pause follows before the next one. Bytes become lines, lines become events, and
 * each parsed event is applied through the engine's UI hand-over. Stopping sets one flag that the
 * transfer, the loop and the pause all watch, then joins the thread. A 401 or 403 ends the loop
 * for good, until start() is called again.
 */
#include "app/sync/event_stream.h"

#include "app/http/api.h"
#include "base/log.h"
#include "ui/app.h"

namespace vh::app {

EventStream::EventStream(SyncEngine& engine, VaultContext& context, std::shared_ptr<HttpClient> client,
                         ProfileUpdateHandler on_profile, EventStreamOptions options)
    : m_engine(engine), m_context(context), m_client(std::move(client)), m_on_profile(std::move(on_profile)),
      m_options(options)
{
}

EventStream::~EventStream() { stop(); }

void EventStream::start()
{
    // Joins an earlier thread before the flags are cleared; clearing m_stopping first could let
    // that thread carry on.
    stop();
    m_stopping = false;
    m_rejected = false;
    m_thread = std::thread([this] { run(); });
}

void EventStream::stop()
{
    {
        // Set under the mutex so that the change cannot fall between run() testing the flag and
        // going to sleep, which would lose the wake-up.
        std::lock_guard lock(m_wait_mutex);
        m_stopping = true;
    }
    m_wait.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

// Every path returns an error, even a stream that ended normally, so run() can read `error()`
// without a test.
Result<void> EventStream::read_stream()
{
    HttpRequest request;
    request.method = "GET";
    request.url = api_url("events/stream");
    request.follow_redirects = true;
    apply_client_headers(request);
    request.set_header("Accept", "text/event-stream");

    SseLineReader reader;
    SseEventBuilder builder;
    bool received = false; // the status was good and the body had begun: a failure now is a read error
    std::optional<Error> line_error;
    // Returns false only for a broken line or event, which ends the stream. An event that cannot
    // be read or applied is logged and skipped.
    auto deliver = [&](Result<std::string> line) {
        if (!line) {
            line_error = line.error();
            return false;
        }
        auto event = builder.feed_sse_line(*line);
        if (!event) {
            line_error = event.error();
            return false;
        }
        if (!*event)
            return true;
        // Read here, on the stream's thread: only the small record it holds goes to the UI thread.
        auto read = read_sse_event(**event);
        Result<void> applied = ok();
        // The job writes to locals by reference and `applied` is read right after, so this relies
        // on on_ui finishing the job before it returns.
        if (read)
            m_engine.on_ui([&] { applied = apply_server_event(m_context, *read, m_on_profile); });
        else
            applied = std::move(read).error();
        if (!applied)
            log::warn(events_log_target, "Failed to apply SSE event: {}", applied.error().to_string());
        return true;
    };
    // Counts attempts, including those that never connected. Above 1, the first chunk of a stream
    // asks for a sync.
    ++m_connections;
    auto streamed = m_client->stream_get(
        std::move(request),
        [&](std::span<const uint8_t> chunk) {
            if (m_stopping)
                return false;
            // A stream open again after a failure: what changed meanwhile, and what waits here, syncs now.
            if (!received && m_connections.load() > 1)
                m_engine.on_ui([this] { request_vault_sync(m_context); });
            received = true;
            reader.feed(chunk);
            // A chunk may hold several lines or only part of one; the reader keeps the rest for
            // the next chunk.
            while (auto line = reader.next_line()) {
                if (!deliver(std::move(*line)))
                    return false;
            }
            return true;
        },
        StreamOptions { .stall_after = m_options.stall_after, .stop = &m_stopping });
    // Comes before the transfer's own result, since a refused line is what made the callback stop
    // the transfer.
    if (line_error)
        return Error("SSE stream error: " + line_error->to_string());
    if (!streamed) {
        // Wrapped as a stream error, because run() words a bare Io error as a failed connect.
        if (received && streamed.error().kind() == ErrorKind::Io)
            return Error("SSE stream error: " + streamed.error().to_string());
        return std::move(streamed).error();
    }
    if (!m_stopping) {
        // The last line may have come without a line break, so it is still waiting in the reader.
        if (auto last = reader.finish())
            deliver(std::move(*last));
    }
    return Error("SSE stream ended");
}

void EventStream::run()
{
    while (!m_stopping) {
        auto result = read_stream();
        // After a stop the error is only a result of stopping and is not logged.
        if (m_stopping)
            return;
        const Error& error = result.error();
        if (error.kind() == ErrorKind::Http && (error.native_code() == 401 || error.native_code() == 403)) {
            log::warn(events_log_target, "SSE subscription rejected; will not retry");
            m_rejected = true;
            return;
        }
        std::string text = error.to_string();
        if (error.kind() == ErrorKind::Http)
            text = "SSE request returned " + std::to_string(error.native_code());
        else if (error.kind() == ErrorKind::Timeout)
            text = "SSE stream error: no data for " + std::to_string(m_options.stall_after.count()) + " s";
        else if (error.kind() == ErrorKind::Io)
            text = "failed to connect to SSE stream: " + text;
        log::error(events_log_target, "SSE error: {}", text);
        std::unique_lock lock(m_wait_mutex);
        // Waits out the reconnect delay, but returns at once when stop() sets the flag.
        m_wait.wait_for(lock, m_options.reconnect_delay, [this] { return m_stopping.load(); });
    }
}

void start_event_stream(ui::App& app, SyncEngine& engine, VaultContext& context, std::shared_ptr<HttpClient> client,
                        ProfileUpdateHandler on_profile, EventStreamOptions options)
{
    // The old stream ends before the new one connects, so one account never has two streams open.
    stop_event_stream(app);
    auto stream = std::make_unique<EventStream>(engine, context, std::move(client), std::move(on_profile), options);
    stream->start();
    app.set_global(SseSubscription { std::move(stream) });
}

void stop_event_stream(ui::App& app)
{
    (void)app.remove_global<SseSubscription>();
}

} // namespace vh::app
