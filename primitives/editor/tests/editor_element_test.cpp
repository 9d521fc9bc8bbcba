/*
 * Drives a real Editor in a window of the test app, with simulated keys, pointer, wheel and input
 * method events. Most tests go through ElementFixture, which opens the window, sets the text and
 * draws once, because pointer positions are derived from the editor's last layout. A test then
 * sends an event, lets pending work run and draws again where the next check needs new bounds, and
 * reads the editor's buffer or scroll state. The last test instead records the paint hooks of an
 * extension.
 */
#include "primitives/editor/editor.h"
#include "primitives/editor/editor_bindings.h"
#include "primitives/editor/paint_context.h"

#include "ui/app.h"
#include "ui/div.h"
#include "ui/test/fake_platform.h"
#include "ui/test/test_app.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace vh::primitives {
namespace {

using ui::test::TestApp;

// Marks every "fn" as a keyword and every quoted run as a string.
struct WordHighlighter : Highlighter {
    // Collects the keywords in one pass and the strings in a second, so the spans come out of
    // order and are sorted by start before returning. A "fn" inside quotes gives two overlapping
    // spans.
    std::vector<HighlightSpan> highlight(std::string_view text) const override
    {
        std::vector<HighlightSpan> spans;
        for (size_t at = text.find("fn"); at != std::string_view::npos; at = text.find("fn", at + 2))
            spans.push_back({ at, at + 2, HighlightKind::Keyword });
        for (size_t at = text.find('"'); at != std::string_view::npos;) {
            size_t end = text.find('"', at + 1);
            // An unclosed quote gives no span. Without the break, the loop would go on from the
            // same position.
            if (end == std::string_view::npos)
                break;
            spans.push_back({ at, end + 1, HighlightKind::String });
            at = text.find('"', end + 1);
        }
        std::sort(spans.begin(), spans.end(), [](auto& a, auto& b) { return a.start < b.start; });
        return spans;
    }
};

// Each test calls open first, since w and the handle are set there. A test that needs a
// differently built editor must assign configure before that call, as it is read while the window
// is created.
struct ElementFixture : ::testing::Test {
    TestApp t;
    ui::WindowHandle<Editor> handle;
    ui::Window* w = nullptr;
    std::function<Editor(Editor)> configure;

