// A small demonstration window: text, an SVG icon, rounded borders, a shadow, a focused field with its caret, a
// button and a scrolled list. With VH_DEMO_SCREENSHOT=path it saves a screenshot of the screen after a moment and
// quits. With VH_DEMO_PROBE=1 it reports on stdout, once each change is on screen, the field's text, the clicks and
// how many dark pixels the X server shows in the field, and quits on Escape: the real-window test drives it so.
#include "ui/div.h"
#include "ui/lists.h"
#include "ui/svg.h"
#include "ui/text.h"
#include "ui/window.h"

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QWindow>

#include <cstdio>
#include <cstdlib>
#include <string>

using namespace vh::ui;

namespace {

const char* gear_svg = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><path d="M12 8a4 4 0 1 0 0 8a4 4 0 1 0 0-8zm9 4l-2.1-.7a7 7 0 0 0-.6-1.5l1-2-1.4-1.4-2 1a7 7 0 0 0-1.5-.6L13.7 3h-3.4l-.7 2.1a7 7 0 0 0-1.5.6l-2-1L4.7 6.1l1 2a7 7 0 0 0-.6 1.5L3 10.3v3.4l2.1.7a7 7 0 0 0 .6 1.5l-1 2 1.4 1.4 2-1a7 7 0 0 0 1.5.6l.7 2.1h3.4l.7-2.1a7 7 0 0 0 1.5-.6l2 1 1.4-1.4-1-2a7 7 0 0 0 .6-1.5l2.1-.7z" fill="black"/></svg>)";

// Dark pixels inside `bounds` (window coordinates) as the X server shows them: text ink, not the light background,
// the border or the accent-coloured caret.
int ink_in(Bounds bounds)
{
    // With several visible windows the last one in the list is used; the demo itself opens a
    // single one. A result of -1 means no window was visible, which keeps it apart from 0, a field
    // without ink.
    QWindow* shown = nullptr;
    for (QWindow* w : QGuiApplication::topLevelWindows())
        if (w->isVisible())
            shown = w;
    if (!shown)
        return -1;
    // The focused field has a 2 px border, so 3 clears it on every side. The 36 px high field is
    // thus read over a height of 30.
    const int inset = 3; // past the border
    QImage image = shown->screen()
                       ->grabWindow(shown->winId(), int(bounds.left()) + inset, int(bounds.top()) + inset,
                                    int(bounds.size.width) - 2 * inset, int(bounds.size.height) - 2 * inset)
                       .toImage();
    int ink = 0;
    // The limit of 110 sits between the text and the caret: qGray weighs red, green and blue by
    // 11, 16 and 5 over 32, which gives 39 for the text colour 0x1f2933 and 136 for the accent
    // 0x4c8dff. Changing either colour, or the field's background, can break the count.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 110)
                ++ink;
    return ink;
}

// Gives "left,top,width,height" with fractions cut off, so 10.9 becomes 10, or "none" for an
// element that has no bounds.
std::string bounds_text(std::optional<Bounds> b)
{
    if (!b)
        return "none";
    return std::to_string(int(b->left())) + "," + std::to_string(int(b->top())) + ","
        + std::to_string(int(b->size.width)) + "," + std::to_string(int(b->size.height));
}

// Removes one UTF-8 code point, not one byte. For "é" (C3 A9) it pops A9, sees the 10xxxxxx
// pattern of a continuation byte and goes on, then pops C3 and stops. Empty text is left as it is,
// and a letter followed by a combining accent loses just the accent.
void erase_last_character(std::string& text)
{
    while (!text.empty()) {
        bool continuation = (static_cast<unsigned char>(text.back()) & 0xc0) == 0x80;
        text.pop_back();
        if (!continuation)
            break;
    }
}

struct Demo {
    // The handle lives here rather than in the element because the element tree is rebuilt for
    // each frame, while the focus has to keep the same id. tab_stop returns a handle that shares
    // the state of the one it was called on.
    FocusHandle field_focus = FocusHandle::create().tab_stop(true);
    UniformListScrollHandle list;
    std::string typed { "ssh deploy@build-07" };
    int clicks { 0 };
    // Any value turns this on, even "0", as the test is only whether the variable exists. It is
    // read once, when the Demo is made.
    bool probe { std::getenv("VH_DEMO_PROBE") != nullptr };
    std::string reported; // the state last sent for reporting

