/*
 * Reads a sidecar's stdout and stderr line by line on two threads and writes messages to its
 * stdin. Each stdout line is decoded and classified: a completion reply goes to the channel of the
 * pending entry with its id, while an exec request runs the parent entry's executor and sends the
 * answer back over stdin. The pending map is shared with the requesting side; its lock is held for
 * lookups and removals, not while an executor runs or a reply is sent. When stdout ends, the
 * reader marks the process stopped and then fails the requests still waiting.
 */
#include "terminal_ui/completion/sidecar_readers.h"

#include "base/log.h"
#include "terminal_ui/text/text_utils.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fmt/format.h>
#include <pthread.h>
#include <unistd.h>

namespace vh::term_ui {

namespace {

constexpr size_t line_buffer_size = 8192;
constexpr uint64_t exec_grace_ms = 1500;   // the executor's own limit plus this, before the reader gives up
constexpr uint64_t exec_default_wait_ms = 6500;

// Bytes up to "\n" are one line; "\r\n" counts as "\n". A final line without "\n" still counts.
class LineReader {
public:
    explicit LineReader(int fd) : m_fd(fd) { }

    // A line, nothing at end of stream, or a read error (including a line that is not UTF-8).
    Result<std::optional<std::string>> next()
    {
        for (;;) {
            // m_scanned is the length already known to hold no newline, so a long line arriving in
            // many chunks is not searched from its start each time. With "ab\r\ncd" buffered, the
            // newline is at 3: "ab\r" is cut out, four bytes are erased, finish returns "ab", and
            // "cd" stays for the next call.
            auto newline = m_buffer.find('\n', m_scanned);
            if (newline != std::string::npos) {
                std::string line = m_buffer.substr(0, newline);
                m_buffer.erase(0, newline + 1);
                m_scanned = 0;
                return finish(std::move(line));
            }
            m_scanned = m_buffer.size();
            if (m_eof) {
                // An empty buffer at end of stream is no line, so input that ends in "\n" does not
                // yield an extra empty one.
                if (m_buffer.empty())
                    return std::optional<std::string> {};
                std::string line = std::move(m_buffer);
                // A moved-from string has an unspecified value, and the next call must find the
                // buffer empty to report the end of the stream.
                m_buffer.clear();
                m_scanned = 0;
                return finish(std::move(line));
            }
            char chunk[line_buffer_size];
            ssize_t n = ::read(m_fd, chunk, sizeof chunk);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return fail(std::strerror(errno), ErrorKind::Io, errno);
            }
            if (n == 0)
                m_eof = true;
            else
                m_buffer.append(chunk, static_cast<size_t>(n));
        }
    }

private:
    static Result<std::optional<std::string>> finish(std::string line)
    {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Checked on whole lines rather than on chunks, because a multi-byte character can be
        // split between two reads.
        if (!is_valid_utf8(line))
            return fail("stream did not contain valid UTF-8", ErrorKind::InvalidInput);
        return std::optional<std::string>(std::move(line));
    }

