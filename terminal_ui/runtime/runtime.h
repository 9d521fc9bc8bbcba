// The terminal runtime: the link between one terminal view and one running terminal. It owns the engine's
// state (shared with the thread that feeds it: the local event loop or the SSH bridge), the back end that
// carries input, resizes and shutdown to the child, and the queue of events for the view.
#pragma once

#include "base/channel.h"
#include "term_engine/processor.h"
#include "term_engine/terminal.h"
#include "terminal_ui/completion/completion_types.h"
#include "terminal_ui/input/keyboard.h"
#include "terminal_ui/input/mouse.h"
#include "terminal_ui/osc/osc_interceptor.h"
#include "terminal_ui/runtime/fair_lock.h"
#include "terminal_ui/runtime/runtime_event.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vh::term_ui {

struct TerminalSize {
    float cell_width { 0 };  // pixels
    float cell_height { 0 }; // pixels
    uint16_t columns { 80 };
    uint16_t rows { 24 };
    friend bool operator==(const TerminalSize&, const TerminalSize&) = default;
};

// The configured colours, kept for the replies to colour queries.
struct TerminalColorConfig {
    std::optional<term::Rgb> cursor_color;
    // xterm's, until the embedder writes its theme's.
    std::array<term::Rgb, 16> ansi_colors { { { 0x00, 0x00, 0x00 }, { 0xcd, 0x00, 0x00 }, { 0x00, 0xcd, 0x00 },
                                              { 0xcd, 0xcd, 0x00 }, { 0x00, 0x00, 0xee }, { 0xcd, 0x00, 0xcd },
                                              { 0x00, 0xcd, 0xcd }, { 0xe5, 0xe5, 0xe5 }, { 0x7f, 0x7f, 0x7f },
                                              { 0xff, 0x00, 0x00 }, { 0x00, 0xff, 0x00 }, { 0xff, 0xff, 0x00 },
                                              { 0x5c, 0x5c, 0xff }, { 0xff, 0x00, 0xff }, { 0x00, 0xff, 0xff },
                                              { 0xff, 0xff, 0xff } } };
    term::Rgb foreground { 0xe5, 0xe5, 0xe5 };
    term::Rgb background { 0x1e, 0x1e, 0x1e };
};

// The engine state shared between the runtime (UI thread) and the thread that feeds output.
// Lock order: parser lock, then terminal lock.
class RuntimeShared {
public:
    RuntimeShared(term::Config config, term::Size size, RuntimeEventProxy proxy);

    FairLock term_lock;
    term::Terminal term; // behind term_lock
    FairLock parser_lock;
    term::Processor processor; // behind parser_lock
    // Bumped after every change made through the runtime, while the terminal lock is held.
    std::atomic<uint64_t> update_count { 0 };
    // The engine's listener; feed waits on it for room between slices.
    RuntimeEventProxy proxy;

    // Runs one chunk of output through the engine; true when the screen changed (not all held back by a
    // synchronized update). A chunk that erases saved lines or only clears the screen also empties history.
    // Waits while the view's queue is full: call it holding no lock but the parser's.
    bool feed(std::span<const uint8_t> bytes);
};

// Where a runtime's input, resizes and end go: a local shell or an SSH channel.
class TerminalBackend {
public:
    virtual ~TerminalBackend() = default;
    virtual void write(std::vector<uint8_t> bytes) = 0;
    virtual void resize(TerminalSize size) = 0;
    virtual void shutdown() = 0;
    virtual std::optional<uint32_t> process_id() const = 0;
    virtual bool is_remote() const = 0;
    virtual std::optional<std::string> working_directory() const = 0;
    // What completion knows of the shell: folder, shell name, commands and environment (the view adds its own
    // accepted suggestions and folder). Called on the UI thread; takes no engine lock.
    virtual AutocompleteContext completion_context() const = 0;
    // Runs the completion sidecar's commands where the shell runs; empty when there is no way to.
    virtual AutocompleteExecutor command_executor() const = 0;
};

// The SSH bridge thread's entry for remote output: the runtime's shared state, its interceptor (behind a lock
// of its own, taken before the parser lock) and a proxy copy.
class RemoteOutput {
public:
    RemoteOutput(std::shared_ptr<RuntimeShared> shared, RuntimeEventProxy proxy);

private:
    friend void terminal_push_remote_output(RemoteOutput& output, std::span<const uint8_t> bytes);
    struct Interceptor {
        FairLock lock;
        OscInterceptor interceptor;
    };
    std::shared_ptr<RuntimeShared> m_shared;
    std::shared_ptr<Interceptor> m_interceptor; // shared by copies of this handle
    RuntimeEventProxy m_proxy;
};

// Output of a remote shell: OSC interception, engine feeding, runtime events. Empty input does nothing.
void terminal_push_remote_output(RemoteOutput& output, std::span<const uint8_t> bytes);

