// TerminalView on the UI framework with a recording back end: bytes in, frames and bytes out.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>
#include <tuple>

#include "terminal_ui/completion/payload.h"
#include "terminal_ui/completion/sidecar_service.h"
#include "base/log.h"
#include "base/log_filter.h"
#include "terminal_ui/view/terminal_view.h"
#include "ui/app.h"
#include "ui/div.h"
#include "ui/keymap.h"
#include "ui/test/fake_platform.h"
#include "ui/test/test_app.h"

namespace vh::term_ui {
namespace {

struct Recorded {
    std::vector<std::string> writes;
    std::vector<TerminalSize> resizes;
    AutocompleteContext context{.kind = CompletionBackendKind::Ssh,
                                .current_working_directory = "/srv",
                                .current_process = "bash",
                                .environment_variables = {},
                                .generators_supported = true,
                                .available_commands = std::vector<std::string>{"git"},
                                .accepted_suggestions = {}};
};

class RecordingBackend final : public TerminalBackend {
public:
    explicit RecordingBackend(std::shared_ptr<Recorded> r) : m_r(std::move(r)) {}
    void write(std::vector<uint8_t> bytes) override { m_r->writes.emplace_back(bytes.begin(), bytes.end()); }
    void resize(TerminalSize size) override { m_r->resizes.push_back(size); }
    void shutdown() override {}
    std::optional<uint32_t> process_id() const override { return std::nullopt; }
    bool is_remote() const override { return true; }
    std::optional<std::string> working_directory() const override { return std::nullopt; }
    AutocompleteContext completion_context() const override { return m_r->context; }
    AutocompleteExecutor command_executor() const override { return {}; }

private:
    std::shared_ptr<Recorded> m_r;
};

std::string screen_text(TerminalRuntime& runtime);

TerminalAppearance test_appearance()
{
    TerminalAppearance a = TerminalAppearance::default_appearance();
    a.font.family = "DejaVu Sans Mono";
    a.font_size = {14, FontSize::Unit::Pixels};
    a.padding = {0, 0, 0, 0};
    return a;
}

struct Fixture {
    ui::test::TestApp t;
    std::shared_ptr<Recorded> recorded = std::make_shared<Recorded>();
    std::optional<RemoteOutput> remote;
    std::optional<ui::WindowHandle<TerminalView>> handle;
    ui::Window* window = nullptr;

