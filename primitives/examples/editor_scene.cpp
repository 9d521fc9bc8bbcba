// The gallery's code editor: a generated file of 200,000 lines (about 10 MB, code-like, some multi-byte text and
// one emoji) behind a short snippet at the top, with a test highlighter that colours keywords, strings, numbers and
// comments. Below it a read-only editor and a single-line one. The probe reports the text's size and first rows,
// the caret and anchor, the scroll position, the menu and the focus. With VH_GALLERY_EDITOR_SHOT=path the scene
// saves the screen when asked through before_screenshot.
#include "primitives/editor/editor.h"
#include "primitives/editor/editor_bindings.h"
#include "primitives/examples/gallery_support.h"
#include "primitives/examples/scenes.h"
#include "primitives/theme/widget_theme.h"
#include "ui/div.h"
#include "ui/screen_capture.h"
#include "ui/text.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace vh::primitives::gallery {

namespace editor_gallery {

// Keywords, quoted strings, digits and line comments: enough to show every colour the probe's screenshot checks.
struct WordHighlighter : Highlighter {
    std::vector<HighlightSpan> highlight(std::string_view text) const override
    {
        static const std::string_view keywords[] = { "fn", "let", "return", "if", "struct", "for" };
        std::vector<HighlightSpan> spans;
        size_t i = 0;
        while (i < text.size()) {
            char c = text[i];
            if (c == '/' && i + 1 < text.size() && text[i + 1] == '/') {
                size_t end = text.find('\n', i);
                end = end == std::string_view::npos ? text.size() : end;
                spans.push_back({ i, end, HighlightKind::Comment });
                i = end;
            } else if (c == '"') {
                size_t end = text.find_first_of("\"\n", i + 1);
                end = end == std::string_view::npos ? text.size() : end + (text[end] == '"' ? 1 : 0);
                spans.push_back({ i, end, HighlightKind::String });
                i = end;
            } else if (std::isdigit(uint8_t(c))) {
                size_t end = i;
                while (end < text.size() && std::isdigit(uint8_t(text[end])))
                    ++end;
                spans.push_back({ i, end, HighlightKind::Number });
                i = end;
            } else if (std::isalpha(uint8_t(c)) || c == '_') {
                size_t end = i;
                while (end < text.size() && (std::isalnum(uint8_t(text[end])) || text[end] == '_'))
                    ++end;
                std::string_view word = text.substr(i, end - i);
                for (auto k : keywords)
                    if (word == k)
                        spans.push_back({ i, end, HighlightKind::Keyword });
                i = end;
            } else {
                ++i;
            }
        }
        return spans;
    }
};

std::string snippet()
{
    return "fn main() {\n"
           "    let greeting = \"héllo 🌍\";\n"
           "    // the answer\n"
           "    return 42;\n"
           "}\n";
}

// 200,000 lines in all, about 10 MB.
std::string generated_file()
{
    std::string text = snippet();
    text.reserve(10'500'000);
    const size_t lines = 200'000 - 5;
    for (size_t i = 0; i < lines; ++i) {
        text += "let value_";
        text += std::to_string(i);
        text += " = compute(\"row ";
        text += std::to_string(i % 997);
        text += "\", ";
        text += std::to_string(i * 7 % 1000);
        text += "); // ·\n";
    }
    text.pop_back();
    return text;
}

struct EditorScene {
    ui::Entity<Editor> main;
    ui::Entity<Editor> read_only;
    ui::Entity<Editor> single;
    std::shared_ptr<std::string> submitted;
    bool shot_taken { false };

    ui::AnyElement render(ui::Window&, ui::Context<EditorScene>& cx)
    {
        const WidgetTheme& theme = widget_theme(cx.app());
        return ui::div()
            .size_full()
            .p(ui::px(12))
            .flex()
            .flex_col()
            .gap(ui::px(8))
            .child(ui::div().id("main-editor").flex().flex_col().w_full().h(ui::px(520)).border(1).border_color(theme.border).child(
                ui::view_element(ui::AnyView(main))))
            .child(ui::div().id("readonly-editor").flex().flex_col().w_full().h(ui::px(80)).border(1).border_color(theme.border).child(
                ui::view_element(ui::AnyView(read_only))))
            .child(ui::div().id("single-editor").flex().flex_col().w_full().h(ui::px(24)).border(1).border_color(theme.border).child(
                ui::view_element(ui::AnyView(single))));
    }
};

// Saves the screen once, when real input has made a selection over several of the first rows.
void maybe_shoot(const Editor& e, ui::App& app, bool& taken)
{
    const char* path = std::getenv("VH_GALLERY_EDITOR_SHOT");
    if (!path || !*path || taken)
        return;
    const Rope& rope = e.buffer.rope;
    uint64_t a = rope.byte_to_row(e.buffer.anchor), h = rope.byte_to_row(e.buffer.head);
    if (a == h || std::max(a, h) > 4 || e.selecting)
        return;
    taken = true;
    app.spawn([p = std::string(path)](ui::AsyncApp cx) -> ui::Task<void> {
           co_await cx.timer(std::chrono::milliseconds(400));
           if (!ui::save_screen_png(p))
               std::fprintf(stderr, "could not save %s\n", p.c_str());
       })
        .detach();
}

std::string state_word(std::string s)
{
    for (char& c : s)
        if (c == ' ' || c == '\n' || c == '\t')
            c = c == '\n' ? '/' : '_';
    return s.empty() ? "-" : s;
}

EditorStyle light_editor_style()
{
    EditorStyle s = default_editor_style();
    s.background = { 0, 0, 1, 1 };
    s.gutter_background = { 0, 0, 0.97f, 1 };
    s.current_line_background = { 0.6f, 0.3f, 0.94f, 1 };
    s.selection = { 0.6f, 0.8f, 0.8f, 1 };
    s.text = { 0, 0, 0.12f, 1 };
    s.line_number = { 0, 0, 0.6f, 1 };
    s.current_line_number = { 0, 0, 0.2f, 1 };
    s.cursor = { 0.6f, 0.9f, 0.45f, 1 };
    return s;
}

} // namespace editor_gallery

