/*
 * Tests how a window routes pointer, keyboard and focus, and how keystrokes turn into actions. A
 * test builds its elements in a Scene whose handlers write to local counters or logs, then sends
 * simulated events through TestApp and compares what was heard. Events are routed by the elements
 * of the last drawn frame, so after changing a captured variable a test must call refresh and draw
 * before it sends the next event. run_until_parked lets queued work such as focus changes finish.
 * Later tests cover subtrees shut off from input, overlapping layers, the action gate and the
 * action log.
 */
#include "ui/canvas.h"
#include "ui/drawn_texts.h"
#include "ui/text.h"
#include "ui/div.h"
#include "ui/keymap.h"
#include "ui/lists.h"
#include "ui/test/test_app.h"

#include <gtest/gtest.h>

#include <functional>

using namespace vh::ui;

// Its own namespace: the file is compiled in a batch with the other tests.
namespace input_test {

namespace {

// An action without data. It derives from a base that takes the action itself as template
// argument, and the qualified name is what the registry, keystroke observers and the action log
// report.
struct MoveLeft : ActionOf<MoveLeft> {
    static constexpr std::string_view action_name = "editor::MoveLeft";
};
struct Tab : ActionOf<Tab> {
    static constexpr std::string_view action_name = "editor::Tab";
};
struct FocusNext : ActionOf<FocusNext> {
    static constexpr std::string_view action_name = "menu::FocusNext";
};
struct Copy : ActionOf<Copy> {
    static constexpr std::string_view action_name = "editor::Copy";
};
struct Palette : ActionOf<Palette> {
    static constexpr std::string_view action_name = "command_palette::Toggle";
};

// A root view that calls `build` at each render and passes the window, so a build function can ask
// about focus or defer drawing.
struct Scene {
    std::function<AnyElement(Window&)> build;
    AnyElement render(Window& w, Context<Scene>&) { return build(w); }
};

// Copies `build` into the view. The tests' functions mostly capture locals by reference, and those
// must live for as long as the window renders.
template<typename F>
WindowHandle<Scene> open(test::TestApp& t, F build, Size size = { 200, 200 })
{
    return t.open_window<Scene>(size, [&](Window&, App& app) {
        return app.new_entity<Scene>([&] { return Scene { build }; });
    });
}

} // namespace

TEST(Input, ClickCountingOnTheVirtualClock)
{
    // The time between presses is set by the test, not by the machine. A gap of 100 ms with 1 px
    // of movement continues a series, 1, 2, 3; a gap of 600 ms or a jump of 20 px starts it again
    // at 1.
    test::TestApp t;
    auto h = open(t, [](Window&) { return AnyElement(div().size_full()); });
    Window& w = *h.window(t.app());
    EXPECT_EQ(t.simulate_raw_press(w, { 10, 10 }), 1);
    t.advance_clock(100ms);
    EXPECT_EQ(t.simulate_raw_press(w, { 11, 10 }), 2);
    t.advance_clock(100ms);
    EXPECT_EQ(t.simulate_raw_press(w, { 10, 11 }), 3);
    t.advance_clock(600ms); // too slow: a new series
    EXPECT_EQ(t.simulate_raw_press(w, { 10, 10 }), 1);
    t.advance_clock(100ms);
    EXPECT_EQ(t.simulate_raw_press(w, { 30, 10 }), 1); // too far
}

TEST(Input, PaintTimeListenerLivesExactlyOneFrame)
{
    test::TestApp t;
    bool register_listener = true;
    int calls = 0;
    auto h = open(t, [&](Window&) {
        return AnyElement(div().size_full().child(canvas([](Bounds, Window&, App&) { return 0; },
                                                         [&](Bounds, int&, Window& w, App&) {
                                                             // Read while painting, so clearing the flag does not
                                                             // remove the listener already registered; only the
                                                             // next painted frame goes without it.
                                                             if (register_listener)
                                                                 w.on_mouse_event<MouseDownEvent>(
                                                                     [&](const MouseDownEvent&, DispatchPhase ph, Window&, App&) {
                                                                         // The listener is called in both phases; counting
                                                                         // one of them keeps a press at one call.
                                                                         if (ph == DispatchPhase::Bubble)
                                                                             ++calls;
                                                                     });
                                                         })));
    });
    Window& w = *h.window(t.app());
    t.simulate_mouse_down(w, { 5, 5 });
    EXPECT_EQ(calls, 1);
    register_listener = false;
    // Paints a frame that registers nothing. A listener carried over from the frame before would
    // make the count 2.
    w.refresh();
    t.draw(w);
    t.simulate_mouse_down(w, { 5, 5 });
    EXPECT_EQ(calls, 1);
}

TEST(Input, CaptureBeforeBubbleAndStopHalts)
{
    test::TestApp t;
    std::vector<std::string> log;
    bool stop_in_inner = false;
    auto h = open(t, [&](Window&) {
        return AnyElement(div().id("outer").size_full()
                              .capture_any_mouse_down([&](const MouseDownEvent&, Window&, App&) { log.push_back("capture outer"); })
                              .on_any_mouse_down([&](const MouseDownEvent&, Window&, App&) { log.push_back("bubble outer"); })
                              .child(div().id("inner").size(px(50)).on_any_mouse_down([&](const MouseDownEvent&, Window& w, App&) {
                                  log.push_back("bubble inner");
                                  if (stop_in_inner)
                                      w.stop_propagation();
                              })));
    });
    Window& w = *h.window(t.app());
    t.simulate_mouse_down(w, { 10, 10 });
    // Capture goes from the outside in and bubble from the inside out, so the outer element is
    // heard first and last.
    EXPECT_EQ(log, (std::vector<std::string> { "capture outer", "bubble inner", "bubble outer" }));
    log.clear();
    stop_in_inner = true;
    t.simulate_mouse_down(w, { 10, 10 });
    // Stopping in the inner bubble handler cuts off only what comes later; the outer capture
    // handler has already run.
    EXPECT_EQ(log, (std::vector<std::string> { "capture outer", "bubble inner" }));
}

TEST(Input, ClickNeedsDownAndUpOnTheSameElementAndOccludeBlocks)
{
    test::TestApp t;
    int clicks = 0, below = 0;
    auto h = open(t, [&](Window&) {
        return AnyElement(div().size_full().relative()
                              .child(div().id("button").w(px(50)).h(px(20)).on_click([&](const ClickEvent&, Window&, App&) { ++clicks; }))
                              .child(div().id("under").absolute().top(px(100)).left(px(0)).size(px(50))
                                         .on_click([&](const ClickEvent&, Window&, App&) { ++below; }))
                              .child(div().id("backdrop").absolute().top(px(90)).left(px(0)).size(px(80)).occlude()));
    });
    Window& w = *h.window(t.app());
    t.simulate_click(w, { 10, 10 });
    EXPECT_EQ(clicks, 1);
    // The press is on the button and the release on empty ground, so the count stays at 1.
    t.simulate_mouse_down(w, { 10, 10 });
    t.simulate_mouse_up(w, { 150, 150 });
    EXPECT_EQ(clicks, 1);
    // The point lies in `under`, y 100 to 150, and in the backdrop drawn after it, y 90 to 170.
    // The backdrop has no handler of its own and still keeps the click from what lies beneath.
    t.simulate_click(w, { 10, 110 }); // under the backdrop
    EXPECT_EQ(below, 0);
}

TEST(Input, FocusOnPressTabOrderWrapsAndFocusEvents)
{
    test::TestApp t;
    auto a = FocusHandle::create().tab_stop(true);
    auto b = FocusHandle::create().tab_stop(true);
    auto c = FocusHandle::create().tab_stop(true);
    auto h = open(t, [&](Window&) {
        return AnyElement(div().id("root").flex().size_full()
                              .child(div().id("a").size(px(20)).track_focus(a))
                              .child(div().id("b").size(px(20)).track_focus(b))
                              .child(div().id("c").size(px(20)).track_focus(c)));
    });
    Window& w = *h.window(t.app());
    std::vector<std::string> events;
    auto s1 = w.on_focus(b, [&](Window&, App&) { events.push_back("focus b"); });
    auto s2 = w.on_blur(b, [&](Window&, App&) { events.push_back("blur b"); });
    // The three elements stand in a row, 20 px each, so x = 25 falls on `b`.
    t.simulate_click(w, { 25, 5 });
    EXPECT_TRUE(b.is_focused(w));
    w.focus_next();
    t.run_until_parked();
    EXPECT_TRUE(c.is_focused(w));
    w.focus_next();
    t.run_until_parked();
    EXPECT_TRUE(a.is_focused(w)); // wraps
    // Going backwards from the first stop wraps to the last, the mirror of the step above.
    w.focus_prev();
    t.run_until_parked();
    EXPECT_TRUE(c.is_focused(w));
    // `b` gains the focus once, by the click, and loses it once to `c`; the later moves between
    // `c` and `a` must not report anything for it.
    EXPECT_EQ(events, (std::vector<std::string> { "focus b", "blur b" }));
    EXPECT_TRUE(w.is_rendered(a));
    // A handle that no element tracks is not part of the frame.
    EXPECT_FALSE(w.is_rendered(FocusHandle::create()));
}

// Views ask about focus while they render, which walks last frame's dispatch nodes: those elements (the root's
// and the deferred ones) must still be alive then.
TEST(Input, FocusQueriesWhileRenderingReadLiveElements)
{
    test::TestApp t;
    auto outer = FocusHandle::create();
    auto inner = FocusHandle::create();
    auto floating = FocusHandle::create();
    std::vector<bool> seen;
    std::vector<size_t> contexts;
    auto h = open(t, [&](Window& w) {
        // Asked in the middle of a render, when this frame's tree does not exist yet, so the
        // answer describes the frame before.
        seen.push_back(outer.contains_focused(w));
        contexts.push_back(w.context_stack().size());
        w.defer_draw(AnyElement(div().id("float").key_context("Float").size(px(20)).track_focus(floating)), { 50, 50 },
                     1);
        return AnyElement(div().id("outer").key_context("Outer").size_full().track_focus(outer).child(
            div().id("inner").key_context("Inner").size(px(20)).track_focus(inner)));
    });
    Window& w = *h.window(t.app());
    // Each focus change is followed by two draws, as the first may still be answered from the
    // frame before the change.
    inner.focus(w);
    t.draw(w);
    t.draw(w);
    floating.focus(w);
    t.draw(w);
    t.draw(w);
    ASSERT_GE(seen.size(), 4u);
    // Counted from the end, so renders made while opening the window do not matter. With one
    // render for each draw, the last is the second with `floating` focused, and the third from the
    // end is the second with `inner` focused.
    EXPECT_TRUE(seen[seen.size() - 3]); // inner focused: inside outer
    EXPECT_FALSE(seen.back());          // the deferred element is not inside outer
    // Only "Float" is on the stack: the element was deferred from the view's render, outside
    // `outer`, so no context encloses it.
    EXPECT_EQ(contexts.back(), 1u);
}

// A deferred element (a popover, a toast) inherits the text style in force where it was deferred.
TEST(Input, DeferredElementsInheritTheTextStyleWhereTheyWereDeferred)
{
    test::TestApp t;
    auto h = open(t, [&](Window&) {
        return AnyElement(div().size_full().text_size(px(40)).child(text("Inline")).child(
            canvas([](Bounds, Window& w, App&) {
                // Deferred from inside the 40 px element, while its text style is in force; the
                // drawing itself happens later, outside that element, where the style would
                // otherwise be lost.
                w.defer_draw(AnyElement(div().child(text("Deferred"))), { 0, 100 }, 1);
                return 0;
            },
                   [](Bounds, int&, Window&, App&) {})
                .size(px(1))));
    }, { 400, 200 });
    Window& w = *h.window(t.app());
    // Recording must be on before the frame is drawn, since the texts are noted during drawing.
    set_records_drawn_texts(w, true);
    t.draw(w);
    std::optional<Bounds> inline_text, deferred_text;
    for (const auto& d : drawn_texts(w)) {
        if (d.text == "Inline")
            inline_text = d.bounds;
        if (d.text == "Deferred")
            deferred_text = d.bounds;
    }
    ASSERT_TRUE(inline_text && deferred_text);
    // Shows that the 40 px size really took effect; otherwise two texts of the default size would
    // pass the comparison below.
    EXPECT_GT(inline_text->size.height, 30);
    EXPECT_FLOAT_EQ(deferred_text->size.height, inline_text->size.height);
}

TEST(Keymap, PredicateTable)
{
    // Each string is one level of the path, outermost first, and the words within it are separate
    // names at that level: "Editor ReadOnly" is one level with two names.
    auto ctx = [](std::vector<std::string> stack) {
        std::vector<KeyContext> out;
        for (auto& s : stack)
            out.push_back(KeyContext::parse(s));
        return out;
    };
    struct Case {
        const char* predicate;
        std::vector<std::string> path;
        bool expected;
    };
    // A predicate is judged against the whole path, not only its innermost level. In the last case
    // "Editor" matches, but "Modal" further out makes "!Modal" false, and so the whole.
    const Case cases[] = {
        { "Editor", { "Workspace", "Editor" }, true },
        { "Editor", { "Workspace" }, false },
        { "!Editor", { "Workspace" }, true },
        { "Editor && !ReadOnly", { "Workspace", "Editor ReadOnly" }, false },
        { "Editor && !ReadOnly", { "Workspace", "Editor" }, true },
        { "!ContextMenu && !Cmdk && !Terminal", { "Workspace", "Terminal" }, false },
        { "!ContextMenu && !Cmdk && !Terminal", { "Workspace", "Editor" }, true },
        { "Terminal || Editor", { "Terminal" }, true },
        { "(Terminal || Editor) && !Modal", { "Modal", "Editor" }, false },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.predicate);
        auto p = KeyBindingContextPredicate::parse(c.predicate);
        ASSERT_TRUE(p.has_value());
        EXPECT_EQ((*p)->eval(ctx(c.path)), c.expected);
    }
    // In turn: nothing at all, an operator without its right side, an open bracket, two names
    // without an operator, and an operator alone. Each must be reported as an error and not become
    // a predicate that happens to match.
    for (const char* bad : { "", "Editor &&", "(Editor", "Editor Terminal", "&&" }) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(KeyBindingContextPredicate::parse(bad).has_value());
    }
    // Parsed once, shared.
    EXPECT_EQ(KeyBindingContextPredicate::parse("Editor").value().get(), KeyBindingContextPredicate::parse("Editor").value().get());
}

