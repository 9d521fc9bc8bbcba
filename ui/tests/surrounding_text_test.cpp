/*
 * Checks the text, caret and anchor handed to an input method from around the caret of a field. A
 * fake field supplies text, selection and composition and records the range it was asked for, so
 * the test sees both the request and the result. The one field is changed step by step, and each
 * step builds on the state left by the one before.
 */
#include "ui/surrounding_text.h"

#include "ui/input_handler.h"
#include "ui/test/test_app.h"

#include <gtest/gtest.h>

using namespace vh::ui;

namespace {

// A field over an ASCII text (one UTF-16 unit per byte) that records what the input method asked for.
struct AsciiField final : InputHandler {
    std::string text;
    TextSelection selection;
    std::optional<Utf16Range> marked;
    bool masked { false };
    // The last range requested, kept before clamping and even when the field is masked.
    std::optional<Utf16Range> asked;

    std::optional<TextSelection> selected_text_range(Window&, App&) override { return selection; }
    std::optional<Utf16Range> marked_text_range(Window&, App&) override { return marked; }
    std::optional<std::string> text_for_range(Utf16Range r, Utf16Range* adjusted, Window&, App&) override
    {
        asked = r;
        if (masked)
            return std::nullopt;
        // Clamping the end first and then the start to it keeps the range valid. For a text of 5
        // units, {3, 9} becomes {3, 5} and {7, 9} becomes {5, 5}, an empty text.
        r.end = std::min(r.end, text.size());
        r.start = std::min(r.start, r.end);
        if (adjusted)
            *adjusted = r;
        return text.substr(r.start, r.end - r.start);
    }
    // The editing calls do nothing, as this test only reads from the field.
    void replace_text_in_range(std::optional<Utf16Range>, std::string_view, Window&, App&) override {}
    void replace_and_mark_text_in_range(std::optional<Utf16Range>, std::string_view, std::optional<Utf16Range>, Window&,
                                        App&) override
    {
    }
    void unmark_text(Window&, App&) override {}
    std::optional<Bounds> bounds_for_range(Utf16Range, Window&, App&) override { return std::nullopt; }
    bool is_masked() const override { return masked; }
};

} // namespace

TEST(SurroundingText, AWindowAroundTheCaretWithoutTheComposition)
{
    test::TestApp t;
    auto h = t.open_scene([](Window&) { return AnyElement("x"); }, { 100, 100 });
    Window& w = *h.window(t.app());

    AsciiField f;
    f.text = std::string(5000, 'a') + "XYZ" + std::string(5000, 'b');
    // The caret is right after "XYZ", at 5000 + 3, with 5000 units left behind it. The checks
    // below need the reach to fit on both sides, so it may be at most 5000.
    f.selection = { { 5003, 5003 }, false };
    auto around = surrounding_text(f, w, t.app());
    ASSERT_TRUE(around);
    EXPECT_EQ(f.asked, (Utf16Range { 5003 - surrounding_text_reach, 5003 + surrounding_text_reach }));
    EXPECT_EQ(around->text.size(), 2 * surrounding_text_reach);
    EXPECT_EQ(around->cursor, surrounding_text_reach);
    EXPECT_EQ(around->text.substr(around->cursor - 3, 3), "XYZ");

    // The composing "XYZ" is left out and the caret after it moves back with it.
    f.marked = Utf16Range { 5000, 5003 };
    around = surrounding_text(f, w, t.app());
    ASSERT_TRUE(around);
    EXPECT_EQ(around->text.find('X'), std::string::npos);
    EXPECT_EQ(around->cursor, around->anchor);
    // The last 'a' before the caret and the first 'b' after it now touch, so the text on both
    // sides of the composition was joined.
    EXPECT_EQ(around->text.substr(around->cursor - 1, 2), "ab");

    // Near the start the window begins at 0.
    f.marked.reset();
    // The selection is reversed, so the caret is at its start, 2, and the anchor at its end, 4. As
    // the window begins at 0, both come back unchanged.
    f.selection = { { 2, 4 }, true };
    around = surrounding_text(f, w, t.app());
    ASSERT_TRUE(around);
    EXPECT_EQ(around->cursor, 2u);
    EXPECT_EQ(around->anchor, 4u);

    // A masked field gives the input method nothing.
    f.masked = true;
    EXPECT_FALSE(surrounding_text(f, w, t.app()));
}