    void open(std::string_view text, bool rounded = false)
    {
        editor_bindings(t.app());
        handle = t.open_window<Editor>({ 480, 200 }, [&](ui::Window&, ui::App& app) {
            return app.new_entity<Editor>([&] {
                Editor e = Editor(app).highlighter(std::make_shared<WordHighlighter>());
                if (configure)
                    return configure(std::move(e));
                return e;
            });
        });
        w = &t.window(handle.id());
        update([&](Editor& e, ui::Window& win, ui::Context<Editor>& cx) {
            e.set_text(text, cx);
            e.rounded_selection = rounded;
            win.focus(e.focus_handle);
        });
        // The draw fills in bounds, gutter width and character width, which at() needs to turn a
        // row and column into a point.
        t.draw(*w);
    }
    template<typename F>
    void update(F&& fn)
    {
        (void)handle.update(t.app(), [&](Editor& e, ui::Window& win, ui::Context<Editor>& cx) { fn(e, win, cx); });
    }
    const Editor& editor() { return t->read(*handle.root_entity()); }
    // The window point of byte column `column` on visible row `row` (monospaced text).
    ui::Point at(uint64_t row, float column)
    {
        // Reads the scroll and bounds at the time of the call, so a point must be computed anew
        // after scrolling or a new layout. The text begins 4 px right of the gutter, and the 10 px
        // put the point inside the row rather than on its top edge.
        const Editor& e = editor();
        return { e.bounds.origin.x + e.gutter_width + 4 + e.char_width * column - e.scroll_x,
                 e.bounds.origin.y + e.line_height() * float(row) + 10 - e.scroll_y };
    }
};

TEST_F(ElementFixture, TypingPairsAndEntersBetweenBrackets)
{
    open("");
    // Typing "(" also inserts ")" and leaves the caret between them, at 3.
    t.simulate_input(*w, "fn(");
    EXPECT_EQ(editor().text(), "fn()");
    EXPECT_EQ(editor().buffer.head, 3u);
    t.simulate_keystrokes(*w, "enter");
    // Enter between the brackets makes an indented row and moves the closer to a row of its own.
    // The caret lands after "fn(", the newline and four spaces: 3 + 1 + 4 = 8.
    EXPECT_EQ(editor().text(), "fn(\n    \n)");
    EXPECT_EQ(editor().buffer.head, 8u);
    // The gutter is sized for one digit; three rows are laid out.
    EXPECT_EQ(editor().laid_out_lines.size(), 3u);
    EXPECT_FLOAT_EQ(editor().gutter_width, 12 + editor().char_width + 12);
}

TEST_F(ElementFixture, ClicksPlaceAndSelect)
{
    // Row 0 holds 15 bytes and its newline, so row 1 starts at 16 and ends at 26. The offsets
    // below follow from this: column 4 of row 1 is 20, and column 3 is 19.
    open("hello world_1 x\nsecond row");
    t.simulate_click(*w, at(0, 3.2f));
    EXPECT_EQ(editor().buffer.head, 3u);
    t.simulate_click(*w, at(0, 2.6f)); // nearer the boundary after 'l'
    EXPECT_EQ(editor().buffer.head, 3u);
    // Shift keeps the anchor of the click before and moves only the head.
    t.simulate_click(*w, at(1, 4), { .shift = true });
    EXPECT_EQ(editor().buffer.anchor, 3u);
    EXPECT_EQ(editor().buffer.head, 20u);
    // A double click takes the whole word: underscore and digit belong to "world_1", bytes 6 to
    // 13. The triple click further down takes the row.
    t.simulate_click(*w, at(0, 8), {}, 2);
    EXPECT_EQ(editor().buffer.anchor, 6u);
    EXPECT_EQ(editor().buffer.head, 13u);
    t.simulate_click(*w, at(1, 2), {}, 3);
    EXPECT_EQ(editor().buffer.anchor, 16u);
    EXPECT_EQ(editor().buffer.head, 26u);
    // Left of the text (in the gutter): the row's start; below the last row: the end.
    t.simulate_click(*w, { 3, at(1, 0).y });
    EXPECT_EQ(editor().buffer.head, 16u);
    t.simulate_click(*w, { 200, 190 });
    EXPECT_EQ(editor().buffer.head, 26u);
    // A drag selects from the press to the release point.
    t.simulate_drag(*w, at(0, 1), at(1, 3));
    EXPECT_EQ(editor().buffer.anchor, 1u);
    EXPECT_EQ(editor().buffer.head, 19u);
    EXPECT_FALSE(editor().selecting);
}

// Right-click keeps a selection it lands in, moves the caret otherwise, and opens the menu at the pointer; its
// entries run the editor's own commands.
TEST_F(ElementFixture, RightClickMenu)
{
    open("alpha beta\ngamma");
    update([](Editor& e, ui::Window&, ui::Context<Editor>&) {
        e.buffer.anchor = 0;
        e.buffer.head = 5;
    });
    t.draw(*w);
    // The empty label is the separator. It counts in the entry numbers, so Select All is entry 4,
    // not 3.
    EXPECT_EQ(editor().context_menu_labels(), (std::vector<std::string> { "Cut", "Copy", "Paste", "", "Select All" }));
    int right = t.simulate_raw_press(*w, at(0, 2), ui::MouseButton::Right);
    (void)right;
    // The menu's bounds can be looked up only once the pending work has run and the changed window
    // has been drawn.
    t.run_until_parked();
    t.draw_dirty();
    EXPECT_EQ(editor().buffer.selection(), (ByteRange { 0, 5 }));
    EXPECT_TRUE(editor().context_menu_open());
    std::optional<ui::Bounds> cut = t.bounds_of(*w, "context-menu-entry#0");
    ASSERT_TRUE(cut.has_value());
    // The menu opens centred below the pointer, kept 8 px inside the window.
    EXPECT_LE(cut->left(), at(0, 2).x);
    EXPECT_GE(cut->right(), at(0, 2).x);
    EXPECT_GE(cut->left(), 8);
    EXPECT_GT(cut->top(), at(0, 2).y);
    t.simulate_click(*w, cut->center());
    t.run_until_parked();
    EXPECT_EQ(editor().text(), " beta\ngamma");
    EXPECT_EQ(t.platform().clipboard, "alpha");
    // Outside the selection: the caret moves first; Paste then puts the cut text there.
    t.advance_clock(std::chrono::seconds(1));
    t.draw_dirty();
    (void)t.simulate_raw_press(*w, at(1, 5), ui::MouseButton::Right);
    t.run_until_parked();
    t.draw_dirty();
    // After the cut, row 0 is " beta" plus its newline, 6 bytes, so column 5 of row 1 is offset
    // 11, the end of the text.
    EXPECT_EQ(editor().buffer.head, 11u);
    std::optional<ui::Bounds> paste = t.bounds_of(*w, "context-menu-entry#2");
    ASSERT_TRUE(paste.has_value());
    t.simulate_click(*w, paste->center());
    t.run_until_parked();
    EXPECT_EQ(editor().text(), " beta\ngammaalpha");
    t.advance_clock(std::chrono::seconds(1));
    t.draw_dirty();
    (void)t.simulate_raw_press(*w, at(0, 1), ui::MouseButton::Right);
    t.run_until_parked();
    t.draw_dirty();
    std::optional<ui::Bounds> all = t.bounds_of(*w, "context-menu-entry#4");
    ASSERT_TRUE(all.has_value());
    t.simulate_click(*w, all->center());
    t.run_until_parked();
    EXPECT_EQ(editor().buffer.selection(), (ByteRange { 0, editor().buffer.len() }));
}

TEST_F(ElementFixture, ReadOnlyMenuDropsCutAndPasteAndAddsTheExtensionsItems)
{
    struct Extra : EditorExtension {
        int* ran;
        explicit Extra(int* r) : ran(r) {}
        std::vector<EditorMenuItem> context_menu_items(const Editor&) const override
        {
            // The action captures a copy of the counter's pointer rather than the extension
            // itself, so running it does not depend on the extension object.
            return { EditorMenuItem { "Format", [r = ran](ui::Window&, ui::App&) { ++*r; } } };
        }
    };
    int ran = 0;
    configure = [&](Editor e) { return std::move(e).read_only(true).extension(std::make_unique<Extra>(&ran)); };
    open("abc");
    // The extension's items follow a separator of their own, which makes "Format" entry 4.
    EXPECT_EQ(editor().context_menu_labels(), (std::vector<std::string> { "Copy", "", "Select All", "", "Format" }));
    (void)t.simulate_raw_press(*w, at(0, 1), ui::MouseButton::Right);
    t.run_until_parked();
    t.draw_dirty();
    std::optional<ui::Bounds> format = t.bounds_of(*w, "context-menu-entry#4");
    ASSERT_TRUE(format.has_value());
    t.simulate_click(*w, format->center());
    t.run_until_parked();
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(editor().text(), "abc");
}

TEST_F(ElementFixture, WheelScrollsWithinTheContent)
{
    std::string text;
    for (int i = 0; i < 100; ++i)
        text += "row " + std::to_string(i) + "\n";
    open(text);
    // A negative wheel delta moves down through the text. The large positive one below would go
    // far above the top and is held at 0.
    t.simulate_scroll(*w, { 200, 100 }, { 0, -60 });
    EXPECT_FLOAT_EQ(editor().scroll_y, 60);
    EXPECT_EQ(editor().first_visible_line, 3u);
    t.simulate_scroll(*w, { 200, 100 }, { 0, 1000 });
    EXPECT_FLOAT_EQ(editor().scroll_y, 0);
    EXPECT_FLOAT_EQ(editor().scroll_metrics->offset, 0);
}

TEST_F(ElementFixture, ScrollbarStripTakesPressesOnlyWhenTheTextScrolls)
{
    std::string text;
    for (int i = 0; i < 100; ++i)
        text += "a long enough row of text " + std::to_string(i) + "\n";
    open(text);
    // The window is 480 wide, so x = 475 is in the scrollbar strip. Had the press reached the
    // text, the caret would have gone to the end of row 0 instead of staying at 0.
    t.simulate_click(*w, { 475, 15 });
    EXPECT_EQ(editor().buffer.head, 0u);
    update([&](Editor& e, ui::Window&, ui::Context<Editor>& cx) { e.on_scrollbar_drag(200, cx); });
    EXPECT_FLOAT_EQ(editor().scroll_y, 200);
    update([&](Editor& e, ui::Window&, ui::Context<Editor>& cx) { e.set_text("short", cx); });
    // With one short row there is nothing to scroll, so after this draw the same point belongs to
    // the text and the click puts the caret at the end of "short", offset 5.
    t.draw(*w);
    t.simulate_click(*w, { 475, 15 });
    EXPECT_EQ(editor().buffer.head, 5u);
}

struct DraggedChip {
    int id;
};
struct ChipPreview {
    ui::AnyElement render(ui::Window&, ui::Context<ChipPreview>&) { return ui::div().size(ui::px(10)); }
};

// Once armed, moves the focus elsewhere and takes the press.
struct FocusElsewhere : EditorExtension {
    ui::FocusHandle other;
    std::shared_ptr<bool> armed;
    FocusElsewhere(ui::FocusHandle h, std::shared_ptr<bool> a) : other(std::move(h)), armed(std::move(a)) {}
    bool on_mouse_down(Editor&, const ui::MouseDownEvent&, ui::Bounds, ui::Window& w, ui::App&) override
    {
        if (!*armed)
            return false;
        other.focus(w);
        return true;
    }
};

// A press in the editor is the editor's alone: an element around it never hears it, and the window's default
// focusing does not undo the focus an extension chose. During an application drag the editor leaves presses alone.
TEST(EditorPressTest, StopsThePressAndLeavesItToADrag)
{
    TestApp t;
    editor_bindings(t.app());
    // Collects the presses that reach the element around the editor. A press the editor handles
    // must leave it empty.
    std::vector<std::string> outer;
    ui::FocusHandle other = ui::FocusHandle::create();
    auto armed = std::make_shared<bool>(false);
    auto editor = t->new_entity<Editor>([&] { return Editor(t.app()).extension(std::make_unique<FocusElsewhere>(other, armed)); });
    auto h = t.open_scene(
        [&](ui::Window&) {
            return ui::div()
                .size_full()
                .flex()
                .on_any_mouse_down([&](const ui::MouseDownEvent&, ui::Window&, ui::App&) { outer.push_back("down"); })
                .child(ui::div().id("chip").w(ui::px(40)).h(ui::px(40)).on_drag(DraggedChip { 1 },
                    [](const DraggedChip&, ui::Point, ui::Window&, ui::App& a) {
                        return a.new_entity<ChipPreview>([] { return ChipPreview {}; });
                    }))
                .child(ui::div().id("other").w(ui::px(20)).h(ui::px(20)).track_focus(other))
                .child(ui::div().flex().flex_col().w(ui::px(300)).h(ui::px(120)).child(ui::view_element(ui::AnyView(editor))));
        },
        { 400, 140 });
    ui::Window& w = *h.window(t.app());
    editor.update(t.app(), [&](Editor& e, ui::Context<Editor>& cx) { e.set_text("alpha beta\ngamma", cx); });
    t.draw(w);
    const Editor& e = t->read(editor);
    // Column 7.2 rounds to 7, which is the offset the clicks at this point should give.
    const ui::Point in_text { e.bounds.origin.x + e.gutter_width + 4 + e.char_width * 7.2f, e.bounds.origin.y + 10 };

    t.simulate_click(w, in_text);
    EXPECT_EQ(t->read(editor).buffer.head, 7u);
    EXPECT_TRUE(outer.empty());
    t.simulate_click(w, { 10, 10 }); // beside the editor the press goes on as usual
    EXPECT_EQ(outer.size(), 1u);
    outer.clear();

    // A chip dragged over the editor: a right press there neither moves the caret nor opens the menu.
    t.simulate_mouse_down(w, { 10, 10 });
    // The drag has to begin on the chip, so the pointer first moves a little within its 40 px and
    // only then over the editor.
    t.simulate_mouse_move(w, { 30, 20 }, ui::MouseButton::Left);
    t.simulate_mouse_move(w, in_text, ui::MouseButton::Left);
    ASSERT_TRUE(w.has_active_drag());
    // Three columns right and one row down is past the end of "gamma". Had the editor taken the
    // press, the caret would be at 16, so the unchanged 7 shows that it did not.
    const ui::Point elsewhere { in_text.x + e.char_width * 3, in_text.y + e.line_height() };
    t.simulate_mouse_down(w, elsewhere, ui::MouseButton::Right);
    t.run_until_parked();
    t.draw_dirty();
    EXPECT_EQ(t->read(editor).buffer.head, 7u);
    EXPECT_FALSE(t->read(editor).context_menu_open());
    t.simulate_mouse_up(w, elsewhere, ui::MouseButton::Right);
    t.simulate_mouse_up(w, elsewhere);
    EXPECT_FALSE(w.has_active_drag());
    EXPECT_EQ(outer.size(), 2u); // the press on the chip and the right press, which the editor left alone
    outer.clear();

    // The extension that takes the press keeps the focus where it put it.
    *armed = true;
    t.simulate_click(w, in_text);
    EXPECT_TRUE(other.is_focused(w));
    EXPECT_TRUE(outer.empty());
}

TEST_F(ElementFixture, CompositionThroughTheInputMethod)
{
    open("a\xF0\x9F\x98\x80" "b");
    // The emoji takes 4 bytes, so offset 5 lies between it and "b".
    update([&](Editor& e, ui::Window&, ui::Context<Editor>&) { e.buffer.set_cursor(5); });
    t.simulate_ime_preedit(*w, "ni");
    EXPECT_EQ(editor().text(), "a\xF0\x9F\x98\x80" "nib");
    EXPECT_EQ(editor().buffer.marked_range, (ByteRange { 5, 7 }));
    // A new preedit replaces the marked text instead of adding to it, so the range grows from 5..7
    // to 5..8. The commit then puts the 3 bytes of 日 in its place and leaves the caret at 8.
    t.simulate_ime_preedit(*w, "nih");
    EXPECT_EQ(editor().buffer.marked_range, (ByteRange { 5, 8 }));
    t.simulate_ime_commit(*w, "日");
    EXPECT_EQ(editor().text(), "a\xF0\x9F\x98\x80日b");
    EXPECT_EQ(editor().buffer.marked_range, std::nullopt);
    EXPECT_EQ(editor().buffer.head, 8u);
    // A bracket committed while nothing is marked pairs as typed.
    t.simulate_ime_commit(*w, "(");
    // No ")" is added here, where "b" follows the caret, unlike the bracket typed at the end of
    // the text in the first test.
    EXPECT_EQ(editor().text(), "a\xF0\x9F\x98\x80日(b");
}

TEST_F(ElementFixture, PaintsTheEditor)
{
    open("fn main() {\n    let s = \"text\";\n    let n = 42;\n}\n", true);
    update([&](Editor& e, ui::Window&, ui::Context<Editor>&) {
        // Selects from "let" on the second row up to the "n" on the third, so the rounded
        // selection is painted across two rows of different length.
        e.buffer.anchor = 16;
        e.buffer.head = 40;
    });
    t.draw(*w);
    ui::test::Image frame = t.capture_frame(*w);
    EXPECT_GT(frame.width, 0);
    // The picture is saved only when the variable names a directory, so an ordinary run writes no
    // file.
    if (const char* dir = std::getenv("VH_EDITOR_SCREENSHOT_DIR")) {
        EXPECT_TRUE(frame.save_png(std::string(dir) + "/editor.png"));
    }
}

} // namespace
} // namespace vh::primitives

