/*
 * Drives an editor entity inside a test app and checks what its commands and text input do to the
 * text, selection, clipboard, caret and scroll position. A fixture owns one window, one editor and
 * two logs: the edits an extension is handed and the texts the change callback is handed. A test
 * loads text, which leaves both logs empty, then runs commands inside entity updates and compares
 * the logs or the buffer. Caret timing depends on the app's test clock, which moves when a test
 * advances it.
 */
#include "primitives/editor/editor.h"

#include "ui/app.h"
#include "ui/div.h"
#include "ui/test/fake_platform.h"
#include "ui/test/test_app.h"

#include <gtest/gtest.h>

namespace vh::primitives {
namespace {

using ui::test::TestApp;

// Records every edit it is given and the text the buffer holds when it arrives.
struct Recorder : EditorExtension {
    // Borrowed from the fixture: the recorder is moved into the editor, so the results have to
    // live where the test can still read them.
    std::vector<BufferEdit>* edits;
    int* replaced;
    explicit Recorder(std::vector<BufferEdit>* e, int* r) : edits(e), replaced(r) {}
    void on_buffer_changed(Editor&, const BufferEdit& edit, ui::Window&, ui::App&) override { edits->push_back(edit); }
    void on_text_replaced(Editor&, ui::App&) override { ++*replaced; }
};

struct EditorFixture : ::testing::Test {
    TestApp t;
    // The scene is an empty div and the editor is not part of it. The window is there because
    // commands and text input take one as an argument.
    ui::WindowHandle<ui::test::Scene> scene = t.open_scene([](ui::Window&) { return ui::AnyElement(ui::div()); }, { 400, 300 });
    std::vector<BufferEdit> edits;
    int replaced = 0;
    std::vector<std::string> changes;
    // Declared after the logs because members are initialised in declaration order, and this
    // initialiser hands their addresses and this to the extension and the callback.
    ui::Entity<Editor> editor = t->new_entity<Editor>([&] {
        return Editor(t.app())
            .extension(std::make_unique<Recorder>(&edits, &replaced))
            .on_change([this](const std::string& text, ui::Window&, ui::App&) { changes.push_back(text); });
    });

