/*
 * Tests the single-line input from the outside: keystrokes, typed text, pointer events and input
 * method calls go in through the test app, and text, selection, clipboard and callbacks are
 * compared afterwards. Each test builds its own Fields, and the table of key cases builds one per
 * row, so no undo history or focus carries over. Offsets into the field are UTF-8 bytes, while the
 * input method handler takes UTF-16 ranges.
 */
#include "field_fixture.h"

#include "primitives/actions/key_bindings.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace vh;
using namespace vh::primitives;
using vh::primitives::test::Fields;

namespace {

bool logged(const std::vector<std::string>& log, const std::string& name)
{
    return std::find(log.begin(), log.end(), name) != log.end();
}

// Counts only bindings whose predicate is a single identifier equal to context. Bindings without a
// predicate, or with a compound one, are left out.
size_t count_in_context(const ui::Keymap& keymap, std::string_view context)
{
    size_t n = 0;
    for (const auto& b : keymap.bindings())
        if (b.predicate && b.predicate->kind == ui::KeyBindingContextPredicate::Kind::Identifier && b.predicate->identifier == context)
            ++n;
    return n;
}

} // namespace

// Every row of both tables reaches its action in its own field and not in the other one.
TEST(TextFieldBindings, EveryRowReachesItsActionOnlyInItsContext)
{
    Fields f;
    struct Table {
        std::vector<ui::KeyBinding> rows;
        bool input_context;
    };
    Table tables[] = { { single_line_input_key_bindings(), true }, { text_area_key_bindings(), false } };
    // The row counts are fixed here and again after the reinstall below, so adding or removing a
    // binding means changing both places.
    EXPECT_EQ(tables[0].rows.size(), 38u);
    EXPECT_EQ(tables[1].rows.size(), 49u);
    f.platform().clipboard = "clip";
    for (auto& table : tables) {
        // All rows share one Fields, so text and selection drift from row to row. That does no
        // harm, as only the action log is checked, not the effect of the action.
        for (const auto& row : table.rows) {
            std::string keystroke = row.keystroke.to_string();
            std::string name(row.action->name());
            SCOPED_TRACE(keystroke + " " + name);
            // Its own field.
            table.input_context ? f.focus_input() : f.focus_area();
            // Cleared after the focus change, so that the log holds only what this keystroke
            // caused.
            f.t.clear_action_log();
            f.keys(keystroke);
            EXPECT_TRUE(logged(f.t.action_log(), name));
            // The other field.
            table.input_context ? f.focus_area() : f.focus_input();
            f.t.clear_action_log();
            f.keys(keystroke);
            // The same key may well run an action of the other field, as "home" does in both; only
            // this row's action name must be missing.
            EXPECT_FALSE(logged(f.t.action_log(), name));
        }
    }
    // Applying the bindings again from an empty keymap leaves the tables once.
    f.app().clear_key_bindings();
    single_line_input_bindings(f.app());
    text_area_bindings(f.app());
    EXPECT_EQ(count_in_context(f.app().keymap(), "SingleLineInput"), 38u);
    EXPECT_EQ(count_in_context(f.app().keymap(), "TextArea"), 49u);
}