namespace vh::primitives {
namespace {

// The paint hooks run in order with this frame's rows; the extension is lent out, so it cannot reach itself.
TEST(EditorPaintHooksTest, HooksSeeTheLaidOutRows)
{
    struct Hooks : EditorExtension {
        std::vector<std::string>* calls;
        explicit Hooks(std::vector<std::string>* c) : calls(c) {}
        float extra_gutter_width(const Editor&) const override { return 10; }
        void paint_text_background(const Editor&, const EditorPaintContext& cx, ui::App&) override
        {
            std::string second = cx.line_starts.size() > 1 ? std::to_string(cx.line_starts[1]) : "-";
            // The expected "2 3" means two rows, the second starting at byte 3, after "ab" and the
            // newline.
            calls->push_back("background " + std::to_string(cx.lines.size()) + " " + second);
        }
        void paint_gutter(const Editor& e, const EditorPaintContext& cx, ui::App&) override
        {
            // The expected 0 is has_extension() seen from within the hook: the editor does not
            // hold the extension while it paints.
            calls->push_back("gutter " + std::to_string(int(cx.extra_gutter_width)) + " "
                             + std::to_string(e.has_extension()));
        }
        void paint_overlay(const Editor&, const EditorPaintContext&, ui::App&) override { calls->push_back("overlay"); }
    };
    // Declared ahead of the app so that it is destroyed after it: the extension inside the editor
    // keeps a raw pointer to this vector.
    std::vector<std::string> calls;
    ui::test::TestApp t;
    auto handle = t.open_window<Editor>({ 300, 100 }, [&](ui::Window&, ui::App& app) {
        return app.new_entity<Editor>([&] { return Editor(app).extension(std::make_unique<Hooks>(&calls)); });
    });
    (void)handle.update(t.app(), [&](Editor& e, ui::Window&, ui::Context<Editor>& cx) { e.set_text("ab\ncd", cx); });
    // Drops anything recorded while the window was opened and the text set, so that the comparison
    // covers a single draw.
    calls.clear();
    t.draw(t.window(handle.id()));
    EXPECT_EQ(calls, (std::vector<std::string> { "background 2 3", "gutter 10 0", "overlay" }));
}

} // namespace
} // namespace vh::primitives
