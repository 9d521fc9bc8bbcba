// overlay_frames: in an 1100×800 headless window, a combo box of 2,000 hosts (some names non-ASCII) is opened with
// a press and its first frame drawn; then a filter is typed one character at a time, each with its frame (the list
// is not virtualised, so every match becomes a row). A dialog holding a ten-field form is opened and each frame of
// its 180 ms opening transition is drawn at 60 Hz. A first round warms the font and glyph caches and is printed on
// its own; then it prints the median, the 90th percentile and the worst of each; goals: ≤ 16 ms for the combo box
// steps, ≤ 8 ms per dialog frame. With VH_BENCH_SMOKE set it runs one round (CI's smoke run).
#include "bench/programs.h"
#include "primitives/combobox/combobox.h"
#include "primitives/dialog/dialog_anchor.h"
#include "primitives/focus/focus_trap_manager.h"
#include "primitives/form/form_controller.h"
#include "primitives/text/text_bindings.h"
#include "primitives/theme/widget_theme.h"
#include "ui/div.h"
#include "ui/test/test_app.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace overlay_frames {

using namespace vh;
using namespace vh::primitives;
using Clock = std::chrono::steady_clock;

// Sets the size of Values and the bound of each loop over the form's fields, so the field numbers
// used as keys run from 0 to 9 and always index the array in range.
constexpr size_t field_count = 10;
using Values = std::array<std::string, field_count>;
using Form = FormController<size_t, Values>;

// The dialog's content: a shared form and the focus handle of its first input, which
// focus_handle() gives out as the dialog's own.
struct FormDialog {
    ui::Entity<Form> form;
    ui::FocusHandle first;
    ui::FocusHandle focus_handle() const { return first; }
    ui::AnyElement render(ui::Window&, ui::Context<FormDialog>& cx)
    {
        const Form& f = form.read(cx.app());
        ui::Div body = ui::div().w(ui::px(420)).p(ui::px(20)).flex().flex_col().gap(ui::px(10));
        // The row key stays zero-based, as add_field registered it, while the visible label counts
        // from one: key 0 shows as "Field 1".
        for (size_t i = 0; i < field_count; ++i)
            body.child_elements().push_back(f.render_field(i, "Field " + std::to_string(i + 1), cx.app()));
        return body;
    }
};

// The window's root view. Its two handles are copies of those in run(), which opens, closes and
// queries the widgets through its own copies, so this relies on copies of a handle referring to
// the same widget state.
struct Page {
    ui::Entity<ComboBoxState<std::string>> hosts;
    ComboBoxHandle<std::string> combo;
    DialogHandle<FormDialog> dialog;

    ui::AnyElement render(ui::Window&, ui::Context<Page>&)
    {
        ui::StyleRefinement look;
        look.width = ui::px(260);
        look.height = ui::px(32);
        look.padding_left = look.padding_right = ui::px(10);
        // Builds a new dialog from the bottom up: the inputs come first because each field is
        // bound to one of them and the dialog's focus handle is read from the first. It captures
        // nothing, so all the state it needs comes from the app.
        auto content = [](ui::Window&, ui::App& app) -> std::optional<ui::Entity<FormDialog>> {
            std::vector<ui::Entity<SingleLineInput>> inputs;
            for (size_t i = 0; i < field_count; ++i)
                inputs.push_back(app.new_entity<SingleLineInput>([](ui::Context<SingleLineInput>& icx) {
                    SingleLineInput f(icx.app());
                    f.placeholder = "value";
                    f.style.height = ui::px(30);
                    return f;
                }));
            auto form = app.new_entity<Form>([&](ui::Context<Form>& fcx) {
                Form f(Values {}, [](size_t i) { return "Field " + std::to_string(i + 1); });
                // add_field is called on an rvalue and its result is dropped, so the loop counts
                // on the field being added to f itself, which the next pass and bind_inputs use
                // again. The getter and setter capture i by value because they are kept after the
                // loop variable is gone.
                for (size_t i = 0; i < field_count; ++i)
                    (void)std::move(f).add_field(i, FormFieldSpec<Values>([i](const Values& v) { return v[i]; },
                                                                        [i](Values& v, std::string s) { v[i] = std::move(s); })
                                                      .required("Required")
                                                      .input(inputs[i]));
                return std::move(f).bind_inputs(fcx);
            });
            ui::FocusHandle first = inputs[0].read(app).focus_handle;
            return app.new_entity<FormDialog>([&] { return FormDialog { form, first }; });
        };
        return ui::div()
            .size_full()
            .p(ui::px(24))
            .flex()
            .flex_col()
            .gap(ui::px(12))
            .child(ui::div().flex().child(ComboBox<std::string>("hosts", hosts)
                                              .handle(combo)
                                              .placeholder("Pick a host")
                                              .search_placeholder("Search hosts")
                                              .style(look)
                                              .into_element()))
            .child(DialogAnchor<FormDialog>("form-dialog").handle(dialog).content(content).child([](bool, DialogHandle<FormDialog>) {
                return ui::AnyElement(ui::div().id("dialog-button").w(ui::px(100)).h(ui::px(30)));
            }));
    }
};