    ui::Window& window() { return t.window(scene.id()); }
    template<typename F>
    void update(F&& fn)
    {
        t->update_entity(editor, [&](Editor& e, ui::Context<Editor>& cx) { fn(e, cx); });
    }
    // Takes byte offsets and writes them straight into the buffer, so none of the scrolling or
    // caret handling of set_cursor and move takes part. An anchor that differs from the head
    // leaves a selection.
    void set_text(std::string_view text, uint64_t anchor, uint64_t head)
    {
        update([&](Editor& e, ui::Context<Editor>& cx) {
            e.set_text(text, cx);
            e.buffer.anchor = anchor;
            e.buffer.head = head;
        });
    }
    void run(EditorCommand c)
    {
        update([&](Editor& e, ui::Context<Editor>& cx) { e.run(c, window(), cx); });
    }
};

// A multi-row indent hands every per-row edit to the extension in the order made; replayed on the old text they
// give the new text. The change callback runs once, with the final text.
TEST_F(EditorFixture, MultiRowIndentReachesTheExtensionEditByEdit)
{
    std::string old_text = "if x:\n  a\n  b\n  c\n";
    // The first row takes 6 bytes and the next three take 4 each, so 6..17 runs from the start of
    // row 1 to just before the line break of row 3.
    set_text(old_text, 6, 17);
    // Loading text is reported as one replacement and not as an edit, so the edit count below
    // covers the indent alone.
    EXPECT_EQ(replaced, 1);
    EXPECT_TRUE(changes.empty()); // set_text does not fire the change callback
    run(EditorCommand::Indent);
    std::string new_text = t->read(editor).text();
    EXPECT_EQ(new_text, "if x:\n      a\n      b\n      c\n");
    ASSERT_EQ(edits.size(), 3u);
    // Position-only replay: bytes no edit wrote must be the old text's, in the new text's places.
    std::string replay = old_text;
    // One flag per byte of the replay, true where an edit wrote the byte. It is spliced in the
    // same places as the replay, so the two stay equal in length.
    std::vector<bool> fresh(old_text.size(), false);
    for (const auto& e : edits) {
        // Each edit is applied to the text the earlier ones left, so the order matters. Inserting
        // four spaces has old_end equal to start and new_end four higher, which puts in four
        // question marks.
        replay.replace(size_t(e.start), size_t(e.old_end - e.start), std::string(size_t(e.new_end - e.start), '?'));
        fresh.erase(fresh.begin() + long(e.start), fresh.begin() + long(e.old_end));
        fresh.insert(fresh.begin() + long(e.start), size_t(e.new_end - e.start), true);
    }
    // Stops the test on a mismatch, because the loop below indexes both replay and flags by the
    // new text's length. Here 18 old bytes plus three times 4 make 30.
    ASSERT_EQ(replay.size(), new_text.size());
    for (size_t i = 0; i < new_text.size(); ++i)
        EXPECT_TRUE(fresh[i] || replay[i] == new_text[i]) << "byte " << i;
    EXPECT_EQ(changes, (std::vector<std::string> { new_text }));

    // Outdent alike: three removals, one change callback.
    edits.clear();
    run(EditorCommand::Outdent);
    EXPECT_EQ(edits.size(), 3u);
    // This log was not cleared, so the count is the indent's callback plus the outdent's.
    EXPECT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes.back(), old_text);
}

TEST_F(EditorFixture, ChangeCallbackSeesUndoAndRedoButNotMoves)
{
    set_text("abc", 3, 3);
    update([&](Editor& e, ui::Context<Editor>& cx) { e.replace_text_in_range(std::nullopt, "d", window(), cx); });
    // Sits between the insertion and the undo, so the undo below also shows that a caret move is
    // no undo step of its own.
    update([&](Editor& e, ui::Context<Editor>& cx) { e.move(EditorMotion::Left, false, cx); });
    EXPECT_EQ(changes, (std::vector<std::string> { "abcd" }));
    run(EditorCommand::Undo);
    run(EditorCommand::Redo);
    EXPECT_EQ(changes, (std::vector<std::string> { "abcd", "abc", "abcd" }));
    // The insertion, its undo and its redo reach the extension as one edit each; the move adds
    // none.
    EXPECT_EQ(edits.size(), 3u);
    // Nothing to delete at 0: no callback, no edit.
    update([&](Editor& e, ui::Context<Editor>& cx) { e.set_cursor(0, cx); });
    run(EditorCommand::DeleteLeft);
    EXPECT_EQ(changes.size(), 3u);
}

TEST_F(EditorFixture, ClipboardThroughThePlatform)
{
    set_text("ab\ncd", 1, 1);
    // With nothing selected, cut takes the caret's whole row together with its line break.
    run(EditorCommand::Cut);
    EXPECT_EQ(t.platform().clipboard, "ab\n");
    EXPECT_EQ(t->read(editor).text(), "cd");
    update([&](Editor& e, ui::Context<Editor>&) { e.buffer.select_all(); });
    run(EditorCommand::Copy);
    EXPECT_EQ(t.platform().clipboard, "cd");
    // Collapses the selection to the end of the text; with "cd" still selected, the paste would
    // replace it instead of adding to it.
    update([&](Editor& e, ui::Context<Editor>&) { e.buffer.set_cursor(2); });
    run(EditorCommand::Paste);
    EXPECT_EQ(t->read(editor).text(), "cdcd");
    // The caret ends up behind the pasted text: 2 plus 2 bytes.
    EXPECT_EQ(t->read(editor).buffer.head, 4u);
}

TEST_F(EditorFixture, ModesGateTheCommands)
{
    ui::Entity<Editor> ro = t->new_entity<Editor>([&] { return Editor(t.app()).read_only(true); });
    std::string submitted;
    ui::Entity<Editor> single = t->new_entity<Editor>([&] {
        return Editor(t.app()).single_line(true).on_submit([&](const std::string& text, ui::Window&, ui::App&) { submitted = text; });
    });
    t.platform().clipboard = "x\r\ny";
    t->update_entity(ro, [&](Editor& e, ui::Context<Editor>& cx) {
        // Read-only mode blocks commands and typed input, but the program can still load text
        // through set_text.
        e.set_text("abc", cx);
        // The caret goes behind the "c" so that DeleteLeft would have something to delete if the
        // mode let it through.
        e.buffer.set_cursor(3);
        for (EditorCommand c : { EditorCommand::DeleteLeft, EditorCommand::Newline, EditorCommand::Indent, EditorCommand::Cut,
                                 EditorCommand::Paste, EditorCommand::Undo })
            e.run(c, window(), cx);
        e.replace_text_in_range(std::nullopt, "z", window(), cx);
        EXPECT_EQ(e.text(), "abc");
        e.run(EditorCommand::Copy, window(), cx); // copy works read-only: the whole row
    });
    EXPECT_EQ(t.platform().clipboard, "abc");
    // The copy above overwrote the clipboard, so the text with the line break has to be put back.
    t.platform().clipboard = "x\r\ny";
    t->update_entity(single, [&](Editor& e, ui::Context<Editor>& cx) {
        e.run(EditorCommand::Paste, window(), cx);
        e.run(EditorCommand::Newline, window(), cx);
        e.run(EditorCommand::Indent, window(), cx);
        e.replace_text_in_range(std::nullopt, "\n!", window(), cx);
        // The paste loses its CR and LF and gives "xy", Newline and Indent add nothing, and the
        // typed "\n!" loses its line break and adds "!".
        EXPECT_EQ(e.text(), "xy!");
        e.run(EditorCommand::Submit, window(), cx);
    });
    EXPECT_EQ(submitted, "xy!");
}

TEST_F(EditorFixture, BlinkTogglesAndEndsWithTheEditor)
{
    set_text("abc", 0, 0);
    EXPECT_TRUE(t->read(editor).cursor_visible);
    // The caret flips on the interval, not a tick before.
    t.advance_clock(Editor::blink_interval - std::chrono::milliseconds(1));
    // Lets the work woken by the clock finish before the flag is read.
    t.run_until_parked();
    EXPECT_TRUE(t->read(editor).cursor_visible);
    t.advance_clock(std::chrono::milliseconds(1));
    t.run_until_parked();
    EXPECT_FALSE(t->read(editor).cursor_visible);
    t.advance_clock(Editor::blink_interval);
    t.run_until_parked();
    EXPECT_TRUE(t->read(editor).cursor_visible);
    t.advance_clock(Editor::blink_interval);
    t.run_until_parked();
    EXPECT_FALSE(t->read(editor).cursor_visible);
    // A move shows the caret at once and restarts the phase.
    update([&](Editor& e, ui::Context<Editor>& cx) { e.move(EditorMotion::Right, false, cx); });
    EXPECT_TRUE(t->read(editor).cursor_visible);
    // The two half steps add up to one interval counted from the move: the caret is still shown
    // after the first and hidden after the second.
    t.advance_clock(Editor::blink_interval / 2);
    t.run_until_parked();
    EXPECT_TRUE(t->read(editor).cursor_visible);
    // A selection leaves the phase alone.
    t.advance_clock(Editor::blink_interval / 2);
    t.run_until_parked();
    EXPECT_FALSE(t->read(editor).cursor_visible);
    // The true argument extends the selection. Unlike the plain move above, it leaves a hidden
    // caret hidden.
    update([&](Editor& e, ui::Context<Editor>& cx) { e.move(EditorMotion::Right, true, cx); });
    EXPECT_FALSE(t->read(editor).cursor_visible);
    // Released: the late timer finds nothing and ends quietly.
    editor = t->new_entity<Editor>([&] { return Editor(t.app()); });
    t.advance_clock(Editor::blink_interval * 3);
    t.run_until_parked();
}

TEST_F(EditorFixture, ScrollFollowsTheCursorAndPublishesMetrics)
{
    std::string text;
    // Fifty line breaks make 51 rows, since the empty row after the last break counts too.
    for (int i = 0; i < 50; ++i)
        text += "row\n";
    set_text(text, 0, 0);
    update([&](Editor& e, ui::Context<Editor>& cx) {
        // Set by hand because this editor is never drawn. The view is 100 high, which is five rows
        // of 20.
        e.bounds = { { 0, 0 }, { 300, 100 } };
        e.set_cursor(e.buffer.rope.row_to_byte(20), cx);
        // The editor scrolls just far enough to bring row 20 to the bottom edge: the row ends at
        // 21 * 20 = 420, less the view's 100 gives 320.
        EXPECT_FLOAT_EQ(e.scroll_y, 21 * 20 - 100);
        EXPECT_FLOAT_EQ(e.scroll_metrics->content_height, 51 * 20 + 80);
        EXPECT_FLOAT_EQ(e.scroll_metrics->viewport_height, 100);
        EXPECT_FLOAT_EQ(e.scroll_metrics->offset, e.scroll_y);
        // Select all does not scroll.
        e.set_cursor(0, cx);
        e.select_all(cx);
        EXPECT_FLOAT_EQ(e.scroll_y, 0);
        // The head did move to the end, far below the view, so the unchanged offset is not due to
        // a caret that stayed put.
        EXPECT_EQ(e.buffer.head, e.buffer.len());
    });
}

} // namespace
} // namespace vh::primitives
