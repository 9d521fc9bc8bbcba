// Typed text and key-down listeners on the focus path: a listener that hears a key without stopping it leaves the
// key's text to the focused field; a listener that stops it keeps the text out. Text typed right after the focus
// moves, before a frame shows the newly focused field, reaches that field, and so does a key that types nothing;
// an element drawn after the focused field that registers its handler regardless takes none of its text.
#include "ui/canvas.h"
#include "ui/div.h"
#include "ui/test/test_app.h"

#include <gtest/gtest.h>

using namespace vh::ui;

namespace {

// Takes typed text at the end; the other queries answer as an empty field would.
struct TypedField final : InputHandler {
    std::string text;
    std::optional<TextSelection> selected_text_range(Window&, App&) override { return TextSelection {}; }
    std::optional<Utf16Range> marked_text_range(Window&, App&) override { return std::nullopt; }
    std::optional<std::string> text_for_range(Utf16Range, Utf16Range*, Window&, App&) override { return text; }
    void replace_text_in_range(std::optional<Utf16Range>, std::string_view t, Window&, App&) override { text += t; }
    void replace_and_mark_text_in_range(std::optional<Utf16Range>, std::string_view t, std::optional<Utf16Range>, Window&,
                                        App&) override
    {
        text += t;
    }
    void unmark_text(Window&, App&) override {}
    std::optional<Bounds> bounds_for_range(Utf16Range, Window&, App&) override { return std::nullopt; }
};

enum class Where { Ancestor, Field };
enum class Phase { Bubble, Capture };

struct ListenedField {
    FocusHandle focus = FocusHandle::create();
    std::shared_ptr<TypedField> field = std::make_shared<TypedField>();
    Where where { Where::Ancestor };
    Phase phase { Phase::Bubble };
    bool stops { false };
    int heard { 0 };

    AnyElement render(Window&, Context<ListenedField>& cx)
    {
        auto listener = [this, weak = cx.weak_entity()](const KeyDownEvent&, Window& w, App&) {
            ++heard;
            if (stops)
                w.stop_propagation();
        };
        Div input = div().id("field").size(px(100)).track_focus(focus).child(
            canvas([](Bounds, Window&, App&) { return 0; },
                   [this](Bounds, int&, Window& w, App&) { w.handle_input(focus, field); }).size_full());
        Div outer = div().id("outer").size(px(200));
        Div& target = where == Where::Field ? input : outer;
        if (phase == Phase::Capture)
            target.interactivity().capture_key_down.push_back(listener);
        else
            target.interactivity().key_down.push_back(listener);
        return std::move(outer).child(std::move(input));
    }
};

// Two fields side by side; the focused one registers its input handler when drawn.
struct TwoFields {
    FocusHandle first_focus = FocusHandle::create();
    FocusHandle second_focus = FocusHandle::create();
    std::shared_ptr<TypedField> first = std::make_shared<TypedField>();
    std::shared_ptr<TypedField> second = std::make_shared<TypedField>();
    std::vector<std::string> second_keys;
    bool second_shown { true };
    // The second registers its handler whether or not it holds the focus, as a terminal does.
    bool second_always_registers { false };

    AnyElement render(Window&, Context<TwoFields>&)
    {
        auto field = [](const char* id, FocusHandle focus, std::shared_ptr<TypedField> typed, bool always) {
            return div().id(id).size(px(100)).track_focus(focus).child(
                canvas([](Bounds, Window&, App&) { return 0; },
                       [focus, typed, always](Bounds, int&, Window& w, App&) {
                           if (always || focus.is_focused(w))
                               w.handle_input(focus, typed);
                       })
                    .size_full());
        };
        return div().flex().child(field("first", first_focus, first, false)).when(second_shown, [&](Div&& row) -> Div&& {
            return std::move(row).child(field("second", second_focus, second, second_always_registers).on_key_down(
                [this](const KeyDownEvent& e, Window&, App&) { second_keys.push_back(e.keystroke.key); }));
        });
    }
};

} // namespace