    AnyElement render(Window& window, Context<Demo>& cx)
    {
        bool focused = field_focus.is_focused(window);
        // The listeners below hold a weak handle, so an element does not keep the Demo alive. If
        // the Demo is already released, update returns a refusal, which they drop with the (void)
        // cast.
        auto self = cx.weak_entity();
        if (probe)
            report_when_shown(window);
        Hsla accent = rgb(0x4c8dff);
        return div()
            .size_full()
            .flex_col()
            .gap(px(16))
            .p(px(24))
            .bg(rgb(0xf3f4f6))
            .font_family("Inter")
            .text_size(px(14))
            .text_color(rgb(0x1f2933))
            .child(div().flex().items_center().gap(px(10))
                       .child(svg().source(gear_svg).size(px(28)).text_color(accent))
                       .child(div().text_size(px(22)).font_weight(600).child("Vornhale UI")))
            .child(div()
                       .flex_col()
                       .gap(px(8))
                       .p(px(16))
                       .bg(white())
                       .rounded(12)
                       .border(1)
                       .border_color(rgb(0xd0d5dd))
                       .shadow({ BoxShadow { rgba(0x0000002e), { 0, 6 }, 18, 0 }, BoxShadow { rgba(0x00000018), { 0, 1 }, 3, 0 } })
                       .child(div().text_color(rgb(0x667085)).child("Host"))
                       .child(div()
                                  .id("field")
                                  .track_focus(field_focus)
                                  .flex()
                                  .items_center()
                                  .h(px(36))
                                  .px(px(10))
                                  .rounded(8)
                                  .border(focused ? 2 : 1)
                                  .border_color(focused ? accent : rgb(0xd0d5dd))
                                  .font_family("DejaVu Sans Mono")
                                  .on_key_down([self](const KeyDownEvent& e, Window&, App& app) {
                                      (void)self.update(app, [&](Demo& d, Context<Demo>& dcx) {
                                          d.key_down(e.keystroke, app, dcx);
                                      });
                                  })
                                  .child(text(typed))
                                  // The caret after the text.
                                  .child(div().w(px(2)).h(px(18)).ml(px(1)).bg(focused ? accent : transparent_black())))
                       .child(div()
                                  .id("connect")
                                  .flex()
                                  .items_center()
                                  .justify_center()
                                  .h(px(32))
                                  .w(px(160))
                                  .rounded(8)
                                  .bg(accent)
                                  .text_color(white())
                                  .on_click([self](const ClickEvent&, Window&, App& app) {
                                      (void)self.update(app, [](Demo& d, Context<Demo>& dcx) {
                                          ++d.clicks;
                                          // The button's label is built from clicks in render, so
                                          // the new count shows only once the view renders again,
                                          // which this asks for.
                                          dcx.notify();
                                      });
                                  })
                                  .child(clicks == 0 ? std::string("Connect") : "Connect · " + std::to_string(clicks))))
            .child(div()
                       .flex_1()
                       .flex_col()
                       .min_h(px(0))
                       .bg(white())
                       .rounded(12)
                       .border(1)
                       .border_color(rgb(0xd0d5dd))
                       .overflow_hidden()
                       .child(uniform_list("hosts", 200, [](size_t start, size_t end, Window&, App&) {
                                  std::vector<AnyElement> rows;
                                  // The range is half-open: start 40 and end 43 build rows 40, 41
                                  // and 42. The index also picks the stripe, odd rows tinted and
                                  // even rows white, so a row keeps its colour while the list
                                  // scrolls.
                                  for (size_t i = start; i < end; ++i)
                                      rows.push_back(div()
                                                         .flex()
                                                         .items_center()
                                                         .h(px(30))
                                                         .px(px(12))
                                                         .border_b(1)
                                                         .border_color(rgb(0xeef0f3))
                                                         .bg(i % 2 ? rgb(0xfafbfc) : white())
                                                         .child(text("host-" + std::to_string(i) + ".example.net")));
                                  return rows;
                              })
                                  .track_scroll(list)
                                  .flex_1()
                                  .w_full()));
    }

