#include "field_fixture.h"

#include "primitives/text/text_area_element.h"

#include <gtest/gtest.h>

using namespace vh;
using namespace vh::primitives;
using vh::primitives::test::Fields;

namespace {

void place(Fields& f, size_t caret)
{
    f.area.update(f.app(), [&](TextArea& v, ui::Context<TextArea>& cx) {
        v.move_to(caret);
        cx.notify();
    });
    f.settle();
}

} // namespace

TEST(TextAreaField, GoalXSurvivesShortLines)
{
    struct Case {
        const char* name;
        std::string keys;
        size_t expected;
    };
    const Case cases[] = {
        { "one down: end of the short line", "down", 13 },
        { "two downs: back at column 8", "down down", 22 },
        { "left and right forget the goal", "down left right down", 16 },
        { "up from the first line goes to 0", "up", 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fields f;
        f.area.update(f.app(), [](TextArea& v, ui::Context<TextArea>&) { v.soft_wrap = false; });
        f.set_area_text("abcdefghij\nab\nabcdefghij");
        place(f, 8);
        f.focus_area();
        f.keys(c.keys);
        EXPECT_EQ(f.ta().caret(), c.expected);
    }
}

TEST(TextAreaField, VerticalMovesAtTheEdgesAndWithSelections)
{
    Fields f;
    f.set_area_text("abcdefghij\nabcdefghij");
    f.focus_area();
    place(f, 15);
    f.keys("down");
    EXPECT_EQ(f.ta().caret(), 21u); // the last line goes to the end
    f.area.update(f.app(), [](TextArea& v, ui::Context<TextArea>&) {
        v.move_to(3);
        v.select_to(7);
    });
    f.keys("up");
    EXPECT_EQ(f.ta().selected_range, (ByteRange { 3, 3 }));
    f.area.update(f.app(), [](TextArea& v, ui::Context<TextArea>&) {
        v.move_to(3);
        v.select_to(7);
    });
    f.keys("down");
    EXPECT_EQ(f.ta().selected_range, (ByteRange { 7, 7 }));
    place(f, 5);
    f.keys("shift-up");
    EXPECT_EQ(f.ta().selected_range, (ByteRange { 0, 5 }));
    EXPECT_TRUE(f.ta().selection_reversed);

    // Empty text: Down changes nothing; the placeholder is not part of the geometry.
    f.area.update(f.app(), [](TextArea& v, ui::Context<TextArea>&) { v.placeholder = "two\nlines"; });
    f.set_area_text("");
    EXPECT_EQ(f.ta().visual_lines->size(), 1u);
    EXPECT_EQ(f.ta().placeholder_lines->size(), 2u);
    f.keys("down down");
    EXPECT_EQ(f.ta().caret(), 0u);
}

TEST(TextAreaField, PageMovesAndScrollToCaret)
{
    Fields f(10); // 10 rows of 19.2 px
    f.area.update(f.app(), [](TextArea& v, ui::Context<TextArea>&) { v.soft_wrap = false; });
    std::string text;
    for (int i = 0; i < 100; ++i)
        text += "line" + std::to_string(100 + i) + (i < 99 ? "\n" : "");
    f.set_area_text(text);
    // set_text leaves the caret at the end and scrolls back to the top; the next frame follows the caret.
    f.focus_area();
    const auto& lines = *f.ta().visual_lines;
    ASSERT_EQ(lines.size(), 101u);
    float lh = *f.ta().line_height;
    // The caret line (the last line of text, not the empty one after it) sits 2 px above the bottom.
    EXPECT_FLOAT_EQ(f.ta().scroll_y, lines[99].top + lh - (f.ta().last_bounds->size.height - 2));

    f.keys("cmd-up");
    EXPECT_EQ(f.ta().caret(), 0u);
    EXPECT_EQ(f.ta().scroll_y, 0);
    f.keys("pagedown");
    EXPECT_EQ(f.ta().caret(), lines[10].start);
    f.keys("pagedown");
    EXPECT_EQ(f.ta().caret(), lines[20].start);
    EXPECT_GT(f.ta().scroll_y, 0);
    f.keys("pageup pageup");
    EXPECT_EQ(f.ta().caret(), 0u);
    f.keys("pageup");
    EXPECT_EQ(f.ta().caret(), 0u);

    // The wheel scrolls within the content and stops at its ends.
    f.t.simulate_scroll(*f.window, f.ta().last_bounds->center(), { 0, 50 });
    EXPECT_EQ(f.ta().scroll_y, 0);
    f.t.simulate_scroll(*f.window, f.ta().last_bounds->center(), { 0, -100000 });
    EXPECT_FLOAT_EQ(f.ta().scroll_y, f.ta().scroll_metrics->max_offset());
}

TEST(TextAreaField, WrappingAndLineMoves)
{
    Fields f;
    std::string words;
    for (int i = 0; i < 12; ++i)
        words += "word" + std::to_string(i) + " ";
    f.set_area_text(words + "\nshort");
    const auto& lines = *f.ta().visual_lines;
    ASSERT_GT(lines.size(), 3u); // the first hard line wraps
    EXPECT_EQ(lines[0].end, lines[1].start);
    EXPECT_EQ(lines.back().start, f.ta().text.size()); // the empty line after the text
    f.focus_area();
    place(f, lines[1].start + 2);
    f.keys("home");
    EXPECT_EQ(f.ta().caret(), lines[1].start);
    f.keys("end");
    EXPECT_EQ(f.ta().caret(), lines[1].end);
    f.keys("end");
    EXPECT_EQ(f.ta().caret(), lines[2].end);
}

TEST(TextAreaField, EditingKeysAndCallbacks)
{
    Fields f;
    std::vector<std::string> changes, submits;
    f.area.update(f.app(), [&](TextArea& v, ui::Context<TextArea>&) {
        v.on_change = [&](const std::string& t, ui::Window&, ui::App&) { changes.push_back(t); };
        v.on_submit = [&](const std::string& t, ui::Window&, ui::App&) { submits.push_back(t); };
    });
    f.set_area_text("abcd");
    f.focus_area();
    f.area.update(f.app(), [](TextArea& v, ui::Context<TextArea>&) {
        v.move_to(1);
        v.select_to(3);
    });
    f.keys("enter");
    EXPECT_EQ(f.ta().text.str(), "a\nd");
    EXPECT_EQ(f.ta().caret(), 2u);
    ASSERT_FALSE(changes.empty());
    EXPECT_EQ(changes.back(), "a\nd");
    f.keys("shift-enter");
    ASSERT_EQ(submits.size(), 1u);
    EXPECT_EQ(f.ta().text.str(), "a\nd");

    f.platform().clipboard = "x\r\ny";
    f.keys("ctrl-v");
    EXPECT_EQ(f.ta().text.str(), "a\nx\r\nyd");
    f.keys("cmd-delete"); // to the end of the visual line
    EXPECT_EQ(f.ta().text.str(), "a\nx\r\ny");
    f.keys("cmd-delete"); // at the end: nothing
    EXPECT_EQ(f.ta().text.str(), "a\nx\r\ny");
    f.keys("cmd-backspace");
    EXPECT_EQ(f.ta().text.str(), "a\nx\r\n");
    f.keys("cmd-backspace"); // right after a line feed: nothing
    EXPECT_EQ(f.ta().text.str(), "a\nx\r\n");
    f.keys("ctrl-z ctrl-z ctrl-z ctrl-z");
    EXPECT_EQ(f.ta().text.str(), "abcd");

    // Typed text runs and line feeds through the input handler.
    f.keys("cmd-down");
    f.t.simulate_input(*f.window, "ef");
    EXPECT_EQ(f.ta().text.str(), "abcdef");
    EXPECT_EQ(f.ta().undo_stack.size(), 1u);
    auto* h = f.window->input_handler();
    ASSERT_NE(h, nullptr);
    h->replace_text_in_range(std::nullopt, "\n", *f.window, f.app());
    EXPECT_EQ(f.ta().last_edit_kind, EditKind::Newline);
}

TEST(TextAreaField, InputMethodOnTheTextArea)
{
    Fields f;
    f.set_area_text("line one\nline two");
    f.focus_area();
    f.t.simulate_ime_preedit(*f.window, "\xE3\x81\x8B", 1);
    EXPECT_EQ(f.ta().marked_range, (ByteRange { 17, 20 }));
    f.settle();
    f.t.simulate_ime_commit(*f.window, "\xE5\xAE\xB6");
    EXPECT_EQ(f.ta().text.str(), "line one\nline two\xE5\xAE\xB6");
    EXPECT_FALSE(f.ta().marked_range);
    f.keys("ctrl-z ctrl-z");
    EXPECT_EQ(f.ta().text.str(), "line one\nline two");

    auto* h = f.window->input_handler();
    ASSERT_NE(h, nullptr);
    const auto& lines = *f.ta().visual_lines;
    auto origin = f.ta().last_bounds->origin;
    // A range over the two lines: one rectangle from the first line's top to the second's bottom.
    auto b = h->bounds_for_range({ 6, 12 }, *f.window, f.app());
    ASSERT_TRUE(b);
    EXPECT_FLOAT_EQ(b->top(), origin.y + lines[0].top);
    EXPECT_FLOAT_EQ(b->bottom(), origin.y + lines[1].top + lines[1].height);
    EXPECT_EQ(h->character_index_for_point({ origin.x + 1, origin.y - 40 }, *f.window, f.app()), 0u);
    EXPECT_EQ(h->character_index_for_point({ origin.x + 1, origin.y + 400 }, *f.window, f.app()), 17u);
    // Past the end and inside a surrogate pair.
    h->replace_text_in_range(ui::Utf16Range { 500, 600 }, "\xF0\x9F\x98\x80", *f.window, f.app());
    h->replace_and_mark_text_in_range(ui::Utf16Range { 18, 18 }, "q", std::nullopt, *f.window, f.app());
    EXPECT_EQ(f.ta().text.str(), "line one\nline two\xF0\x9F\x98\x80q");
}

TEST(TextAreaField, ReleasedWhileItsBlinkSleeps)
{
    auto f = std::make_unique<Fields>();
    f->focus_area();
    // Drop the window's views: the blink task wakes, finds nothing and ends.
    f->window->remove_window();
    f->input = {};
    f->area = {};
    f->t.run_until_parked();
    f->t.advance_clock(std::chrono::seconds(2));
    f->t.run_until_parked();
}

// After any edit the reused layout has exactly the lines a fresh layout of the new text has.
TEST(TextAreaLayoutCache, IncrementalUpdatesMatchAFreshLayout)
{
    ui::test::TestApp t;
    TextAreaLayoutStyle style { ui::Font { .family = "monospace", .features = {}, .fallbacks = {} }, 14, ui::Hsla { 0, 0, 0, 1 }, 120 };
    const float lh = 16.8f;
    std::string text = "alpha beta gamma delta epsilon zeta eta theta\n\nshort\nwrapping line with many words in it to wrap\nend";
    for (int i = 0; i < 4; ++i) // long lines that wrap many times: edits far into them reuse their first segments
        text += "\nlorem ipsum dolor sit amet consectetur adipiscing elit sed do eiusmod tempor incididunt ut labore";
    TextAreaLayout reused;
    reused.update(SharedText(text), std::nullopt, style, lh);
    uint32_t seed = 12345;
    auto next = [&] {
        seed = seed * 1103515245 + 12345;
        return (seed >> 8) % 1000;
    };
    const char* inserts[] = { "x", "\n", "two words ", "\n\n", "é", "" };
    for (int i = 0; i < 200; ++i) {
        SCOPED_TRACE(i);
        size_t at = text.empty() ? 0 : next() % (text.size() + 1);
        while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80)
            ++at;
        size_t del = std::min<size_t>(next() % 6, text.size() - at);
        while (at + del < text.size() && (static_cast<unsigned char>(text[at + del]) & 0xC0) == 0x80)
            ++del;
        text.replace(at, del, inserts[next() % std::size(inserts)]);
        std::optional<ByteRange> marked;
        if (i % 7 == 3 && !text.empty())
            marked = ByteRange { std::min(at, text.size()), std::min(at + 1, text.size()) };
        auto got = reused.update(SharedText(text), marked, style, lh);
        TextAreaLayout fresh;
        auto want = fresh.update(SharedText(text), marked, style, lh);
        ASSERT_EQ(got->size(), want->size());
        for (size_t k = 0; k < got->size(); ++k) {
            EXPECT_EQ((*got)[k].start, (*want)[k].start) << k;
            EXPECT_EQ((*got)[k].end, (*want)[k].end) << k;
            EXPECT_FLOAT_EQ((*got)[k].top, (*want)[k].top) << k;
            EXPECT_EQ((*got)[k].layout->decorations.size(), (*want)[k].layout->decorations.size()) << k;
        }
    }
}

