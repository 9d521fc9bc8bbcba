// The file editor end to end: the real set-up in the harness against the reference server and the sshd fixture.
// A remote file double-clicked in the SFTP browser opens its own window, is edited and saved with its line endings
// and byte-order mark; opening it again brings the window back; a dirty window asks before closing; files the
// editor cannot take are refused with a toast; a save over a dropped connection keeps the text and the old content,
// and once the pane is connected again the same window saves. The permissions dialog opened from the file's row menu changes its mode on the server.
// Every language with a grammar colours its rows and indents on Enter in a window opened the same way.
#include "app/ssh/entries.h"
#include "app/sftp/sftp_view.h"
#include "app/sftp_editor/editor_window.h"
#include "app/tabs/tab_manager.h"
#include "app/context/app_hosts.h"
#include "app/context/app_phase.h"
#include "app/testing/app_harness.h"
#include "app/testing/file_editor.h"
#include "app/testing/journey.h"
#include "app/testing/sftp_tab.h"
#include "app/vault/vault_items.h"
#include "app/vault/vault_store.h"
#include "app/workspace/main_shell.h"
#include "primitives/editor/editor.h"
#include "vornhale_core/testing/sshd_fixture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace vh;
using namespace vh::app;
using namespace vh::app::testing;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {


class EditorJourney : public ::testing::Test {
protected:
    void SetUp() override
    {
        remote = fs::temp_directory_path() / ("editor-journey-" + Uuid::new_v4().to_string());
        fs::create_directories(remote);
    }
    void TearDown() override
    {
        std::error_code ec;
        fs::remove_all(remote, ec);
    }
    fs::path remote;
};

} // namespace