    void key_down(const Keystroke& k, App& app, Context<Demo>& cx)
    {
        // Without the probe Escape does not quit; it falls through to the tests below like any
        // other key.
        if (k.key == "escape" && probe) {
            app.quit();
            return;
        }
        // Backspace is tested before key_char, so it erases even if the keystroke carries a
        // character too. Shift is missing from the modifiers that block typing, because capitals
        // need it; with control, alt or platform held the key is ignored.
        if (k.key == "backspace")
            erase_last_character(typed);
        else if (k.key_char && !k.modifiers.control && !k.modifiers.alt && !k.modifiers.platform)
            typed += *k.key_char;
        else
            return;
        // Reached only after an erase or an insertion; ignored keys have returned above without
        // asking for a redraw.
        cx.notify();
    }

    // A change is reported at the start of the frame after the one that drew it, when it is on the X server.
    void report_when_shown(Window& window)
    {
        std::string state = "clicks=" + std::to_string(clicks) + " typed=" + typed;
        if (state == reported)
            return;
        // Must be read before the next line overwrites reported. A state string starts with
        // "clicks=" and so is never empty, which makes an empty reported mean that nothing was
        // sent yet.
        bool first = reported.empty();
        // Stored now rather than in the callback, so that another render with the same state
        // before the callback runs does not queue a second report.
        reported = state;
        // The state is captured by value, so the line printed names the state this report was
        // queued for even if the Demo changes meanwhile. The callback does not touch the Demo at
        // all.
        window.on_next_frame([state, first](Window& w, App&) {
            // The names here must match the ids given in render, "field" and "connect".
            auto field = w.bounds_of("field");
            if (first)
                std::printf("ready field=%s connect=%s\n", bounds_text(field).c_str(),
                            bounds_text(w.bounds_of("connect")).c_str());
            // The ink is -1 both when the field has no bounds and when ink_in finds no visible
            // window.
            std::printf("state ink=%d %s\n", field ? ink_in(*field) : -1, state.c_str());
            // Output to a pipe is normally buffered in full, so without the flush a program
            // reading it could wait for a line that is already printed.
            std::fflush(stdout);
        });
    }
};

} // namespace

int main()
{
    return App::run([](App& app) {
        WindowOptions options;
        options.bounds = WindowOptions::centered({ 640, 560 });
        options.title = "Vornhale UI demo";
        options.app_id = "vornhale-ui-demo";
        auto handle = open_window<Demo>(app, options, [](Window&, App& a) {
            return a.new_entity<Demo>([] { return Demo {}; });
        });
        if (!handle)
            return;
        Window* w = handle->window(app);
        auto root = *handle->root_entity();
        // Gives the field the focus from the start, so typing reaches its key listener without a
        // click.
        root.read(app).field_focus.focus(*w);
        auto list = root.read(app).list;
        // Rows count from 0, so this asks for "host-40.example.net" at the top; at 30 px a row it
        // starts 1200 px into the list.
        list.scroll_to_item(40, ScrollStrategy::Top);
        if (const char* shot = std::getenv("VH_DEMO_SCREENSHOT")) {
            // Copied into a string that the task captures by value, since the task goes on after
            // this function has returned.
            std::string path = shot;
            app.spawn([path](AsyncApp cx) -> Task<void> {
                   // Waits without blocking the event loop, so the window can be shown and painted
                   // before the grab.
                   co_await cx.timer(std::chrono::milliseconds(1500));
                   // Window id 0 grabs the whole screen, not just the demo's window. The save
                   // finishes before the quit below is asked for.
                   QGuiApplication::primaryScreen()->grabWindow(0).save(QString::fromStdString(path));
                   (void)cx.update([](App& a) { a.quit(); });
               })
                .detach();
        }
    });
}
