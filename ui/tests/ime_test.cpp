/*
 * Drives a small text field through the window's text input path: typing, preedit, commit and
 * cancel. The handler interface counts in UTF-16 units while the field stores UTF-8 and keeps its
 * caret and marked range in bytes, so ranges are converted by byte_of on the way in and u16_of on
 * the way out. The view hands the field to the window in a paint callback, tied to a focus handle,
 * so the window must be focused and drawn before simulated input can arrive.
 */
#include "ui/canvas.h"
#include "ui/div.h"
#include "ui/test/test_app.h"

#include <gtest/gtest.h>

using namespace vh::ui;

namespace {

// UTF-16 offset ↔ UTF-8 byte offset over one string.
size_t byte_of(const std::string& s, size_t u16)
{
    // Steps over whole characters, taking the length from the lead byte; a four-byte character is
    // a surrogate pair and counts as two units. In "a你", unit 2 gives 1 + 3 = byte 4. A unit
    // inside a pair lands behind the character, and one past the end gives the text's length.
    size_t b = 0, u = 0;
    while (b < s.size() && u < u16) {
        auto c = static_cast<unsigned char>(s[b]);
        size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        u += len == 4 ? 2 : 1;
        b += len;
    }
    return b;
}
size_t u16_of(const std::string& s, size_t byte)
{
    // The same walk, counted the other way. A byte inside a character counts that whole character:
    // byte 2 of "a你" gives 2.
    size_t b = 0, u = 0;
    while (b < byte && b < s.size()) {
        auto c = static_cast<unsigned char>(s[b]);
        size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        u += len == 4 ? 2 : 1;
        b += len;
    }
    return u;
}

// A minimal field: text, a caret (as a UTF-8 byte range) and an optional marked byte range.
struct Field final : InputHandler {
    std::string text;
    // Byte offsets on character boundaries; equal values are a plain caret.
    size_t sel_start { 0 }, sel_end { 0 };
    std::optional<std::pair<size_t, size_t>> marked;

    std::optional<TextSelection> selected_text_range(Window&, App&) override
    {
        return TextSelection { { u16_of(text, sel_start), u16_of(text, sel_end) }, false };
    }
    std::optional<Utf16Range> marked_text_range(Window&, App&) override
    {
        if (!marked)
            return std::nullopt;
        return Utf16Range { u16_of(text, marked->first), u16_of(text, marked->second) };
    }
    std::optional<std::string> text_for_range(Utf16Range r, Utf16Range* adjusted, Window&, App&) override
    {
        if (adjusted)
            *adjusted = r;
        return text.substr(byte_of(text, r.start), byte_of(text, r.end) - byte_of(text, r.start));
    }
    void replace_text_in_range(std::optional<Utf16Range> r, std::string_view t, Window&, App&) override
    {
        // Without a range the current selection is replaced. `marked` is left alone here; only
        // unmark_text clears it.
        size_t a = r ? byte_of(text, r->start) : sel_start, b = r ? byte_of(text, r->end) : sel_end;
        text.replace(a, b - a, t);
        sel_start = sel_end = a + t.size();
    }
    void replace_and_mark_text_in_range(std::optional<Utf16Range> r, std::string_view t, std::optional<Utf16Range> sub,
                                        Window&, App&) override
    {
        size_t a = r ? byte_of(text, r->start) : sel_start, b = r ? byte_of(text, r->end) : sel_end;
        text.replace(a, b - a, t);
        marked = { a, a + t.size() };
        std::string inserted(t);
        // `sub` is relative to the inserted text, not to the field: a start of 2 in "ni", inserted
        // at byte 1, puts the caret at byte 3.
        sel_start = sel_end = a + (sub ? byte_of(inserted, sub->start) : t.size());
    }
    void unmark_text(Window&, App&) override { marked.reset(); }
    std::optional<Bounds> bounds_for_range(Utf16Range, Window&, App&) override { return Bounds { { 0, 0 }, { 1, 16 } }; }
};

struct View {
    FocusHandle focus = FocusHandle::create();
    std::shared_ptr<Field> field = std::make_shared<Field>();
    AnyElement render(Window&, Context<View>&)
    {
        return div().id("field").size(px(100)).track_focus(focus).child(
            canvas([](Bounds, Window&, App&) { return 0; },
                   [this](Bounds, int&, Window& w, App&) { w.handle_input(focus, field); }).size_full());
    }
};

} // namespace

TEST(Ime, PreeditCommitAndCancelGiveTheRightState)
{
    test::TestApp t;
    auto h = t.open_window<View>({ 100, 100 }, [](Window&, App& app) { return app.new_entity<View>([] { return View {}; }); });
    Window& w = *h.window(t.app());
    auto root = *h.root_entity();
    auto field = root.read(t.app()).field;
    root.read(t.app()).focus.focus(w);
    t.run_until_parked();
    // This frame's paint callback registers the field; without it the input below would have no
    // receiver.
    t.draw(w);

    t.simulate_input(w, "a");
    EXPECT_EQ(field->text, "a");

    t.simulate_ime_preedit(w, "ni", 2);
    EXPECT_EQ(field->text, "ani");
    ASSERT_TRUE(field->marked);
    EXPECT_EQ(*field->marked_text_range(w, t.app()), (Utf16Range { 1, 3 }));

    t.simulate_ime_commit(w, "\xE4\xBD\xA0"); // 你
    EXPECT_EQ(field->text, "a\xE4\xBD\xA0");
    EXPECT_FALSE(field->marked);
    EXPECT_EQ(field->selected_text_range(w, t.app())->range, (Utf16Range { 2, 2 })); // one UTF-16 unit
    EXPECT_EQ(field->sel_start, 4u);                                                  // three UTF-8 bytes

    t.simulate_ime_preedit(w, "hao");
    EXPECT_EQ(field->text, "a\xE4\xBD\xA0hao");
    t.simulate_ime_cancel(w);
    EXPECT_EQ(field->text, "a\xE4\xBD\xA0");
    EXPECT_FALSE(field->marked);

    // Without focus nothing reaches the field.
    w.blur();
    t.run_until_parked();
    t.simulate_input(w, "z");
    EXPECT_EQ(field->text, "a\xE4\xBD\xA0");
}