TEST(TextAreaField, SelectionRowsAndLineBreakMarkers)
{
    Fields f;
    f.set_area_text("a\nb");
    f.focus_area();
    auto rows_for = [&](size_t anchor, size_t caret) {
        f.area.update(f.app(), [&](TextArea& v, ui::Context<TextArea>&) {
            v.move_to(anchor);
            v.select_to(caret);
        });
        f.settle();
        return text_area_selection_rows(f.ta(), f.ta().last_bounds->origin, f.ta().last_bounds->size.height);
    };
    const auto& lines = *f.ta().visual_lines;
    float origin_x = f.ta().last_bounds->left();
    float n = 0.3f * lines[0].height;
    float a_width = lines[0].layout->width;

    // Only the line break, caret before it: a box N wide right after "a".
    auto rows = rows_for(2, 1);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_FLOAT_EQ(rows[0].left, origin_x + a_width);
    EXPECT_FLOAT_EQ(rows[0].right, origin_x + a_width + n);
    // Caret after it: a bar from 2 to 4 px right of the start of the second line.
    rows = rows_for(1, 2);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_FLOAT_EQ(rows[0].left, origin_x + 2);
    EXPECT_FLOAT_EQ(rows[0].right, origin_x + 4);
    EXPECT_FLOAT_EQ(rows[0].top, f.ta().last_bounds->top() + lines[1].top);

    // Across an empty line: full lines reach N past their width, the empty line shows a box N wide.
    f.set_area_text("ab\n\ncd");
    f.focus_area();
    rows = rows_for(1, 6);
    ASSERT_EQ(rows.size(), 3u);
    const auto& l2 = *f.ta().visual_lines;
    EXPECT_FLOAT_EQ(rows[0].right, origin_x + l2[0].layout->width + 0.3f * l2[0].height);
    EXPECT_FLOAT_EQ(rows[1].left, origin_x);
    EXPECT_FLOAT_EQ(rows[1].right, origin_x + 0.3f * l2[1].height);
}

