/*
 * Checks the runtime without a child process. Fixture joins it to a back end that only records
 * calls and pushes text in as remote output on the calling thread; tests then drain the event
 * queue or read the engine's state. Draining leaves the pending wake-up flag set, so a test that
 * expects another Wakeup clears it first. The flood tests at the end move push to a second thread,
 * since push blocks while the queue is full and the test must still be able to look and drain.
 */
#include "terminal_ui/completion/sidecar_protocol.h"
#include "terminal_ui/runtime/runtime.h"

#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

using namespace vh::term_ui;
namespace term = vh::term;

namespace {

// Shared with the test, because the runtime owns the back end and destroys it before the counts
// are read.
struct Recorded {
    std::vector<std::vector<uint8_t>> writes;
    std::vector<TerminalSize> resizes;
    int shutdowns = 0;
};

class RecordingBackend final : public TerminalBackend {
public:
    explicit RecordingBackend(std::shared_ptr<Recorded> r) : m_r(std::move(r)) {}
    void write(std::vector<uint8_t> bytes) override { m_r->writes.push_back(std::move(bytes)); }
    void resize(TerminalSize size) override { m_r->resizes.push_back(size); }
    void shutdown() override { ++m_r->shutdowns; }
    std::optional<uint32_t> process_id() const override { return std::nullopt; }
    bool is_remote() const override { return true; }
    std::optional<std::string> working_directory() const override { return std::nullopt; }
    AutocompleteContext completion_context() const override { return {}; }
    AutocompleteExecutor command_executor() const override { return {}; }

private:
    std::shared_ptr<Recorded> m_r;
};

// The span points into s, so the text must live until the call that reads it returns.
std::span<const uint8_t> bytes_of(std::string_view s) { return { reinterpret_cast<const uint8_t*>(s.data()), s.size() }; }

struct Fixture {
    explicit Fixture(uint16_t columns = 20, uint16_t rows = 5, size_t history = 100)
        : recorded(std::make_shared<Recorded>())
        , wake_channel(vh::channel<WakeSignal>())
        , runtime(create_terminal_runtime(std::make_unique<RecordingBackend>(recorded),
                                          term::Config { .history_lines = history },
                                          TerminalSize { 8, 16, columns, rows }, {}, wake_channel.sender))
        , remote(runtime.remote_output())
    {
    }

    // Returns only when all of the text was fed, which on a full queue means waiting for a drain
    // or a close.
    void push(std::string_view text) { terminal_push_remote_output(remote, bytes_of(text)); }

    std::vector<TerminalRuntimeEvent> drain()
    {
        std::vector<TerminalRuntimeEvent> out;
        while (auto e = runtime.events().try_recv())
            out.push_back(std::move(*e));
        return out;
    }

    size_t wakes()
    {
        size_t n = 0;
        while (wake_channel.receiver.try_recv())
            ++n;
        return n;
    }

    std::string line(int32_t l)
    {
        auto guard = runtime.shared().term_lock.lock();
        return runtime.shared().term.bounds_to_string({ l, 0 }, { l, runtime.shared().term.columns() - 1 });
    }
    size_t history()
    {
        auto guard = runtime.shared().term_lock.lock();
        return runtime.shared().term.history_size();
    }

    // Declared in the order of use: the runtime is built from the two members above it, and remote
    // from the runtime. Moving a member would change the order of construction, whatever the
    // constructor's list says.
    std::shared_ptr<Recorded> recorded;
    vh::ChannelPair<WakeSignal> wake_channel;
    TerminalRuntime runtime;
    RemoteOutput remote;
};

template<typename T>
size_t count_of(const std::vector<TerminalRuntimeEvent>& events)
{
    size_t n = 0;
    for (const auto& e : events)
        n += std::holds_alternative<T>(e);
    return n;
}

size_t engine_wakeups(const std::vector<TerminalRuntimeEvent>& events)
{
    size_t n = 0;
    for (const auto& e : events)
        if (auto* engine = std::get_if<runtime_event::Engine>(&e))
            n += std::holds_alternative<term::event::Wakeup>(engine->event);
    return n;
}

} // namespace