TEST(Keymap, KeystrokeParsing)
{
    // "secondary" gives control, and shift is added although it is not written, because the brace
    // is typed with it. The key itself stays "}".
    auto k = Keystroke::parse("secondary-}").value();
    EXPECT_TRUE(k.modifiers.control);
    EXPECT_TRUE(k.modifiers.shift);
    EXPECT_EQ(k.key, "}");
    // Case does not matter and "super" sets the platform modifier. Printing uses a fixed order,
    // shift before platform, whatever order the text had.
    auto p = Keystroke::parse("Ctrl-Super-Shift-P").value();
    EXPECT_TRUE(p.modifiers.platform);
    EXPECT_EQ(p.key, "p");
    EXPECT_EQ(p.to_string(), "ctrl-shift-platform-p");
    EXPECT_EQ(Keystroke::parse("alt-f12").value().key, "f12");
    // The first dash separates and the second is the key, so splitting the text at each dash would
    // lose the key.
    EXPECT_EQ(Keystroke::parse("ctrl--").value().key, "-");
    // An empty text, an unknown modifier, a function key that does not exist, a space inside one
    // keystroke, and an unknown key name.
    for (const char* bad : { "", "hyper-a", "ctrl-f99", "ctrl-a b", "ctrl-nosuchkey" }) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(Keystroke::parse(bad).has_value());
    }
}