TEST_F(EditorJourney, RemoteFileOpenedEditedSavedAndClosedThroughTheBrowser)
{
    const std::string original = "\xEF\xBB\xBF#include <stdio.h>\r\n\r\nint main(void)\r\n{\r\n    return 0;\r\n}\r\n";
    write_file(remote / "main.c", original);
    write_file(remote / "blob.bin", std::string("ab\0cd", 5));
    write_file(remote / "latin.txt", "caf\xE9\n");
    write_file(remote / "second.txt", "second\n");
    ASSERT_EQ(::mkfifo((remote / "pipe").c_str(), 0600), 0);
    fs::create_directory(remote / "notes");
    write_file(remote / "notes" / "todo.txt", "keep\n");

    HarnessOptions options;
    options.sshd = true;
    AppHarness h(options);
    ASSERT_NO_FATAL_FAILURE(sign_up(h, "editoruser"));
    auto view = connect_right_pane(h);
    ASSERT_TRUE(view);
    view->update(h.app(), [&](SftpView& v, ui::Context<SftpView>& cx) { v.navigate(1, remote.string(), cx); });
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "main.c") && drawn(h, "pipe"); }, 20s, "remote folder"));

    // Double-click: a window of its own, titled with the host, the editor focused, the bytes as they are.
    std::string path = (remote / "main.c").string();
    ASSERT_NO_FATAL_FAILURE(double_click_row(h, *view, 1, "main.c"));
    ASSERT_TRUE(h.wait_until([&] { return editor_for(h.app(), path).has_value(); }, 30s, "editor window"));
    auto editor = *editor_for(h.app(), path);
    ui::Window& win = *editor.window(h.app());
    h.test_app().draw(win);
    EXPECT_EQ(win.title(), "main.c \xE2\x80\x94 fixture");
    auto text_editor = editor.root_entity()->read(h.app()).editor();
    EXPECT_EQ(text_editor.read(h.app()).text(), original);
    EXPECT_TRUE(win.is_focused(text_editor.read(h.app()).focus_handle.id()));
    size_t windows = h.app().windows().size();

    // Typing marks the window; ctrl-S saves, "Saved" shows and goes away.
    h.test_app().simulate_keystrokes(win, "ctrl-end");
    h.test_app().simulate_input(win, "/* end */");
    h.test_app().draw(win);
    EXPECT_EQ(win.title(), "\xE2\x97\x8F main.c \xE2\x80\x94 fixture");
    EXPECT_EQ(editor_status(h.app(), editor), "Unsaved");
    h.test_app().simulate_keystrokes(win, "ctrl-s");
    ASSERT_TRUE(h.wait_until([&] { return editor_status(h.app(), editor) == "Saved"; }, 30s, "saved"));
    EXPECT_EQ(read_file(remote / "main.c"), original + "/* end */");
    // The title follows in the window's next frame, which a fast build may not have drawn yet.
    EXPECT_TRUE(h.wait_until([&] { return win.title() == "main.c \xE2\x80\x94 fixture"; }, 10s, "the title without the mark"))
        << win.title();
    ASSERT_TRUE(h.wait_until([&] { return !editor_status(h.app(), editor); }, 10s, "saved status gone"));

    // Opening it again brings the same window back.
    ASSERT_NO_FATAL_FAILURE(double_click_row(h, *view, 1, "main.c"));
    h.pump_for(500ms);
    EXPECT_EQ(h.app().windows().size(), windows);
    EXPECT_EQ(editor_for(h.app(), path)->id(), editor.id());

    // Closing with unsaved changes asks; Discard closes and the server keeps the saved text.
    h.test_app().simulate_input(win, "x");
    EXPECT_FALSE(h.test_app().simulate_close_request(win));
    h.test_app().draw(win);
    ASSERT_TRUE(h.test_app().find_text(win, "Discard unsaved changes?"));
    auto discard = h.test_app().find_text(win, "Discard");
    ASSERT_TRUE(discard);
    h.test_app().simulate_click(win, discard->center());
    ASSERT_TRUE(h.wait_until([&] { return !editor_for(h.app(), path); }, 10s, "window closed"));
    EXPECT_EQ(read_file(remote / "main.c"), original + "/* end */");

    // "Permissions…" on the host's file: a bit toggled in the dialog and saved reaches the server.
    ASSERT_TRUE(h.wait_until([&] { return row_point(h, *view, 1, "main.c").has_value(); }, 20s, "row for the menu"));
    auto at = *row_point(h, *view, 1, "main.c");
    h.test_app().simulate_mouse_down(h.window(), at, ui::MouseButton::Right);
    h.test_app().simulate_mouse_up(h.window(), at, ui::MouseButton::Right);
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Permissions…"); }, 10s, "row menu"));
    h.click_text("Permissions…");
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Save permissions") && drawn(h, "-rw-r--r--"); }, 10s,
                             "permissions dialog"));
    h.click_id("perm-Write-1");
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "-rw-rw-r--"); }, 10s, "group write ticked"));
    h.click_id("perm-save");
    auto mode_on_server = [&] {
        struct stat st {};
        return ::stat((remote / "main.c").c_str(), &st) == 0 ? st.st_mode & 07777 : 0u;
    };
    ASSERT_TRUE(h.wait_until([&] { return mode_on_server() == 0664u; }, 20s, "mode changed on the server"));
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Permissions updated") && drawn(h, "1 item"); }, 10s, "success toast"));
    ASSERT_TRUE(h.wait_until([&] { return !h.find_id("permissions-dialog").has_value(); }, 10s, "dialog closed"));

    // Files the editor cannot take are refused with a toast.
    struct Refusal {
        const char* name;
        const char* message;
    } refusals[] = {
        { "blob.bin", "This file looks binary." },
        { "latin.txt", "This file isn't valid UTF-8." },
        { "pipe", "Only regular files can be edited." },
    };
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.name);
        ASSERT_NO_FATAL_FAILURE(double_click_row(h, *view, 1, r.name));
        ASSERT_TRUE(h.wait_until([&] { return drawn(h, r.message); }, 30s, "refusal toast"));
        EXPECT_FALSE(editor_for(h.app(), (remote / r.name).string()));
    }
    h.screenshot("editor-refusal-toast-dark");

    // Two files selected, the focus on one: a control-double-click on the other only toggles it and opens nothing;
    // a double click on it opens the one clicked, not the one that had the focus.
    std::string second = (remote / "second.txt").string();
    h.test_app().simulate_click(h.window(), *row_point(h, *view, 1, "second.txt"));
    h.test_app().simulate_click(h.window(), *row_point(h, *view, 1, "main.c"), ui::Modifiers { .control = true });
    h.pump_for(100ms);
    ASSERT_EQ(view->read(h.app()).pane(1).model.focus(), std::optional<std::string>(path));
    h.test_app().simulate_click(h.window(), *row_point(h, *view, 1, "second.txt"), ui::Modifiers { .control = true });
    h.test_app().simulate_click(h.window(), *row_point(h, *view, 1, "second.txt"), ui::Modifiers { .control = true }, 2);
    h.pump_for(500ms);
    EXPECT_FALSE(editor_for(h.app(), second));
    EXPECT_EQ(view->read(h.app()).pane(1).model.selection().size(), 2u);
    h.test_app().simulate_click(h.window(), *row_point(h, *view, 1, "second.txt"));
    h.test_app().simulate_click(h.window(), *row_point(h, *view, 1, "second.txt"), {}, 2);
    ASSERT_TRUE(h.wait_until([&] { return editor_for(h.app(), second).has_value(); }, 30s, "the clicked file's editor"));
    EXPECT_FALSE(editor_for(h.app(), path));

    // The connection drops before a save: the message in red, the text kept, the file as it was.
    view->update(h.app(), [&](SftpView& v, ui::Context<SftpView>& cx) { v.navigate(1, (remote / "notes").string(), cx); });
    std::string ro_path = (remote / "notes" / "todo.txt").string();
    ASSERT_NO_FATAL_FAILURE(double_click_row(h, *view, 1, "todo.txt"));
    ASSERT_TRUE(h.wait_until([&] { return editor_for(h.app(), ro_path).has_value(); }, 30s, "second editor"));
    auto ro = *editor_for(h.app(), ro_path);
    ui::Window& ro_win = *ro.window(h.app());
    h.test_app().simulate_input(ro_win, "new ");
    std::ifstream pid_file(h.sshd()->dir() / "sshd.pid");
    std::string listener;
    pid_file >> listener;
    ASSERT_FALSE(listener.empty());
    ASSERT_EQ(std::system(("pkill -TERM -P " + listener).c_str()), 0); // the fixture's per-connection processes
    h.pump_for(500ms);
    h.test_app().simulate_keystrokes(ro_win, "ctrl-s");
    ASSERT_TRUE(h.wait_until([&] { auto s = editor_status(h.app(), ro); return s && *s != "Saving\xE2\x80\xA6" && *s != "Unsaved"; },
                             30s, "save failed"));
    auto label = ro.root_entity()->read(h.app()).status_label(h.app());
    ASSERT_TRUE(label);
    EXPECT_EQ(label->tone, StatusLabel::Tone::Red) << label->text;
    EXPECT_EQ(ro.root_entity()->read(h.app()).editor().read(h.app()).text(), "new keep\n");
    EXPECT_TRUE(ro.root_entity()->read(h.app()).is_dirty(h.app()));
    EXPECT_EQ(read_file(remote / "notes" / "todo.txt"), "keep\n");

    // The pane connects again: the window saves through the new session at once.
    auto host_id = view->read(h.app()).connection(1).host_id;
    ASSERT_TRUE(host_id);
    view->update(h.app(), [&](SftpView& v, ui::Context<SftpView>& cx) {
        v.disconnect_pane(1, cx);
        v.connect_pane(1, *host_id, cx);
    });
    ASSERT_TRUE(h.wait_until([&] { return view->read(h.app()).connection(1).state.status == SftpPaneStatus::Ready; }, 30s,
                             "pane connected again"));
    h.test_app().simulate_keystrokes(ro_win, "ctrl-s");
    ASSERT_TRUE(h.wait_until([&] { return editor_status(h.app(), ro) == "Saved"; }, 30s, "saved through the new session"));
    EXPECT_EQ(read_file(remote / "notes" / "todo.txt"), "new keep\n");
    EXPECT_FALSE(ro.root_entity()->read(h.app()).is_dirty(h.app()));
    // Opened from the browser once more, the file's window comes forward.
    view->update(h.app(), [&](SftpView& v, ui::Context<SftpView>& cx) { v.navigate(1, (remote / "notes").string(), cx); });
    ASSERT_NO_FATAL_FAILURE(double_click_row(h, *view, 1, "todo.txt"));
    h.pump_for(500ms);
    EXPECT_EQ(editor_for(h.app(), ro_path)->id(), ro.id());
}