    // With `hooks`, the runtime wakes the view as a real tab's does (needed for the completion list).
    explicit Fixture(std::optional<TerminalViewHooks> hooks = std::nullopt,
                     TerminalAppearance appearance = test_appearance())
    {
        std::optional<WakeSender> wake_tx;
        auto wake = std::make_shared<std::optional<vh::Receiver<WakeSignal>>>();
        if (hooks) {
            auto [tx, rx] = vh::channel<WakeSignal>();
            wake_tx = std::move(tx);
            *wake = std::move(rx);
        }
        auto runtime = create_terminal_runtime(std::make_unique<RecordingBackend>(recorded), term::Config{.history_lines = 100},
                                               TerminalSize{8, 17, 40, 10}, {}, wake_tx);
        remote.emplace(runtime.remote_output());
        auto rt = std::make_shared<std::optional<TerminalRuntime>>(std::move(runtime));
        auto h = std::make_shared<TerminalViewHooks>(hooks.value_or(TerminalViewHooks{}));
        auto look = std::make_shared<TerminalAppearance>(std::move(appearance));
        handle.emplace(t.open_window<TerminalView>({400, 200}, [rt, wake, h, look](ui::Window&, ui::App& app) {
            return app.new_entity<TerminalView>([rt, wake, h, look] {
                if (*wake)
                    return TerminalView(std::move(**rt), std::move(**wake), *look, *h);
                return TerminalView(std::move(**rt), *look);
            });
        }));
        window = handle->window(t.app());
        t.run_until_parked();
        t.draw(*window);
    }
    TerminalView& view() { return const_cast<TerminalView&>(handle->root_entity()->read(t.app())); }
    void push(std::string_view text)
    {
        terminal_push_remote_output(*remote, {reinterpret_cast<const uint8_t*>(text.data()), text.size()});
        window->refresh();
        t.draw(*window);
    }
    std::string written()
    {
        std::string all;
        for (auto& w : recorded->writes)
            all += w;
        recorded->writes.clear();
        return all;
    }
};

TEST(TerminalView, GridFollowsTheWindowAndPaintsCells)
{
    Fixture fx;
    const TerminalSize size = fx.view().grid_size();
    EXPECT_GT(size.columns, 40);
    EXPECT_EQ(size.rows, uint16_t(200 / 17));
    ASSERT_FALSE(fx.recorded->resizes.empty());
    EXPECT_EQ(fx.recorded->resizes.back().columns, size.columns);

    fx.push("\x1b[41m  \x1b[0m\r\n\x1b[7mX\x1b[0m");
    auto img = fx.t.capture_frame(*fx.window);
    const int cw = int(size.cell_width);
    // Palette red (cc6666) behind the two spaces.
    EXPECT_TRUE(ui::test::near(img.at(cw / 2, 8), {0xcc, 0x66, 0x66, 255}, 2));
    EXPECT_TRUE(ui::test::near(img.at(cw + cw / 2, 8), {0xcc, 0x66, 0x66, 255}, 2));
    EXPECT_TRUE(ui::test::near(img.at(2 * cw + cw / 2, 8), {0, 0, 0, 255}, 2));
    // An inverse cell takes the foreground as its background.
    auto inv = img.at(1, 17 + 2);
    EXPECT_GT(inv.r, 150);
    EXPECT_GT(inv.g, 150);
}

TEST(TerminalView, KeysBecomeBytes)
{
    Fixture fx;
    struct Case {
        const char* keys;
        std::string bytes;
    };
    const Case cases[] = {
        {"a", "a"}, {"shift-a", "A"}, {"enter", "\r"}, {"up", "\x1b[A"}, {"ctrl-c", "\x03"}, {"escape", "\x1b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        fx.t.simulate_keystrokes(*fx.window, c.keys);
        EXPECT_EQ(fx.written(), c.bytes);
    }
    // Super+K clears the screen and the history and writes nothing; other Super keys write nothing either.
    fx.push("one\r\ntwo");
    fx.t.simulate_keystrokes(*fx.window, "super-k");
    EXPECT_EQ(fx.written(), "");
    EXPECT_EQ(screen_text(fx.view().runtime()).find("one"), std::string::npos);
    fx.t.simulate_keystrokes(*fx.window, "super-x");
    EXPECT_EQ(fx.written(), "");
    // Application cursor mode changes the arrows.
    fx.push("\x1b[?1h");
    fx.t.simulate_keystrokes(*fx.window, "up");
    EXPECT_EQ(fx.written(), "\x1bOA");
}

// A typed key changes nothing on the screen until its echo comes, so it asks for no frame of its own (that frame
// would hold back the echo's); a key that clears a selection or scrolls back to the bottom is drawn at once.
TEST(TerminalView, TypingDrawsOnlyWhatItChanges)
{
    Fixture fx;
    fx.push("one\r\ntwo");
    auto settled_frames = [&] {
        for (int i = 0; i < 5 && fx.window->is_dirty(); ++i)
            fx.t.draw(*fx.window);
        return fx.window->frame_count();
    };
    const float cw = fx.view().grid_size().cell_width;
    fx.t.simulate_mouse_down(*fx.window, {cw * 0.5f, 5});
    fx.t.simulate_mouse_move(*fx.window, {cw * 2.5f, 5}, ui::MouseButton::Left);
    fx.t.simulate_mouse_up(*fx.window, {cw * 2.5f, 5});
    ASSERT_EQ(fx.view().runtime().selection_text(), std::optional<std::string>("one"));
    const uint64_t selected = settled_frames();
    fx.t.simulate_keystrokes(*fx.window, "b");
    EXPECT_EQ(fx.written(), "b");
    EXPECT_FALSE(fx.view().current_selection_range().has_value());
    EXPECT_GT(fx.window->frame_count(), selected);
    const uint64_t before = settled_frames();
    fx.t.simulate_keystrokes(*fx.window, "a");
    EXPECT_EQ(fx.written(), "a");
    EXPECT_EQ(fx.window->frame_count(), before);

    for (int i = 0; i < 20; ++i)
        fx.push("line\r\n");
    fx.view().runtime().scroll_display(3);
    const uint64_t scrolled = settled_frames();
    ASSERT_NE(fx.view().runtime().scroll_state().display_offset, 0u);
    fx.t.simulate_keystrokes(*fx.window, "c");
    EXPECT_EQ(fx.written(), "c");
    EXPECT_EQ(fx.view().runtime().scroll_state().display_offset, 0u);
    EXPECT_GT(fx.window->frame_count(), scrolled);
}

TEST(TerminalView, SnippetsArePastedOrSentAsALine)
{
    Fixture fx;
    fx.view().insert_snippet("ls -la");
    EXPECT_EQ(fx.written(), "ls -la");
    fx.push("\x1b[?2004h");
    fx.view().insert_snippet("ls -la");
    EXPECT_EQ(fx.written(), "\x1b[200~ls -la\x1b[201~");
    fx.view().send_snippet("make");
    EXPECT_EQ(fx.written(), "make\n");
}

TEST(TerminalView, CopyWithoutSelectionSendsInterrupt)
{
    Fixture fx;
    fx.t->bind_keys({ui::KeyBinding("ctrl-c", std::make_unique<view_action::Copy>(), "Terminal"),
                     ui::KeyBinding("ctrl-shift-v", std::make_unique<view_action::Paste>(), "Terminal")});
    fx.push("hello world");
    fx.t.simulate_keystrokes(*fx.window, "ctrl-c");
    EXPECT_EQ(fx.written(), "\x03");

    fx.view().runtime().set_selection(0, 1, 1, 5, 1);
    fx.t.simulate_keystrokes(*fx.window, "ctrl-c");
    EXPECT_EQ(fx.written(), "");
    EXPECT_EQ(fx.t.platform().read_clipboard(), std::optional<std::string>("hello"));

    fx.t.platform().write_clipboard("pasted");
    fx.t.simulate_keystrokes(*fx.window, "ctrl-shift-v");
    EXPECT_EQ(fx.written(), "pasted");
    fx.push("\x1b[?2004h");
    fx.t.simulate_keystrokes(*fx.window, "ctrl-shift-v");
    EXPECT_EQ(fx.written(), "\x1b[200~pasted\x1b[201~");
}

TEST(TerminalView, CompositionIsDrawnNotWrittenAndCommitsOnce)
{
    Fixture fx;
    fx.t.simulate_ime_preedit(*fx.window, "ni");
    EXPECT_EQ(fx.written(), "");
    EXPECT_EQ(fx.view().preedit(), "ni");
    auto img = fx.t.capture_frame(*fx.window);
    // Ink of the composition at the cursor cell (the screen is otherwise empty).
    bool inked = false;
    for (int y = 0; y < 17; ++y)
        for (int x = 0; x < 16; ++x)
            inked |= img.at(x, y).r > 128;
    EXPECT_TRUE(inked);
    fx.t.simulate_ime_commit(*fx.window, "你");
    EXPECT_EQ(fx.recorded->writes.size(), 1u);
    EXPECT_EQ(fx.written(), "你");
    EXPECT_EQ(fx.view().preedit(), "");
    fx.t.simulate_ime_preedit(*fx.window, "x");
    fx.t.simulate_ime_cancel(*fx.window);
    EXPECT_EQ(fx.written(), "");
    EXPECT_EQ(fx.view().preedit(), "");
}

// A program asking for the clipboard (OSC 52 with "?") gets no answer: the local clipboard may hold a
// password, and the asking program may be on any host.
TEST(TerminalView, ClipboardReadRequestsAreNeverAnswered)
{
    Fixture fx;
    fx.t.platform().write_clipboard("secret");
    fx.push("\x1b]52;c;?\x07\x1b]52;c;?\x1b\\");
    fx.t.run_until_parked();
    EXPECT_EQ(fx.written(), "");
}

// Programs' questions are answered through the back end by the render pass: the engine's own reports and the
// replies that need the view (colours, the text area's size).
TEST(TerminalView, QueriesAreAnsweredThroughTheBackEnd)
{
    Fixture fx;
    const TerminalSize size = fx.view().grid_size();
    const std::string area = "\x1b[4;" + std::to_string(int(size.rows) * int(size.cell_height)) + ";" +
                             std::to_string(int(size.columns) * int(size.cell_width)) + "t";
    struct Case {
        const char* name;
        std::string query;
        std::string reply;
    };
    const Case cases[] = {
        {"cursor position", "\x1b[2;5H\x1b[6n", "\x1b[2;5R"},
        {"primary attributes", "\x1b[c", "\x1b[?62;22c"},
        {"status", "\x1b[5n", "\x1b[0n"},
        {"set mode", "\x1b[?25$p", "\x1b[?25;1$y"},
        {"unset mode", "\x1b[?1049$p", "\x1b[?1049;2$y"},
        {"foreground", "\x1b]10;?\x07", "\x1b]10;rgb:e5e5/e5e5/e5e5\x07"},
        {"background", "\x1b]11;?\x07", "\x1b]11;rgb:1e1e/1e1e/1e1e\x07"},
        {"background ended by ST", "\x1b]11;?\x1b\\", "\x1b]11;rgb:1e1e/1e1e/1e1e\x1b\\"},
        {"palette entry ended by ST", "\x1b]4;1;?\x1b\\", "\x1b]4;1;rgb:cdcd/0000/0000\x1b\\"},
        {"palette entry", "\x1b]4;100;?\x07", "\x1b]4;100;rgb:8787/8787/0000\x07"},
        {"text area", "\x1b[14t", area},
        {"no cursor colour", "\x1b]12;?\x07", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fx.written();
        fx.push(c.query);
        EXPECT_EQ(fx.written(), c.reply);
    }
}

// Titles reach the window at the next render; a reset gives the program's name back; clipboard stores land in
// the system clipboard.
TEST(TerminalView, TitlesAndClipboardStoresReachTheWindow)
{
    Fixture fx;
    fx.push("\x1b]2;build log\x07");
    EXPECT_EQ(fx.window->title(), "build log");
    fx.push("\x1b]2;\x07");
    EXPECT_EQ(fx.window->title(), "");
    fx.push("\x1b]2;other\x07\x1b" "c");
    EXPECT_EQ(fx.window->title(), "Vornhale");
    fx.push("\x1b]52;c;aGVsbG8=\x07");
    EXPECT_EQ(fx.t.platform().read_clipboard(), std::optional<std::string>("hello"));
}

// A flood of events is taken 2048 at a time; each capped drain asks for another render.
TEST(TerminalView, EventsAreTakenAtMost2048ARender)
{
    Fixture fx;
    fx.written();
    // Command-start marks: each is an event of its own, not folded as replies and bells are.
    std::string marks;
    for (int i = 0; i < 5000; ++i)
        marks += "\x1b]133;B\x07";
    terminal_push_remote_output(*fx.remote, {reinterpret_cast<const uint8_t*>(marks.data()), marks.size()});
    std::vector<size_t> taken;
    for (int i = 0; i < 4; ++i)
        taken.push_back(fx.view().drain_runtime_events());
    // The marks and the output's own wake-up events.
    EXPECT_EQ(taken[0], 2048u);
    EXPECT_EQ(taken[1], 2048u);
    EXPECT_GE(taken[2], 904u);
    EXPECT_LT(taken[2], 2048u);
    EXPECT_EQ(taken[3], 0u);
}

// Answers to the program's queries are written up to 64 KiB a tenth of a second; the rest of a flood is dropped
// (answers nobody reads would queue without end in an SSH session), and answers flow again in the next tenth.
TEST(TerminalView, AnswersToAFloodOfQueriesAreBounded)
{
    Fixture fx;
    fx.written();
    std::string queries;
    for (int i = 0; i < 40'000; ++i)
        queries += "\x1b[5n";
    terminal_push_remote_output(*fx.remote, {reinterpret_cast<const uint8_t*>(queries.data()), queries.size()});
    while (fx.view().drain_runtime_events() > 0) {
    }
    const std::string flood = fx.written();
    EXPECT_LE(flood.size(), 64u * 1024);
    EXPECT_GE(flood.size(), 60u * 1024);
    EXPECT_EQ(flood.substr(0, 8), "\x1b[0n\x1b[0n");
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    fx.push("\x1b[5n");
    EXPECT_EQ(fx.written(), "\x1b[0n");
}

// The grid size: padding and the scrollbar's column come off the width, the line height is not rounded, and
// each count stays within 1..65535.
TEST(TerminalView, GridSizeFromTheElementBounds)
{
    struct Case {
        const char* name;
        ui::Bounds bounds;
        Padding padding;
        float cell_width, line_height;
        uint16_t columns, rows;
    };
    const Case cases[] = {
        {"padded", {{10, 20}, {500, 300}}, {8, 8, 8, 8}, 8.4f, 16.8f, 55, 16},
        {"zero size", {{0, 0}, {0, 0}}, {8, 8, 8, 8}, 8.4f, 16.8f, 1, 1},
        {"padding wider than the element", {{0, 0}, {10, 10}}, {8, 8, 8, 8}, 8.f, 16.f, 1, 1},
        {"sub-pixel cells", {{0, 0}, {1'000'000, 1'000'000}}, {0, 0, 0, 0}, 0.5f, 0.5f, 65535, 65535},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto g = compute_grid_size(c.bounds, c.padding, c.cell_width, c.line_height);
        EXPECT_EQ(g.size.columns, c.columns);
        EXPECT_EQ(g.size.rows, c.rows);
        EXPECT_EQ(g.size.cell_height, c.line_height);
        EXPECT_EQ(g.inner.origin.x, c.bounds.origin.x + c.padding.left);
        EXPECT_EQ(g.inner.origin.y, c.bounds.origin.y + c.padding.top);
    }
}

// The first render with a size focuses the terminal; a later focus elsewhere is not taken back by renders.
TEST(TerminalView, FirstRenderTakesTheFocusOnce)
{
    Fixture fx;
    EXPECT_TRUE(fx.window->is_focused(fx.view().focus_handle().id()));
    auto other = ui::FocusHandle::create();
    other.focus(*fx.window);
    fx.push("more output");
    EXPECT_FALSE(fx.window->is_focused(fx.view().focus_handle().id()));
}

// The child's exit runs the embedder's callback once, however many exits are reported.
TEST(TerminalView, ChildExitRunsTheCallbackOnce)
{
    Fixture fx;
    int runs = 0;
    fx.view().set_exit_callback([&runs] { ++runs; });
    fx.view().runtime().proxy().send(term::event::ChildExit{0});
    fx.view().runtime().proxy().send(term::event::Exit{});
    fx.window->refresh();
    fx.t.draw(*fx.window);
    EXPECT_EQ(runs, 1);
}

// Bold as bright follows the embedder's setting in an open view: bold text takes the bright colour and back.
TEST(TerminalView, StyleProviderRecoloursBoldText)
{
    auto bright = std::make_shared<uint8_t>(0);
    TerminalAppearance look = test_appearance();
    look.style_revision_provider = [bright] { return *bright; };
    Fixture fx(std::nullopt, look);
    fx.push("\x1b[1;31m\u2588\u2588\x1b[0m");
    const int cw = int(fx.view().grid_size().cell_width);
    auto byte = [](float c) { return uint8_t(std::lround(c * 255)); };
    auto color = [&](size_t i) {
        const auto& p = look.palette[i];
        return ui::test::Pixel{byte(p.r), byte(p.g), byte(p.b), 255};
    };
    auto ink = [&] { return fx.t.capture_frame(*fx.window).at(cw, 8); };
    EXPECT_TRUE(ui::test::near(ink(), color(1), 2));
    *bright = 1;
    fx.window->refresh();
    fx.t.draw(*fx.window);
    EXPECT_TRUE(ui::test::near(ink(), color(9), 2));
    *bright = 0;
    fx.window->refresh();
    fx.t.draw(*fx.window);
    EXPECT_TRUE(ui::test::near(ink(), color(1), 2));
}

// A palette provider (the embedder's theme) recolours the open view and the colours programs are told.
TEST(TerminalView, PaletteProviderRecoloursTheView)
{
    auto palette = std::make_shared<TerminalPalette>(default_terminal_palette());
    TerminalAppearance look = test_appearance();
    look.palette = *palette;
    look.palette_provider = [palette] { return *palette; };
    Fixture fx(std::nullopt, look);
    fx.push("\x1b[41m    \x1b[0m");
    const int cw = int(fx.view().grid_size().cell_width);
    auto img = fx.t.capture_frame(*fx.window);
    const auto red_before = img.at(cw + cw / 2, 8);
    (*palette)[1] = Rgba{0.0f, 0.5f, 1.0f, 1.0f};
    (*palette)[17] = Rgba{1.0f, 1.0f, 1.0f, 1.0f};
    fx.window->refresh();
    fx.t.draw(*fx.window);
    img = fx.t.capture_frame(*fx.window);
    EXPECT_FALSE(ui::test::near(img.at(cw + cw / 2, 8), red_before, 2));
    EXPECT_TRUE(ui::test::near(img.at(cw + cw / 2, 8), {0x00, 0x80, 0xff, 255}, 2));
    EXPECT_TRUE(ui::test::near(img.at(300, 150), {0xff, 0xff, 0xff, 255}, 2));
    fx.written();
    fx.push("\x1b]11;?\x07\x1b]4;1;?\x07");
    EXPECT_EQ(fx.written(), "\x1b]11;rgb:ffff/ffff/ffff\x07\x1b]4;1;rgb:0000/8080/ffff\x07");
}

// The view's own selection: blank-area cases the engine cannot show, and selections kept over a resize.
TEST(TerminalView, BlankAreaSelectionsAndResizes)
{
    Fixture fx;
    const float cw = fx.view().grid_size().cell_width, lh = fx.view().grid_size().cell_height;
    auto at = [&](float column, float row) { return ui::Point{cw * (column + 0.5f), lh * (row + 0.5f)}; };
    auto drag = [&](ui::Point from, ui::Point to) {
        fx.t.simulate_mouse_down(*fx.window, from);
        fx.t.simulate_mouse_move(*fx.window, to, ui::MouseButton::Left);
        fx.t.simulate_mouse_up(*fx.window, to);
    };
    const uint64_t last = fx.view().grid_size().columns - 1;
    fx.push("ab   cd\r\nprompt$ ");

    // A drag over the blanks right of the text stays selected.
    drag(at(10, 1), at(14, 1));
    EXPECT_EQ(fx.view().selection_record().state, SelectionState::BlankDrag);
    EXPECT_EQ(fx.view().current_selection_range(), (SelectionRange{10, 1, 14, 1}));
    drag(at(10, 1), at(float(last), 1));
    EXPECT_EQ(fx.view().selection_record().state, SelectionState::BlankDragToEnd);

    // Double clicks: a run of blanks inside a row, then the blank tail of a row.
    fx.t.simulate_click(*fx.window, at(3, 0), {}, 2);
    EXPECT_EQ(fx.view().selection_record().state, SelectionState::BlankRun);
    EXPECT_EQ(fx.view().current_selection_range(), (SelectionRange{2, 0, 4, 0}));
    fx.t.simulate_click(*fx.window, at(20, 0), {}, 2);
    EXPECT_EQ(fx.view().selection_record().state, SelectionState::TrailingBlanks);
    EXPECT_EQ(fx.view().current_selection_range(), (SelectionRange{7, 0, last, 0}));
    // A word: the engine's word selection.
    fx.t.simulate_click(*fx.window, at(0, 0), {}, 2);
    EXPECT_EQ(fx.view().runtime().selection_text(), std::optional<std::string>("ab"));

    // A click elsewhere drops it.
    fx.t.simulate_click(*fx.window, at(30, 5));
    EXPECT_FALSE(fx.view().current_selection_range().has_value());

    // A whole-line selection follows its text when the window narrows and the line moves.
    fx.push("\x1b[2J\x1b[Hfirst line\r\nthe selected line\r\n");
    fx.t.simulate_click(*fx.window, at(2, 1), {}, 3);
    EXPECT_EQ(fx.view().runtime().selection_text(), std::optional<std::string>("the selected line"));
    fx.push("\x1b[H\x1b[L"); // a line inserted above: the selected text is now on row 2
    fx.t.simulate_resize(*fx.window, {300, 200});
    fx.t.draw(*fx.window);
    ASSERT_TRUE(fx.view().current_selection_range().has_value());
    EXPECT_EQ(fx.view().current_selection_range()->start_line, 2u);
    EXPECT_EQ(fx.view().runtime().selection_text(), std::optional<std::string>("the selected line"));
}

// A double click on a lone blank between two words selects that one cell (both cells of a wide one), whatever
// White_Space character it is; a character outside the set is part of the word. The C0 and C1 members (U+0009 to
// U+000D, U+0085) are controls, and U+2028 and U+2029 have no width: none of them takes a cell of its own.
TEST(TerminalView, DoubleClickOnALoneBlankOfAnyWhiteSpaceKind)
{
    Fixture fx;
    const float cw = fx.view().grid_size().cell_width, lh = fx.view().grid_size().cell_height;
    struct Case {
        const char* name;
        const char* utf8;
        bool blank;
        uint64_t end_column = 2; // of the selected blank
    };
    const Case cases[] = {
        { "U+0020", " ", true },
        { "U+00A0", "\u00a0", true },
        { "U+1680", "\u1680", true },
        { "U+2000", "\u2000", true },
        { "U+2005", "\u2005", true },
        { "U+200A", "\u200a", true },
        { "U+202F", "\u202f", true },
        { "U+205F", "\u205f", true },
        { "U+3000 (two cells)", "\u3000", true, 3 },
        { "x", "x", false },
        { "U+00A1", "\u00a1", false },
        { "U+200B", "\u200b", false },
        { "U+2010", "\u2010", false },
        { "U+2030", "\u2030", false },
        { "U+3001 (two cells)", "\u3001", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fx.push(std::string("\x1b[2J\x1b[Hab") + c.utf8 + "cd");
        fx.t.simulate_click(*fx.window, {cw * 9.5f, lh * 5.5f});
        fx.t.simulate_click(*fx.window, {cw * 2.5f, lh * 0.5f}, {}, 2);
        if (c.blank) {
            EXPECT_EQ(fx.view().selection_record().state, SelectionState::BlankRun);
            EXPECT_EQ(fx.view().current_selection_range(), (SelectionRange{2, 0, c.end_column, 0}));
        } else {
            EXPECT_NE(fx.view().selection_record().state, SelectionState::BlankRun);
            EXPECT_EQ(fx.view().runtime().selection_text(), std::string("ab") + c.utf8 + "cd");
        }
    }
}

// With rounded highlights a selection over two rows is one outline: where the second row's part ends under the
// first row's, the corner is filled, not rounded off as a box per row would have it.
TEST(TerminalView, RoundedSelectionIsOneOutline)
{
    TerminalAppearance look = test_appearance();
    look.highlight_radius_provider = [] { return 6.f; };
    Fixture fx(std::nullopt, look);
    const float cw = fx.view().grid_size().cell_width, lh = fx.view().grid_size().cell_height;
    fx.t.simulate_mouse_down(*fx.window, {cw * 2.5f, lh * 0.5f});
    fx.t.simulate_mouse_move(*fx.window, {cw * 5.5f, lh * 1.5f}, ui::MouseButton::Left);
    fx.t.simulate_mouse_up(*fx.window, {cw * 5.5f, lh * 1.5f});
    ASSERT_TRUE(fx.view().current_selection_range().has_value());
    fx.window->refresh();
    fx.t.draw(*fx.window);
    auto img = fx.t.capture_frame(*fx.window);
    const auto background = img.at(int(cw * 20), int(lh * 5));
    // Inside the concave corner at the end of the second row's part, just below the row boundary.
    EXPECT_FALSE(ui::test::near(img.at(int(cw * 6) - 1, int(lh) + 1), background, 2));
    // The outline's own rounded corner at the first row's start stays background.
    EXPECT_TRUE(ui::test::near(img.at(int(cw * 2), 0), background, 2));
}

TEST(TerminalView, DragSelectsAndClickClears)
{
    Fixture fx;
    fx.push("abcdef");
    const float cw = fx.view().grid_size().cell_width;
    fx.t.simulate_mouse_down(*fx.window, {cw * 0.5f, 5});
    fx.t.simulate_mouse_move(*fx.window, {cw * 3.5f, 5}, ui::MouseButton::Left);
    fx.t.simulate_mouse_up(*fx.window, {cw * 3.5f, 5});
    EXPECT_EQ(fx.view().runtime().selection_text(), std::optional<std::string>("abcd"));
    // A click inside the selection keeps it; one outside drops it.
    fx.t.simulate_click(*fx.window, {cw * 2.5f, 5});
    EXPECT_EQ(fx.view().runtime().selection_text(), std::optional<std::string>("abcd"));
    fx.t.simulate_click(*fx.window, {cw * 5.5f, 5});
    EXPECT_FALSE(fx.view().current_selection_range().has_value());
    // A press with 2 px of jitter is a click; 3 px starts a drag.
    fx.t.simulate_mouse_down(*fx.window, {cw * 1.5f, 5});
    fx.t.simulate_mouse_move(*fx.window, {cw * 1.5f + 2, 5}, ui::MouseButton::Left);
    fx.t.simulate_mouse_up(*fx.window, {cw * 1.5f + 2, 5});
    EXPECT_FALSE(fx.view().current_selection_range().has_value());
    fx.t.simulate_mouse_down(*fx.window, {cw * 0.5f, 5});
    fx.t.simulate_mouse_move(*fx.window, {cw * 0.5f + 3, 5}, ui::MouseButton::Left);
    fx.t.simulate_mouse_move(*fx.window, {cw * 1.5f, 5}, ui::MouseButton::Left);
    fx.t.simulate_mouse_up(*fx.window, {cw * 1.5f, 5});
    EXPECT_EQ(fx.view().runtime().selection_text(), std::optional<std::string>("ab"));

    fx.push(" ghi\r\nnext line");
    fx.t.simulate_click(*fx.window, {cw * 8.5f, 5}, {}, 2);
    EXPECT_EQ(fx.view().runtime().selection_text(), std::optional<std::string>("ghi"));
    fx.t.simulate_click(*fx.window, {cw * 1.5f, 17 + 5}, {}, 3);
    EXPECT_EQ(fx.view().runtime().selection_text(), std::optional<std::string>("next line"));
}

// A tab's terminal under a strip (the tab strip), inside a frame that keeps every pointer move to itself, as the
// program's window frame does.
struct FramedTerminal {
    ui::Entity<TerminalView> terminal;
    float strip = 0;
    ui::AnyElement render(ui::Window&, ui::Context<FramedTerminal>&)
    {
        return ui::AnyElement(ui::div()
                                  .size_full()
                                  .flex()
                                  .flex_col()
                                  .on_mouse_move([](const ui::MouseMoveEvent&, ui::Window& w, ui::App&) { w.stop_propagation(); })
                                  .child(ui::div().id("strip").w_full().h(ui::px(strip)).flex_shrink_0())
                                  .child(ui::div().w_full().flex_grow().child(ui::view_element(ui::AnyView(terminal)))));
    }
};

// A drag that leaves the terminal goes on through the window: up over the strip it scrolls into the history (2.5
// line heights above the grid: 3 lines a move) and extends the selection there; past the right edge it reaches the
// last column, never beyond; below the window it comes back towards the bottom; the release outside the window
// finishes it.
TEST(TerminalView, DragPastTheEdgesThroughTheWindow)
{
    ui::test::TestApp t;
    auto recorded = std::make_shared<Recorded>();
    auto runtime = create_terminal_runtime(std::make_unique<RecordingBackend>(recorded), term::Config{.history_lines = 100},
                                           TerminalSize{8, 17, 40, 10}, {}, std::nullopt);
    RemoteOutput remote = runtime.remote_output();
    auto rt = std::make_shared<std::optional<TerminalRuntime>>(std::move(runtime));
    constexpr float strip = 60;
    auto handle = t.open_window<FramedTerminal>({400, 260}, [rt](ui::Window&, ui::App& app) {
        auto terminal = app.new_entity<TerminalView>([&] { return TerminalView(std::move(**rt), test_appearance()); });
        return app.new_entity<FramedTerminal>([&] { return FramedTerminal{terminal, strip}; });
    });
    ui::Window& w = *handle.window(t.app());
    t.run_until_parked();
    t.draw(w);
    auto terminal = handle.root_entity()->read(t.app()).terminal;
    auto view = [&]() -> TerminalView& { return const_cast<TerminalView&>(terminal.read(t.app())); };
    std::string lines;
    for (int i = 0; i < 40; ++i)
        lines += "line " + std::to_string(i) + "\r\n";
    lines += "$ ";
    terminal_push_remote_output(remote, {reinterpret_cast<const uint8_t*>(lines.data()), lines.size()});
    w.refresh();
    t.draw(w);
    const auto size = view().grid_size();
    const float cw = size.cell_width, h = 17;
    ASSERT_EQ(size.rows, uint16_t((260 - strip) / h));
    auto offset = [&] { return view().runtime().scroll_state().display_offset; };
    auto at_row = [&](float column, float row) { return ui::Point{cw * (column + 0.5f), strip + h * row + 8}; };

    t.simulate_mouse_down(w, at_row(2, 3));
    t.simulate_mouse_move(w, at_row(2, 3) + ui::Point{0, -4}, ui::MouseButton::Left);
    ASSERT_EQ(offset(), 0u);
    const ui::Point over_strip{cw * 2.5f, strip - 2.5f * h};
    ASSERT_GT(over_strip.y, 0.f);
    t.simulate_mouse_move(w, over_strip, ui::MouseButton::Left);
    EXPECT_EQ(offset(), 3u);
    t.simulate_mouse_move(w, over_strip + ui::Point{1, 0}, ui::MouseButton::Left);
    EXPECT_EQ(offset(), 6u);
    auto range = view().current_selection_range();
    ASSERT_TRUE(range);
    // From the top row, in the history now, to the press, 6 rows further down than it was.
    EXPECT_EQ(std::min(range->start_line, range->end_line), 0u);
    EXPECT_EQ(std::max(range->start_line, range->end_line), 9u);
    auto text = view().runtime().selection_text();
    ASSERT_TRUE(text);
    EXPECT_EQ(text->rfind("ne 24", 0), 0u) << *text;

    // Sideways out of the window, on the grid's fourth row: up to the last column.
    t.simulate_mouse_move(w, {900, strip + h * 3 + 8}, ui::MouseButton::Left);
    range = view().current_selection_range();
    ASSERT_TRUE(range);
    // The pointer's end (the press's stays where the history put it, on row 9).
    const bool start_moved = range->start_line == 3;
    EXPECT_EQ(start_moved ? range->start_column : range->end_column, uint64_t(size.columns - 1));
    EXPECT_EQ(start_moved ? range->end_line : range->start_line, 9u);
    EXPECT_EQ(start_moved ? range->start_line : range->end_line, 3u);

    // Below the window: back towards the bottom, one move at a time.
    t.simulate_mouse_move(w, {cw * 2.5f, 260 + 10}, ui::MouseButton::Left);
    EXPECT_LT(offset(), 6u);
    const auto before_release = view().current_selection_range();
    t.simulate_mouse_up(w, {cw * 2.5f, 260 + 10});
    t.draw(w);
    EXPECT_EQ(view().current_selection_range(), before_release);
    ASSERT_TRUE(view().runtime().selection_text());
    // The gesture is over: moving on changes nothing.
    const auto kept = offset();
    t.simulate_mouse_move(w, over_strip);
    EXPECT_EQ(offset(), kept);
    EXPECT_EQ(view().current_selection_range(), before_release);
}

// A modifier pressed and released alone drops the selection and returns a display scrolled into the history to the
// bottom, writing nothing and leaving the key to others; a modifier held for a shortcut (Ctrl+Shift+C copying the
// selection) or a click leaves both.
TEST(TerminalView, ModifierAloneDropsTheSelectionAndReturnsToTheBottom)
{
    Fixture fx;
    fx.t->bind_keys({ui::KeyBinding("ctrl-shift-c", std::make_unique<view_action::Copy>(), "Terminal")});
    std::string lines;
    for (int i = 0; i < 30; ++i)
        lines += "row " + std::to_string(i) + "\r\n";
    fx.push(lines + "hello world");
    auto scrolled_back_with_selection = [&] {
        fx.view().runtime().scroll_display(4);
        ASSERT_TRUE(fx.view().select_word(1, 2));
        fx.window->refresh();
        fx.t.draw(*fx.window);
        ASSERT_TRUE(fx.view().current_selection_range());
    };
    auto key = [&](std::string_view name, ui::Modifiers m, bool down) {
        ui::Keystroke k;
        k.key = std::string(name);
        k.modifiers = m;
        if (down)
            fx.t.dispatch(*fx.window, ui::KeyDownEvent{k, false});
        else
            fx.t.dispatch(*fx.window, ui::KeyUpEvent{k});
        fx.t.draw(*fx.window);
    };
    for (const char* modifier : {"shift", "control", "alt"}) {
        SCOPED_TRACE(modifier);
        scrolled_back_with_selection();
        ui::Modifiers held;
        held.shift = std::string_view(modifier) == "shift";
        held.control = std::string_view(modifier) == "control";
        held.alt = std::string_view(modifier) == "alt";
        key(modifier, held, true);
        key(modifier, {}, false);
        EXPECT_FALSE(fx.view().current_selection_range());
        EXPECT_FALSE(fx.view().runtime().has_selection());
        EXPECT_EQ(fx.view().runtime().scroll_state().display_offset, 0u);
        EXPECT_EQ(fx.written(), "");
    }

    // Ctrl, Shift, C, then the keys let go in any order: copied, the selection and the history view stay.
    scrolled_back_with_selection();
    key("control", {.control = true}, true);
    key("shift", {.control = true, .shift = true}, true);
    key("c", {.control = true, .shift = true}, true);
    key("shift", {.control = true}, false);
    key("c", {.control = true}, false);
    key("control", {}, false);
    EXPECT_EQ(fx.t.platform().read_clipboard(), std::optional<std::string>("row"));
    EXPECT_TRUE(fx.view().current_selection_range());
    EXPECT_EQ(fx.view().runtime().scroll_state().display_offset, 4u);
    EXPECT_EQ(fx.written(), "");
    // Ctrl held over a click: not alone either.
    key("control", {.control = true}, true);
    fx.t.simulate_mouse_down(*fx.window, {200, 190}, ui::MouseButton::Middle, {.control = true});
    fx.t.simulate_mouse_up(*fx.window, {200, 190}, ui::MouseButton::Middle, {.control = true});
    key("control", {}, false);
    EXPECT_TRUE(fx.view().current_selection_range());
    EXPECT_EQ(fx.view().runtime().scroll_state().display_offset, 4u);
}

// Frames after a keystroke read and convert only the damaged rows and keep the others from the last frame; every
// frame must still look exactly as one built from the whole screen.
TEST(TerminalView, KeptRowsDrawAsAWholeRebuild)
{
    auto palette = std::make_shared<TerminalPalette>(TerminalAppearance::default_appearance().palette);
    TerminalAppearance look = test_appearance();
    look.palette_provider = [palette] { return *palette; };
    Fixture fx(std::nullopt, look);
    const float cw = fx.view().grid_size().cell_width, lh = fx.view().grid_size().cell_height;
    auto at = [&](float column, float row) { return ui::Point{cw * (column + 0.5f), lh * (row + 0.5f)}; };
    struct Step {
        const char* name;
        std::function<void()> change;
    };
    const Step steps[] = {
        {"output", [&] { fx.push("\x1b[32mgreen\x1b[0m line\r\nsecond line\r\n$ "); }},
        {"typing", [&] { fx.push("l"); }},
        {"more typing", [&] { fx.push("s"); }},
        {"rubbing out", [&] { fx.push("\b \b"); }},
        {"selection", [&] {
             fx.t.simulate_mouse_down(*fx.window, at(1, 0));
             fx.t.simulate_mouse_move(*fx.window, at(4, 1), ui::MouseButton::Left);
             fx.t.simulate_mouse_up(*fx.window, at(4, 1));
         }},
        {"typing under the selection", [&] { fx.push("x"); }},
        {"selection cleared", [&] { fx.t.simulate_click(*fx.window, at(30, 8)); }},
        {"find", [&] {
             fx.view().open_find();
             fx.view().set_find_query("line");
         }},
        {"typing with find open", [&] { fx.push(" line"); }},
        {"next match", [&] { fx.view().find_next(); }},
        {"find closed", [&] { fx.view().close_find(); }},
        {"palette", [&] { (*palette)[2] = {0.9f, 0.1f, 0.9f, 1}; }},
        {"scrolling", [&] {
             for (int i = 0; i < 14; ++i)
                 fx.push("\r\nrow " + std::to_string(i));
         }},
        {"scrolled back", [&] { fx.view().runtime().scroll_display(3); }},
        {"output while scrolled back", [&] { fx.push("!"); }},
        {"back at the bottom", [&] { fx.view().runtime().scroll_to_bottom(); }},
        {"alternate screen", [&] { fx.push("\x1b[?1049h\x1b[2;3Halt"); }},
        {"main screen", [&] { fx.push("\x1b[?1049l"); }},
        {"resize", [&] { fx.t.simulate_resize(*fx.window, {300, 150}); }},
        {"typing after resize", [&] { fx.push("q"); }},
        {"clear", [&] { fx.t.simulate_keystrokes(*fx.window, "super-k"); }},
        {"typing after clear", [&] { fx.push("w"); }},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        fx.t.run_until_parked();
        fx.window->refresh();
        const auto kept = fx.t.capture_frame(*fx.window);
        {
            auto guard = fx.view().runtime().shared().term_lock.lock();
            fx.view().runtime().shared().term.mark_fully_damaged();
        }
        fx.window->refresh();
        const auto whole = fx.t.capture_frame(*fx.window);
        ASSERT_EQ(kept.pixels.size(), whole.pixels.size());
        size_t differing = 0;
        for (size_t i = 0; i < kept.pixels.size(); ++i)
            differing += kept.pixels[i] == whole.pixels[i] ? 0 : 1;
        EXPECT_EQ(differing, 0u);
    }
}

} // namespace
} // namespace vh::term_ui

namespace vh::term_ui {
namespace {

std::string screen_text(TerminalRuntime& runtime)
{
    auto content = runtime.renderable_content();
    std::string out;
    size_t line = 0;
    for (const auto& c : content.cells) {
        if (c.line != line) {
            out += '\n';
            line = c.line;
        }
        if (c.cell.ch < 0x80 && c.cell.ch >= 0x20)
            out += char(c.cell.ch);
    }
    return out;
}

// The shell of `request` on a pseudo-terminal, in a window of its own.
std::optional<ui::WindowHandle<TerminalView>> open_local_shell(ui::test::TestApp& t, const LocalShellRequest& request)
{
    auto view = start_local_terminal(request, test_appearance());
    if (!view.has_value()) {
        ADD_FAILURE() << view.error().to_string();
        return std::nullopt;
    }
    auto shared = std::make_shared<std::optional<TerminalView>>(std::move(*view));
    return t.open_window<TerminalView>({400, 200}, [shared](ui::Window&, ui::App& app) {
        return app.new_entity<TerminalView>([shared] { return std::move(**shared); });
    });
}

// A real bash on a pseudo-terminal: typed keys reach it, and a window resize reaches `stty size`.
TEST(TerminalViewLocalShell, ResizeReachesTheShell)
{
    ui::test::TestApp t;
    LocalShellRequest request;
    request.size = TerminalSize{8, 17, 40, 10};
    request.config.shell_program = "/bin/bash";
    request.command = "exec /bin/bash --norc --noprofile";
    auto h = open_local_shell(t, request);
    ASSERT_TRUE(h.has_value());
    ui::Window& w = *h->window(t.app());
    auto& view = const_cast<TerminalView&>(h->root_entity()->read(t.app()));
    view.focus_handle().focus(w);
    auto wait_for = [&](std::string_view needle) {
        for (int i = 0; i < 250; ++i) {
            t.run_until_parked();
            t.draw_dirty();
            if (screen_text(view.runtime()).find(needle) != std::string::npos)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ADD_FAILURE() << "never saw " << needle << " in\n" << screen_text(view.runtime());
        return false;
    };
    t.simulate_input(w, "echo $((6*7))");
    t.simulate_keystrokes(w, "enter");
    EXPECT_TRUE(wait_for("42"));

    t.simulate_resize(w, {480, 340});
    t.run_until_parked();
    t.draw(w);
    const TerminalSize size = view.grid_size();
    t.simulate_input(w, "stty size");
    t.simulate_keystrokes(w, "enter");
    EXPECT_TRUE(wait_for(std::to_string(size.rows) + " " + std::to_string(size.columns)));

    // The shell's exit is reported once and the screen stays.
    int exits = 0;
    view.set_exit_callback([&] { ++exits; });
    t.simulate_input(w, "exit");
    t.simulate_keystrokes(w, "enter");
    for (int i = 0; i < 250 && exits == 0; ++i) {
        t.run_until_parked();
        t.draw_dirty();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    w.refresh();
    t.draw(w);
    EXPECT_EQ(exits, 1);
    EXPECT_NE(screen_text(view.runtime()).find("42"), std::string::npos);
}

// A relative path on the screen is a file in the directory the shell last reported (OSC 7), not in the one the tab
// started in: after `cd`, ctrl-click on ./notes.txt opens the file beside the shell, and what was looked up for the
// start directory is not taken for it.
TEST(TerminalViewLocalShell, RelativeLinksFollowTheShellsDirectory)
{
    namespace fs = std::filesystem;
    char templ[] = "/tmp/vh-links-XXXXXX";
    ASSERT_NE(::mkdtemp(templ), nullptr);
    const fs::path start = fs::canonical(templ);
    fs::create_directories(start / "sub");
    std::ofstream(start / "notes.txt") << "start\n";
    std::ofstream(start / "sub" / "notes.txt") << "sub\n";

    ui::test::TestApp t;
    LocalShellRequest request;
    request.size = TerminalSize{8, 17, 40, 10};
    request.config.shell_program = "/bin/bash";
    request.start_directory = start.string();
    // The shell says where it is before each prompt, as the shells' own integration scripts do.
    request.command = "PS1='$ ' PROMPT_COMMAND='printf \"\\033]7;file://localhost%s\\007\" \"$PWD\"' "
                      "exec /bin/bash --norc --noprofile";
    auto h = open_local_shell(t, request);
    ASSERT_TRUE(h.has_value());
    ui::Window& w = *h->window(t.app());
    auto& view = const_cast<TerminalView&>(h->root_entity()->read(t.app()));
    view.focus_handle().focus(w);
    auto wait_until = [&](auto done, std::string_view what) {
        for (int i = 0; i < 1500; ++i) { // up to 30 s on a busy machine
            t.run_until_parked();
            t.draw_dirty();
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ADD_FAILURE() << "never " << what << " in\n" << screen_text(view.runtime());
        return false;
    };
    // The row that starts with the text (the command's output, not the echoed command line).
    auto at_line = [&](std::string_view text) -> std::optional<int> {
        std::istringstream screen(screen_text(view.runtime()));
        int row = 0;
        for (std::string line; std::getline(screen, line); ++row)
            if (line.starts_with(text))
                return row;
        return std::nullopt;
    };
    const float cw = view.grid_size().cell_width;
    auto ctrl_click = [&](int row) {
        const ui::Point p{cw * 3.5f, 17.f * float(row) + 8};
        t.simulate_mouse_move(w, p);
        t.simulate_click(w, p, ui::Modifiers{.control = true});
    };

    ASSERT_TRUE(wait_until([&] { return view.working_directory() == start.string(); }, "reported the start directory"));
    t.simulate_input(w, "echo ./notes.txt");
    t.simulate_keystrokes(w, "enter");
    ASSERT_TRUE(wait_until([&] { return at_line("./notes.txt").has_value(); }, "printed the path"));
    ctrl_click(*at_line("./notes.txt"));
    t.simulate_input(w, "cd sub && clear && echo ./notes.txt");
    t.simulate_keystrokes(w, "enter");
    ASSERT_TRUE(wait_until([&] { return view.working_directory() == (start / "sub").string(); }, "reported sub"));
    ASSERT_TRUE(wait_until([&] { return at_line("./notes.txt").has_value(); }, "printed the path in sub"));
    ctrl_click(*at_line("./notes.txt"));
    EXPECT_EQ(t.platform().opened_urls, (std::vector<std::string>{"file://" + (start / "notes.txt").string(),
                                                                 "file://" + (start / "sub" / "notes.txt").string()}));
    fs::remove_all(start);
}

} // namespace
} // namespace vh::term_ui

namespace vh::term_ui {
namespace {

TEST(TerminalViewTiming, CursorBlinksAndTypingHoldsItVisible)
{
    Fixture fx;
    EXPECT_TRUE(fx.view().cursor_shown());
    fx.t.advance_clock(std::chrono::milliseconds(510));
    EXPECT_FALSE(fx.view().cursor_shown());
    fx.t.advance_clock(std::chrono::milliseconds(500));
    EXPECT_TRUE(fx.view().cursor_shown());
    fx.t.advance_clock(std::chrono::milliseconds(300));
    fx.t.simulate_keystrokes(*fx.window, "a"); // typing restarts the blink, shown
    fx.t.advance_clock(std::chrono::milliseconds(300));
    EXPECT_TRUE(fx.view().cursor_shown()); // would have flipped 500 ms after the last flip without the reset
    fx.t.advance_clock(std::chrono::milliseconds(250));
    EXPECT_FALSE(fx.view().cursor_shown());
}

// The view's debug lines while the test runs.
struct ViewLog {
    std::vector<std::string> lines;
    ViewLog()
    {
        log::set_filter(log::Filter(log::Level::Debug));
        log::set_sink([this](log::Level level, std::string_view target, std::string_view message) {
            if (level == log::Level::Debug && target == "terminal_ui::view")
                lines.emplace_back(message);
        });
    }
    ~ViewLog()
    {
        log::set_sink(nullptr);
        log::set_filter(log::Filter());
    }
};

TEST(TerminalViewTiming, StartupFadeWaitsForOutputOrFallback)
{
    struct Case {
        const char* name;
        bool output;
    };
    for (const Case c : {Case{"first output", true}, Case{"fallback", false}}) {
        SCOPED_TRACE(c.name);
        ViewLog log;
        Fixture fx;
        fx.view().set_startup_fade(true);
        fx.window->refresh();
        fx.t.draw(*fx.window);
        EXPECT_EQ(fx.view().startup_opacity(), 0.f);
        fx.t.advance_clock(std::chrono::milliseconds(100));
        if (c.output)
            fx.push("$ ");
        else
            fx.t.advance_clock(std::chrono::milliseconds(820));
        fx.t.draw_dirty();
        EXPECT_LT(fx.view().startup_opacity(), 0.5f);
        fx.t.advance_clock(std::chrono::milliseconds(90));
        const float mid = fx.view().startup_opacity();
        EXPECT_GT(mid, 0.3f);
        EXPECT_LT(mid, 0.7f);
        fx.t.advance_clock(std::chrono::milliseconds(200));
        fx.t.draw_dirty();
        EXPECT_EQ(fx.view().startup_opacity(), 1.f);
        fx.push("more\r\n");
        const std::string ready = std::string("terminal startup fade ready: source=") + (c.output ? "output" : "fallback");
        EXPECT_EQ(log.lines, (std::vector<std::string>{ready, "terminal startup fade completed"}));
    }
    // A view that does not fade says nothing of it.
    ViewLog log;
    Fixture fx;
    fx.push("$ ");
    fx.t.advance_clock(std::chrono::milliseconds(1000));
    fx.t.draw_dirty();
    EXPECT_EQ(fx.view().startup_opacity(), 1.f);
    EXPECT_TRUE(log.lines.empty()) << log.lines.front();
}

} // namespace
} // namespace vh::term_ui

namespace vh::term_ui {
namespace {

TEST(TerminalViewPointer, ReportsLinksAndWheel)
{
    Fixture fx;
    const float cw = fx.view().grid_size().cell_width;
    auto at = [&](float column, float row) { return ui::Point{cw * (column + 0.5f), 17.f * row + 8}; };

    // Reporting modes turn clicks and the wheel into bytes instead of selections.
    fx.push("\x1b[?1000h\x1b[?1006h");
    fx.t.simulate_mouse_down(*fx.window, at(2, 0));
    fx.t.simulate_mouse_up(*fx.window, at(2, 0));
    EXPECT_EQ(fx.written(), "\x1b[<0;3;1M\x1b[<0;3;1m");
    // Middle and right presses are reported with their own button numbers.
    fx.t.simulate_mouse_down(*fx.window, at(4, 1), ui::MouseButton::Middle);
    fx.t.simulate_mouse_up(*fx.window, at(4, 1), ui::MouseButton::Middle);
    fx.t.simulate_mouse_down(*fx.window, at(5, 1), ui::MouseButton::Right);
    fx.t.simulate_mouse_up(*fx.window, at(5, 1), ui::MouseButton::Right);
    EXPECT_EQ(fx.written(), "\x1b[<1;5;2M\x1b[<1;5;2m\x1b[<2;6;2M\x1b[<2;6;2m");
    EXPECT_FALSE(fx.view().context_menu_open());
    // A positive delta rolls up: the program gets wheel up (64), a negative one wheel down (65); a touchpad's
    // small deltas add up to whole lines; a flick sends at most 10 reports.
    const float line = fx.view().grid_size().cell_height;
    fx.t.simulate_scroll(*fx.window, at(1, 1), {0, line});
    EXPECT_EQ(fx.written(), "\x1b[<64;2;2M");
    fx.t.simulate_scroll(*fx.window, at(1, 1), {0, -line});
    EXPECT_EQ(fx.written(), "\x1b[<65;2;2M");
    for (int i = 0; i < 3; ++i)
        fx.t.simulate_scroll(*fx.window, at(1, 1), {0, line / 4});
    EXPECT_EQ(fx.written(), "");
    fx.t.simulate_scroll(*fx.window, at(1, 1), {0, line / 4});
    EXPECT_EQ(fx.written(), "\x1b[<64;2;2M");
    fx.t.simulate_scroll(*fx.window, at(1, 1), {0, line * 25});
    std::string ten;
    for (int i = 0; i < 10; ++i)
        ten += "\x1b[<64;2;2M";
    EXPECT_EQ(fx.written(), ten);
    fx.push("\x1b[?1000l\x1b[?1006l\x1b[2J\x1b[H");

    // Ctrl-click opens what the allow-list accepts, nothing else.
    fx.push("go https://example.com/a now\r\nfile:///etc/passwd\r\n");
    fx.t.simulate_mouse_move(*fx.window, at(8, 0));
    fx.t.simulate_click(*fx.window, at(8, 0), ui::Modifiers{.control = true});
    fx.t.simulate_click(*fx.window, at(8, 1), ui::Modifiers{.control = true}); // a remote tab's file URL
    EXPECT_EQ(fx.t.platform().opened_urls, (std::vector<std::string>{"https://example.com/a"}));
    EXPECT_EQ(fx.written(), "");

    // Without reporting, the wheel scrolls the history.
    std::string lines;
    for (int i = 0; i < 40; ++i)
        lines += "line " + std::to_string(i) + "\r\n";
    fx.push(lines);
    fx.t.simulate_scroll(*fx.window, at(1, 1), {0, line * 3});
    EXPECT_EQ(fx.view().runtime().scroll_state().display_offset, 3u);
    fx.t.simulate_scroll(*fx.window, at(1, 1), {0, -line});
    EXPECT_EQ(fx.view().runtime().scroll_state().display_offset, 2u);
    fx.t.simulate_keystrokes(*fx.window, "a"); // typing returns to the bottom
    EXPECT_EQ(fx.view().runtime().scroll_state().display_offset, 0u);
}

// A key typed between two turns of a touchpad starts the wheel afresh: the part of a line turned before it is not
// added to the next turn.
TEST(TerminalViewPointer, TypingDropsTheWheelsPartOfALine)
{
    Fixture fx;
    const float line = fx.view().grid_size().cell_height;
    const ui::Point at{20, 20};
    fx.push("\x1b[?1000h\x1b[?1006h");
    for (int i = 0; i < 3; ++i)
        fx.t.simulate_scroll(*fx.window, at, {0, line / 4});
    EXPECT_EQ(fx.written(), "");
    fx.t.simulate_keystrokes(*fx.window, "a");
    EXPECT_EQ(fx.written(), "a");
    fx.t.simulate_scroll(*fx.window, at, {0, line / 4});
    EXPECT_EQ(fx.written(), "");
    for (int i = 0; i < 3; ++i)
        fx.t.simulate_scroll(*fx.window, at, {0, line / 4});
    EXPECT_EQ(fx.written(), "\x1b[<64;3;2M");
}

TEST(TerminalViewPointer, ScrollbarShowsWithHistoryAndScrollsIt)
{
    Fixture fx;
    const float bar_x = 400 - 6;
    auto thumb_ink = [&](float y) {
        fx.t.advance_clock(std::chrono::milliseconds(100)); // past the fade-in
        fx.window->refresh();
        auto img = fx.t.capture_frame(*fx.window);
        return int(img.at(int(bar_x), int(y)).r);
    };
    // No history: no bar, and a press at the right edge scrolls nothing. The bar spans the grid's rows.
    const float bottom = fx.view().grid_size().cell_height * float(fx.view().grid_size().rows) - 6;
    EXPECT_LT(thumb_ink(bottom), 10);
    fx.t.simulate_click(*fx.window, {bar_x, 4});
    EXPECT_EQ(fx.view().runtime().scroll_state().display_offset, 0u);

    std::string lines;
    for (int i = 0; i < 60; ++i)
        lines += "line " + std::to_string(i) + "\r\n";
    fx.push(lines);
    const auto history = fx.view().runtime().scroll_state().history_lines;
    ASSERT_GT(history, 40u);
    // At the bottom the thumb sits at the bottom of the bar.
    EXPECT_GT(thumb_ink(bottom), 20);
    EXPECT_LT(thumb_ink(10), 10);

    // A press above the thumb moves it there: the view shows the top of the history.
    fx.t.simulate_click(*fx.window, {bar_x, 2});
    EXPECT_GT(fx.view().runtime().scroll_state().display_offset, history * 3 / 4);
    fx.window->refresh();
    fx.t.draw(*fx.window);
    EXPECT_GT(thumb_ink(10), 20);

    // Dragging the thumb back down returns to the live screen.
    fx.t.simulate_drag(*fx.window, {bar_x, 12}, {bar_x, 400});
    EXPECT_EQ(fx.view().runtime().scroll_state().display_offset, 0u);
}

} // namespace
} // namespace vh::term_ui

namespace vh::term_ui {
namespace {

TEST(TerminalViewFind, ActionsCountWrapAndFollowOutput)
{
    Fixture fx;
    std::optional<FindBarProps> shown;
    // The hook record: the tabs build a bar from the props; here the test keeps them.
    fx.t->bind_keys({ui::KeyBinding("ctrl-f", std::make_unique<view_action::OpenFind>(), "Terminal"),
                     ui::KeyBinding("escape", std::make_unique<view_action::CloseFind>(), "Terminal"),
                     ui::KeyBinding("enter", std::make_unique<view_action::FindNext>(), "Terminal"),
                     ui::KeyBinding("shift-enter", std::make_unique<view_action::FindPrevious>(), "Terminal")});
    fx.push("one two one\r\nthree one");
    fx.t.simulate_keystrokes(*fx.window, "ctrl-f");
    EXPECT_TRUE(fx.view().find_open());
    fx.view().set_find_query("one");
    EXPECT_EQ(fx.view().find_matches().size(), 3u);
    EXPECT_EQ(fx.view().find_current(), std::optional<size_t>(0));
    fx.t.simulate_keystrokes(*fx.window, "enter enter");
    EXPECT_EQ(fx.view().find_current(), std::optional<size_t>(2));
    fx.t.simulate_keystrokes(*fx.window, "enter");
    EXPECT_EQ(fx.view().find_current(), std::optional<size_t>(0)); // wrapped
    fx.t.simulate_keystrokes(*fx.window, "shift-enter");
    EXPECT_EQ(fx.view().find_current(), std::optional<size_t>(2));
    EXPECT_EQ(fx.written(), ""); // the keys went to find, not to the program

    // New output is searched again once it pauses for 150 ms.
    fx.push(" one");
    EXPECT_EQ(fx.view().find_matches().size(), 3u);
    fx.t.advance_clock(std::chrono::milliseconds(100));
    EXPECT_EQ(fx.view().find_matches().size(), 3u);
    fx.t.advance_clock(std::chrono::milliseconds(60));
    EXPECT_EQ(fx.view().find_matches().size(), 4u);
    EXPECT_EQ(fx.view().find_current(), std::optional<size_t>(2)); // the same match stays current

    // Highlights: the current match (third, row 1 columns 6-8) in its colour, b294bb at 58 % over black.
    auto img = fx.t.capture_frame(*fx.window);
    const float cw = fx.view().grid_size().cell_width;
    EXPECT_TRUE(ui::test::near(img.at(int(cw * 6.5f), 17 + 1), {103, 86, 108, 255}, 3));
    EXPECT_TRUE(ui::test::near(img.at(int(cw * 5.5f), 17 + 1), {0, 0, 0, 255}, 3));
    fx.t.simulate_keystrokes(*fx.window, "escape");
    EXPECT_FALSE(fx.view().find_open());
    fx.t.simulate_keystrokes(*fx.window, "escape"); // closed: Escape reaches the program
    EXPECT_EQ(fx.written(), "\x1b");
}

// FindNext and FindPrevious on a closed bar open it on the first match without moving on; CloseFind (the bar's close
// button dispatches it) gives the keyboard back to the grid, where typing reaches the program again.
TEST(TerminalViewFind, ClosedBarOpensOnTheFirstMatchAndClosingRefocusesTheGrid)
{
    // The bar's input: a field of its own inside the view, as the tabs' bar has.
    ui::FocusHandle input = ui::FocusHandle::create();
    TerminalViewHooks hooks;
    hooks.find_bar = [input](const FindBarProps&) {
        return ui::AnyElement(ui::div().id("find-input").track_focus(input).size(ui::px(20)));
    };
    Fixture fx(hooks);
    fx.t->bind_keys({ui::KeyBinding("enter", std::make_unique<view_action::FindNext>(), "Terminal"),
                     ui::KeyBinding("shift-enter", std::make_unique<view_action::FindPrevious>(), "Terminal")});
    fx.push("one two one\r\nthree one");
    fx.view().open_find();
    fx.view().set_find_query("one");
    fx.view().close_find();
    // The bar reopens on the match that was current (the first, then the one the last step moved to).
    for (const auto& [keys, before, after] : {std::tuple<const char*, size_t, size_t>{"enter", 0, 1},
                                              std::tuple<const char*, size_t, size_t>{"shift-enter", 1, 0}}) {
        SCOPED_TRACE(keys);
        fx.view().focus_handle().focus(*fx.window);
        fx.t.simulate_keystrokes(*fx.window, keys);
        EXPECT_TRUE(fx.view().find_open());
        EXPECT_EQ(fx.view().find_current(), std::optional<size_t>(before));
        fx.t.simulate_keystrokes(*fx.window, keys);
        EXPECT_EQ(fx.view().find_current(), std::optional<size_t>(after));
        // The focus sits in the bar's input when its close button is pressed.
        fx.t.draw(*fx.window);
        input.focus(*fx.window);
        EXPECT_TRUE(fx.window->dispatch_action(view_action::CloseFind{}));
        fx.t.draw(*fx.window);
        EXPECT_FALSE(fx.view().find_open());
        EXPECT_TRUE(fx.window->is_focused(fx.view().focus_handle().id()));
    }
    EXPECT_EQ(fx.written(), "");
    fx.t.simulate_keystrokes(*fx.window, "x");
    EXPECT_EQ(fx.written(), "x");
}

} // namespace
} // namespace vh::term_ui

namespace vh::term_ui {
namespace {

// A completion service that keeps each request and the sending end of its answer.
struct FakeService {
    std::vector<AutocompleteRequest> requests;
    std::vector<vh::Sender<TerminalAutocompleteResponse>> replies;
};

AutocompleteHandler fake_handler(std::shared_ptr<FakeService> service)
{
    return std::make_shared<const std::function<vh::Receiver<TerminalAutocompleteResponse>(AutocompleteRequest)>>(
        [service](AutocompleteRequest request) {
            auto [tx, rx] = vh::channel<TerminalAutocompleteResponse>();
            service->requests.push_back(std::move(request));
            service->replies.push_back(std::move(tx));
            return std::move(rx);
        });
}

TerminalAutocompleteSuggestion item(std::string value, uint64_t start, uint64_t end,
                                    std::optional<std::string> key = std::nullopt)
{
    TerminalAutocompleteSuggestion s;
    s.key = std::move(key);
    s.name = value;
    s.value = std::move(value);
    s.replace_start = start;
    s.replace_end = end;
    s.kind = SuggestionKind::Subcommand;
    return s;
}

struct CompletionFixture {
    std::shared_ptr<FakeService> service = std::make_shared<FakeService>();
    std::shared_ptr<std::vector<CompletionListProps>> shown = std::make_shared<std::vector<CompletionListProps>>();
    Fixture fx;

    CompletionFixture() : fx(hooks(shown))
    {
        fx.view().set_completion_service(fake_handler(service));
        // A prompt, then the integration's command-start mark where typing begins.
        fx.push("$ \x1b]133;A\x07\x1b]133;B\x07");
        fx.t.run_until_parked();
    }
    static TerminalViewHooks hooks(std::shared_ptr<std::vector<CompletionListProps>> shown)
    {
        TerminalViewHooks h;
        h.completion_list = [shown](const CompletionListProps& props, ui::Window&) {
            shown->push_back(props);
            return ui::AnyElement(ui::div());
        };
        return h;
    }
    // Types the keys and echoes what they wrote, as a shell does.
    void type(std::string_view keys, std::string_view echo)
    {
        fx.t.simulate_keystrokes(*fx.window, keys);
        fx.written();
        fx.push(echo);
        fx.t.run_until_parked();
    }
    void answer(size_t request, std::vector<TerminalAutocompleteSuggestion> items)
    {
        service->replies.at(request).send({std::move(items), service->requests.at(request).request_id});
        fx.t.run_until_parked();
        fx.t.draw(*fx.window);
    }
    std::optional<std::string> line_of(size_t request)
    {
        return autocomplete_payload_line(service->requests.at(request).payload);
    }
};

TEST(TerminalViewCompletion, TypedLineIsAskedForShownAndAccepted)
{
    CompletionFixture c;
    c.type("g i", "gi");
    ASSERT_EQ(c.service->requests.size(), 1u);
    EXPECT_EQ(c.line_of(0), "gi");
    const auto& context = c.service->requests[0].context;
    EXPECT_EQ(context.kind, CompletionBackendKind::Ssh);
    EXPECT_EQ(context.current_working_directory, "/srv");
    EXPECT_TRUE(context.accepted_suggestions.empty());

    c.answer(0, {item("git", 0, 2, "git"), item("gist", 0, 2)});
    EXPECT_TRUE(c.fx.view().completion_visible());
    ASSERT_FALSE(c.shown->empty());
    const auto& props = c.shown->back();
    EXPECT_EQ(props.items.size(), 2u);
    EXPECT_EQ(props.max_rows, 8u);
    const float cw = c.fx.view().grid_size().cell_width;
    EXPECT_FLOAT_EQ(props.anchor_x, 4 * cw); // after "$ gi"
    EXPECT_FLOAT_EQ(props.anchor_bottom, c.fx.view().grid_size().cell_height);

    // Moves stay in the list and write nothing; tab types the rest of the selected value.
    c.fx.t.simulate_keystrokes(*c.fx.window, "down");
    EXPECT_EQ(c.fx.view().completion_selected(), 1u);
    c.fx.t.simulate_keystrokes(*c.fx.window, "ctrl-p");
    EXPECT_EQ(c.fx.view().completion_selected(), 0u);
    EXPECT_EQ(c.fx.written(), "");
    c.fx.t.simulate_keystrokes(*c.fx.window, "tab");
    EXPECT_EQ(c.fx.written(), "t");
    EXPECT_FALSE(c.fx.view().completion_visible());
    EXPECT_EQ(c.fx.view().accepted_suggestions(), (std::map<std::string, uint64_t>{{"git", 1}}));

    // The edited line is asked for at once, with the accepted keys; the first answer can no longer apply.
    ASSERT_EQ(c.service->requests.size(), 2u);
    EXPECT_EQ(c.line_of(1), "git");
    EXPECT_EQ(c.service->requests[1].context.accepted_suggestions.at("git"), 1u);
    EXPECT_GT(c.service->requests[1].request_id, c.service->requests[0].request_id);
    c.answer(0, {item("git", 0, 2)});
    EXPECT_FALSE(c.fx.view().completion_visible());
    c.answer(1, {});
    EXPECT_FALSE(c.fx.view().completion_visible());
}

TEST(TerminalViewCompletion, KeysThatCloseTheList)
{
    struct Case {
        const char* name;
        const char* keys;
        std::string written; // what reaches the shell
        bool visible_after;
    };
    const Case cases[] = {
        {"escape is the list's", "escape", "", false},
        {"enter closes and reaches the shell", "enter", "\r", false},
        {"down on the last entry reaches the shell", "down down", "\x1b[B", false},
        {"up on the first entry reaches the shell", "up", "\x1b[A", false},
        {"other keys go on and keep the list", "ctrl-x", "\x18", true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        CompletionFixture c;
        c.type("g i", "gi");
        c.answer(0, {item("git", 0, 2), item("gist", 0, 2)});
        ASSERT_TRUE(c.fx.view().completion_visible());
        c.fx.t.simulate_keystrokes(*c.fx.window, k.keys);
        EXPECT_EQ(c.fx.written(), k.written);
        EXPECT_EQ(c.fx.view().completion_visible(), k.visible_after);
    }
}

TEST(TerminalViewCompletion, RefusedAcceptanceOnlyHides)
{
    struct Case {
        const char* name;
        TerminalAutocompleteSuggestion item;
        std::string_view later_output; // the shell changed the line after the request
    };
    const Case cases[] = {
        {"escape sequence in the value", item("git\x1b[2J", 0, 2), ""},
        {"newline in the value", item("git\nrm -rf ~", 0, 2), ""},
        {"line changed since the request", item("git", 0, 2), "x"},
        {"range beyond the line", item("git", 0, 9), ""},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        CompletionFixture c;
        c.type("g i", "gi");
        c.answer(0, {k.item});
        ASSERT_TRUE(c.fx.view().completion_visible());
        if (!k.later_output.empty())
            c.fx.push(k.later_output);
        c.fx.t.simulate_keystrokes(*c.fx.window, "tab");
        EXPECT_EQ(c.fx.written(), "");
        EXPECT_FALSE(c.fx.view().completion_visible());
        EXPECT_TRUE(c.fx.view().accepted_suggestions().empty());
    }
}

// The echo of two keys arrives in two pieces: the list asked for after the first is stale once the second arrives.
TEST(TerminalViewCompletion, AnEchoInPiecesIsAskedForAgain)
{
    CompletionFixture c;
    c.type("g i", "g");
    ASSERT_EQ(c.service->requests.size(), 1u);
    EXPECT_EQ(c.line_of(0), "g");
    c.answer(0, {item("git", 0, 1)});
    ASSERT_TRUE(c.fx.view().completion_visible());

    c.fx.push("i");
    c.fx.t.run_until_parked();
    ASSERT_EQ(c.service->requests.size(), 2u);
    EXPECT_EQ(c.line_of(1), "gi");
    c.answer(1, {item("git", 0, 2)});
    c.fx.t.simulate_keystrokes(*c.fx.window, "tab");
    EXPECT_EQ(c.fx.written(), "t");
}

TEST(TerminalViewCompletion, RunningCommandsBlanksAndHistoryKeysHide)
{
    CompletionFixture c;
    // A blank line is never asked for.
    c.type("space", " ");
    EXPECT_TRUE(c.service->requests.empty());
    c.type("backspace g", "\b \bg");
    ASSERT_EQ(c.service->requests.size(), 1u);
    EXPECT_EQ(c.line_of(0), "g");
    // Output that does not come from typing asks for nothing new.
    c.fx.push("\x1b[0m");
    c.fx.t.run_until_parked();
    EXPECT_EQ(c.service->requests.size(), 1u);
    c.answer(0, {item("git", 0, 1)});
    EXPECT_TRUE(c.fx.view().completion_visible());

    // History keys hide the list; the line they bring is found again from the cursor.
    c.fx.t.simulate_keystrokes(*c.fx.window, "ctrl-n");
    EXPECT_FALSE(c.fx.view().completion_visible());

    // A command runs: the answer that arrives meanwhile is dropped, and typing asks for nothing.
    c.type("i", "i");
    const size_t before = c.service->requests.size();
    c.fx.push("\r\n\x1b]133;C\x07");
    c.fx.t.run_until_parked();
    EXPECT_EQ(c.fx.view().shell_state(), ShellState::Executing);
    c.answer(before - 1, {item("git", 0, 2)});
    EXPECT_FALSE(c.fx.view().completion_visible());
    c.type("q", "q");
    EXPECT_EQ(c.service->requests.size(), before);
}

// A command-start mark while the completion holds a typed line of its own leaves where that line begins; once the
// list is gone the next mark moves it again.
TEST(TerminalViewCompletion, ACommandStartMarkDoesNotMoveTheLineTheCompletionHolds)
{
    CompletionFixture c;
    c.type("g i", "gi");
    ASSERT_EQ(c.service->requests.size(), 1u);
    c.fx.push("\x1b]133;B\x07"); // after "$ gi": column 4
    c.fx.t.run_until_parked();
    c.type("t", "t");
    ASSERT_EQ(c.service->requests.size(), 2u);
    EXPECT_EQ(c.line_of(1), "git");

    c.fx.t.simulate_keystrokes(*c.fx.window, "escape");
    c.fx.t.run_until_parked();
    c.fx.push("\x1b]133;B\x07"); // after "$ git": column 5
    c.fx.t.run_until_parked();
    c.type("x", "x");
    ASSERT_EQ(c.service->requests.size(), 3u);
    EXPECT_EQ(c.line_of(2), "x");
}

TEST(TerminalViewCompletion, WithoutAServiceNothingIsAsked)
{
    auto shown = std::make_shared<std::vector<CompletionListProps>>();
    Fixture fx(CompletionFixture::hooks(shown));
    fx.push("$ \x1b]133;A\x07\x1b]133;B\x07");
    fx.t.simulate_keystrokes(*fx.window, "g i");
    EXPECT_EQ(fx.written(), "gi");
    fx.push("gi");
    fx.t.run_until_parked();
    EXPECT_FALSE(fx.view().completion_visible());
    EXPECT_TRUE(shown->empty());
}

} // namespace
} // namespace vh::term_ui

namespace vh::term_ui {
namespace {

TEST(TerminalViewMenu, RightClickOpensTheMenuAtThePointer)
{
    Fixture fx;
    const float cw = fx.view().grid_size().cell_width;
    auto at = [&](float column, float row) { return ui::Point{cw * (column + 0.5f), 17.f * row + 8}; };
    auto right_click = [&](ui::Point p) {
        fx.t.simulate_mouse_down(*fx.window, p, ui::MouseButton::Right);
        fx.t.simulate_mouse_up(*fx.window, p, ui::MouseButton::Right);
        for (int i = 0; i < 4; ++i) {
            fx.t.run_until_parked();
            fx.t.draw(*fx.window);
        }
    };
    auto click_item = [&](std::string_view label) {
        auto bounds = fx.t.find_text(*fx.window, label);
        ASSERT_TRUE(bounds) << label;
        fx.t.simulate_click(*fx.window, bounds->center());
        fx.t.advance_clock(std::chrono::milliseconds(500));
        fx.t.run_until_parked();
        fx.t.draw(*fx.window);
    };
    fx.push("go https://example.com/a now\r\nfile:///etc/passwd\r\n");

    right_click(at(0, 3));
    EXPECT_TRUE(fx.view().context_menu_open());
    EXPECT_EQ(fx.view().context_menu_labels(),
              (std::vector<std::string>{"Copy (disabled)", "Paste", "Select All", "Clear"}));
    fx.t.platform().write_clipboard("pasted");
    click_item("Paste");
    EXPECT_EQ(fx.written(), "pasted");
    EXPECT_FALSE(fx.view().context_menu_open());

    fx.view().runtime().set_selection(0, 1, 1, 2, 1);
    right_click(at(0, 3));
    EXPECT_EQ(fx.view().context_menu_labels().front(), "Copy");
    click_item("Copy");
    EXPECT_EQ(fx.t.platform().read_clipboard(), std::optional<std::string>("go"));

    // Over a link: opening goes through the allow-list with the tab's remote flag.
    right_click(at(8, 0));
    EXPECT_EQ(fx.view().context_menu_labels(),
              (std::vector<std::string>{"Copy", "Paste", "Select All", "Clear", "-", "Open Link", "Copy Link"}));
    if (const char* dir = std::getenv("VH_SCREENSHOT_DIR"))
        fx.t.capture_frame(*fx.window).save_png(std::string(dir) + "/terminal_context_menu.png");
    click_item("Open Link");
    EXPECT_EQ(fx.t.platform().opened_urls, (std::vector<std::string>{"https://example.com/a"}));
    right_click(at(3, 1));
    EXPECT_EQ(fx.view().context_menu_labels()[5], "Open Link (disabled)"); // a remote tab's file URL
    click_item("Copy Link");
    EXPECT_EQ(fx.t.platform().read_clipboard(), std::optional<std::string>("file:///etc/passwd"));
    EXPECT_EQ(fx.t.platform().opened_urls.size(), 1u);

    // A program that reports the mouse gets the right press and release; no menu.
    fx.push("\x1b[?1000h\x1b[?1006h");
    fx.written();
    right_click(at(2, 0));
    EXPECT_EQ(fx.written(), "\x1b[<2;3;1M\x1b[<2;3;1m");
    EXPECT_FALSE(fx.view().context_menu_open());
}

} // namespace
} // namespace vh::term_ui

namespace vh::term_ui {
namespace {

TEST(TerminalViewPointer, ClickMovesTheCursorInsideTheTypedCommand)
{
    Fixture fx;
    const float cw = fx.view().grid_size().cell_width;
    auto at = [&](float column, float row) { return ui::Point{cw * (column + 0.5f), 17.f * row + 8}; };
    fx.push("old\r\n$ \x1b]133;A\x07\x1b]133;B\x07" "echo hello");
    struct Case {
        const char* name;
        ui::Point where;
        std::string bytes;
    };
    const Case cases[] = {
        {"on the first letter of hello", at(7, 1), std::string(5 * 3, ' ')},
        {"past the end is clamped to the cursor", at(30, 1), ""},
        {"an earlier line is not the command", at(1, 0), ""},
        {"the prompt is clamped to the command start", at(0, 1), std::string(10 * 3, ' ')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fx.t.simulate_click(*fx.window, c.where);
        std::string expected;
        for (size_t i = 0; i < c.bytes.size() / 3; ++i)
            expected += "\x1b[D";
        EXPECT_EQ(fx.written(), expected);
    }
    // Application cursor mode: ESC O; a running command: no moves.
    fx.push("\x1b[?1h");
    fx.t.simulate_click(*fx.window, at(11, 1));
    EXPECT_EQ(fx.written(), "\x1bOD");
    fx.push("\r\n\x1b]133;C\x07");
    fx.t.simulate_click(*fx.window, at(2, 1));
    EXPECT_EQ(fx.written(), "");
}

} // namespace
} // namespace vh::term_ui

namespace vh::term_ui {
namespace {

// Completion end to end: an integrated bash on a real PTY, the shipped sidecar and specs, the local back end's
// context and executor.
TEST(TerminalViewLocalShell, CompletionListsAndTypesAGitSubcommand)
{
    const char* binary_dir = std::getenv("VH_BINARY_DIR");
    const auto paths = resolve_sidecar_paths(std::filesystem::path(binary_dir ? binary_dir : ".") / "app");
    if (!std::filesystem::is_regular_file(paths.runtime))
        GTEST_SKIP() << "no staged sidecar runtime at " << paths.runtime << " (run scripts/setup)";
    ui::test::TestApp t;
    LocalShellRequest request;
    request.size = TerminalSize{8, 17, 60, 10};
    request.config.shell_program = "/bin/bash";
    // The integration's marks by hand: prompt start before the prompt, command start at its end.
    request.command = "PROMPT_COMMAND='printf \"\\033]133;A\\007\"' PS1='$ \\[\\033]133;B\\007\\]' "
                      "exec /bin/bash --norc --noprofile";
    std::optional<TerminalView> started;
    {
        auto view = start_local_terminal(request, test_appearance());
        ASSERT_TRUE(view.has_value()) << view.error().to_string();
        started.emplace(std::move(*view));
    }
    started->set_completion_service(
        make_autocomplete_handler(std::make_shared<FigAutocompleteService>(paths), t->dispatcher()));
    auto shared = std::make_shared<std::optional<TerminalView>>(std::move(started));
    auto h = t.open_window<TerminalView>({500, 200}, [shared](ui::Window&, ui::App& app) {
        return app.new_entity<TerminalView>([shared] { return std::move(**shared); });
    });
    ui::Window& w = *h.window(t.app());
    auto& view = const_cast<TerminalView&>(h.root_entity()->read(t.app()));
    view.focus_handle().focus(w);
    // Generous: the sidecar's first start reads every spec under load.
    auto wait_until = [&](auto done) {
        for (int i = 0; i < 3000; ++i) {
            t.run_until_parked();
            t.draw_dirty();
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    };
    ASSERT_TRUE(wait_until([&] { return view.shell_state() == ShellState::CommandStarted; }))
        << screen_text(view.runtime());
    t.simulate_input(w, "git ch");
    // The list must answer the whole line: an echo that arrives in pieces shows the list of "git c" first, and a
    // tab on that list is refused once the line has grown (its range ends before the cursor).
    auto checkout = [&]() -> std::optional<size_t> {
        const auto& items = view.completion_items();
        for (size_t i = 0; i < items.size(); ++i)
            if (items[i].name == "checkout" && items[i].replace_end == std::string_view("git ch").size())
                return i;
        return std::nullopt;
    };
    ASSERT_TRUE(wait_until([&] { return view.completion_visible() && checkout(); })) << screen_text(view.runtime());
    while (view.completion_selected() < *checkout())
        t.simulate_keystrokes(w, "down");
    t.simulate_keystrokes(w, "tab");
    EXPECT_TRUE(wait_until([&] { return screen_text(view.runtime()).find("$ git checkout") != std::string::npos; }))
        << screen_text(view.runtime());
    EXPECT_EQ(view.accepted_suggestions().size(), 1u);
}

// A bash on a real PTY with a fake completion service, in a window of the given size: the line each request
// asks about.
struct ShellCompletion {
    ui::test::TestApp t;
    std::shared_ptr<FakeService> service = std::make_shared<FakeService>();
    std::optional<ui::WindowHandle<TerminalView>> handle;
    ui::Window* window = nullptr;

    ShellCompletion(std::string command, ui::Size size)
    {
        LocalShellRequest request;
        request.size = TerminalSize{8, 17, 80, 24};
        request.config.shell_program = "/bin/bash";
        request.command = std::move(command);
        auto view = start_local_terminal(request, test_appearance(), CompletionFixture::hooks(
                                                                         std::make_shared<std::vector<CompletionListProps>>()));
        if (!view.has_value()) {
            ADD_FAILURE() << view.error().to_string();
            return;
        }
        view->set_completion_service(fake_handler(service));
        auto shared = std::make_shared<std::optional<TerminalView>>(std::move(*view));
        handle.emplace(t.open_window<TerminalView>(size, [shared](ui::Window&, ui::App& app) {
            return app.new_entity<TerminalView>([shared] { return std::move(**shared); });
        }));
        window = handle->window(t.app());
        this->view().focus_handle().focus(*window);
    }
    TerminalView& view() { return const_cast<TerminalView&>(handle->root_entity()->read(t.app())); }
    template <class F> bool wait_until(F done)
    {
        for (int i = 0; i < 500; ++i) {
            t.run_until_parked();
            t.draw_dirty();
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    std::string screen() { return screen_text(view().runtime()); }
    // The cursor's row and the one above it, trailing blanks dropped.
    std::string cursor_rows()
    {
        const auto cursor = view().runtime().cursor_state();
        std::vector<std::string> rows;
        std::istringstream in(screen());
        for (std::string row; std::getline(in, row);)
            rows.push_back(row.substr(0, row.find_last_not_of(' ') + 1));
        if (!cursor || cursor->line < 0 || size_t(cursor->line) >= rows.size())
            return {};
        return (cursor->line > 0 ? rows[size_t(cursor->line) - 1] : "") + "\n" + rows[size_t(cursor->line)];
    }
    std::optional<std::string> last_line()
    {
        if (service->requests.empty())
            return std::nullopt;
        return autocomplete_payload_line(service->requests.back().payload);
    }
    // Types the text and waits for the request that asks about it.
    bool ask(std::string_view text)
    {
        t.simulate_input(*window, text);
        return wait_until([&] { return last_line() == std::string(text); });
    }
    // Erases the typed text and waits for the shell's prompt line to be bare again.
    bool erase(size_t n)
    {
        for (size_t i = 0; i < n; ++i)
            t.simulate_keystrokes(*window, "backspace");
        return wait_until([&] { return cursor_rows().ends_with("\n$"); });
    }
    // The window to a new size, and the shell's redraw of its prompt line for it (bash redraws on SIGWINCH) over:
    // keys typed before it would be drawn, and asked about, in the middle of that redraw.
    bool resize(ui::Size size)
    {
        t.simulate_resize(*window, size);
        t.run_until_parked();
        t.draw(*window);
        std::string before;
        int quiet = 0;
        return wait_until([&] {
            std::string now = screen();
            quiet = now == before ? quiet + 1 : 0;
            before = std::move(now);
            return quiet >= 10 && cursor_rows().ends_with("$");
        });
    }
};

// The prompt's command start survives the grid's reflow: after the window shrinks (rows go into the history) and
// grows again (they come back), the typed line is the prompt's row alone, not the output above it.
TEST(TerminalViewLocalShell, CompletionLineAfterTheWindowShrinksAndGrows)
{
    ShellCompletion c("PROMPT_COMMAND='printf \"\\033]133;A\\007\"' PS1='$ \\[\\033]133;B\\007\\]' "
                      "exec /bin/bash --norc --noprofile",
                      {800, 630});
    ASSERT_TRUE(c.handle);
    ASSERT_TRUE(c.wait_until([&] { return c.view().shell_state() == ShellState::CommandStarted; })) << c.screen();
    c.t.simulate_input(*c.window, "seq 60");
    c.t.simulate_keystrokes(*c.window, "enter");
    ASSERT_TRUE(c.wait_until([&] { return c.cursor_rows() == "60\n$"; })) << c.screen();
    ASSERT_TRUE(c.ask("git ")) << c.last_line().value_or("(no request)");
    ASSERT_TRUE(c.erase(4)) << c.screen();

    for (ui::Size size : {ui::Size{550, 350}, ui::Size{800, 630}}) {
        SCOPED_TRACE(::testing::Message() << size.width << "x" << size.height);
        ASSERT_TRUE(c.resize(size)) << c.screen();
        EXPECT_TRUE(c.ask("git ")) << c.last_line().value_or("(no request)") << "\n" << c.screen();
        ASSERT_TRUE(c.erase(4)) << c.screen();
    }
}

// A bash that sends no command-start marks (no integration): the command begins where the cursor stood at the
// line's first key, so the line is asked about from there, with the local back end's context; each new line finds
// its own start.
TEST(TerminalViewLocalShell, CompletionWithoutTheShellsMarks)
{
    ShellCompletion c("PS1='$ ' exec /bin/bash --norc --noprofile", {800, 630});
    ASSERT_TRUE(c.handle);
    ASSERT_TRUE(c.wait_until([&] { return c.cursor_rows().ends_with("\n$"); })) << c.screen();
    ASSERT_TRUE(c.ask("git ")) << c.last_line().value_or("(no request)");
    EXPECT_EQ(c.service->requests.back().context.kind, CompletionBackendKind::Local);
    EXPECT_EQ(c.view().shell_state(), ShellState::Idle);

    c.t.simulate_keystrokes(*c.window, "ctrl-c");
    ASSERT_TRUE(c.wait_until([&] { return c.cursor_rows() == "$ git ^C\n$"; })) << c.screen();
    c.t.simulate_input(*c.window, "seq 30");
    c.t.simulate_keystrokes(*c.window, "enter");
    ASSERT_TRUE(c.wait_until([&] { return c.cursor_rows() == "30\n$"; })) << c.screen();
    EXPECT_TRUE(c.ask("ls -")) << c.last_line().value_or("(no request)");
    // The window shrinks: the line is found again on the reflowed grid.
    ASSERT_TRUE(c.erase(4)) << c.screen();
    ASSERT_TRUE(c.resize({550, 350})) << c.screen();
    EXPECT_TRUE(c.ask("git ")) << c.last_line().value_or("(no request)");
    ASSERT_TRUE(c.erase(4)) << c.screen();

    // A full-screen program reading keys: what is typed there is no command line.
    c.t.simulate_input(*c.window, "printf '\\033[?1049h'; read x");
    c.t.simulate_keystrokes(*c.window, "enter");
    ASSERT_TRUE(c.wait_until([&] { return is_alt_screen_active(c.view().runtime().shared()); })) << c.screen();
    const size_t asked = c.service->requests.size();
    c.t.simulate_keystrokes(*c.window, "up"); // a history key: the line would be looked for from the cursor
    c.t.simulate_input(*c.window, "git ");
    ASSERT_TRUE(c.wait_until([&] { return c.cursor_rows().ends_with("git"); })) << c.screen();
    c.t.run_until_parked();
    EXPECT_EQ(c.service->requests.size(), asked) << c.last_line().value_or("");
}

} // namespace
} // namespace vh::term_ui

namespace vh::term_ui {
namespace {

std::string repeat(std::string_view s, size_t n)
{
    std::string out;
    for (size_t i = 0; i < n; ++i)
        out += s;
    return out;
}

TEST(TerminalViewSnippet, PlaceholdersAfterTheEchoTabAndTypingOver)
{
    CompletionFixture c; // a tab with the wake channel and a prompt at column 2
    auto& fx = c.fx;
    fx.view().run_snippet("ssh -p 22 host", {{"22", 7, 9}, {"host", 10, 14}, {std::nullopt, 0, 3}});
    EXPECT_EQ(fx.written(), "ssh -p 22 host");
    ASSERT_TRUE(fx.view().snippet_fill());
    EXPECT_EQ(fx.view().snippet_fill()->placeholders.size(), 2u);
    // Before the echo, tab waits.
    fx.t.simulate_keystrokes(*fx.window, "tab");
    EXPECT_EQ(fx.written(), "");

    // The echo: the cursor goes to the first placeholder, which is highlighted.
    fx.push("ssh -p 22 host");
    fx.t.run_until_parked();
    EXPECT_EQ(fx.written(), repeat("\x1b[D", 7));
    ASSERT_TRUE(fx.view().snippet_highlights().active);
    EXPECT_EQ(*fx.view().snippet_highlights().active, (CellRange{9, 0, 10, 0}));
    EXPECT_EQ(fx.view().snippet_highlights().others.size(), 1u);
    fx.push("\x1b[7D"); // the shell moved its cursor
    fx.t.run_until_parked();

    fx.t.simulate_keystrokes(*fx.window, "tab");
    EXPECT_EQ(fx.written(), repeat("\x1b[C", 3));
    fx.push("\x1b[3C");
    fx.t.run_until_parked();
    // Typing over the selected placeholder: to its end, delete it, then the letter.
    fx.t.simulate_keystrokes(*fx.window, "x");
    EXPECT_EQ(fx.written(), repeat("\x1b[C", 4) + repeat("\x7f", 4) + "x");
    EXPECT_TRUE(fx.view().snippet_fill()->placeholders[1].edited);
    // Shift-tab skips the edited one and goes back to the first.
    fx.t.simulate_keystrokes(*fx.window, "shift-tab");
    EXPECT_EQ(fx.written(), repeat("\x1b[D", 3));
    EXPECT_EQ(fx.view().snippet_fill()->active_index, 0u);
    // Escape ends the fill and is not sent; enter afterwards reaches the shell.
    fx.t.simulate_keystrokes(*fx.window, "escape");
    EXPECT_EQ(fx.written(), "");
    EXPECT_FALSE(fx.view().snippet_fill());
    EXPECT_FALSE(fx.view().snippet_highlights().active);
    fx.t.simulate_keystrokes(*fx.window, "enter");
    EXPECT_EQ(fx.written(), "\r");
}

TEST(TerminalViewSnippet, NoFillOnTheAlternateScreenOrWithoutPlaceholders)
{
    Fixture fx;
    fx.view().run_snippet("ls", {{"", 0, 0}});
    EXPECT_EQ(fx.written(), "ls");
    EXPECT_FALSE(fx.view().snippet_fill());
    fx.push("\x1b[?1049h");
    fx.view().run_snippet("cp a b", {{"a", 3, 4}});
    EXPECT_EQ(fx.written(), "cp a b");
    EXPECT_FALSE(fx.view().snippet_fill());
}

} // namespace
} // namespace vh::term_ui

namespace vh::term_ui {
namespace {

TEST(TerminalViewPointer, HandOverALinkWhileCtrlIsHeld)
{
    Fixture fx;
    const float cw = fx.view().grid_size().cell_width;
    fx.push("go https://example.com/a now");
    fx.t.simulate_mouse_move(*fx.window, {cw * 8.5f, 8});
    fx.t.draw(*fx.window);
    EXPECT_NE(fx.window->current_cursor(), ui::Cursor::PointingHand);
    fx.t.simulate_modifiers(*fx.window, ui::Modifiers{.control = true});
    fx.t.draw(*fx.window);
    EXPECT_EQ(fx.window->current_cursor(), ui::Cursor::PointingHand);
    fx.t.simulate_mouse_move(*fx.window, {cw * 0.5f, 8}, std::nullopt, ui::Modifiers{.control = true});
    fx.t.draw(*fx.window);
    EXPECT_NE(fx.window->current_cursor(), ui::Cursor::PointingHand);
}

} // namespace
} // namespace vh::term_ui

namespace vh::term_ui {
namespace {

// The pointer over text is the I-beam; over a link the arrow, or the hand while control is held. Output that moves
// other text under a pointer that stands still changes the shape at the next frame, without a pointer event.
TEST(TerminalViewPointer, PointerShapeFollowsTextLinksAndOutputUnderAStillPointer)
{
    Fixture fx;
    const float cw = fx.view().grid_size().cell_width;
    fx.push("plain words here");
    fx.t.simulate_mouse_move(*fx.window, {cw * 8.5f, 8});
    fx.t.draw(*fx.window);
    EXPECT_EQ(fx.window->current_cursor(), ui::Cursor::IBeam);
    // The link is printed under the still pointer.
    fx.push("\r\x1b[2Kgo https://example.com/a now");
    EXPECT_EQ(fx.window->current_cursor(), ui::Cursor::Arrow);
    fx.t.simulate_modifiers(*fx.window, ui::Modifiers{.control = true});
    fx.t.draw(*fx.window);
    EXPECT_EQ(fx.window->current_cursor(), ui::Cursor::PointingHand);
    // And cleared away again: the hand and the link's underline go.
    fx.push("\r\x1b[2Kplain words again");
    EXPECT_EQ(fx.window->current_cursor(), ui::Cursor::IBeam);
    fx.t.simulate_click(*fx.window, {cw * 8.5f, 8}, ui::Modifiers{.control = true});
    EXPECT_TRUE(fx.t.platform().opened_urls.empty());
}

// What the grid draws can change under a still pointer without output: Clear blanks it, the find bar scrolls the
// display to a match. The link under the pointer (its underline and the hand) follows at the next frame.
TEST(TerminalViewPointer, LinkUnderAStillPointerFollowsClearAndFindScrolls)
{
    Fixture fx;
    const float cw = fx.view().grid_size().cell_width;
    const ui::Point pointer{cw * 8.5f, 8};
    // Over a link the pointer is the arrow, over text the I-beam; no key or pointer event looks the link up again.
    auto hand = [&] {
        fx.t.draw(*fx.window);
        return fx.window->current_cursor() == ui::Cursor::Arrow;
    };
    // Clear keeps the cursor's line (the prompt), moved to the top, and blanks the rest.
    fx.push("go https://example.com/a now\r\n$ ");
    fx.t.simulate_mouse_move(*fx.window, pointer);
    ASSERT_TRUE(hand());
    EXPECT_TRUE(fx.window->dispatch_action(view_action::Clear{}));
    fx.t.draw(*fx.window);
    EXPECT_FALSE(hand()) << "the link stays over the blank cells Clear left";

    // The link's line scrolled out into the history, the pointer over plain text; the find bar brings it back.
    std::string lines = "go https://example.com/b now\r\n";
    for (int i = 0; i < 30; ++i)
        lines += "plain line " + std::to_string(i) + "\r\n";
    fx.push(lines);
    EXPECT_FALSE(hand());
    fx.view().open_find();
    fx.view().set_find_query("example.com/b");
    ASSERT_GT(fx.view().runtime().scroll_state().display_offset, 0u);
    fx.window->refresh();
    fx.t.draw(*fx.window);
    // The match's row is wherever the scroll put it; the pointer goes nowhere, the test only looks for it.
    const auto offset = int64_t(fx.view().runtime().scroll_state().display_offset);
    const int64_t match_row = int64_t(fx.view().find_matches().at(0).start_line) + offset;
    ASSERT_GE(match_row, 0);
    fx.t.simulate_mouse_move(*fx.window, {cw * 8.5f, 17.f * float(match_row) + 8});
    ASSERT_TRUE(hand());
    // Another query moves the display away again.
    fx.view().set_find_query("plain line 29");
    fx.window->refresh();
    fx.t.draw(*fx.window);
    EXPECT_FALSE(hand()) << "the link's old place keeps it after the find bar scrolled";
}

// Paste, raw input, a line and Clear drop the view's selection record (after Clear the old highlight would stay
// over new content and Copy would copy what is under it now) and return the display to the bottom.
TEST(TerminalView, WritesOfTheViewDropTheSelection)
{
    struct Case {
        const char* name;
        std::function<void(Fixture&)> write;
    };
    const Case cases[] = {
        { "paste", [](Fixture& fx) { fx.view().paste_text("p"); } },
        { "input", [](Fixture& fx) { fx.view().send_input("i"); } },
        { "line", [](Fixture& fx) { fx.view().send_line("l"); } },
        { "clear", [](Fixture& fx) {
             fx.t->bind_keys({ui::KeyBinding("ctrl-shift-k", std::make_unique<view_action::Clear>(), "Terminal")});
             fx.t.simulate_keystrokes(*fx.window, "ctrl-shift-k");
         } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture fx;
        std::string lines;
        for (int i = 0; i < 30; ++i)
            lines += "row " + std::to_string(i) + "\r\n";
        fx.push(lines + "hello world");
        ASSERT_TRUE(fx.view().select_word(1, 0));
        ASSERT_TRUE(fx.view().current_selection_range());
        fx.view().runtime().scroll_display(2);
        c.write(fx);
        fx.t.draw(*fx.window);
        EXPECT_FALSE(fx.view().current_selection_range());
        EXPECT_FALSE(fx.view().selection_record().range);
        EXPECT_FALSE(fx.view().runtime().has_selection());
        EXPECT_EQ(fx.view().runtime().scroll_state().display_offset, 0u);
    }
}

// Committed input-method text drops the selection, the view's and the engine's, and is written unchanged; the
// composition's range is counted in UTF-16 units; the candidates go at the cursor moved right by the range start,
// unclamped past the last column.
TEST(TerminalView, InputMethodCommitsDropTheSelectionAndCountUtf16)
{
    Fixture fx;
    fx.push("hello world\r\n$ ");
    ASSERT_TRUE(fx.view().select_word(1, 0));
    fx.t.simulate_ime_preedit(*fx.window, "日本\xf0\x9f\x98\x80");
    EXPECT_EQ(fx.view().ime_marked_range(), std::optional<ui::Utf16Range>(ui::Utf16Range{4, 4}));
    fx.t.simulate_ime_preedit(*fx.window, "日本", 1);
    EXPECT_EQ(fx.view().ime_marked_range(), std::optional<ui::Utf16Range>(ui::Utf16Range{1, 1}));
    EXPECT_EQ(fx.written(), "");
    fx.t.simulate_ime_commit(*fx.window, "日本\n");
    EXPECT_EQ(fx.written(), "日本\n");
    EXPECT_FALSE(fx.view().ime_marked_range());
    EXPECT_FALSE(fx.view().current_selection_range());
    EXPECT_FALSE(fx.view().runtime().has_selection());

    // An engine selection the view's record does not hold goes too.
    fx.view().runtime().set_selection(0, 1, 1, 5, 1);
    fx.view().commit_text_input("x");
    EXPECT_FALSE(fx.view().runtime().has_selection());
    EXPECT_EQ(fx.written(), "x");

    const TerminalSize size = fx.view().grid_size();
    auto at_cursor = fx.view().text_input_bounds(0);
    auto two_on = fx.view().text_input_bounds(2);
    ASSERT_TRUE(at_cursor && two_on);
    EXPECT_FLOAT_EQ(at_cursor->origin.x, size.cell_width * 2); // after "$ " (nothing echoes the commits)
    EXPECT_FLOAT_EQ(at_cursor->origin.y, size.cell_height * 1);
    EXPECT_FLOAT_EQ(two_on->origin.x - at_cursor->origin.x, size.cell_width * 2);
    fx.push("\r\n" + std::string(size.columns - 1, 'z'));
    auto last = fx.view().text_input_bounds(2);
    ASSERT_TRUE(last);
    EXPECT_FLOAT_EQ(last->origin.x, size.cell_width * float(size.columns - 1 + 2));
}

// A relative font size is a multiple of the window's rem size.
TEST(TerminalView, RelativeFontSizeFollowsTheWindowsRem)
{
    TerminalAppearance a = test_appearance();
    a.font_size = {1.25f, FontSize::Unit::Rems};
    Fixture fx(std::nullopt, a);
    fx.window->set_rem_size(20);
    fx.window->refresh();
    fx.t.draw(*fx.window);
    EXPECT_FLOAT_EQ(fx.view().grid_size().cell_height, 25 * a.line_height_factor);
}

} // namespace
} // namespace vh::term_ui