TEST(Keymap, PrecedenceSecondaryBraceInterceptAndGlobalCopy)
{
    test::TestApp t;
    std::vector<std::string> log;
    auto editor = FocusHandle::create();
    auto h = open(t, [&](Window&) {
        return AnyElement(div().id("workspace").key_context("Workspace").size_full()
                              .on_action<FocusNext>([&](const FocusNext&, Window&, App&) { log.push_back("focus next"); })
                              .on_action<Palette>([&](const Palette&, Window&, App&) { log.push_back("palette"); })
                              .child(div().id("editor").key_context("Editor").size(px(50)).track_focus(editor)
                                         .on_action<Tab>([&](const Tab&, Window&, App&) { log.push_back("editor tab"); })
                                         .on_action<Copy>([&](const Copy&, Window& w, App&) {
                                             log.push_back("editor copy (not handled)");
                                             // Declines the action after seeing it, so it goes on
                                             // to the app's global handler; without this call
                                             // "global copy" would not be logged.
                                             w.propagate();
                                         })));
    });
    Window& w = *h.window(t.app());
    auto global_copy = t->on_action<Copy>([&](const Copy&, App&) { log.push_back("global copy"); });
    // Both "tab" bindings match while the editor has the focus. The one with the "Editor" context
    // wins, so the log has "editor tab" and no "focus next".
    t->bind_keys({ bind<FocusNext>("tab"), bind<Tab>("tab", "Editor"), bind<Copy>("ctrl-c"), bind<Palette>("secondary-}") });
    editor.focus(w);
    t.run_until_parked();
    t.draw(w);
    t.simulate_keystrokes(w, "tab");
    t.simulate_keystrokes(w, "ctrl-c");
    // Built by hand with shift set explicitly, as a keyboard event would carry it. It matches
    // "secondary-}" only because parsing that text adds the shift too.
    Keystroke brace;
    brace.key = "}";
    brace.modifiers.control = true;
    brace.modifiers.shift = true;
    t.dispatch(w, KeyDownEvent { brace, false });
    EXPECT_EQ(log, (std::vector<std::string> { "editor tab", "editor copy (not handled)", "global copy", "palette" }));

    log.clear();
    // Returning false swallows the keystroke before any handler runs, so "tab" leaves the log
    // empty; other keys pass.
    auto intercept = t->intercept_keystrokes([](const KeyDownEvent& e, Window&, App&) { return e.keystroke.key != "tab"; });
    t.simulate_keystrokes(w, "tab");
    EXPECT_TRUE(log.empty());
    std::vector<std::string> observed;
    // The observer gets the action a keystroke led to, or null when there was none, hence the
    // check before reading the name.
    auto observer = t->observe_keystrokes([&](const Keystroke& k, const Action* a, Window&, App&) {
        observed.push_back(k.to_string() + (a ? " " + std::string(a->name()) : ""));
    });
    t.simulate_keystrokes(w, "ctrl-c");
    EXPECT_EQ(observed, (std::vector<std::string> { "ctrl-c editor::Copy" }));
    // Looked up by action, not by key: FocusNext is bound to "tab" as well but does not count.
    EXPECT_EQ(t->bindings_for_action(Tab {}).size(), 1u);
}

