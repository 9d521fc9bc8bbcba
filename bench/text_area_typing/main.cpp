// text_area_typing: a focused TextArea with 1 MB of generated text (varied line lengths, lines that wrap,
// non-ASCII letters, emoji) in an 800×600 headless window. Per keystroke: the binding or the input handler, the
// edit, on_change, the next frame, and the input method's queries (selection, caret rectangle, surrounding text).
// Prints the median and the worst per action, with the caret mid-text and at the end, and the first frame after
// set_text. Goal: ≤ 16 ms per keystroke. With VH_BENCH_SMOKE set it runs a few keystrokes on 64 KB (CI's smoke run).
#include "bench/programs.h"
#include "primitives/text/text_area.h"
#include "primitives/text/text_bindings.h"
#include "ui/div.h"
#include "ui/surrounding_text.h"
#include "ui/test/test_app.h"
#include "ui/window.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace text_area_typing {

using namespace vh;
using namespace vh::primitives;
using Clock = std::chrono::steady_clock;

namespace {

struct Page {
    ui::Entity<TextArea> area;
    ui::AnyElement render(ui::Window&, ui::Context<Page>&)
    {
        return ui::div().size_full().p(ui::px(8)).text_size(ui::px(14)).child(ui::view_element(ui::AnyView(area)));
    }
};

// Whole lines are added until the size is reached, so the result ends in a newline and is usually
// somewhat longer than `bytes`.
std::string generate_text(size_t bytes)
{
    std::mt19937 rng(7);
    const char* words[] = { "ssh", "host", "Vornhale", "t\xC3\xA9rminal", "\xC3\xBC" "ber", "\xD0\xBA\xD0\xBB\xD1\x8E\xD1\x87",
                            "\xE4\xBD\xA0\xE5\xA5\xBD", "deploy", "key", "\xF0\x9F\x94\x91", "\xF0\x9F\x9A\x80", "config",
                            "port=22", "user@example.net" };
    std::string out;
    out.reserve(bytes + 200);
    while (out.size() < bytes) {
        // Counts words, not bytes: 0 to 39, where 0 gives an empty line. About one line in ten
        // gets 60 to 259 words instead.
        int len = int(rng() % 40);
        if (rng() % 10 == 0)
            len = 60 + int(rng() % 200); // long lines wrap
        for (int i = 0; i < len; ++i) {
            out += words[rng() % std::size(words)];
            out += ' ';
        }
        out += '\n';
    }
    return out;
}

struct Timing {
    std::string name;
    double median_ms { 0 }, worst_ms { 0 };
};

} // namespace