// Cycles through eight stems and appends the index, which keeps every name unique: 11 % 8 is 3, so
// host 11 is "münchen-11". With 2,000 hosts each stem occurs 250 times.
std::string host_name(size_t i)
{
    static const char* stems[] = { "web", "db", "cache", "m\xC3\xBCnchen", "\xC3\xA9t\xC3\xA9", "queue", "\xD0\xBC\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0", "edge" };
    return std::string(stems[i % std::size(stems)]) + "-" + std::to_string(i);
}

// Times and goal are in milliseconds; the goal is an upper limit that the worst time is held to.
struct Stat {
    std::string name;
    double median { 0 }, p90 { 0 }, worst { 0 };
    double goal { 0 };
};

// Takes the samples by value, so sorting leaves the caller's vector in its recorded order. The
// vector must not be empty, as back() and the indexing need an element. With 15 samples the median
// is element 7, p90 is element 13 and the worst is element 14; with a single sample all three are
// the same.
Stat summarise(std::string name, std::vector<double> times, double goal)
{
    std::sort(times.begin(), times.end());
    return { std::move(name), times[times.size() / 2], times[times.size() * 9 / 10], times.back(), goal };
}

double ms_since(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

int run()
{
    // Only the variable's presence counts, so even an empty value selects the single-round run.
    bool quick = std::getenv("VH_BENCH_SMOKE") != nullptr;
    int rounds = quick ? 1 : 15;
    ui::test::TestApp t;
    single_line_input_bindings(t.app());
    install_tab_focus(t.app());
    set_widget_theme(t.app(), light_widget_theme());
    auto hosts = t->new_entity<ComboBoxState<std::string>>([] {
        ComboBoxState<std::string> s;
        for (size_t i = 0; i < 2000; ++i)
            s.options.push_back(combobox_option<std::string>(host_name(i), host_name(i)));
        return s;
    });
    ComboBoxHandle<std::string> combo;
    DialogHandle<FormDialog> dialog;
    auto h = t.open_window<Page>({ 1100, 800 }, [&](ui::Window&, ui::App& app) {
        return app.new_entity<Page>([&] { return Page { hosts, combo, dialog }; });
    });
    ui::Window& w = *h.window(t.app());
    // The bounds looked up next come from a layout, so a frame has to be drawn first. They are
    // found by the id "hosts" that Page::render gives the combo box, and the same spot is clicked
    // in every round.
    t.draw(w);
    std::optional<ui::Bounds> trigger = t.bounds_of(w, "hosts");
    if (!trigger) {
        std::fprintf(stderr, "the combo box was not laid out\n");
        return 1;
    }

    std::vector<double> opens, typed, redraws;
    const std::string filter = "m\xC3\xBC" "nchen-1"; // non-ASCII, narrowing from 2,000 to a handful
    double cold_open = 0, cold_dialog = 0;
    // Round -1 warms the caches (fonts, glyphs, the first shaping of every row text) and is reported on its own.
    for (int r = -1; r < rounds; ++r) {
        auto t0 = Clock::now();
        t.simulate_click(w, trigger->center());
        if (!combo.is_open()) {
            std::fprintf(stderr, "the combo box did not open\n");
            return 1;
        }
        if (r < 0)
            cold_open = ms_since(t0);
        else
            opens.push_back(ms_since(t0));
        // The search field takes the focus two frames after the opening.
        w.refresh();
        t.draw(w);
        w.refresh();
        t.draw(w);
        t.run_until_parked();
        // Three samples a round, 45 over 15 rounds. The refresh marks the window outside the timed
        // part, so only the drawing is measured.
        for (int i = 0; i < 3; ++i) {
            w.refresh();
            auto s = Clock::now();
            t.draw(w);
            if (r >= 0)
                redraws.push_back(ms_since(s));
        }
        size_t at = 0;
        while (at < filter.size()) {
            // Steps through the filter by UTF-8 character, so that "ü" arrives as one input and
            // not as two broken halves: its lead byte 0xC3 masked with 0xE0 gives 0xC0, hence
            // length 2. The 10 bytes become 9 inputs. Three- and four-byte characters are not
            // recognised, so a filter containing them would need more cases here.
            size_t len = (static_cast<unsigned char>(filter[at]) & 0xE0) == 0xC0 ? 2 : 1;
            std::string ch = filter.substr(at, len);
            at += len;
            auto s = Clock::now();
            t.simulate_input(w, ch);
            if (r >= 0)
                typed.push_back(ms_since(s));
        }
        // Each round must end with the list closed, since the next one times a click that opens
        // it; the check below stops the run otherwise.
        t.simulate_keystrokes(w, "escape");
        t.run_until_parked();
        w.refresh();
        t.draw(w);
        if (combo.is_open()) {
            std::fprintf(stderr, "the combo box did not close\n");
            return 1;
        }
    }

    std::vector<double> dialog_frames;
    for (int r = -1; r < rounds; ++r) {
        // Opened through the handle rather than by clicking the button, so no click handling
        // enters the frame times.
        dialog.set_open(true, w, t.app());
        t.run_until_parked();
        for (int frame = 0; frame < 14; ++frame) { // 180 ms and a little more at 60 Hz
            // Moves the app's simulated clock, whereas ms_since reads the real one, so the step
            // itself adds nothing to the samples. Fourteen steps make about 233 ms; the eleventh
            // already reaches 183 ms, so the last few frames show the dialog after its transition.
            t.advance_clock(std::chrono::microseconds(16667));
            w.refresh();
            auto s = Clock::now();
            t.draw(w);
            if (r >= 0)
                dialog_frames.push_back(ms_since(s));
            else
                cold_dialog = std::max(cold_dialog, ms_since(s));
        }
        dialog.close(t.app());
        t.run_until_parked();
        // Lets 400 ms of simulated time pass after closing, so that the next round does not open
        // the dialog while it is still on its way out.
        t.advance_clock(std::chrono::milliseconds(400));
        t.run_until_parked();
        w.refresh();
        t.draw(w);
    }

    std::vector<Stat> stats = { summarise("open the 2,000-option combo box, first frame", opens, 16),
                                summarise("redraw the open, unfiltered list", redraws, 16),
                                summarise("type a filter character, with its frame", typed, 16),
                                summarise("ten-field form dialog, frame during its transition", dialog_frames, 8) };
    bool ok = true;
    std::printf("overlay_frames (%d rounds after a warm-up round)\n", rounds);
    std::printf("  warm-up: first open %.2f ms, slowest first-dialog frame %.2f ms (caches cold; not held to the goal)\n",
                cold_open, cold_dialog);
    for (const Stat& s : stats) {
        // The worst sample decides, not the median: a single frame of 8.1 ms among 210 fast ones
        // fails the dialog's goal of 8.
        bool within = s.worst <= s.goal;
        ok = ok && within;
        // The text knows two goals only; anything other than 8 is reported as "OVER 16 ms", so a
        // new goal needs its own wording here.
        std::printf("  %-52s median %6.2f ms  p90 %6.2f ms  worst %6.2f ms  %s\n", s.name.c_str(), s.median, s.p90, s.worst,
                    within ? "ok" : (s.goal == 8 ? "OVER 8 ms" : "OVER 16 ms"));
    }
    // Groups as (ok || quick) ? 0 : 1. A smoke run therefore never fails on timing, though the
    // early returns above still fail it when a widget does not appear, open or close.
    return ok || quick ? 0 : 1;
}

} // namespace overlay_frames

int overlay_frames_main(int, char**)
{
    return overlay_frames::run();
}