TEST(Keymap, ActionRegistryBuildsByNameAndAlias)
{
    // One registry for the whole process, so what is registered here stays there for tests that
    // run later.
    auto& r = ActionRegistry::instance();
    r.register_action<MoveLeft>({ "editor::Left" });
    EXPECT_EQ(r.build("editor::MoveLeft").value()->name(), "editor::MoveLeft");
    // An alias builds the action it stands for: the result has the type MoveLeft, not one of its
    // own.
    EXPECT_EQ(r.build("editor::Left").value()->type(), std::type_index(typeid(MoveLeft)));
    EXPECT_FALSE(r.build("editor::Nope").has_value());
    // Equality also holds for a clone, which is another object, so it cannot rest on the address;
    // a different type is unequal.
    EXPECT_TRUE(MoveLeft {}.equals(*MoveLeft {}.clone()));
    EXPECT_FALSE(MoveLeft {}.equals(Tab {}));
}

// A workspace under a modal layer (a lock screen): while it is inert nothing inside takes the focus, keys or
// pointer input, and the focus it held goes; the layer's own field keeps all of it. Afterwards all is as before.
TEST(Input, InertSubtreeTakesNoFocusKeysOrPointer)
{
    test::TestApp t;
    auto terminal = FocusHandle::create().tab_stop(true);
    auto popup = FocusHandle::create().tab_stop(true);
    auto field = FocusHandle::create().tab_stop(true);
    bool locked = false;
    // Set at the first locked frame, so later frames do not take the focus again and hide a loss
    // of it.
    bool autofocus = false;
    int terminal_keys = 0, terminal_presses = 0, outside_presses = 0, field_keys = 0;
    auto h = open(t, [&](Window& w) {
        // The layer's field takes the focus with its first frame, as a sign-in field does.
        if (locked && !autofocus) {
            autofocus = true;
            // Put off until the render is over, since the field's element is not in the frame
            // while the frame is still being built.
            w.defer([&](Window& dw, App&) { field.focus(dw); });
        }
        // A popover of the workspace, drawn above everything: inert with it.
        auto workspace = div().id("workspace").size_full().inert(locked).child(
            div()
                .id("terminal")
                .size_full()
                .track_focus(terminal)
                .on_key_down([&](const KeyDownEvent&, Window&, App&) { ++terminal_keys; })
                .on_mouse_down(MouseButton::Left, [&](const MouseDownEvent&, Window&, App&) { ++terminal_presses; })
                .on_mouse_down_out([&](const MouseDownEvent&, Window&, App&) { ++outside_presses; })
                .child(canvas(
                    [&](Bounds, Window& cw, App&) {
                        cw.defer_draw(AnyElement(div().id("popup").size(px(20)).track_focus(popup)), { 150, 150 }, 1);
                        return 0;
                    },
                    [](Bounds, int&, Window&, App&) {})));
        std::vector<AnyElement> layers;
        layers.push_back(AnyElement(std::move(workspace)));
        // Added after the workspace, so it is drawn over it and covers the whole window; its field
        // fills only the top left 60 by 20 px.
        if (locked)
            layers.push_back(AnyElement(div().id("lock").absolute().inset(px(0)).child(
                div()
                    .id("field")
                    .w(px(60))
                    .h(px(20))
                    .track_focus(field)
                    .on_key_down([&](const KeyDownEvent&, Window&, App&) { ++field_keys; }))));
        return AnyElement(div().id("root").relative().size_full().children(std::move(layers)));
    });
    Window& w = *h.window(t.app());
    // The window does not notice a changed local variable, so a new frame is asked for by hand.
    // The last step also runs the focus change deferred during the render.
    auto redraw = [&] {
        w.refresh();
        t.draw(w);
        t.run_until_parked();
    };
    t.simulate_click(w, { 100, 100 });
    ASSERT_TRUE(terminal.is_focused(w));
    // Shows that keys and presses do arrive while unlocked. The counts stand at 1 from here, so a
    // 1 under the lock means that nothing more came through.
    t.simulate_keystrokes(w, "a");
    ASSERT_EQ(terminal_keys, 1);
    ASSERT_EQ(terminal_presses, 1);

    locked = true;
    redraw();
    EXPECT_FALSE(terminal.is_focused(w)) << "the focus stayed under the lock";
    EXPECT_TRUE(field.is_focused(w)) << "the layer's field lost the focus it took with its first frame";
    // Three keystrokes, all for the layer's field; the terminal's count must not move.
    t.simulate_keystrokes(w, "b c enter");
    EXPECT_EQ(terminal_keys, 1);
    EXPECT_EQ(field_keys, 3);
    field_keys = 0;
    // A press on an empty spot of the layer, over the terminal: nothing under it hears it or takes the focus.
    t.simulate_click(w, { 100, 100 });
    EXPECT_EQ(terminal_presses, 1);
    EXPECT_EQ(outside_presses, 0);
    EXPECT_FALSE(terminal.is_focused(w));
    // The popover is 20 px square at (150, 150), so this point is inside it.
    t.simulate_click(w, { 160, 160 }); // the popover's spot
    EXPECT_FALSE(popup.is_focused(w));
    // Focusing by hand and tabbing cannot reach it either; the layer's field can be reached.
    terminal.focus(w);
    popup.focus(w);
    EXPECT_FALSE(terminal.is_focused(w));
    EXPECT_FALSE(popup.is_focused(w));
    // The terminal and the popover are tab stops too, but inert. Only the field is left, so the
    // first step enters it and the second wraps around to it again.
    w.focus_next();
    t.run_until_parked();
    EXPECT_TRUE(field.is_focused(w));
    w.focus_next();
    t.run_until_parked();
    EXPECT_TRUE(field.is_focused(w)) << "tab order left the layer";
    t.simulate_keystrokes(w, "d e");
    EXPECT_EQ(field_keys, 2);
    EXPECT_EQ(terminal_keys, 1);

    // The same handles and handlers must work again without being set up anew, so both terminal
    // counts go from 1 to 2.
    locked = false;
    redraw();
    t.simulate_click(w, { 100, 100 });
    EXPECT_TRUE(terminal.is_focused(w));
    EXPECT_EQ(terminal_presses, 2);
    t.simulate_keystrokes(w, "f");
    EXPECT_EQ(terminal_keys, 2);
    popup.focus(w);
    EXPECT_TRUE(popup.is_focused(w));
}