TEST(TextAreaField, WheelAtItsLimitReachesTheOuterScroller)
{
    ui::test::TestApp t;
    struct Outer {
        ui::Entity<TextArea> area;
        ui::ScrollHandle handle;
        ui::AnyElement render(ui::Window&, ui::Context<Outer>&)
        {
            return ui::div()
                .id("outer")
                .size_full()
                .overflow_y_scroll()
                .track_scroll(handle)
                .text_size(ui::px(16))
                .child(ui::div().w(ui::px(300)).child(ui::view_element(ui::AnyView(area))))
                .child(ui::div().h(ui::px(2000)).w(ui::px(10)));
        }
    };
    ui::Entity<TextArea> area;
    auto h = t.open_window<Outer>({ 400, 300 }, [&](ui::Window&, ui::App& app) {
        area = app.new_entity<TextArea>([](ui::Context<TextArea>& cx) {
            TextArea a(cx.app());
            a.rows = 3;
            a.TextInputCore::set_text("1\n2\n3\n4\n5\n6\n7\n8");
            a.move_to(0);
            return a;
        });
        return app.new_entity<Outer>([&] { return Outer { area, ui::ScrollHandle() }; });
    });
    ui::Window& w = *h.window(t.app());
    t.draw(w);
    auto handle = h.root_entity()->read(t.app()).handle;
    ui::Point over_area = area.read(t.app()).last_bounds->center();
    // The area scrolls first and keeps the wheel to itself.
    t.simulate_scroll(w, over_area, { 0, -40 });
    EXPECT_GT(area.read(t.app()).scroll_y, 0);
    EXPECT_EQ(handle.offset().y, 0);
    // At its end the wheel goes on to the outer scroller.
    t.simulate_scroll(w, over_area, { 0, -1000 });
    float at_limit = area.read(t.app()).scroll_y;
    t.simulate_scroll(w, over_area, { 0, -40 });
    EXPECT_EQ(area.read(t.app()).scroll_y, at_limit);
    EXPECT_NE(handle.offset().y, 0);
}

