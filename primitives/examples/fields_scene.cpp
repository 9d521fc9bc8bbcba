// The gallery's text fields: an autofocused e-mail field with a placeholder, a masked password field and a
// five-row notes area holding a long text with its scrollbar. The probe reports what a real-window test checks:
// the e-mail text, the password's length (never its text), the ink each field shows, the notes' lines and scroll.
#include "primitives/actions/tab_focus.h"
#include "primitives/examples/gallery_support.h"
#include "primitives/examples/scenes.h"
#include "primitives/text/single_line_input.h"
#include "primitives/text/text_area.h"
#include "primitives/text/text_bindings.h"
#include "primitives/theme/widget_theme.h"
#include "ui/div.h"
#include "ui/text.h"

#include <algorithm>

namespace vh::primitives::gallery {

namespace {

// Holds handles to the three field entities that render draws, plus the submit counters. The probe
// and before_screenshot in fields_scene keep copies of these handles, so both work on the very
// fields shown on screen.
struct FieldsScene {
    ui::Entity<SingleLineInput> email;
    ui::Entity<SingleLineInput> password;
    ui::Entity<TextArea> notes;
    // Raised through a deferred update when the e-mail field submits, so the count changes shortly
    // after the submit and not inside it.
    int email_submits { 0 };
    int notes_submits { 0 };