    // Borrowed: the thread functions close it after their loops.
    int m_fd;
    std::string m_buffer;
    size_t m_scanned { 0 };
    bool m_eof { false };
};

std::string debug_optional_text(const std::optional<std::string>& text)
{
    return text ? fmt::format("Some(\"{}\")", *text) : std::string("None");
}

std::string request_summary(const TerminalAutocompleteExecRequest& r)
{
    std::string args = "[";
    for (size_t i = 0; i < r.args.size(); ++i)
        args += fmt::format("{}\"{}\"", i ? ", " : "", r.args[i]);
    args += "]";
    // The environment's values may hold tokens and passwords: the log names the variables only.
    std::string env = "None";
    if (r.env) {
        env = "Some({";
        bool first = true;
        for (const auto& [name, value] : *r.env) {
            env += fmt::format("{}\"{}\": {}", first ? "" : ", ", name, value ? "<redacted>" : "None");
            first = false;
        }
        env += "})";
    }
    std::string timeout = r.timeout ? fmt::format("Some({})", *r.timeout) : std::string("None");
    return fmt::format("command={} args={} cwd={} env={} timeout={}", r.command, args, debug_optional_text(r.cwd), env,
                       timeout);
}

// Runs on the stdout reader's thread, so no further sidecar line is read until the executor
// answers or the wait ends.
Result<void> handle_exec(ExecRequestMessage message, SidecarStdin& stdin_pipe, SidecarPending& pending)
{
    const uint64_t parent_id = message.params.parent_id;
    std::string backend;
    AutocompleteExecutor executor;
    {
        // The backend name and the executor are copied out so that the lock is free while the
        // executor runs; the entry itself may disappear in the meantime.
        std::lock_guard guard(pending.lock);
        auto entry = pending.entries.find(parent_id);
        if (entry == pending.entries.end())
            return ok(); // its request is no longer waiting: no answer
        backend = entry->second.backend;
        executor = entry->second.executor;
    }
    const auto& request = message.params.request;
    const bool debug = log::enabled(log::Level::Debug, fig_log_target);
    std::string summary = debug ? request_summary(request) : std::string();
    log::debug(fig_log_target, "Fig autocomplete exec request: backend={} parent_id={} exec_id={} request={}", backend,
               parent_id, message.exec_id, summary);

    // Status 1 with a text in stderr is what the sidecar gets on each path without an answer. A
    // real answer replaces the whole record.
    TerminalAutocompleteExecResponse response { .stdout_text = {}, .stderr_text = {}, .status = 1 };
    if (executor) {
        uint64_t wait_ms = exec_default_wait_ms;
        // Comparing before adding avoids wraparound. A timeout of 2000 gives 3500, while one above
        // UINT64_MAX - 1500 becomes UINT64_MAX and is then cut to 2^40 ms below.
        if (request.timeout)
            wait_ms = *request.timeout > UINT64_MAX - exec_grace_ms ? UINT64_MAX : *request.timeout + exec_grace_ms;
        auto rx = (*executor)(request);
        // Bounded so the wait fits a steady_clock duration.
        auto wait = std::chrono::milliseconds(static_cast<int64_t>(std::min<uint64_t>(wait_ms, uint64_t { 1 } << 40)));
        auto answer = rx.recv_for(wait);
        if (answer)
            response = std::move(*answer);
        else if (rx.is_disconnected())
            response.stderr_text = "channel is empty and closed";
        else
            response.stderr_text = "timed out waiting on a channel";
    } else {
        response.stderr_text = "autocomplete executor unavailable";
    }
    log::debug(fig_log_target,
               "Fig autocomplete exec response: backend={} parent_id={} exec_id={} request={} status={} stderr={} "
               "stdout={}",
               backend, parent_id, message.exec_id, summary, response.status,
               debug ? truncate_for_log(response.stderr_text) : std::string(),
               debug ? truncate_for_log(response.stdout_text) : std::string());
    {
        // The completion request may have timed out or been dropped while the executor ran; its
        // exec answer is then discarded.
        std::lock_guard guard(pending.lock);
        if (!pending.entries.contains(parent_id))
            return ok();
    }
    return stdin_pipe.write_line(encode_exec_reply(message.exec_id, response));
}

Result<void> handle_line(std::string_view line, SidecarStdin& stdin_pipe, SidecarPending& pending)
{
    auto decoded = decode_sidecar_line(line);
    if (!decoded)
        return std::move(decoded).error();
    auto message = classify_sidecar_response(std::move(*decoded));
    if (!message)
        return std::move(message).error();
    if (auto* exec = std::get_if<ExecRequestMessage>(&*message))
        return handle_exec(std::move(*exec), stdin_pipe, pending);
    auto& reply = std::get<CompleteReplyMessage>(*message);
    std::optional<PendingSidecarRequest> entry;
    {
        // Taking the entry out under the lock means an id is answered once. A second reply, or one
        // arriving after a timeout removed the entry, finds nothing and is ignored without an
        // error.
        std::lock_guard guard(pending.lock);
        auto it = pending.entries.find(reply.request_id);
        if (it == pending.entries.end())
            return ok();
        entry = std::move(it->second);
        pending.entries.erase(it);
    }
    entry->reply.try_send(std::move(reply.outcome));
    return ok();
}

} // namespace

// Runs when the last owner lets go. The process record and the stdout thread share ownership, so
// the descriptor stays open while either of them may still write.
SidecarStdin::~SidecarStdin()
{
    if (fd >= 0)
        ::close(fd);
}