// A concealed subtree (a window's content under a lock): nothing of it is painted, not even what it draws above
// everything (a popover, a toast), and it takes no input; its state stays, so revealing it brings it back as it was.
TEST(Input, ConcealedSubtreePaintsNothingAndTakesNoInput)
{
    test::TestApp t;
    auto editor = FocusHandle::create().tab_stop(true);
    bool concealed = false;
    int keys = 0, presses = 0;
    auto h = open(t, [&](Window&) {
        return AnyElement(div().id("root").size_full().conceal(concealed).child(
            div()
                .id("editor")
                .size_full()
                .track_focus(editor)
                .on_key_down([&](const KeyDownEvent&, Window&, App&) { ++keys; })
                .on_mouse_down(MouseButton::Left, [&](const MouseDownEvent&, Window&, App&) { ++presses; })
                .child(text("the file's text"))
                .child(canvas(
                    [&](Bounds, Window& cw, App&) {
                        // Deferred from inside the concealed element but drawn after it, so hiding
                        // the element's own painting would not be enough to hide this.
                        cw.defer_draw(AnyElement(div().id("popover").child(text("a popover"))), { 100, 100 }, 1);
                        return 0;
                    },
                    [](Bounds, int&, Window&, App&) {}))));
    });
    Window& w = *h.window(t.app());
    auto redraw = [&] {
        w.refresh();
        t.draw(w);
        t.run_until_parked();
    };
    // Asks for text drawn in the window, so a text that is laid out but not painted must not be
    // found.
    auto drawn = [&](std::string_view wanted) { return t.find_text(w, wanted).has_value(); };
    redraw();
    // Both texts must be visible first; otherwise their absence later would prove nothing.
    ASSERT_TRUE(drawn("the file's text"));
    ASSERT_TRUE(drawn("a popover"));
    t.simulate_click(w, { 20, 20 });
    ASSERT_TRUE(editor.is_focused(w));

    concealed = true;
    redraw();
    EXPECT_FALSE(drawn("the file's text"));
    EXPECT_FALSE(drawn("a popover")) << "a layer of the concealed content was painted over everything";
    EXPECT_FALSE(editor.is_focused(w)) << "the focus stayed in the concealed content";
    // Keys, pointer and focus by code are tried in turn, since each could reach the content in its
    // own way. `presses` stays at 1 from the click made before concealing.
    t.simulate_keystrokes(w, "a b");
    t.simulate_click(w, { 20, 20 });
    editor.focus(w);
    EXPECT_EQ(keys, 0);
    EXPECT_EQ(presses, 1);
    EXPECT_FALSE(editor.is_focused(w));

    concealed = false;
    redraw();
    // Nothing was rebuilt by the test in between except the frame, so text, popover and keys must
    // come back by themselves.
    EXPECT_TRUE(drawn("the file's text"));
    EXPECT_TRUE(drawn("a popover"));
    editor.focus(w);
    t.simulate_keystrokes(w, "c");
    EXPECT_EQ(keys, 1);
}