TEST(KeyTextInput, TextTypedBeforeTheFrameAfterAFocusChangeReachesTheNewlyFocusedField)
{
    test::TestApp t;
    auto h = t.open_window<TwoFields>({ 200, 100 }, [](Window&, App& app) {
        return app.new_entity<TwoFields>([] { return TwoFields {}; });
    });
    Window& w = *h.window(t.app());
    auto root = *h.root_entity();
    root.read(t.app()).first_focus.focus(w);
    t.run_until_parked();
    t.draw(w);
    t.simulate_input(w, "a");
    // The platform delivers the keys as they come, with no frame between the move and the typing.
    t.app().update([&](App&) { root.read(t.app()).second_focus.focus(w); });
    for (const char* ch : { "b", "c" }) {
        Keystroke k;
        k.key = ch;
        k.key_char = ch;
        w.dispatch_event(KeyDownEvent { k, false });
    }
    t.run_until_parked();
    EXPECT_EQ(root.read(t.app()).first->text, "a");
    EXPECT_EQ(root.read(t.app()).second->text, "bc");
}

TEST(KeyTextInput, AKeyThatTypesNothingPressedBeforeTheFrameAfterAFocusChangeReachesTheNewlyFocusedElement)
{
    test::TestApp t;
    auto h = t.open_window<TwoFields>({ 200, 100 }, [](Window&, App& app) {
        return app.new_entity<TwoFields>([] {
            TwoFields fields;
            fields.second_shown = false;
            return fields;
        });
    });
    Window& w = *h.window(t.app());
    auto root = *h.root_entity();
    root.read(t.app()).first_focus.focus(w);
    t.run_until_parked();
    t.draw(w);
    // Return right after an element that was never drawn takes the focus, as when a command is typed into a tab as
    // it opens.
    root.update(t.app(), [&](TwoFields& fields, Context<TwoFields>& cx) {
        fields.second_shown = true;
        fields.second_focus.focus(w);
        cx.notify();
    });
    Keystroke enter;
    enter.key = "enter";
    w.dispatch_event(KeyDownEvent { enter, false });
    t.run_until_parked();
    EXPECT_EQ(root.read(t.app()).second_keys, std::vector<std::string> { "enter" });
}

// An element drawn later that registers its handler without holding the focus (a terminal under a field of the
// title bar) leaves the typed text to the focused field; once it holds the focus itself the text is its own.
TEST(KeyTextInput, TextReachesTheFocusedFieldWhateverIsDrawnAfterIt)
{
    test::TestApp t;
    auto h = t.open_window<TwoFields>({ 200, 100 }, [](Window&, App& app) {
        return app.new_entity<TwoFields>([] {
            TwoFields fields;
            fields.second_always_registers = true;
            return fields;
        });
    });
    Window& w = *h.window(t.app());
    auto root = *h.root_entity();
    root.read(t.app()).first_focus.focus(w);
    t.run_until_parked();
    t.draw(w);
    t.simulate_keystrokes(w, "a b");
    root.read(t.app()).second_focus.focus(w);
    t.run_until_parked();
    t.draw(w);
    t.simulate_keystrokes(w, "c");
    EXPECT_EQ(root.read(t.app()).first->text, "ab");
    EXPECT_EQ(root.read(t.app()).second->text, "c");
}

TEST(KeyTextInput, AListenerThatDoesNotStopTheKeyLeavesItsTextToTheField)
{
    struct Case {
        const char* name;
        Where where;
        Phase phase;
        bool stops;
        const char* text;
    };
    const Case cases[] = {
        { "ancestor, bubble, passes", Where::Ancestor, Phase::Bubble, false, "ab" },
        { "ancestor, capture, passes", Where::Ancestor, Phase::Capture, false, "ab" },
        { "field, bubble, passes", Where::Field, Phase::Bubble, false, "ab" },
        { "ancestor, bubble, stops", Where::Ancestor, Phase::Bubble, true, "" },
        { "ancestor, capture, stops", Where::Ancestor, Phase::Capture, true, "" },
        { "field, bubble, stops", Where::Field, Phase::Bubble, true, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TestApp t;
        auto h = t.open_window<ListenedField>({ 200, 200 }, [&](Window&, App& app) {
            return app.new_entity<ListenedField>([&] {
                ListenedField v;
                v.where = c.where;
                v.phase = c.phase;
                v.stops = c.stops;
                return v;
            });
        });
        Window& w = *h.window(t.app());
        auto root = *h.root_entity();
        root.read(t.app()).focus.focus(w);
        t.run_until_parked();
        t.draw(w);
        t.simulate_input(w, "ab");
        EXPECT_EQ(root.read(t.app()).heard, 2);
        EXPECT_EQ(root.read(t.app()).field->text, c.text);
    }
}