// Square rows by default; with a corner radius one rounded outline covers the rows instead.
TEST(TextAreaField, SelectionPaintsRowsOrARoundedOutline)
{
    for (float radius : { 0.0f, 6.0f }) {
        SCOPED_TRACE(radius);
        Fields f;
        f.area.update(f.app(), [&](TextArea& v, ui::Context<TextArea>&) {
            v.selection_color = [](ui::App&) { return ui::Hsla { 0, 1, 0.5f, 1 }; }; // opaque red
            if (radius > 0)
                v.selection_corner_radius = [radius](ui::App&) { return radius; };
        });
        f.set_area_text("abcdef\nghijkl\nmnopqr");
        f.focus_area();
        f.area.update(f.app(), [](TextArea& v, ui::Context<TextArea>& cx) {
            v.move_to(2);
            v.select_to(17);
            cx.notify();
        });
        f.settle();
        auto image = f.t.capture_frame(*f.window);
        auto rows = text_area_selection_rows(f.ta(), f.ta().last_bounds->origin, f.ta().last_bounds->size.height);
        ASSERT_EQ(rows.size(), 3u);
        auto red = [&](float x, float y) { return ui::test::near(image.at(int(x), int(y)), { 255, 0, 0, 255 }, 40); };
        // Inside every row's middle the selection colour shows.
        for (const auto& r : rows)
            EXPECT_TRUE(red((r.left + r.right) / 2, (r.top + r.bottom) / 2));
        // The first row's outer top-left corner is cut only when rounded.
        EXPECT_EQ(red(rows[0].left + 1.2f, rows[0].top + 1.2f), radius == 0);
    }
}

TEST(TextAreaLayoutCache, AnEditNearAWrappedLinesEndKeepsItsFirstSegments)
{
    ui::test::TestApp t;
    TextAreaLayoutStyle style { ui::Font { .family = "monospace", .features = {}, .fallbacks = {} }, 14, ui::Hsla { 0, 0, 0, 1 }, 120 };
    std::string text = "lorem ipsum dolor sit amet consectetur adipiscing elit sed do eiusmod tempor incididunt ut labore";
    TextAreaLayout layout;
    auto before = layout.update(SharedText(text), std::nullopt, style, 16.8f);
    ASSERT_GT(before->size(), 4u);
    auto after = layout.update(SharedText(text + "x"), std::nullopt, style, 16.8f);
    EXPECT_EQ((*after)[0].layout, (*before)[0].layout); // not shaped again
    EXPECT_NE((*after)[before->size() - 2].layout, (*before)[before->size() - 2].layout);
}