// A dialog of the concealed content (drawn above everything, its panel occluding) lies over the lock screen's
// button: a click on the button is the button's, and the dialog hears nothing; revealed, the dialog takes it again.
TEST(Input, ConcealedOccludingLayerLetsThePointerThrough)
{
    test::TestApp t;
    bool concealed = true;
    int button_clicks = 0, panel_presses = 0;
    auto h = open(t, [&](Window&) {
        // 200 px square from the window's corner: it fills the window and lies over the whole
        // button, 100 by 30 px.
        auto panel = div().id("dialog-panel").occlude().size(px(200)).on_mouse_down(
            MouseButton::Left, [&](const MouseDownEvent&, Window& w, App&) {
                ++panel_presses;
                w.stop_propagation();
            });
        // Deferred with a priority, the panel is drawn above the lock although it belongs to the
        // workspace below, so its occlusion must end along with its painting.
        auto workspace = div().id("workspace").size_full().conceal(concealed).child(
            deferred(AnyElement(anchored().position(Point { 0, 0 }).child(std::move(panel)))).priority(1));
        std::vector<AnyElement> layers;
        layers.push_back(AnyElement(std::move(workspace)));
        if (concealed)
            layers.push_back(AnyElement(div().id("lock").absolute().inset(px(0)).child(
                div().id("different-account").w(px(100)).h(px(30)).on_click([&](const ClickEvent&, Window&, App&) {
                    ++button_clicks;
                }))));
        return AnyElement(div().id("root").relative().size_full().children(std::move(layers)));
    });
    Window& w = *h.window(t.app());
    auto redraw = [&] {
        w.refresh();
        t.draw(w);
        t.run_until_parked();
    };
    redraw();
    // The pointer goes to the spot first, so that hover is worked out there before the press.
    t.simulate_mouse_move(w, { 50, 15 });
    t.simulate_click(w, { 50, 15 });
    EXPECT_EQ(button_clicks, 1) << "the concealed dialog's panel kept the click from the button over it";
    EXPECT_EQ(panel_presses, 0);

    concealed = false;
    redraw();
    // The same point with the lock gone: the press is now the panel's, and the button's count
    // stays at 1.
    t.simulate_click(w, { 50, 15 });
    EXPECT_EQ(panel_presses, 1);
    EXPECT_EQ(button_clicks, 1);
}