// The last byte of the line is cut off and a newline is written in its place, so callers must pass
// text that ends in "\n", as both encoders do.
Result<void> SidecarStdin::write_line(std::string_view line)
{
    std::lock_guard guard(lock);
    if (fd < 0)
        return fail("sidecar stdin is closed", ErrorKind::Closed);
    // The object text and its "\n" are one message; they are written under one holding of the lock.
    auto body = write_all_no_sigpipe(fd, line.substr(0, line.size() - 1));
    if (!body)
        return body;
    return write_all_no_sigpipe(fd, "\n");
}

Result<void> write_all_no_sigpipe(int fd, std::string_view data)
{
    sigset_t pipe_set, old_set;
    sigemptyset(&pipe_set);
    sigaddset(&pipe_set, SIGPIPE);
    // The mask belongs to this thread, so other threads keep their own handling of SIGPIPE.
    pthread_sigmask(SIG_BLOCK, &pipe_set, &old_set);
    int error = 0;
    while (!data.empty()) {
        ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error = errno;
            break;
        }
        // A pipe may accept just part of the data: if 4 of 10 bytes were written, the loop goes on
        // with the remaining 6.
        data.remove_prefix(static_cast<size_t>(n));
    }
    if (error == EPIPE) {
        // Take the SIGPIPE this write raised off the thread before unblocking, unless one was already pending.
        timespec zero {};
        sigtimedwait(&pipe_set, nullptr, &zero);
    }
    // Restored on success and failure alike, and after the signal was collected; in the opposite
    // order the SIGPIPE could be delivered here.
    pthread_sigmask(SIG_SETMASK, &old_set, nullptr);
    if (error != 0)
        return fail(std::strerror(error), ErrorKind::Io, error);
    return ok();
}

void remove_pending_sidecar_request(SidecarPending& pending, uint64_t id)
{
    // Declared before the guard and therefore destroyed after the lock is released, so the
    // destructors of the entry's sender and executor run outside it. An unknown id changes
    // nothing.
    std::optional<PendingSidecarRequest> dropped;
    std::lock_guard guard(pending.lock);
    auto it = pending.entries.find(id);
    if (it != pending.entries.end()) {
        dropped = std::move(it->second);
        pending.entries.erase(it);
    }
}

void fail_pending_sidecar_requests(SidecarPending& pending, std::string_view message)
{
    std::map<uint64_t, PendingSidecarRequest> entries;
    {
        // Swapping the map out hands each entry to one caller, even when the stdout thread and
        // stop_sidecar_process both get here, and lets the sends happen without the lock.
        std::lock_guard guard(pending.lock);
        entries.swap(pending.entries);
    }
    for (auto& [id, entry] : entries)
        entry.reply.try_send(std::string(message));
}

void fig_sidecar_stdout_thread(int fd, std::shared_ptr<SidecarStdin> stdin_pipe,
                               std::shared_ptr<SidecarPending> pending, std::shared_ptr<std::atomic<bool>> stopped)
{
    LineReader reader(fd);
    for (;;) {
        auto line = reader.next();
        // A read error or a line that is not UTF-8 ends the loop for good, while a line that fails
        // to decode is logged below and skipped.
        if (!line) {
            log::debug(fig_log_target, "Fig autocomplete sidecar stdout failed: {}", line.error().to_string());
            break;
        }
        if (!*line)
            break;
        auto handled = handle_line(**line, *stdin_pipe, *pending);
        if (!handled)
            log::debug(fig_log_target, "Fig autocomplete sidecar returned an invalid response: {}",
                       handled.error().to_string());
    }
    ::close(fd);
    // Set before the waiters are failed, so that one which wakes and asks again finds the flag up
    // and ensure_process replaces the process.
    stopped->store(true);
    fail_pending_sidecar_requests(*pending, "Fig autocomplete sidecar stdout closed");
}

// Keeps reading even when debug logging is off; an undrained stderr pipe would fill up and block
// the sidecar in its own writes.
void fig_sidecar_stderr_thread(int fd)
{
    LineReader reader(fd);
    for (;;) {
        auto line = reader.next();
        if (!line) {
            log::debug(fig_log_target, "Fig autocomplete sidecar stderr failed: {}", line.error().to_string());
            break;
        }
        if (!*line)
            break;
        log::debug(fig_log_target, "Fig autocomplete sidecar stderr: {}", trim(**line));
    }
    ::close(fd);
}

} // namespace vh::term_ui