int run()
{
    // Only the variable's presence counts; an empty value also selects the quick run.
    bool quick = std::getenv("VH_BENCH_SMOKE") != nullptr;
    ui::test::TestApp t;
    text_area_bindings(t.app());
    ui::Entity<TextArea> area;
    // The builder stores the entity in the outer `area`, so the code below edits and reads the
    // same text area that the page shows.
    auto h = t.open_window<Page>({ 800, 600 }, [&](ui::Window&, ui::App& app) {
        area = app.new_entity<TextArea>([](ui::Context<TextArea>& cx) {
            TextArea a(cx.app());
            a.rows = 28;
            // A callback that does nothing, so the figures include no work by a listener.
            a.on_change = [](const std::string&, ui::Window&, ui::App&) {};
            return a;
        });
        return app.new_entity<Page>([&] { return Page { area }; });
    });
    ui::Window& w = *h.window(t.app());
    std::string text = generate_text(quick ? (64 << 10) : (1 << 20));

    // Times set_text and the draw together. Focusing comes afterwards and stays out of this
    // figure.
    auto t0 = Clock::now();
    area.update(t.app(), [&](TextArea& a, ui::Context<TextArea>& cx) { a.set_text(text, cx); });
    t.draw(w);
    double first_frame = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    area.read(t.app()).focus_handle.focus(w);
    t.run_until_parked();
    t.draw(w);

    // Asks in sequence: the selection, then the bounds of an empty range at its end (the caret),
    // then the surrounding text. The answers are dropped, as only their cost matters. Without a
    // selection the bounds query is skipped, and without an input handler nothing is asked.
    auto ime_queries = [&] {
        if (auto* handler = w.input_handler()) {
            auto sel = handler->selected_text_range(w, t.app());
            if (sel)
                (void)handler->bounds_for_range({ sel->range.end, sel->range.end }, w, t.app());
            (void)ui::surrounding_text(*handler, w, t.app());
        }
    };
    auto place = [&](bool at_end) {
        area.update(t.app(), [&](TextArea& a, ui::Context<TextArea>& cx) {
            size_t len = a.text.size();
            size_t at = at_end ? len : len / 2;
            while (at > 0 && (static_cast<unsigned char>(a.text.view()[at]) & 0xC0) == 0x80)
                --at;
            a.move_to(at);
            cx.notify();
        });
        // Draws the moved caret here, before the stopwatch starts, so an action isn't charged for
        // the frame that its own setup caused.
        t.draw(w);
    };
    // The closures hold references to locals of run(), so an Action must not outlive this call.
    struct Action {
        const char* name;
        std::function<void()> run;
    };
    std::vector<Action> actions = {
        { "type a character", [&] { t.simulate_input(w, "x"); } },
        { "enter", [&] { t.simulate_keystrokes(w, "enter"); } },
        { "backspace across a line break", [&] {
             // Enter first creates the line break that backspace then removes. Both keystrokes
             // fall inside the timed span, so this row covers two edits.
             t.simulate_keystrokes(w, "enter");
             t.simulate_keystrokes(w, "backspace");
         } },
        { "down", [&] { t.simulate_keystrokes(w, "down"); } },
        { "pagedown", [&] { t.simulate_keystrokes(w, "pagedown"); } },
        { "click", [&] {
             // `last_bounds` is dereferenced without a check, which relies on the area having been
             // drawn; place() draws before each action. The click lands 100 px right of and 200 px
             // below the area's top left corner.
             auto b = *area.read(t.app()).last_bounds;
             t.simulate_click(w, { b.left() + 100, b.top() + 200 });
         } },
    };
    int rounds = quick ? 3 : 40;
    std::vector<Timing> results;
    for (bool at_end : { false, true }) {
        for (auto& action : actions) {
            std::vector<double> times;
            for (int i = 0; i < rounds; ++i) {
                // Every round starts from the same kind of position; otherwise "down" and
                // "pagedown" would drift through the text from round to round. Only the caret is
                // reset: text typed in earlier rounds stays.
                place(at_end);
                auto s = Clock::now();
                action.run();
                // Inside the timed span on purpose, since the goal covers the input method's
                // queries too.
                ime_queries();
                times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - s).count());
            }
            // Ascending order puts the worst time last and the median at size / 2: with 40 rounds
            // that is index 20, the upper of the two middle values, and with 3 rounds index 1.
            std::sort(times.begin(), times.end());
            results.push_back({ std::string(action.name) + (at_end ? " (caret at the end)" : " (caret mid-text)"),
                                times[times.size() / 2], times.back() });
        }
    }
    // Read after all the rounds, so the size includes what the actions added to the generated
    // text.
    std::printf("text_area_typing: %zu bytes, %zu visual lines\n", area.read(t.app()).text.size(),
                area.read(t.app()).visual_lines->size());
    std::printf("  first frame after set_text: %.1f ms (no goal)\n", first_frame);
    bool ok = true;
    for (const auto& r : results) {
        // The worst round has to meet the goal as well, so a single slow keystroke marks the
        // action as over.
        bool within = r.median_ms <= 16 && r.worst_ms <= 16;
        ok = ok && within;
        std::printf("  %-45s median %6.2f ms  worst %6.2f ms  %s\n", r.name.c_str(), r.median_ms, r.worst_ms,
                    within ? "ok" : "OVER 16 ms");
    }
    // Groups as (ok || quick): a quick run returns 0 whatever its timings, while a full run fails
    // if any action went over.
    return ok || quick ? 0 : 1;
}

} // namespace text_area_typing

int text_area_typing_main(int, char**)
{
    return text_area_typing::run();
}