    // Stacks label and box pairs in one column. The ids email, password and notes are the names
    // the probe passes to bounds_of for the boxes, so renaming one here without changing the probe
    // makes that box print as none.
    ui::AnyElement render(ui::Window&, ui::Context<FieldsScene>& cx)
    {
        const WidgetTheme& theme = widget_theme(cx.app());
        auto label = [&](const char* s) { return ui::AnyElement(ui::div().text_color(theme.text_muted).text_size(ui::px(12)).child(ui::text(s))); };
        // Gives both one-line fields the same 320 by 32 box: border and surface belong to the box,
        // while the input inside brings its text and cursor. The lambda borrows theme by reference
        // and is used up before render returns.
        auto field_box = [&](const char* id, ui::AnyView view) {
            return ui::AnyElement(ui::div()
                                      .id(id)
                                      .w(ui::px(320))
                                      .h(ui::px(32))
                                      .px(ui::px(8))
                                      .rounded(6)
                                      .border(1)
                                      .border_color(theme.border)
                                      .bg(theme.surface)
                                      .flex()
                                      .items_center()
                                      .child(ui::view_element(std::move(view))));
        };
        return ui::div()
            .size_full()
            .bg(theme.background)
            .text_color(theme.text)
            .font_family(theme.font_family)
            .text_size(ui::px(14))
            .p(ui::px(24))
            .flex()
            .flex_col()
            .gap(ui::px(8))
            .child(label("E-mail"))
            .child(field_box("email", ui::AnyView(email)))
            .child(label("Password"))
            .child(field_box("password", ui::AnyView(password)))
            .child(label("Notes"))
            .child(ui::div()
                       .id("notes")
                       .w(ui::px(420))
                       .p(ui::px(8))
                       .rounded(6)
                       .border(1)
                       .border_color(theme.border)
                       .bg(theme.surface)
                       .child(ui::view_element(ui::AnyView(notes))));
    }
};

// Builds 40 lines, far more than the five rows shown, so the area has something to scroll. The
// last line gets no newline: 39 newlines remain, and the probe, which adds one to the newline
// count, reports 40 lines.
std::string long_notes()
{
    std::string text;
    for (int i = 1; i <= 40; ++i)
        text += "Line " + std::to_string(i) + ": ssh deploy@build-" + std::to_string(i) + ".example.net, port 22, key ed25519"
                + (i < 40 ? "\n" : "");
    return text;
}

// Serves SingleLineInput and TextArea alike, because both have these three colour members. Every
// callback keeps its own copy of a colour, taken when the field is built, so a theme set later
// does not recolour a field styled earlier.
template<typename V>
void style_field(V& field, ui::App& app)
{
    const WidgetTheme& theme = widget_theme(app);
    field.selection_color = [c = theme.selection](ui::App&) { return c; };
    field.cursor_color = [c = theme.accent](ui::App&) { return c; };
    field.placeholder_color = [c = theme.text_muted](ui::App&) { return c; };
}

} // namespace

// The order of creation matters: first the fields, then the scene that holds them, then the submit
// callbacks. Those need a weak handle to the scene, which does not exist while the fields are
// being built.
GalleryScene fields_scene(ui::Window&, ui::App& app)
{
    app.bind_keys(tab_focus_key_bindings(std::nullopt));
    single_line_input_bindings(app);
    text_area_bindings(app);
    auto email = app.new_entity<SingleLineInput>([&](ui::Context<SingleLineInput>& cx) {
        SingleLineInput f(cx.app());
        f.placeholder = "you@example.com";
        f.autofocus = true;
        style_field(f, cx.app());
        return f;
    });
    auto password = app.new_entity<SingleLineInput>([&](ui::Context<SingleLineInput>& cx) {
        SingleLineInput f(cx.app());
        f.placeholder = "Password";
        f.masked = true;
        style_field(f, cx.app());
        return f;
    });
    auto notes = app.new_entity<TextArea>([&](ui::Context<TextArea>& cx) {
        TextArea a(cx.app());
        a.rows = 5;
        // The qualified call picks the one-argument set_text of TextInputCore; the later edits of
        // existing fields use the form that also takes a context. The cursor then goes to offset
        // 0, in front of the first line.
        a.TextInputCore::set_text(long_notes());
        a.move_to(0);
        const WidgetTheme& theme = widget_theme(cx.app());
        a.scrollbar_style.edge_fade_colour = theme.scroll_fade;
        // The thumb in the text colour, so it shows on light themes too.
        a.scrollbar_style.idle_thumb_colour = theme.text.opacity(0.25f);
        // The opacity climbs from 0.25 idle through 0.4 hovered to 0.55 active, so the thumb gets
        // stronger as the pointer engages it and keeps the hue of the text.
        a.scrollbar_style.hover_thumb_colour = theme.text.opacity(0.4f);
        a.scrollbar_style.active_thumb_colour = theme.text.opacity(0.55f);
        style_field(a, cx.app());
        return a;
    });
    auto scene = app.new_entity<FieldsScene>([&] { return FieldsScene { email, password, notes }; });
    // Weak on purpose: the scene holds the fields, and the fields will hold callbacks that lead
    // back to the scene. A strong handle in those callbacks would close an ownership cycle.
    auto weak = scene.downgrade();
    // Makes one submit callback per field, with notes_field choosing the counter to raise. The
    // inner lambdas copy the handle and the flag because they run long after this function has
    // returned.
    auto count_submit = [weak](bool notes_field) {
        return [weak, notes_field](const std::string&, ui::Window&, ui::App& a) {
            // Deferred: the field that calls back is being updated.
            a.defer([weak, notes_field](ui::App& app2) {
                (void)weak.update(app2, [&](FieldsScene& s, ui::Context<FieldsScene>& cx) {
                    (notes_field ? s.notes_submits : s.email_submits) += 1;
                    cx.notify();
                });
            });
        };
    };
    // The password field gets no callback, so a submit there changes neither counter.
    email.update(app, [&](SingleLineInput& f, ui::Context<SingleLineInput>&) { f.on_submit = count_submit(false); });
    notes.update(app, [&](TextArea& f, ui::Context<TextArea>&) { f.on_submit = count_submit(true); });

    GalleryScene out;
    out.view = ui::AnyView(scene);
    // Main's probe_loop calls this repeatedly and compares the lines, so it only reads the
    // entities; a value that changed on its own would print a new state line at each poll.
    out.probe = [scene](ui::Window& w, ui::App& a) {
        const auto& s = scene.read(a);
        const auto& e = s.email.read(a);
        const auto& p = s.password.read(a);
        const auto& n = s.notes.read(a);
        std::string focus = e.focused ? "email" : p.focused ? "password" : n.focused ? "notes" : "none";
        // Newlines separate lines, so the count is one more than their number: a text without any
        // newline is one line, and so is an empty text.
        size_t lines = size_t(std::count(n.text.view().begin(), n.text.view().end(), '\n')) + 1;
        // The ink figures come from the pixels on screen and the other values from the entities,
        // so a field whose text is set but not drawn can be told apart. Casting scroll_y to int
        // drops the fraction: 37.8 prints as 37.
        return "focus=" + focus + " email=" + e.text.str() + " email_marked=" + (e.marked_range ? "1" : "0")
            + " email_submits=" + std::to_string(s.email_submits) + " email_ink=" + std::to_string(ink_in(w.bounds_of("email").value_or(ui::Bounds {})))
            + " password_len=" + std::to_string(p.text.size()) + " password_ink=" + std::to_string(ink_in(w.bounds_of("password").value_or(ui::Bounds {})))
            + " notes_lines=" + std::to_string(lines) + " notes_len=" + std::to_string(n.text.size())
            + " notes_submits=" + std::to_string(s.notes_submits) + " notes_scroll=" + std::to_string(int(n.scroll_y))
            + " email_box=" + bounds_text(w.bounds_of("email")) + " password_box=" + bounds_text(w.bounds_of("password"))
            + " notes_box=" + bounds_text(w.bounds_of("notes"));
    };
    // Main runs this when a screenshot is asked for, before the wait that precedes the capture, so
    // the staged text has time to be drawn.
    out.before_screenshot = [email, password](ui::Window& w, ui::App& a) {
        email.update(a, [](SingleLineInput& f, ui::Context<SingleLineInput>& cx) {
            f.set_text("ada@example.com", cx);
            // In this text the @ sits at offset 3 and the dot at 11, so moving to 4 and selecting
            // to 11 marks the seven letters between them. The image then shows a partial
            // selection.
            f.move_to(4);
            f.select_to(11);
        });
        password.update(a, [](SingleLineInput& f, ui::Context<SingleLineInput>& cx) { f.set_text("hunter2", cx); });
        email.read(a).focus_handle.focus(w);
    };
    return out;
}

} // namespace vh::primitives::gallery
