/*
 * Moves bytes between a local shell's pseudo-terminal and the terminal engine on one thread,
 * sleeping in poll between rounds. Each round works out a timeout, waits on the terminal, the
 * child's exit and the message waker, then takes messages, reads output, writes queued input and
 * checks for the exit. Messages only queue input; the writing happens later in the round, when the
 * terminal reports room. Three values carry over between rounds: whether more output may be
 * waiting, whether input is left to write, and whether that input has grown so large that reading
 * is paused.
 */
#include "terminal_ui/runtime/event_loop.h"

#include "base/log.h"

#include <cerrno>
#include <chrono>
#include <deque>
#include <poll.h>

namespace vh::term_ui {

namespace {

constexpr std::string_view log_target = "terminal_ui::runtime";
// Without a pidfd the exit is polled at this interval.
constexpr int exit_poll_interval_ms = 100;
// Output batches drained after the child's exit; a descendant that keeps the terminal open and keeps writing
// must not hold the exit report back for ever.
constexpr int max_drain_batches = 64;

// Rounds up so that poll does not return just before the deadline: 1.2 ms left gives 2, where
// rounding down would wake early and go round again. A deadline already reached gives 0, and the
// cap keeps the value within poll's int.
int timeout_until(term::Processor::Clock::time_point deadline)
{
    auto now = term::Processor::Clock::now();
    if (deadline <= now)
        return 0;
    auto ms = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
    return ms > INT32_MAX ? INT32_MAX : int(ms);
}

// Drains first so that the child's last output is in the engine before it is told of the exit. The
// lock is released before the wake-up is sent, so a woken thread need not wait for this one.
void report_exit(EventLoop& loop)
{
    if (loop.drain_on_exit)
        for (int batch = 0; batch < max_drain_batches && terminal_process_local_output(loop); ++batch) {
        }
    {
        auto guard = loop.shared->term_lock.lock();
        loop.shared->term.exit();
        loop.shared->update_count.fetch_add(1);
    }
    loop.proxy.send(term::event::Wakeup {});
}

} // namespace

bool terminal_process_local_output(EventLoop& loop)
{
    if (loop.terminal_closed)
        return false;
    size_t total = 0;
    bool screen_updated = false;
    bool last_delivered = false;
    for (;;) {
        auto read = loop.pty.read(std::as_writable_bytes(std::span(loop.buffer)));
        // Leaving here means that the last read brought nothing, so the caller need not come back
        // without a new poll. A close is remembered, which makes later calls return at once. If
        // nothing was fed to the engine, no event is raised.
        if (!read.has_value() || read->status != platform::PtyRead::Data) {
            last_delivered = false;
            if (read.has_value() && read->status == platform::PtyRead::Closed)
                loop.terminal_closed = true;
            if (total == 0)
                return false;
            break;
        }
        last_delivered = true;
        auto processed = process_output_buffer(*loop.shared, loop.proxy, loop.interceptor,
                                               std::span(loop.buffer.data(), read->count));
        total += processed.fed_bytes;
        screen_updated |= processed.screen_updated;
        // Leaving here keeps last_delivered true, which tells the caller that more output may be
        // waiting. The limit is checked after a block was processed, so one batch can exceed it by
        // nearly a whole block.
        if (total > output_batch_limit)
            break;
    }
    // The Output event is queued ahead of the wake-up, so it is already there when the receiver is
    // woken.
    if (total > 0)
        loop.proxy.enqueue(runtime_event::Output {});
    if (screen_updated)
        loop.proxy.send(term::event::Wakeup {});
    return last_delivered;
}

void run_event_loop(EventLoop& loop)
{
    loop.buffer.assign(read_buffer_size, 0);
    std::deque<std::vector<uint8_t>> write_queue;
    std::optional<std::vector<uint8_t>> partial;
    size_t partial_written = 0;
    size_t unwritten = 0; // bytes in write_queue and partial
    bool backlogged = false;
    // A message taken while the timeout is worked out. It is kept for step 4, since it has already
    // left the channel.
    std::optional<RuntimeMessage> held;
    bool pending = false;
    bool needs_write = false;

    for (;;) {
        // 1. How long to wait.
        int timeout = -1;
        // Pending output means no sleep. During a backlog that output may not be read, so a zero
        // timeout would only spin; the loop waits for the terminal to accept input instead.
        if (pending && !backlogged) {
            timeout = 0;
        } else {
            if (!held)
                held = loop.messages.try_recv();
            if (held) {
                timeout = 0;
            } else {
                std::optional<term::Processor::Clock::time_point> deadline;
                {
                    auto guard = loop.shared->parser_lock.lock();
                    deadline = loop.shared->processor.sync_timeout();
                }
                if (deadline)
                    timeout = timeout_until(*deadline);
            }
        }
        if (loop.pty.exit_fd() < 0 && (timeout < 0 || timeout > exit_poll_interval_ms))
            timeout = exit_poll_interval_ms;

        // 2. Wait.
        pollfd fds[3] = {
            { loop.terminal_closed ? -1 : loop.pty.master_fd(),
              short((backlogged ? 0 : POLLIN) | (needs_write ? POLLOUT : 0)), 0 },
            { loop.pty.exit_fd(), POLLIN, 0 },
            { loop.waker->fd(), POLLIN, 0 },
        };
        // poll skips entries with a negative descriptor, which is how a closed terminal or an
        // absent pidfd drops out. During a backlog POLLIN is not requested, so unread output does
        // not wake the loop.
        int ready = ::poll(fds, 3, timeout);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            log::debug(log_target, "event loop wait failed errno={}", errno);
            return;
        }

        // 3. A synchronized update that timed out is applied now.
        if (!pending && ready == 0 && !held && !(held = loop.messages.try_recv())) {
            bool ended = false;
            {
                auto parser_guard = loop.shared->parser_lock.lock();
                auto deadline = loop.shared->processor.sync_timeout();
                // The deadline is read again under the lock, because a timeout here may only be
                // the 100 ms exit check, with the update still running. The parser lock is taken
                // before the terminal lock, the order used throughout the runtime.
                if (deadline && *deadline <= term::Processor::Clock::now()) {
                    auto term_guard = loop.shared->term_lock.lock();
                    loop.shared->processor.stop_sync(loop.shared->term);
                    loop.shared->update_count.fetch_add(1);
                    ended = true;
                }
            }
            if (ended)
                loop.proxy.send(term::event::Wakeup {});
            // Without a pidfd, an exit seen here goes on to step 5, which reports it.
            if (loop.pty.exit_fd() >= 0 || !loop.pty.poll_exit())
                continue;
        }

        // 4. Messages from the view, the held one first.
        if (fds[2].revents & POLLIN)
            loop.waker->drain();
        for (;;) {
            std::optional<RuntimeMessage> message = held ? std::move(held) : loop.messages.try_recv();
            // Moving from an optional leaves it engaged, so without this reset the next turn would
            // handle the emptied message again.
            held.reset();
            if (!message) {
                if (loop.messages.is_disconnected()) {
                    log::error(log_target, "event loop channel closed");
                    return;
                }
                break;
            }
            if (auto* input = std::get_if<runtime_message::Input>(&*message)) {
                unwritten += input->bytes.size();
                write_queue.push_back(std::move(input->bytes));
            } else if (auto* resize = std::get_if<runtime_message::Resize>(&*message)) {
                // A resize is applied at once, while input waits for step 5, so it can overtake
                // input sent before it. A failure is logged and the loop goes on.
                if (auto r = loop.pty.resize(resize->size); !r)
                    log::debug(log_target, "resize failed: {}", r.error().to_string());
            } else {
                return; // Shutdown: queued input is not written
            }
        }

        // 5. The terminal, then the child's exit (so its last output comes first).
        bool read_this_pass = false;
        bool last_read_delivered = false;
        short master_events = fds[0].revents;
        if (!backlogged && (master_events & (POLLIN | POLLHUP | POLLERR))) {
            read_this_pass = true;
            last_read_delivered = terminal_process_local_output(loop);
        }
        if (master_events & POLLOUT) {
            while (partial || !write_queue.empty()) {
                if (!partial) {
                    partial = std::move(write_queue.front());
                    write_queue.pop_front();
                    partial_written = 0;
                }
                auto rest = std::as_bytes(std::span(*partial)).subspan(partial_written);
                auto written = loop.pty.write(rest);
                // The terminal takes no more for now. The partial message and its offset stay for
                // a later round: after 4 of 10 bytes, the next write starts at the fifth.
                if (!written.has_value() || *written == 0)
                    break;
                partial_written += *written;
                unwritten -= *written;
                if (partial_written == partial->size())
                    partial.reset();
            }
        }
        bool exited = (fds[1].revents & POLLIN) || loop.pty.exit_fd() < 0;
        // A readable pidfd, or the lack of one, only prompts the question; poll_exit gives the
        // answer.
        if (exited && loop.pty.poll_exit()) {
            report_exit(loop);
            return;
        }

        // 6. More output was pending.
        if (pending && !read_this_pass && !backlogged)
            last_read_delivered = terminal_process_local_output(loop);

        // 7. Interest and mode of the next round. While the child leaves a backlog of input (replies to its
        // own queries among it) unread, its output is not read either, so neither grows without end.
        needs_write = partial.has_value() || !write_queue.empty();
        // Must come before backlogged is updated, as it needs the value this round ran with. A
        // round that skipped reading because of the backlog has learned nothing new, so its
        // pending flag is kept and the read resumes once the backlog clears.
        pending = last_read_delivered || (pending && backlogged);
        backlogged = unwritten > input_backlog_limit;
    }
}

} // namespace vh::term_ui
