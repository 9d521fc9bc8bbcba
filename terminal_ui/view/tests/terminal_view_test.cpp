// TerminalView on the UI framework with a recording back end: bytes in, frames and bytes out.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "terminal_ui/view/terminal_view.h"
#include "ui/app.h"
#include "ui/keymap.h"
#include "ui/test/fake_platform.h"
#include "ui/test/test_app.h"

namespace vh::term_ui {
namespace {

struct Recorded {
    std::vector<std::string> writes;
    std::vector<TerminalSize> resizes;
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

private:
    std::shared_ptr<Recorded> m_r;
};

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

    Fixture()
    {
        auto runtime = create_terminal_runtime(std::make_unique<RecordingBackend>(recorded), term::Config{.history_lines = 100},
                                               TerminalSize{8, 17, 40, 10}, {}, std::nullopt);
        remote.emplace(runtime.remote_output());
        auto rt = std::make_shared<std::optional<TerminalRuntime>>(std::move(runtime));
        handle.emplace(t.open_window<TerminalView>({400, 200}, [rt](ui::Window&, ui::App& app) {
            return app.new_entity<TerminalView>([rt] { return TerminalView(std::move(**rt), test_appearance()); });
        }));
        window = handle->window(t.app());
        view().focus_handle().focus(*window);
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
    // Application cursor mode changes the arrows.
    fx.push("\x1b[?1h");
    fx.t.simulate_keystrokes(*fx.window, "up");
    EXPECT_EQ(fx.written(), "\x1bOA");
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

TEST(TerminalView, DragSelectsAndClickClears)
{
    Fixture fx;
    fx.push("abcdef");
    const float cw = fx.view().grid_size().cell_width;
    fx.t.simulate_mouse_down(*fx.window, {cw * 0.5f, 5});
    fx.t.simulate_mouse_move(*fx.window, {cw * 3.5f, 5}, ui::MouseButton::Left);
    fx.t.simulate_mouse_up(*fx.window, {cw * 3.5f, 5});
    EXPECT_EQ(fx.view().runtime().selection_text(), std::optional<std::string>("abcd"));
    fx.t.simulate_click(*fx.window, {cw * 2.5f, 5});
    EXPECT_FALSE(fx.view().runtime().selection_text().has_value());

    fx.push(" ghi\r\nnext line");
    fx.t.simulate_click(*fx.window, {cw * 8.5f, 5}, {}, 2);
    EXPECT_EQ(fx.view().runtime().selection_text(), std::optional<std::string>("ghi"));
    fx.t.simulate_click(*fx.window, {cw * 1.5f, 17 + 5}, {}, 3);
    EXPECT_EQ(fx.view().runtime().selection_text(), std::optional<std::string>("next line"));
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

// A real bash on a pseudo-terminal: typed keys reach it, and a window resize reaches `stty size`.
TEST(TerminalViewLocalShell, ResizeReachesTheShell)
{
    ui::test::TestApp t;
    LocalShellRequest request;
    request.size = TerminalSize{8, 17, 40, 10};
    request.config.shell_program = "/bin/bash";
    request.command = "exec /bin/bash --norc --noprofile";
    std::optional<TerminalView> started;
    {
        auto view = start_local_terminal(request, test_appearance());
        ASSERT_TRUE(view.has_value()) << view.error().to_string();
        started.emplace(std::move(*view));
    }
    auto shared = std::make_shared<std::optional<TerminalView>>(std::move(started));
    auto h = t.open_window<TerminalView>({400, 200}, [shared](ui::Window&, ui::App& app) {
        return app.new_entity<TerminalView>([shared] { return std::move(**shared); });
    });
    ui::Window& w = *h.window(t.app());
    auto& view = const_cast<TerminalView&>(h.root_entity()->read(t.app()));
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

TEST(TerminalViewTiming, StartupFadeWaitsForOutputOrFallback)
{
    struct Case {
        const char* name;
        bool output;
    };
    for (const Case c : {Case{"first output", true}, Case{"fallback", false}}) {
        SCOPED_TRACE(c.name);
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
    }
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
    fx.t.simulate_scroll(*fx.window, at(1, 1), {0, -17});
    EXPECT_EQ(fx.written(), "\x1b[<64;2;2M");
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
    fx.t.simulate_scroll(*fx.window, at(1, 1), {0, -17 * 3});
    EXPECT_EQ(fx.view().runtime().scroll_state().display_offset, 3u);
    fx.t.simulate_keystrokes(*fx.window, "a"); // typing returns to the bottom
    EXPECT_EQ(fx.view().runtime().scroll_state().display_offset, 0u);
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
    // No history: no bar, and a press at the right edge scrolls nothing.
    EXPECT_LT(thumb_ink(190), 10);
    fx.t.simulate_click(*fx.window, {bar_x, 4});
    EXPECT_EQ(fx.view().runtime().scroll_state().display_offset, 0u);

    std::string lines;
    for (int i = 0; i < 60; ++i)
        lines += "line " + std::to_string(i) + "\r\n";
    fx.push(lines);
    const auto history = fx.view().runtime().scroll_state().history_lines;
    ASSERT_GT(history, 40u);
    // At the bottom the thumb sits at the bottom of the bar.
    EXPECT_GT(thumb_ink(190), 20);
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

} // namespace
} // namespace vh::term_ui