// Every language with a grammar, opened from the browser into its own window: the rows it shows are coloured, and
// Enter at the end of an indented line keeps at least that indentation.
TEST_F(EditorJourney, EveryGrammarLanguageHighlightsAndIndentsInItsWindow)
{
    struct Case {
        const char* name;
        std::string text;
        std::string indented_line;
    };
    const Case cases[] = {
        { "script.sh", "if true; then\n    echo \"hi\"\nfi\n", "    echo \"hi\"" },
        { "main.c", "#include <stdio.h>\nint main(void) {\n    int x = 42;\n    return printf(\"x\", x);\n}\n",
          "    int x = 42;" },
        { "prog.cs", "class A {\n    string s = \"x\";\n}\n", "    string s = \"x\";" },
        { "main.cpp", "int main() {\n    auto x = nullptr;\n    return 0;\n}\n", "    auto x = nullptr;" },
        { "style.css", "a {\n    color: red;\n}\n/* c */\n", "    color: red;" },
        { "mod.ex", "defmodule A do\n  def f, do: \"x\"\nend\n", "  def f, do: \"x\"" },
        { "main.go", "package main\n\nfunc main() {\n\ts := \"x\"\n\t_ = s\n}\n", "\ts := \"x\"" },
        { "page.html", "<html>\n  <body>\n    <p>hi</p>\n  </body>\n</html>\n", "  <body>" },
        { "A.java", "class A {\n    int f() {\n        int x = 1;\n        return x;\n    }\n}\n", "        int x = 1;" },
        { "app.js", "function f() {\n    const s = 'x';\n    return s;\n}\n", "    const s = 'x';" },
        { "data.json", "{\n    \"key\": \"value\",\n    \"n\": 1\n}\n", "    \"key\": \"value\"," },
        { "view.jsx", "function A() {\n    const a = <div className=\"x\">hi</div>;\n    return a;\n}\n",
          "    const a = <div className=\"x\">hi</div>;" },
        { "init.lua", "local function f()\n    local x = 'x'\n    return x\nend -- c\n", "    local x = 'x'" },
        { "rules.mk", "# c\nall: dep\n\techo hi\n", "\techo hi" },
        { "notes.md", "# Title\n\n    indented code\n", "    indented code" },
        { "inline.markdown_inline", "*em* and `code`\n  indented text\n", "  indented text" },
        { "index.php", "<?php\nfunction f() {\n    $x = 'x';\n    return $x;\n}\n", "    $x = 'x';" },
        { "run.ps1", "function F {\n    $a = 'x'\n}\n# c\n", "    $a = 'x'" },
        { "tool.py", "def f(a):\n    x = 'x'  # c\n    return x\n", "    x = 'x'  # c" },
        { "task.rb", "def f\n  x = 'x'\n  x\nend\n", "  x = 'x'" },
        { "main.rs", "fn main() {\n    let x = 42;\n    let y = true;\n}\n", "    let x = 42;" },
        { "query.sql", "SELECT (\n    a + 1\n) FROM t WHERE b = 'x';\n", "    a + 1" },
        { "app.swift", "func f() -> String {\n    let x = \"x\"\n    return x\n}\n", "    let x = \"x\"" },
        { "conf.toml", "[a]\n  key = \"x\"\n# c\n", "  key = \"x\"" },
        { "view.tsx", "function A() {\n    const a: number = <b>1</b>;\n    return a;\n}\n",
          "    const a: number = <b>1</b>;" },
        { "types.ts", "interface A {\n    b: string;\n}\n", "    b: string;" },
        { "doc.xml", "<a>\n  <b c=\"d\">\n    e\n  </b>\n</a>\n", "  <b c=\"d\">" },
        { "conf.yaml", "a:\n  key: value\n# c\n", "  key: value" },
        { "main.zig", "fn f() void {\n    const x: u8 = 1;\n    _ = x;\n}\n", "    const x: u8 = 1;" },
    };
    // One folder per file, so each row is in view when clicked.
    for (const auto& c : cases) {
        fs::create_directory(remote / c.name);
        write_file(remote / c.name / c.name, c.text);
    }

    HarnessOptions options;
    options.sshd = true;
    AppHarness h(options);
    ASSERT_NO_FATAL_FAILURE(sign_up(h, "languser"));
    auto view = connect_right_pane(h);
    ASSERT_TRUE(view);

    // Columns of leading whitespace, a tab to the next multiple of four.
    auto indent_width = [](std::string_view line) {
        size_t width = 0;
        for (char ch : line) {
            if (ch == ' ')
                ++width;
            else if (ch == '\t')
                width = (width / 4 + 1) * 4;
            else
                break;
        }
        return width;
    };

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = (remote / c.name / c.name).string();
        view->update(h.app(),
                     [&](SftpView& v, ui::Context<SftpView>& cx) { v.navigate(1, (remote / c.name).string(), cx); });
        ASSERT_NO_FATAL_FAILURE(double_click_row(h, *view, 1, c.name));
        ASSERT_TRUE(h.wait_until([&] { return editor_for(h.app(), path).has_value(); }, 30s, "editor window"));
        auto window = *editor_for(h.app(), path);
        ui::Window& win = *window.window(h.app());
        auto editor = window.root_entity()->read(h.app()).editor();
        ASSERT_EQ(editor.read(h.app()).text(), c.text);

        // (a) The shown rows carry at least one coloured span once the first highlight is in.
        auto coloured = [&] {
            h.test_app().draw(win);
            bool any = false;
            editor.update(h.app(), [&](primitives::Editor& e, ui::Context<primitives::Editor>&) {
                auto* extension = e.extension_slot().get();
                if (!extension || e.laid_out_lines.empty())
                    return;
                uint64_t start = e.laid_out_lines.front().start;
                uint64_t end = e.laid_out_lines.back().start + e.laid_out_lines.back().len;
                auto spans = extension->highlight_spans(e, e.buffer.rope, start, end);
                any = spans && !spans->empty();
            });
            return any;
        };
        EXPECT_TRUE(h.wait_until(coloured, 10s, "highlighted rows"));

        // (b) Enter at the end of the indented line: the new line starts at least as far in.
        size_t at = c.text.find(c.indented_line);
        ASSERT_NE(at, std::string::npos);
        uint64_t line_end = at + c.indented_line.size();
        editor.update(h.app(),
                      [&](primitives::Editor& e, ui::Context<primitives::Editor>& cx) { e.set_cursor(line_end, cx); });
        h.test_app().simulate_keystrokes(win, "enter");
        std::string typed = editor.read(h.app()).text();
        ASSERT_GT(typed.size(), line_end);
        ASSERT_EQ(typed[line_end], '\n') << typed;
        EXPECT_GE(indent_width(std::string_view(typed).substr(line_end + 1)), indent_width(c.indented_line)) << typed;

        // Saved, the window closes without asking.
        h.test_app().simulate_keystrokes(win, "ctrl-s");
        auto saved = [&] {
            return !window.root_entity()->read(h.app()).is_dirty(h.app()) && editor_status(h.app(), window) == "Saved";
        };
        ASSERT_TRUE(h.wait_until(saved, 30s, "saved"));
        EXPECT_EQ(read_file(remote / c.name / c.name), typed);
        EXPECT_TRUE(h.test_app().simulate_close_request(win));
        ASSERT_TRUE(h.wait_until([&] { return !editor_for(h.app(), path); }, 10s, "window closed"));
    }
}