using namespace editor_gallery;

GalleryScene editor_scene(ui::Window& window, ui::App& app)
{
    scene_keeps_escape = true;
    editor_bindings(app);
    const char* theme_name = std::getenv("VH_GALLERY_THEME");
    bool light = theme_name && std::string(theme_name) == "light";
    auto style = [light] { return light ? light_editor_style() : default_editor_style(); };
    auto highlighter = std::make_shared<WordHighlighter>();
    auto submitted = std::make_shared<std::string>("-");
    auto scene = app.new_entity<EditorScene>([&] {
        auto main = app.new_entity<Editor>([&] { return Editor(app).highlighter(highlighter); });
        auto read_only = app.new_entity<Editor>([&] { return Editor(app).highlighter(highlighter).read_only(true); });
        auto single = app.new_entity<Editor>([&] {
            return Editor(app).single_line(true).placeholder("Search…").on_submit(
                [submitted](const std::string& t, ui::Window&, ui::App&) { *submitted = t; });
        });
        return EditorScene { main, read_only, single, submitted };
    });
    scene.update(app, [&](EditorScene& s, ui::Context<EditorScene>&) {
        std::string text = generated_file();
        s.main.update(app, [&](Editor& e, ui::Context<Editor>& cx) {
            e.style_provider = style;
            e.rounded_selection = true;
            e.set_text(text, cx);
        });
        s.read_only.update(app, [&](Editor& e, ui::Context<Editor>& cx) {
            e.style_provider = style;
            e.set_text("// read only\nlet fixed = 1;", cx);
        });
        s.single.update(app, [&](Editor& e, ui::Context<Editor>&) { e.style_provider = style; });
        window.focus(s.main.read(app).focus_handle);
    });

    GalleryScene out;
    out.view = ui::AnyView(scene);
    out.probe = [scene](ui::Window& w, ui::App& a) {
        scene.update(a, [&](EditorScene& es, ui::Context<EditorScene>&) { maybe_shoot(es.main.read(a), a, es.shot_taken); });
        const EditorScene& s = scene.read(a);
        const Editor& e = s.main.read(a);
        const Editor& r = s.read_only.read(a);
        const Editor& one = s.single.read(a);
        std::string focus = e.focus_handle.is_focused(w) ? "main" : r.focus_handle.is_focused(w) ? "readonly"
                          : one.focus_handle.is_focused(w)                                  ? "single"
                                                                                            : "other";
        const Rope& rope = e.buffer.rope;
        std::string rows;
        for (uint64_t row = 0; row < 6 && row < rope.row_count(); ++row)
            rows += (row ? "|" : "") + rope.slice(rope.row_to_byte(row), e.buffer.row_content_end(row));
        return "editor focus=" + focus + " bytes=" + std::to_string(rope.len_bytes()) + " rows=" + std::to_string(rope.row_count())
            + " head=" + std::to_string(e.buffer.head) + " anchor=" + std::to_string(e.buffer.anchor)
            + " head_row=" + std::to_string(rope.byte_to_row(e.buffer.head)) + " scroll_y=" + std::to_string(int(e.scroll_y))
            + " first_row=" + std::to_string(e.first_visible_line) + " menu=" + (e.context_menu_open() ? "open" : "closed")
            + " laid=" + std::to_string(e.laid_out_lines.size()) + " ro_text=" + state_word(r.text())
            + " ro_menu=" + (r.context_menu_open() ? "open" : "closed") + " single=" + state_word(one.text())
            + " submitted=" + state_word(*s.submitted) + " box=" + bounds_text(w.bounds_of("main-editor"))
            + " ro_box=" + bounds_text(w.bounds_of("readonly-editor")) + " single_box=" + bounds_text(w.bounds_of("single-editor"))
            + " gutter=" + std::to_string(int(e.gutter_width)) + " char_w=" + std::to_string(e.char_width)
            + " line_h=" + std::to_string(int(e.line_height())) + " menu_first=" + bounds_text(w.bounds_of("context-menu-entry#0"))
            + " top=" + state_word(rows);
    };
    out.before_screenshot = [scene](ui::Window&, ui::App& a) {
        // A rounded selection over three rows of the snippet.
        scene.read(a).main.update(a, [](Editor& e, ui::Context<Editor>& cx) {
            e.buffer.anchor = 16;
            e.buffer.head = e.buffer.rope.row_to_byte(3) + 10;
            cx.notify();
        });
    };
    return out;
}

} // namespace vh::primitives::gallery