TEST(SingleLineInputField, TypingSelectingAndEditingThroughKeys)
{
    // One run of keys on a fresh field. caret and expected_selection are byte offsets, and the
    // selection excludes its end. reversed means that the caret sits at the start of the selection
    // and the anchor at its end.
    struct Case {
        const char* name;
        std::string text;
        size_t caret;
        std::string keys;
        std::string expected_text;
        ByteRange expected_selection;
        bool reversed;
    };
    // The anchor stays put while the caret crosses it: from 3, two steps left give 1 to 3
    // reversed, and three steps right then give 3 to 4 forward. The accented letter fills bytes 1
    // and 2, so one backspace from 3 removes both. reversed is compared for empty selections too:
    // a plain backspace that deletes leaves it set, while ctrl-delete and cmd-backspace leave it
    // clear.
    const Case cases[] = {
        { "select left twice", "abcdef", 3, "shift-left shift-left", "abcdef", { 1, 3 }, true },
        { "then right three times", "abcdef", 3, "shift-left shift-left shift-right shift-right shift-right", "abcdef", { 3, 4 }, false },
        { "shift-home", "abcdef", 4, "shift-home", "abcdef", { 0, 4 }, true },
        { "shift-home then shift-end", "abcdef", 4, "shift-home shift-end", "abcdef", { 4, 6 }, false },
        { "backspace an accented letter", "h\xC3\xA9llo", 3, "backspace", "hllo", { 1, 1 }, true },
        { "backspace at 0", "abc", 0, "backspace", "abc", { 0, 0 }, false },
        { "delete at the end", "abc", 3, "delete", "abc", { 3, 3 }, false },
        { "ctrl-delete a word", "foo  bar", 0, "ctrl-delete", "  bar", { 0, 0 }, false },
        { "ctrl-delete spaces", "foo  bar", 3, "ctrl-delete", "foobar", { 3, 3 }, false },
        { "alt-backspace after a space", "foo bar", 4, "alt-backspace", "foobar", { 3, 3 }, false },
        { "home collapses", "abc", 3, "shift-left home", "abc", { 0, 0 }, true },
        { "cmd-backspace", "abcdef", 4, "cmd-backspace", "ef", { 0, 0 }, false },
        { "cmd-delete", "abcdef", 2, "cmd-delete", "ab", { 2, 2 }, false },
        { "select all", "abc", 1, "ctrl-a", "abc", { 0, 3 }, false },
        { "undo and redo", "abc", 3, "backspace backspace ctrl-z ctrl-shift-z", "a", { 1, 1 }, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fields f;
        f.set_input_text(c.text);
        // Must follow set_input_text, which moves the caret to the end.
        f.input.update(f.app(), [&](SingleLineInput& v, ui::Context<SingleLineInput>&) { v.move_to(c.caret); });
        f.focus_input();
        f.keys(c.keys);
        EXPECT_EQ(f.in().text.str(), c.expected_text);
        EXPECT_EQ(f.in().selected_range, c.expected_selection);
        EXPECT_EQ(f.in().selection_reversed, c.reversed);
    }
}

TEST(SingleLineInputField, TypeClipboardSubmitAndBlur)
{
    Fields f;
    std::vector<std::string> changes, submits, blurs;
    f.input.update(f.app(), [&](SingleLineInput& v, ui::Context<SingleLineInput>&) {
        v.on_change = [&](const std::string& t, ui::Window&, ui::App&) { changes.push_back(t); };
        v.on_submit = [&](const std::string& t, ui::Window&, ui::App&) { submits.push_back(t); };
        v.on_blur = [&](const std::string& t, ui::Window&, ui::App&) { blurs.push_back(t); };
    });
    f.focus_input();
    f.t.simulate_input(*f.window, "1xy2");
    EXPECT_EQ(f.in().text.str(), "1xy2");
    // Each typed character reports its own change, although the four together make one undo entry.
    EXPECT_EQ(changes.size(), 4u);
    EXPECT_EQ(f.in().undo_stack.size(), 1u); // one typed run

    // Paste: line feeds become spaces, carriage returns stay.
    f.keys("left shift-left shift-left");
    // The keys above moved from 4 to 3 and then selected bytes 1 to 3, "xy". The paste replaces
    // them with the three bytes "a b", which puts the caret at 4.
    f.platform().clipboard = "a\nb";
    f.keys("ctrl-v");
    EXPECT_EQ(f.in().text.str(), "1a b2");
    EXPECT_EQ(f.in().caret(), 4u);
    f.platform().clipboard = "c\r\nd";
    f.keys("ctrl-v");
    EXPECT_EQ(f.in().text.str(), "1a bc\r d2");
    f.platform().clipboard = "";
    f.keys("shift-left ctrl-v");
    EXPECT_EQ(f.in().selected_range.size(), 1u); // an empty clipboard leaves the selection

    f.keys("ctrl-a ctrl-c");
    EXPECT_EQ(f.platform().clipboard, "1a bc\r d2");
    f.keys("ctrl-x");
    EXPECT_EQ(f.in().text.str(), "");
    f.keys("ctrl-z");
    EXPECT_EQ(f.in().text.str(), "1a bc\r d2");

    f.keys("enter");
    ASSERT_EQ(submits.size(), 1u);
    EXPECT_EQ(submits[0], "1a bc\r d2");
    // Submitting leaves the text in the field; clearing it is up to the callback.
    EXPECT_EQ(f.in().text.str(), "1a bc\r d2");

    f.keys("ctrl-cmd-space");
    EXPECT_EQ(f.platform().character_palettes, 1);
    EXPECT_EQ(f.in().text.str(), "1a bc\r d2");

    // Makes a selection first, so that the blur has something to collapse.
    f.keys("shift-left");
    f.focus_area();
    EXPECT_TRUE(f.in().selected_range.empty()); // collapsed onto the caret
    ASSERT_EQ(blurs.size(), 1u);
    EXPECT_FALSE(f.in().focused);
}

TEST(SingleLineInputField, MaskedFieldKeepsTheClipboardAndShowsBullets)
{
    Fields f;
    f.input.update(f.app(), [](SingleLineInput& v, ui::Context<SingleLineInput>& cx) {
        v.masked = true;
        v.set_text("secret", cx);
    });
    f.focus_input();
    f.platform().clipboard = "before";
    f.keys("ctrl-a ctrl-c");
    EXPECT_EQ(f.platform().clipboard, "before");
    // Cut must do nothing at all in a masked field: removing the text without copying it would
    // lose it.
    f.keys("ctrl-x");
    EXPECT_EQ(f.in().text.str(), "secret");
    EXPECT_EQ(f.platform().clipboard, "before");
    // The input method learns nothing of the text.
    auto* handler = f.window->input_handler();
    ASSERT_NE(handler, nullptr);
    EXPECT_TRUE(handler->is_masked());
    ui::Utf16Range adjusted;
    EXPECT_FALSE(handler->text_for_range({ 0, 6 }, &adjusted, *f.window, f.app()));
    // Paste still works.
    f.keys("end");
    // The "end" key dropped the selection left by ctrl-a; otherwise the paste would replace
    // "secret" instead of adding to it.
    f.platform().clipboard = "!";
    f.keys("ctrl-v");
    EXPECT_EQ(f.in().text.str(), "secret!");
}

TEST(SingleLineInputField, PointerSelection)
{
    Fields f;
    f.set_input_text("foo bar baz");
    f.focus_input();
    auto box = *f.t.bounds_of(*f.window, "input-box");
    // The text has 11 characters of equal width, so this is the width of one. at turns a column,
    // fractions included, into a point 10 px below the top of the box: 1.2 lies a fifth of the way
    // into the second character.
    float char_w = f.in().last_layout->width / 11;
    auto at = [&](float col) { return ui::Point { box.left() + col * char_w, box.top() + 10 }; };

    f.t.simulate_click(*f.window, at(1.2f));
    EXPECT_EQ(f.in().selected_range, (ByteRange { 1, 1 }));
    // The left half of the last character puts the caret before it.
    f.t.simulate_click(*f.window, at(10.3f));
    EXPECT_EQ(f.in().caret(), 10u);
    f.t.simulate_click(*f.window, at(10.7f));
    EXPECT_EQ(f.in().caret(), 11u);

    // The last argument is the click count: two clicks select the word under the pointer, "bar" at
    // 4 to 7, and three select the whole line.
    f.t.simulate_click(*f.window, at(5.0f), {}, 2);
    EXPECT_EQ(f.in().selected_range, (ByteRange { 4, 7 }));
    f.t.simulate_click(*f.window, at(5.0f), {}, 3);
    EXPECT_EQ(f.in().selected_range, (ByteRange { 0, 11 }));

    // A drag past the field's top selects to 0; releasing ends the drag.
    f.t.simulate_drag(*f.window, at(5.0f), { box.left() + 20, box.top() - 30 });
    // The drag ends 20 px into the line, but above the field its x no longer counts and the caret
    // goes to 0, with the anchor still at 5.
    EXPECT_EQ(f.in().selected_range, (ByteRange { 0, 5 }));
    EXPECT_FALSE(f.in().is_selecting);
    f.t.simulate_mouse_move(*f.window, at(8.0f));
    EXPECT_EQ(f.in().selected_range, (ByteRange { 0, 5 }));
}

TEST(SingleLineInputField, InputMethodCompositionAndGeometry)
{
    Fields f;
    f.set_input_text("ab");
    f.focus_input();
    f.t.simulate_ime_preedit(*f.window, "e");
    // Composed text is already part of the field's text; marked_range only records which bytes are
    // still provisional.
    EXPECT_EQ(f.in().text.str(), "abe");
    EXPECT_EQ(f.in().marked_range, (ByteRange { 2, 3 }));
    // The composition is underlined in the next frame.
    f.settle();
    ASSERT_TRUE(f.in().last_layout);
    EXPECT_FALSE(f.in().last_layout->decorations.empty());
    // The new preedit replaces the marked "e" rather than adding to it. The accented letter takes
    // two bytes but is one UTF-16 unit.
    f.t.simulate_ime_preedit(*f.window, "\xC3\xA9");
    f.t.simulate_ime_commit(*f.window, "\xC3\xA9");
    EXPECT_EQ(f.in().text.str(), "ab\xC3\xA9");
    EXPECT_FALSE(f.in().marked_range);
    f.keys("ctrl-z");
    EXPECT_TRUE(f.in().marked_range); // back into the composition, one step at a time
    // Two preedits and the commit were three separate edits, so three undos in all lead back to
    // "ab".
    f.keys("ctrl-z ctrl-z");
    EXPECT_EQ(f.in().text.str(), "ab");

    f.t.simulate_ime_preedit(*f.window, "x");
    f.t.simulate_ime_cancel(*f.window);
    EXPECT_EQ(f.in().text.str(), "ab");

    auto* h = f.window->input_handler();
    ASSERT_NE(h, nullptr);
    auto caret = h->bounds_for_range({ 2, 2 }, *f.window, f.app());
    ASSERT_TRUE(caret);
    // An empty range still gives a rectangle, with the caret's height and no width.
    EXPECT_EQ(caret->size.width, 0);
    EXPECT_GT(caret->size.height, 0);
    auto box = *f.t.bounds_of(*f.window, "input-box");
    EXPECT_EQ(h->character_index_for_point({ box.left() - 50, box.top() }, *f.window, f.app()), 0u);
    EXPECT_EQ(h->character_index_for_point({ box.right() - 1, box.top() }, *f.window, f.app()), 2u);

    // Ranges past the end or inside a surrogate pair are taken in without harm.
    f.set_input_text("a\xF0\x9F\x98\x80");
    // Fetched again because set_input_text has drawn a new frame, and the handler is registered
    // while painting.
    h = f.window->input_handler();
    // In UTF-16 the emoji takes units 1 to 3, so 2 falls between its halves. The offset moves to
    // the emoji's end, byte 5, and "z" lands behind it whole. The range 50 to 90 below is cut to
    // the end of the text, so "q" is appended.
    h->replace_and_mark_text_in_range(ui::Utf16Range { 2, 2 }, "z", std::nullopt, *f.window, f.app());
    EXPECT_EQ(f.in().text.str(), "a\xF0\x9F\x98\x80z");
    h->replace_text_in_range(ui::Utf16Range { 50, 90 }, "q", *f.window, f.app());
    EXPECT_EQ(f.in().text.str(), "a\xF0\x9F\x98\x80zq");
}

TEST(SingleLineInputField, LargePasteIsUndone)
{
    Fields f;
    f.focus_input();
    // One mebibyte must come back whole through undo and redo. Comparing sizes instead of strings
    // also keeps a failure from printing all of it.
    const size_t size = 1 << 20;
    f.platform().clipboard = std::string(size, 'a');
    f.keys("ctrl-v");
    EXPECT_EQ(f.in().text.size(), size);
    f.keys("ctrl-z");
    EXPECT_EQ(f.in().text.size(), 0u);
    f.keys("ctrl-shift-z");
    EXPECT_EQ(f.in().text.size(), size);
}
