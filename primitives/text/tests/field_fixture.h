// A window with one single-line input above one text area (monospace, 16 px), both tables of key bindings
// installed, on the test app's virtual clock.
#pragma once

#include "primitives/text/single_line_input.h"
#include "primitives/text/text_area.h"
#include "primitives/text/text_bindings.h"
#include "ui/div.h"
#include "ui/test/fake_platform.h"
#include "ui/test/test_app.h"
#include "ui/window.h"

namespace vh::primitives::test {

// The window's root view. Its two handles refer to the same entities as those in Fields, so a test
// reads the state that is drawn. Pointer tests find the input by the id "input-box".
struct Form {
    ui::Entity<SingleLineInput> input;
    ui::Entity<TextArea> area;
    ui::AnyElement render(ui::Window&, ui::Context<Form>&)
    {
        return ui::div()
            .flex()
            .flex_col()
            .size_full()
            .font_family("monospace")
            .text_size(ui::px(16))
            .text_color(ui::Hsla { 0, 0, 0, 1 })
            .child(ui::div().id("input-box").w(ui::px(300)).h(ui::px(24)).child(ui::view_element(ui::AnyView(input))))
            .child(ui::div().id("area-box").w(ui::px(300)).child(ui::view_element(ui::AnyView(area))));
    }
};

// Owns the app, the window handle and both field handles for one test. The app is declared first
// and so destroyed last, after the handles to its entities. window is a plain pointer taken from
// handle and is not owned here.
struct Fields {
    ui::test::TestApp t;
    ui::WindowHandle<Form> handle;
    ui::Window* window { nullptr };
    ui::Entity<SingleLineInput> input;
    ui::Entity<TextArea> area;

    explicit Fields(size_t rows = 5)
    {
        single_line_input_bindings(t.app());
        text_area_bindings(t.app());
        // Both members must be filled before Form is built, because Form copies the handles.
        handle = t.open_window<Form>({ 400, 300 }, [&](ui::Window&, ui::App& app) {
            input = app.new_entity<SingleLineInput>([&](ui::Context<SingleLineInput>& cx) { return SingleLineInput(cx.app()); });
            area = app.new_entity<TextArea>([&](ui::Context<TextArea>& cx) {
                TextArea a(cx.app());
                a.rows = rows;
                return a;
            });
            return app.new_entity<Form>([&] { return Form { input, area }; });
        });
        window = handle.window(t.app());
    }
    ui::App& app() { return t.app(); }
    const SingleLineInput& in() { return input.read(app()); }
    const TextArea& ta() { return area.read(app()); }
    void focus_input()
    {
        in().focus_handle.focus(*window);
        settle();
    }
    void focus_area()
    {
        ta().focus_handle.focus(*window);
        settle();
    }
    // Tasks run before the draw so that the frame shows their effects. The draw itself is needed
    // too: painting registers the focused field's text handler and records the geometry used for
    // hit testing.
    void settle()
    {
        t.run_until_parked();
        t.draw(*window);
    }
    // Goes through update because in() gives only a const view. The caret ends up after the new
    // text, so a test that needs it elsewhere calls move_to afterwards.
    void set_input_text(std::string s)
    {
        input.update(app(), [&](SingleLineInput& v, ui::Context<SingleLineInput>& cx) { v.set_text(std::move(s), cx); });
        settle();
    }
    void set_area_text(std::string s)
    {
        area.update(app(), [&](TextArea& v, ui::Context<TextArea>& cx) { v.set_text(std::move(s), cx); });
        settle();
    }
    // Takes one or more keystrokes separated by spaces and sends them in order, as in "shift-left
    // home".
    void keys(std::string_view k) { t.simulate_keystrokes(*window, k); }
    ui::test::FakePlatform& platform() { return t.platform(); }
};

} // namespace vh::primitives::test