// Runs one buffer through an interceptor and the engine, queueing intercepted events in stream order.
// Returns the number of pass-through bytes fed and whether any feed changed the screen.
struct ProcessedOutput {
    size_t fed_bytes { 0 };
    bool screen_updated { false };
};
ProcessedOutput process_output_buffer(RuntimeShared& shared, const RuntimeEventProxy& proxy,
                                      OscInterceptor& interceptor, std::span<const uint8_t> bytes);

// The part of the selection inside the viewport: 1-based columns and rows counted from the viewport's top.
struct VisibleSelection {
    uint16_t start_column, start_row, end_column, end_row;
    friend bool operator==(const VisibleSelection&, const VisibleSelection&) = default;
};

struct CursorState {
    size_t column;
    int32_t line;
    bool block; // block and hollow block; beam and underline draw as a bar
};

struct ScrollState {
    uint64_t display_offset;
    uint64_t history_lines;
};

// Full damage, or the damaged bounds of screen lines (inclusive columns), widened by one column each side.
struct RuntimeDamage {
    bool full { false };
    std::vector<term::LineDamage> lines;
};

// One frame's read of the engine, taken under one lock so that the rows agree with the damage.
struct RuntimeFrame {
    RuntimeDamage damage;
    term::RenderableContent content; // every row, or only the damaged ones when asked for
};

class TerminalRuntime {
public:
    TerminalRuntime(std::shared_ptr<RuntimeShared> shared, RuntimeEventProxy proxy,
                    std::unique_ptr<TerminalBackend> backend, std::shared_ptr<RuntimeEventQueue> events,
                    TerminalSize size, TerminalColorConfig colors);
    TerminalRuntime(TerminalRuntime&&) = default;
    TerminalRuntime& operator=(TerminalRuntime&&) = delete;
    ~TerminalRuntime();

    RuntimeShared& shared() { return *m_shared; }
    const std::shared_ptr<RuntimeShared>& shared_ptr() const { return m_shared; }
    const RuntimeEventProxy& proxy() const { return m_proxy; }
    TerminalBackend& backend() { return *m_backend; }
    RuntimeEventQueue& events() { return *m_events; }
    TerminalSize size() const { return m_size; }
    const TerminalColorConfig& color_config() const { return m_color_config; }
    // The theme changed: colour queries report the new colours.
    void set_color_config(TerminalColorConfig colors) { m_color_config = std::move(colors); }
    // A handle for the SSH bridge thread to push remote output.
    RemoteOutput remote_output() const { return RemoteOutput(m_shared, m_proxy); }

    // Writes through the back end (never under the terminal lock).
    void write(std::vector<uint8_t> bytes) { m_backend->write(std::move(bytes)); }

    void resize(TerminalSize size);
    // Kinds: 0 simple, 1 block, 2 semantic, 3 lines. Columns and rows 1-based, rows from the viewport top.
    bool set_selection(uint32_t kind, uint16_t start_column, uint16_t start_row, uint16_t end_column,
                       uint16_t end_row);
    term::Point engine_point(uint16_t column, uint16_t row);
    bool set_selection_points(uint32_t kind, term::Point start, term::Point end);
    std::optional<VisibleSelection> visible_selection();
    std::optional<CursorState> cursor_state();
    ScrollState scroll_state();
    bool bracketed_paste_enabled();
    RuntimeDamage take_damage();
    // The damage since the last frame and the viewport: only its damaged rows when `damaged_rows_only` (the
    // caller keeps the others from its last frame) and the damage is not full.
    RuntimeFrame take_frame(bool damaged_rows_only);
    void clear();
    term::RenderableContent renderable_content();
    std::optional<std::string> selection_text();
    // Whether a selection exists, without building its text.
    bool has_selection();
    void clear_selection();
    // Positive scrolls into the history; true when the display moved.
    bool scroll_display(int64_t delta);
    void scroll_to_bottom();

private:
    void resize_grid(TerminalSize size);
    bool apply_selection(uint32_t kind, term::Point start, term::Point end);

    std::shared_ptr<RuntimeShared> m_shared;
    RuntimeEventProxy m_proxy;
    std::unique_ptr<TerminalBackend> m_backend;
    std::shared_ptr<RuntimeEventQueue> m_events;
    TerminalSize m_size;
    TerminalColorConfig m_color_config;
};

// Builds a runtime around a back end of the caller's (the SSH side's); its output enters through
// `remote_output()`.
TerminalRuntime create_terminal_runtime(std::unique_ptr<TerminalBackend> backend, term::Config config,
                                        TerminalSize size, TerminalColorConfig colors,
                                        std::optional<WakeSender> wake);

// Mode snapshots taken under the terminal lock just before encoding.
KeyboardModeFlags read_keyboard_mode_flags(RuntimeShared& shared);
MouseModeFlags read_mouse_mode_flags(RuntimeShared& shared);
bool is_alt_screen_active(RuntimeShared& shared);

} // namespace vh::term_ui
