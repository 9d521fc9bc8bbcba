/*
 * Sends keystrokes to a focused editor and checks which actions the key bindings dispatch in each
 * mode and what text the listeners then produce. The keystroke tests register the bindings, open a
 * window with an editor as its root, load text, focus the editor and draw the window before the
 * first key. The last test reads the key context string directly, without a window.
 */
#include "primitives/editor/editor.h"
#include "primitives/editor/editor_bindings.h"

#include "ui/app.h"
#include "ui/test/fake_platform.h"
#include "ui/test/test_app.h"

#include <gtest/gtest.h>

namespace vh::primitives {
namespace {

using ui::test::TestApp;

// Every keystroke of the table once (Enter is bound twice, by mode).
const char* const keystrokes[] = {
    "left", "right", "up", "down", "home", "end", "pageup", "pagedown", "secondary-left", "secondary-right",
    "secondary-up", "secondary-down", "secondary-home", "secondary-end", "alt-left", "alt-right", "shift-left",
    "shift-right", "shift-up", "shift-down", "shift-home", "shift-end", "secondary-shift-left", "secondary-shift-right",
    "secondary-shift-up", "secondary-shift-down", "secondary-shift-home", "secondary-shift-end", "alt-shift-left",
    "alt-shift-right", "backspace", "delete", "secondary-backspace", "secondary-delete", "alt-backspace", "alt-delete",
    "enter", "tab", "shift-tab", "secondary-z", "secondary-shift-z", "secondary-x", "secondary-c", "secondary-v",
    "secondary-a", "secondary-s",
};

struct Suffix : EditorExtension {
    // The word carries no leading space; the editor puts in the separator when it builds the
    // context.
    std::optional<std::string> key_context_suffix(const Editor&) const override { return "Sftp"; }
};

TEST(EditorViewTest, BindingsPerMode)
{
    // One more than the 46 keystrokes in the table, because of the second binding for enter.
    EXPECT_EQ(editor_key_bindings().size(), 47u);
    struct Case {
        const char* name;
        bool single_line, read_only;
        // The number of actions logged over the whole table. A null enter_action means that enter
        // must dispatch nothing in that mode.
        size_t dispatched;
        const char* enter_action;
    };
    const Case cases[] = {
        { "writable multi-line", false, false, 46, "editor::Newline" },
        { "single-line", true, false, 44, "editor::Submit" },
        { "read-only", false, true, 32, nullptr },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestApp t;
        // Each case has its own app, so bindings and logged actions do not carry over from one
        // mode to the next.
        editor_bindings(t.app());
        auto handle = t.open_window<Editor>({ 400, 300 }, [&](ui::Window&, ui::App& app) {
            return app.new_entity<Editor>([&] { return Editor(app).single_line(c.single_line).read_only(c.read_only); });
        });
        ui::Window& w = t.window(handle.id());
        (void)handle.update(t.app(), [&](Editor& e, ui::Window& win, ui::Context<Editor>& cx) {
            e.set_text("ab\ncd", cx);
            win.focus(e.focus_handle);
        });
        // Comes after the focus change and before the first key, so the keys meet an editor that
        // is both focused and laid out.
        t.draw(w);
        size_t dispatched = 0;
        for (const char* k : keystrokes) {
            // Cleared before each key, so the size added below and the enter check see the actions
            // of this key alone.
            t.clear_action_log();
            t.simulate_keystrokes(w, k);
            dispatched += t.action_log().size();
            if (std::string_view(k) == "enter") {
                if (c.enter_action)
                    EXPECT_EQ(t.action_log(), (std::vector<std::string> { c.enter_action }));
                else
                    EXPECT_TRUE(t.action_log().empty());
            }
        }
        EXPECT_EQ(dispatched, c.dispatched);
    }
}

TEST(EditorViewTest, KeysEditThroughTheListeners)
{
    TestApp t;
    editor_bindings(t.app());
    std::vector<std::string> changes;
    auto handle = t.open_window<Editor>({ 400, 300 }, [&](ui::Window&, ui::App& app) {
        return app.new_entity<Editor>([&] {
            return Editor(app).on_change([&](const std::string& text, ui::Window&, ui::App&) { changes.push_back(text); });
        });
    });
    ui::Window& w = t.window(handle.id());
    (void)handle.update(t.app(), [&](Editor& e, ui::Window& win, ui::Context<Editor>& cx) {
        e.set_text("one\ntwo", cx);
        win.focus(e.focus_handle);
    });
    t.draw(w);
    t.simulate_keystrokes(w, "secondary-a tab");
    // Select all covers both rows, so tab indents each by four spaces instead of replacing the
    // selection.
    EXPECT_EQ(changes.back(), "    one\n    two");
    // Each row's indent is its own undo step; the first row's was made last.
    t.simulate_keystrokes(w, "secondary-z");
    // A single undo therefore takes back the first row's indent and leaves the second row's.
    EXPECT_EQ(changes.back(), "one\n    two");
    t.simulate_keystrokes(w, "secondary-a secondary-c");
    EXPECT_EQ(t.platform().clipboard, "one\n    two");
    // Moving down to the end of the text first drops the selection, which backspace would
    // otherwise delete whole. The two backspaces then remove "o" and "w".
    t.simulate_keystrokes(w, "secondary-down backspace backspace");
    EXPECT_EQ(changes.back(), "one\n    t");
}

TEST(EditorViewTest, KeyContextWords)
{
    TestApp t;
    auto e = t->new_entity<Editor>([&] { return Editor(t.app()).single_line(true).read_only(true).extension(std::make_unique<Suffix>()); });
    // Both modes are switched on together to fix the order of the words: the editor's name,
    // single-line, read-only, then the extension's suffix.
    t->update_entity(e, [&](Editor& editor, ui::Context<Editor>&) { EXPECT_EQ(editor.key_context(), "Editor SingleLine ReadOnly Sftp"); });
}

} // namespace
} // namespace vh::primitives