// What is drawn on top takes the pointer, and nothing beneath it: a menu drawn over an editor (whose press is a
// window listener that asks whether its hitbox is hovered) and a list row, neither of which occludes. A press on an
// entry or on the panel between entries reaches neither; beside the panel it does.
TEST(Input, TheTopmostLayerTakesThePointerAndNothingBeneath)
{
    test::TestApp t;
    std::vector<std::string> log;
    bool menu_open = true;
    auto h = open(t, [&](Window&) {
        // The hitbox made here is handed on to the paint callback below. The false makes it not
        // occlude.
        auto editor = canvas([](Bounds b, Window& w, App&) { return w.insert_hitbox(b, false); },
                             [&](Bounds, const Hitbox& hitbox, Window& w, App&) {
                                 // A window listener hears presses anywhere in the window, so it
                                 // must ask for itself whether its own area is hit. It takes the
                                 // hitbox by value, because it is called after painting has ended.
                                 w.on_mouse_event<MouseDownEvent>([&log, hitbox](const MouseDownEvent&, DispatchPhase phase,
                                                                                 Window& win, App&) {
                                     // Acts in the capture phase, ahead of bubble handlers, and
                                     // then stops the event. If the hover answer ignored what is
                                     // drawn on top, the editor would take presses meant for the
                                     // menu.
                                     if (phase != DispatchPhase::Capture || !win.is_hovered(hitbox.id))
                                         return;
                                     log.push_back("editor");
                                     win.stop_propagation();
                                 });
                             })
                          .absolute()
                          .top(px(0))
                          .left(px(0))
                          .w(px(200))
                          .h(px(100));
        auto row = div().id("row").absolute().top(px(100)).left(px(0)).w(px(200)).h(px(40)).on_mouse_down(
            MouseButton::Left, [&](const MouseDownEvent&, Window&, App&) { log.push_back("row"); });
        // The panel spans both, its entries 4 px inside it and 4 px apart.
        auto entry = [&](const char* name, float top) {
            return div().id(name).absolute().top(px(top)).left(px(4)).w(px(92)).h(px(20)).on_click(
                [&log, name](const ClickEvent&, Window&, App&) { log.push_back(name); });
        };
        auto panel = div().id("panel").relative().w(px(100)).h(px(76)).on_mouse_down(
            MouseButton::Left, [](const MouseDownEvent&, Window&, App&) {}).child(entry("cut", 4)).child(entry("paste", 52));
        std::vector<AnyElement> layers;
        layers.push_back(AnyElement(std::move(editor)));
        layers.push_back(AnyElement(std::move(row)));
        // Deferred, so the panel is drawn above the editor and the row, from (0, 70) to (100,
        // 146).
        if (menu_open)
            layers.push_back(AnyElement(deferred(AnyElement(anchored().position(Point { 0, 70 }).child(std::move(panel))))));
        return AnyElement(div().id("root").relative().size_full().children(std::move(layers)));
    });
    Window& w = *h.window(t.app());
    struct Case {
        const char* what;
        Point at;
        std::vector<std::string> heard;
    };
    // The editor ends and the row begins at y = 100. With the panel at y = 70, "cut" covers 74 to
    // 94 and "paste" 122 to 142, so (50, 80) and (50, 130) hit entries and (50, 100) bare panel.
    // Points at x = 150 are to the right of the panel.
    const Case cases[] = {
        { "an entry over the editor", { 50, 80 }, { "cut" } },
        { "an entry over the row", { 50, 130 }, { "paste" } },
        { "the panel between entries, over both", { 50, 100 }, {} },
        { "beside the panel, the editor", { 150, 80 }, { "editor" } },
        { "beside the panel, the row", { 150, 130 }, { "row" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        log.clear();
        // Moves the pointer first, since the editor's listener depends on hover.
        t.simulate_mouse_move(w, c.at);
        t.simulate_click(w, c.at);
        EXPECT_EQ(log, c.heard);
    }
    // Closed, the same point is the editor's again.
    menu_open = false;
    w.refresh();
    t.draw(w);
    log.clear();
    t.simulate_click(w, { 50, 80 });
    EXPECT_EQ(log, (std::vector<std::string> { "editor" }));
}

// The action gate holds back the global handlers, from a key binding and from dispatch_global_action alike; the
// focused element's own handler still acts, and a key the gate held back goes on to the element's key listeners.
TEST(Input, ActionGateHoldsBackGlobalHandlers)
{
    test::TestApp t;
    auto field = FocusHandle::create();
    std::vector<std::string> log;
    auto h = open(t, [&](Window&) {
        return AnyElement(div()
                              .id("field")
                              .size_full()
                              .track_focus(field)
                              .on_action<Copy>([&](const Copy&, Window&, App&) { log.push_back("field copy"); })
                              .on_key_down([&](const KeyDownEvent& e, Window&, App&) { log.push_back("key " + e.keystroke.key); }));
    });
    Window& w = *h.window(t.app());
    auto palette = t.app().on_action<Palette>([&](const Palette&, App&) { log.push_back("global palette"); });
    t.app().bind_keys({ bind<Palette>("ctrl-p"), bind<Copy>("ctrl-c") });
    field.focus(w);
    t.run_until_parked();
    bool open = false;
    // The gate reads the variable at each call, so changing `open` later takes effect without
    // setting the gate again.
    t.app().set_action_gate([&](const Action&, App&) { return open; });
    // ctrl-p leads to Palette, which only a global handler takes; the gate refuses it and the key
    // goes on to the field as "key p". Copy has a handler on the focused element, so it acts
    // despite the gate, and its key is not passed on.
    t.simulate_keystrokes(w, "ctrl-p ctrl-c");
    // False tells the caller that no handler ran.
    EXPECT_FALSE(t.app().dispatch_global_action(Palette {}));
    EXPECT_EQ(log, (std::vector<std::string> { "key p", "field copy" }));
    log.clear();
    open = true;
    t.simulate_keystrokes(w, "ctrl-p");
    EXPECT_TRUE(t.app().dispatch_global_action(Palette {}));
    // One entry from the key and one from the direct call. "key p" is missing, because a key whose
    // action was handled does not reach the key listeners.
    EXPECT_EQ(log, (std::vector<std::string> { "global palette", "global palette" }));
}

TEST(Input, KeyboardClickOnTheFocusedElement)
{
    test::TestApp t;
    auto handle = FocusHandle::create();
    int keyboard_clicks = 0;
    auto h = open(t, [&](Window&) {
        return AnyElement(div().id("b").size(px(20)).track_focus(handle).on_click([&](const ClickEvent& e, Window&, App&) {
            // Keeps clicks made with a key apart from those made with the pointer.
            if (e.keyboard)
                ++keyboard_clicks;
        }));
    });
    Window& w = *h.window(t.app());
    handle.focus(w);
    t.run_until_parked();
    // Enter and space each click the focused element and "a" does not, hence 2.
    t.simulate_keystrokes(w, "enter space a");
    EXPECT_EQ(keyboard_clicks, 2);
}

TEST(Input, ActiveStyleWhileTheLeftButtonPressedInsideIsHeld)
{
    test::TestApp t;
    auto h = open(t, [](Window&) {
        return AnyElement(div().size_full().child(div()
                                                      .w(px(50))
                                                      .h(px(50))
                                                      .bg(rgb(0xff0000))
                                                      .hover([](Refinement s) { return std::move(s).bg(rgb(0x00ff00)); })
                                                      .active([](Refinement s) { return std::move(s).bg(rgb(0x0000ff)); })));
    });
    Window& w = *h.window(t.app());
    const test::Pixel red { 255, 0, 0, 255 }, green { 0, 255, 0, 255 }, blue { 0, 0, 255, 255 };
    // Draws a new frame each time and reads a point inside the 50 px square: red at rest, green
    // hovered, blue active.
    auto colour = [&] { return t.capture_frame(w).at(5, 5); };

    t.simulate_mouse_move(w, { 150, 150 });
    EXPECT_EQ(colour(), red);
    t.simulate_mouse_move(w, { 10, 10 });
    EXPECT_EQ(colour(), green);
    t.simulate_mouse_down(w, { 10, 10 }, MouseButton::Right);
    EXPECT_EQ(colour(), green) << "only the left button activates";
    t.simulate_mouse_up(w, { 10, 10 }, MouseButton::Right);
    t.simulate_mouse_down(w, { 10, 10 });
    EXPECT_EQ(colour(), blue) << "active shows over hover";
    // The move carries the held button, so it is a drag and not a plain hover.
    t.simulate_mouse_move(w, { 150, 150 }, MouseButton::Left);
    EXPECT_EQ(colour(), blue) << "held outside: still active";
    t.simulate_mouse_up(w, { 150, 150 });
    EXPECT_EQ(colour(), red) << "a release anywhere ends it";

    // A press that began outside does not activate the element the pointer is dragged onto.
    t.simulate_mouse_down(w, { 150, 150 });
    // The pointer is over the element with the button down, which would be enough for blue if the
    // start of the press were not remembered.
    t.simulate_mouse_move(w, { 10, 10 }, MouseButton::Left);
    EXPECT_EQ(colour(), green);
    t.simulate_mouse_up(w, { 10, 10 });
    EXPECT_EQ(colour(), green);
}

// The harness's action log: every dispatch once, in order, whether a key binding, a window, a focus handle or the
// app started it, handled or not, nested dispatches included.
TEST(Keymap, ActionLogRecordsEveryDispatchOnceInOrder)
{
    test::TestApp t;
    auto editor = FocusHandle::create();
    auto h = open(t, [&](Window&) {
        // The Palette handler starts a second dispatch from within the first, to show that nested
        // ones are logged too.
        return AnyElement(div().key_context("Workspace").size_full()
                              .on_action<Palette>([&](const Palette&, Window& w, App&) { w.dispatch_action(MoveLeft {}); })
                              .child(div().key_context("Editor").size(px(50)).track_focus(editor)
                                         .on_action<Tab>([](const Tab&, Window&, App&) {})
                                         .on_action<Copy>([](const Copy&, Window& w, App&) { w.propagate(); })));
    });
    Window& w = *h.window(t.app());
    auto global_copy = t->on_action<Copy>([](const Copy&, App&) {});
    t->bind_keys({ bind<Tab>("tab", "Editor"), bind<Copy>("ctrl-c") });
    editor.focus(w);
    t.run_until_parked();
    EXPECT_EQ(t.focused(w), editor.id());
    // Giving focus is not an action, so the log is still empty.
    EXPECT_TRUE(t.action_log().empty());

    t.simulate_keystrokes(w, "tab x ctrl-c"); // x is bound to nothing
    w.dispatch_action(Palette {});            // its handler dispatches MoveLeft, which nothing handles
    editor.dispatch_action(Tab {}, w);
    t->dispatch_global_action(FocusNext {});
    // Toggle comes before MoveLeft although its handler is still running then: a dispatch is
    // logged when it starts, not when it ends. Copy passes from the editor to the global handler
    // and still appears once, and "x" leaves nothing.
    EXPECT_EQ(t.action_log(), (std::vector<std::string> { "editor::Tab", "editor::Copy", "command_palette::Toggle",
                                                          "editor::MoveLeft", "editor::Tab", "menu::FocusNext" }));
    // After clearing, the log holds only what follows, so the test can check a single step.
    t.clear_action_log();
    t.simulate_keystrokes(w, "ctrl-c");
    EXPECT_EQ(t.action_log(), (std::vector<std::string> { "editor::Copy" }));
}

} // namespace input_test
