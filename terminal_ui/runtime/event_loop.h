// The event loop of a local terminal, run on its "PTY reader" thread: reads the pseudo-terminal into the
// engine, writes queued input, applies resizes, ends synchronized updates on time-out and reports the
// child's exit. Internal to the runtime.
#pragma once

#include "base/channel.h"
#include "platform/pty/pty.h"
#include "terminal_ui/runtime/runtime.h"

#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace vh::term_ui {

namespace runtime_message {
struct Input { std::vector<uint8_t> bytes; };
struct Shutdown {};
struct Resize { platform::PtySize size; };
} // namespace runtime_message
using RuntimeMessage = std::variant<runtime_message::Input, runtime_message::Shutdown, runtime_message::Resize>;

// Output is read in blocks of this size; one call keeps reading while less than `output_batch_limit` bytes
// of terminal output were fed, so a flood costs one Output event and one wake-up per batch.
inline constexpr size_t read_buffer_size = 1'048'576;
inline constexpr size_t output_batch_limit = 65'534;
// Unwritten input above which the child's output is left unread until it takes some.
inline constexpr size_t input_backlog_limit = 1'048'576;

struct EventLoop {
    platform::Pty pty;
    // Shared with the back end, whose channel waker pokes it from the UI thread.
    std::shared_ptr<platform::Waker> waker;
    vh::Receiver<RuntimeMessage> messages;
    std::shared_ptr<RuntimeShared> shared;
    RuntimeEventProxy proxy;
    bool drain_on_exit = true;
    OscInterceptor interceptor;
    std::vector<uint8_t> buffer;
    bool terminal_closed = false; // the master reported EIO: stop polling it, wait for the exit
};

// Reads and processes output; true when the last read delivered bytes.
bool terminal_process_local_output(EventLoop& loop);

void run_event_loop(EventLoop& loop);

} // namespace vh::term_ui