TEST(RuntimeEventProxy, CoalescesWakeupsAndPokesEveryTime)
{
    Fixture f;
    for (int i = 0; i < 5; ++i)
        f.runtime.proxy().send(term::event::Wakeup {});
    f.runtime.proxy().send(term::event::Bell {});
    // The first Wakeup is queued and the next four only poke; the bell is queued and pokes too.
    // That makes six signals for two entries.
    EXPECT_EQ(f.wakes(), 6u);
    auto events = f.drain();
    EXPECT_EQ(engine_wakeups(events), 1u);
    EXPECT_EQ(events.size(), 2u);
    // The render pass clears the flag; the next wake-up queues again.
    f.runtime.proxy().clear_wake_pending();
    f.runtime.proxy().send(term::event::Wakeup {});
    EXPECT_EQ(engine_wakeups(f.drain()), 1u);
    // Closing the proxy stops send and enqueue before they reach the queue; the queue itself stays
    // open.
    f.runtime.proxy().close();
    f.runtime.proxy().send(term::event::Bell {});
    f.runtime.proxy().enqueue(runtime_event::Output {});
    EXPECT_TRUE(f.drain().empty());
}

TEST(TerminalRuntime, RemoteOutputBecomesEventsInStreamOrder)
{
    Fixture f(40, 8);
    f.push("\r\n\r\n\r\n\r\n\r\nprompt-12ch>\x1b]133;B\x07ls -la\r\n");
    auto events = f.drain();
    ASSERT_GE(events.size(), 2u);
    auto* start = std::get_if<runtime_event::ShellCommandStart>(&events[0]);
    ASSERT_TRUE(start);
    EXPECT_EQ(start->point.line, 5);
    EXPECT_EQ(start->point.column, 12u);
    EXPECT_EQ(count_of<runtime_event::Output>(events), 1u);
    EXPECT_EQ(engine_wakeups(events), 1u);

    // Only an OSC 7: its event and no Output.
    f.runtime.proxy().clear_wake_pending();
    // The host is dropped from the URL and %20 becomes a space. With no text besides, neither an
    // Output mark nor a Wakeup is queued.
    f.push("\x1b]7;file://h/tmp/a%20b\x07");
    events = f.drain();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(std::get<runtime_event::WorkingDirectory>(events[0]).path, "/tmp/a b");

    f.push("");
    EXPECT_TRUE(f.drain().empty());

    // A sequence split across pushes is still one event; marks keep their order.
    f.push("\x1b]13");
    // Completes 133;D with exit code 2. The four sequences after it carry no screen text either,
    // so five events are all there is.
    f.push("3;D;2\x07\x1b]133;A\x07\x1b]9;4;1;50\x07\x1b]777;notify;T;B\x07\x1b]9;hi\x07");
    events = f.drain();
    ASSERT_EQ(events.size(), 5u);
    EXPECT_EQ(std::get<runtime_event::ShellCommandFinished>(events[0]).exit_code, 2);
    EXPECT_TRUE(std::holds_alternative<runtime_event::ShellPromptStart>(events[1]));
    EXPECT_EQ(std::get<runtime_event::Progress>(events[2]).percent, 50);
    EXPECT_EQ(std::get<runtime_event::Notify>(events[3]).body, "B");
    EXPECT_EQ(std::get<runtime_event::Notification>(events[4]).text, "hi");
}

TEST(TerminalRuntime, ClearScreenChunksEmptyTheHistory)
{
    struct Case {
        const char* name;
        std::string chunk;
        bool history_left;
    };
    // The first chunk prints seven lines on a screen of three after the erase, yet the history is
    // expected empty: the clear takes effect on the chunk as a whole. In the long ones 200,000
    // characters at 10 columns make 20,000 rows over several feeding slices.
    const Case cases[] = {
        { "erase saved lines, then more output", "\x1b[3Ja\r\nb\r\nc\r\nd\r\ne\r\nf\r\ng\r\n", false },
        { "clear then home after a line end", "\x1b[2J\r\n\x1b[H", false },
        { "clear then prompt text", "\x1b[2J\x1b[H$ ", true },
        // A chunk longer than one feeding slice: the erase at its start still empties what followed it.
        { "erase saved lines before a long chunk", "\x1b[3J" + std::string(200'000, 'x') + "\r\ny\r\nz\r\n", false },
        { "a long chunk without a clear", std::string(200'000, 'x') + "\r\ny\r\nz\r\n", true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f(10, 3);
        // Six lines and the empty one after them are seven rows, of which three fit, so four lie
        // in the history.
        f.push("1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n");
        ASSERT_GT(f.history(), 0u);
        f.push(c.chunk);
        EXPECT_EQ(f.history() > 0, c.history_left);
    }
}

TEST(TerminalRuntime, SynchronizedUpdateHoldsTheScreen)
{
    Fixture f;
    f.push("\x1b[?2026h");
    uint64_t before = f.runtime.shared().update_count.load();
    f.runtime.proxy().clear_wake_pending();
    f.drain();
    // False means the screen has not changed for a reader: the text is held until the closing
    // sequence below releases it.
    EXPECT_FALSE(f.runtime.shared().feed(bytes_of("hidden text")));
    EXPECT_EQ(f.runtime.shared().update_count.load(), before);
    EXPECT_TRUE(f.runtime.shared().feed(bytes_of("\x1b[?2026l")));
    EXPECT_EQ(f.line(0), "hidden text");
}

TEST(TerminalRuntime, ResizeReachesBackEndAndEngine)
{
    struct Case {
        uint16_t columns, rows;
    };
    // The first size is narrower and taller at once, the second grows both ways and the third
    // shrinks both.
    for (auto c : { Case { 60, 30 }, Case { 100, 30 }, Case { 60, 20 } }) {
        SCOPED_TRACE(std::to_string(c.columns) + "x" + std::to_string(c.rows));
        Fixture f(80, 24);
        f.push("some text that stays\r\n");
        TerminalSize size { 8.6f, 18.2f, c.columns, c.rows };
        f.runtime.resize(size);
        ASSERT_EQ(f.recorded->resizes.size(), 1u);
        EXPECT_EQ(f.recorded->resizes[0], size);
        EXPECT_EQ(f.runtime.size(), size);
        auto content = f.runtime.renderable_content();
        EXPECT_EQ(content.columns, c.columns);
        EXPECT_EQ(content.screen_lines, c.rows);
        EXPECT_EQ(f.line(0), "some text that stays");
    }
    Fixture f;
    f.runtime.resize({ 0, 0, 0, 0 }); // a zero size keeps the engine at one cell
    EXPECT_EQ(f.runtime.renderable_content().columns, 1u);
}

namespace {

// Every line of the history and the screen, then the cursor.
std::string whole_text(TerminalRuntime& runtime)
{
    auto guard = runtime.shared().term_lock.lock();
    const auto& t = runtime.shared().term;
    std::string out;
    // With 4 history lines and 3 screen lines this runs from -4, the oldest, to 2.
    for (int32_t l = -int32_t(t.history_size()); l < int32_t(t.screen_lines()); ++l)
        out += t.bounds_to_string({ l, 0 }, { l, t.columns() - 1 }) + "\n";
    return out + "cursor " + std::to_string(t.cursor_point().line) + "," + std::to_string(t.cursor_point().column);
}

// Goes straight to the engine, past the runtime and its back end, so a test can choose the order
// of steps itself.
void resize_engine(TerminalRuntime& runtime, std::initializer_list<term::Size> steps)
{
    auto guard = runtime.shared().term_lock.lock();
    for (const auto& step : steps)
        runtime.shared().term.resize(step);
}

} // namespace

TEST(TerminalRuntime, NarrowingWhileGrowingTallerRewrapsAtTheOldHeightFirst)
{
    // Long lines in the history and on the screen; the cursor moved up, away from the bottom.
    std::string text;
    // The lines are 62 to 82 characters long, so each one has to wrap when the screen is narrowed
    // to 60 columns.
    for (int i = 0; i < 40; ++i)
        text += "line " + std::to_string(i) + " " + std::string(55 + i % 20, char('a' + i % 26)) + "\r\n";
    text += "$ \x1b[10;1H";
    Fixture through_runtime(80, 24), one_step(80, 24), two_steps(80, 24);
    for (auto* f : { &through_runtime, &one_step, &two_steps })
        f->push(text);

    through_runtime.runtime.resize({ 8, 16, 60, 30 });
    resize_engine(one_step.runtime, { { .columns = 60, .screen_lines = 30, .cell_width = 8, .cell_height = 16 } });
    resize_engine(two_steps.runtime, { { .columns = 60, .screen_lines = 24, .cell_width = 8, .cell_height = 16 },
                                       { .columns = 60, .screen_lines = 30, .cell_width = 8, .cell_height = 16 } });
    // The fixture is one where the order shows.
    ASSERT_NE(whole_text(one_step.runtime), whole_text(two_steps.runtime));
    EXPECT_EQ(whole_text(through_runtime.runtime), whole_text(two_steps.runtime));
}

TEST(TerminalRuntime, SelectionInEitherDirectionSelectsTheSameCells)
{
    Fixture f;
    f.push("hello world\r\nsecond line");
    // Columns and rows count from 1 and both ends are included: column 7 of row 1 is the w of
    // world, column 3 of row 2 the c of second.
    ASSERT_TRUE(f.runtime.set_selection(0, 7, 1, 3, 2));
    auto forward = f.runtime.selection_text();
    ASSERT_TRUE(f.runtime.set_selection(0, 3, 2, 7, 1));
    EXPECT_EQ(f.runtime.selection_text(), forward);
    EXPECT_EQ(forward, "world\nsec");
    EXPECT_EQ(f.runtime.visible_selection(), (VisibleSelection { 7, 1, 3, 2 }));
    f.runtime.clear_selection();
    EXPECT_FALSE(f.runtime.visible_selection());
}

TEST(TerminalRuntime, VisibleSelectionClipsToTheViewport)
{
    Fixture f(10, 3);
    f.push("a1\r\na2\r\na3\r\na4\r\na5\r\na6");
    // From column 3 of the history line -2 to column 2 of screen line 1.
    f.runtime.set_selection_points(0, { -2, 3 }, { 1, 2 });
    EXPECT_EQ(f.runtime.visible_selection(), (VisibleSelection { 1, 1, 3, 2 }));
    // With 1 instead of 0 the start keeps its column when its row is clipped: 3 from zero becomes
    // 4, not 1.
    f.runtime.set_selection_points(1, { -2, 3 }, { 1, 5 });
    EXPECT_EQ(f.runtime.visible_selection(), (VisibleSelection { 4, 1, 6, 2 }));
    // Wholly above the viewport.
    f.runtime.set_selection_points(0, { -3, 0 }, { -2, 1 });
    EXPECT_FALSE(f.runtime.visible_selection());
    // Scrolled back, the history line shows on row 1.
    ASSERT_TRUE(f.runtime.scroll_display(2));
    // The viewport now begins at line -2, so only the selection's second line shows, up to column
    // 2.
    EXPECT_EQ(f.runtime.visible_selection(), (VisibleSelection { 1, 1, 2, 1 }));
    EXPECT_EQ(f.runtime.engine_point(1, 1).line, -2);
}

TEST(TerminalRuntime, DamageIsWidenedAndFullWhenScrolledBack)
{
    Fixture f(20, 5);
    f.push("\x1b[3;6Hxyz\x1b[3;6H"); // line 2, columns 5..7, cursor back where it started
    f.runtime.take_damage();
    f.push("\x1b[3;6Habc\x1b[3;6H");
    auto damage = f.runtime.take_damage();
    ASSERT_FALSE(damage.full);
    ASSERT_EQ(damage.lines.size(), 1u);
    // The written columns 5 to 7 are widened by one on each side, to 4 and 8.
    EXPECT_EQ(damage.lines[0], (term::LineDamage { 2, 4, 8 }));

    // Column 0 of line 0 changes while the cursor stays on line 4 (whose cells always count as damaged).
    f.push("\x1b[5;1H");
    f.runtime.take_damage();
    f.push("\x1b" "7\x1b[1;1H\x1b[X\x1b" "8");
    damage = f.runtime.take_damage();
    ASSERT_EQ(damage.lines.size(), 2u);
    EXPECT_EQ(damage.lines[0], (term::LineDamage { 0, 0, 1 }));

    // Three line ends on the bottom row push lines into the history, which scroll_display needs to
    // have somewhere to go.
    f.push("\x1b[5;1H\r\n\r\n\r\n");
    f.runtime.take_damage();
    ASSERT_TRUE(f.runtime.scroll_display(1));
    f.runtime.take_damage();
    // The damage of the scroll itself was taken above, so this full damage comes from writing
    // while scrolled back.
    f.push("z");
    EXPECT_TRUE(f.runtime.take_damage().full);
}

// A frame read for a view that keeps its last rows holds only the damaged rows; any other read, or full
// damage, holds the whole screen.
TEST(TerminalRuntime, FrameReadsOnlyDamagedRowsWhenAsked)
{
    Fixture f(20, 5);
    f.push("one\r\ntwo\r\nthree");
    auto rows_of = [](const term::RenderableContent& c) {
        std::vector<size_t> rows;
        for (const auto& cell : c.cells)
            if (rows.empty() || rows.back() != cell.line)
                rows.push_back(cell.line);
        return rows;
    };
    auto first = f.runtime.take_frame(true);
    EXPECT_TRUE(first.damage.full);
    EXPECT_FALSE(first.content.partial);
    EXPECT_EQ(first.content.cells.size(), 20u * 5u);

    f.push("\x1b[1;1HX\x1b[3;6H");
    auto typed = f.runtime.take_frame(true);
    ASSERT_FALSE(typed.damage.full);
    EXPECT_TRUE(typed.content.partial);
    EXPECT_EQ(rows_of(typed.content), (std::vector<size_t> { 0, 2 }));
    EXPECT_EQ(typed.content.cells[0].cell.ch, U'X');
    EXPECT_EQ(typed.content.cursor.point, (term::Point { 2, 5 }));

    f.push("Y");
    auto whole = f.runtime.take_frame(false);
    EXPECT_FALSE(whole.damage.full);
    EXPECT_FALSE(whole.content.partial);
    EXPECT_EQ(rows_of(whole.content), (std::vector<size_t> { 0, 1, 2, 3, 4 }));

    f.runtime.clear();
    auto cleared = f.runtime.take_frame(true);
    EXPECT_TRUE(cleared.damage.full);
    EXPECT_FALSE(cleared.content.partial);
}

TEST(TerminalRuntime, ClearKeepsOnlyTheCursorLine)
{
    Fixture f(10, 4);
    f.push("h1\r\nh2\r\nh3\r\nh4\r\nh5\r\n$ typed");
    ASSERT_GT(f.history(), 0u);
    f.runtime.clear();
    EXPECT_EQ(f.history(), 0u);
    EXPECT_EQ(f.line(0), "$ typed");
    for (int l = 1; l < 4; ++l)
        EXPECT_EQ(f.line(l), "");
    auto cursor = f.runtime.cursor_state();
    ASSERT_TRUE(cursor);
    EXPECT_EQ(cursor->line, 0);
    // The typed line has 7 characters, and the cursor keeps its column while its line moves to 0.
    EXPECT_EQ(cursor->column, 7u);
    EXPECT_TRUE(cursor->block);
}

TEST(TerminalRuntime, ModesAndCursor)
{
    Fixture f;
    EXPECT_FALSE(f.runtime.bracketed_paste_enabled());
    // In order: bracketed paste, application cursor keys, the first kitty keyboard flag, mouse
    // drag reports, SGR mouse coordinates and a steady bar cursor. The checks below read these and
    // some neighbours that must stay off.
    f.push("\x1b[?2004h\x1b[?1h\x1b[>1u\x1b[?1002h\x1b[?1006h\x1b[6 q");
    EXPECT_TRUE(f.runtime.bracketed_paste_enabled());
    auto keys = read_keyboard_mode_flags(f.runtime.shared());
    EXPECT_TRUE(keys.app_cursor);
    EXPECT_TRUE(keys.disambiguate_escape_codes);
    EXPECT_FALSE(keys.report_all_keys_as_escape_codes);
    auto mouse = read_mouse_mode_flags(f.runtime.shared());
    EXPECT_TRUE(mouse.reporting_active);
    EXPECT_TRUE(mouse.report_drag);
    EXPECT_TRUE(mouse.sgr);
    EXPECT_FALSE(mouse.report_motion);
    EXPECT_FALSE(f.runtime.cursor_state()->block);
    EXPECT_FALSE(is_alt_screen_active(f.runtime.shared()));
    f.push("\x1b[?1049h");
    EXPECT_TRUE(is_alt_screen_active(f.runtime.shared()));
    f.push("\x1b[?25l");
    EXPECT_FALSE(f.runtime.cursor_state());
}

TEST(TerminalRuntime, DroppingShutsTheBackEndDownOnce)
{
    auto recorded = std::make_shared<Recorded>();
    {
        auto runtime = create_terminal_runtime(std::make_unique<RecordingBackend>(recorded), {}, {}, {}, std::nullopt);
        runtime.write({ 'x' });
        // Both the moved-from and the new object are destroyed, and only one of them may shut the
        // back end down.
        auto moved = std::move(runtime);
    }
    EXPECT_EQ(recorded->shutdowns, 1);
    EXPECT_EQ(recorded->writes.size(), 1u);
}

TEST(TerminalRuntime, ArbitraryOutputNeverBreaksTheRuntime)
{
    Fixture f(13, 4, 20);
    // A fixed seed gives the same input on each run, so a failure can be repeated. The
    // multiplication wraps modulo 2^32, which is defined for unsigned values.
    uint32_t state = 12345;
    auto next = [&] { return state = state * 1103515245 + 12345; };
    // Openers without ends, ends without openers and a byte that is not UTF-8, so sequences break
    // off and resume across pushes.
    const std::string pieces[] = { "\x1b]", "133;", "\x07", "\x1b\\", "\x1b[", "2J", "3J", "\r\n", "\x1b[H",
                                   "\x1b[?2026h", "\x1b[?2026l", "\xe4\xb8\xad", "\xff", "x", "9;4;", "\x1b" };
    for (int round = 0; round < 300; ++round) {
        std::string chunk;
        // The shift matters: there are 16 pieces, and the low four bits of this generator repeat
        // every 16 steps.
        for (int i = next() % 40; i > 0; --i)
            chunk += pieces[(next() >> 8) % std::size(pieces)];
        f.push(chunk);
        if (round % 50 == 0)
            f.runtime.resize({ 8, 16, uint16_t(5 + next() % 30), uint16_t(1 + next() % 10) });
        f.runtime.take_damage();
        f.runtime.visible_selection();
        // Emptying the queue each round keeps push from waiting, as no other thread would drain
        // it.
        f.drain();
    }
}

// What needs no work per event is folded: a run of bells is one bell, a title set many times is the last one,
// replies that follow each other are one write; once taken, the next one queues again.
TEST(RuntimeEventQueue, FoldsEventsThatNeedNoWorkEach)
{
    Fixture f;
    // More than one feeding slice of 64 KiB, so the bells must fold across slices as well.
    std::string flood(100'000, '\a');
    flood += "\x1b]2;first\x07\x1b]2;second\x07\x1b]2;last\x07";
    f.push(flood);
    auto events = f.drain();
    size_t bells = 0, titles = 0;
    std::string title;
    for (auto& e : events)
        if (auto* engine = std::get_if<runtime_event::Engine>(&e)) {
            bells += std::holds_alternative<term::event::Bell>(engine->event);
            if (auto* t = std::get_if<term::event::Title>(&engine->event)) {
                ++titles;
                title = t->title;
            }
        }
    EXPECT_EQ(bells, 1u);
    EXPECT_EQ(titles, 1u);
    EXPECT_EQ(title, "last");
    EXPECT_EQ(count_of<runtime_event::Output>(events), 1u);
    EXPECT_LE(events.size(), 4u);

    f.push("\a");
    events = f.drain();
    // No Wakeup is among them: its pending flag is still set from the first push.
    ASSERT_EQ(events.size(), 2u); // the bell and the output mark again
    EXPECT_TRUE(std::holds_alternative<term::event::Bell>(std::get<runtime_event::Engine>(events[0]).event));
}

// Replies the engine makes itself join the reply before them, but never across a query the view answers, so
// a program that sends a colour query and then DA1 as a sentinel gets the answers in that order.
TEST(RuntimeEventQueue, RepliesJoinOnlyTheReplyDirectlyBefore)
{
    Fixture f;
    std::string dsr;
    // Each reply has 4 bytes, so 10,000 of them make 40,000 and fit in one entry of 64 KiB.
    for (int i = 0; i < 10'000; ++i)
        dsr += "\x1b[5n";
    f.push(dsr + "\x1b]10;?\x07" + "\x1b[5n\x1b[5n");
    auto events = f.drain();
    std::vector<std::string> order;
    for (auto& e : events)
        if (auto* engine = std::get_if<runtime_event::Engine>(&e)) {
            if (auto* reply = std::get_if<term::event::PtyWrite>(&engine->event))
                order.push_back(reply->text);
            else if (std::holds_alternative<term::event::ColorRequest>(engine->event))
                order.push_back("colour");
        }
    ASSERT_GE(order.size(), 3u);
    EXPECT_EQ(order[order.size() - 2], "colour");
    EXPECT_EQ(order.back(), "\x1b[0n\x1b[0n");
    std::string before;
    for (size_t i = 0; i + 2 < order.size(); ++i) {
        EXPECT_LE(order[i].size(), runtime_reply_fold_limit);
        before += order[i];
    }
    std::string expected;
    for (int i = 0; i < 10'000; ++i)
        expected += "\x1b[0n";
    EXPECT_EQ(before, expected);
    // 40,000 / 32,768 is 1 in whole numbers, so at most three entries are allowed.
    EXPECT_LE(order.size(), 2 + expected.size() / (runtime_reply_fold_limit / 2));
}

// Events that each need work (here colour queries) are not dropped: the thread that feeds the engine waits while
// the queue is full and goes on as the view takes them; a view that goes away lets it go.
TEST(RuntimeEventQueue, AFullQueueHoldsTheFeedingThreadBack)
{
    Fixture f;
    const std::string query = "\x1b]10;?\x07";
    std::string queries;
    for (int i = 0; i < 60'000; ++i)
        queries += query;
    std::atomic<bool> done { false };
    std::thread feeder([&] {
        f.push(queries);
        done = true;
    });
    // One slice of the feed may pass the limit before the wait.
    const size_t slice_events = 64 * 1024 / query.size() + 1;
    size_t taken = 0, most = 0;
    while (taken < 60'000) {
        most = std::max(most, f.runtime.events().size());
        if (auto e = f.runtime.events().recv_for(std::chrono::seconds(5))) {
            if (auto* engine = std::get_if<runtime_event::Engine>(&*e))
                taken += std::holds_alternative<term::event::ColorRequest>(engine->event);
        } else {
            break;
        }
    }
    feeder.join();
    EXPECT_TRUE(done);
    EXPECT_EQ(taken, 60'000u);
    EXPECT_GT(most, 0u);
    EXPECT_LE(most, runtime_event_room + slice_events);

    // Nobody drains: the feeder stops at the limit, and closing the queue (the runtime's end) releases it.
    std::atomic<bool> released { false };
    std::thread blocked([&] {
        f.push(queries);
        released = true;
    });
    while (f.runtime.events().size() < runtime_event_room)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Gives a feeder that was not held back time to overrun the limit or to return.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(released);
    EXPECT_LE(f.runtime.events().size(), runtime_event_room + slice_events);
    // close empties the queue, wakes the feeder and makes later pushes do nothing, so the rest of
    // the text runs through without waiting.
    f.runtime.events().close();
    blocked.join();
    EXPECT_TRUE(released);
}

// Replies fold into few entries, so their bytes are bounded too: a flood of status queries that nobody drains
// stops the feeder at about a MiB of answers.
TEST(RuntimeEventQueue, FoldedRepliesAreBoundedByTheirBytes)
{
    Fixture f;
    // The answers come to 2,000,000 bytes, past the 1,048,576 allowed, but fold into about 31
    // entries, so the limit of 8,192 entries alone would not stop the feeder.
    std::string queries;
    for (int i = 0; i < 500'000; ++i)
        queries += "\x1b[5n";
    std::atomic<bool> released { false };
    std::thread feeder([&] {
        f.push(queries);
        released = true;
    });
    while (f.runtime.events().reply_bytes() < runtime_reply_room)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Query and answer both have 4 bytes, so one slice adds at most about 64 KiB of replies.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(released);
    // One slice of queries may pass the limit before the wait.
    EXPECT_LE(f.runtime.events().reply_bytes(), runtime_reply_room + 64 * 1024);
    size_t answered = 0;
    while (answered < 500'000 * 4) {
        auto e = f.runtime.events().recv_for(std::chrono::seconds(5));
        if (!e)
            break;
        if (auto* engine = std::get_if<runtime_event::Engine>(&*e))
            if (auto* reply = std::get_if<term::event::PtyWrite>(&engine->event))
                answered += reply->text.size();
    }
    feeder.join();
    EXPECT_TRUE(released);
    EXPECT_EQ(answered, 500'000u * 4);
    EXPECT_EQ(f.runtime.events().reply_bytes(), 0u);
}
