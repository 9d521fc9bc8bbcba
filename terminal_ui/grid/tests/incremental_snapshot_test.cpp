// Incremental snapshot: a real engine fed step by step, each frame read the way the view reads it (the damage
// and its rows only when the last snapshot can be kept), must equal a snapshot built afresh from the whole
// screen, and keep the rows the damage did not name.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

#include "term_engine/processor.h"
#include "term_engine/terminal.h"
#include "terminal_ui/grid/incremental_snapshot.h"

namespace vh::term_ui {
namespace {

// Drives a real terminal through a list of steps and checks after each that the incrementally
// built snapshot equals one built from the whole screen. A frame takes the engine's damage, asks
// whether the view's inputs still allow the last rows to be kept, reads either the damaged part or
// the whole content, and builds from that. The comparison snapshot is built from the same terminal
// without using the damage or the kept rows. The steps share one harness, so each starts from the
// screen, modes and view settings left by those above it, and moving one changes what the later
// ones test.
constexpr uint64_t columns = 20;
constexpr uint64_t rows = 6;

// The view's side of a frame: what it shows besides the engine's cells.
struct ViewInputs {
    std::optional<ScreenSpan> selection;
    FindHighlights find;
    SnippetHighlights placeholders;
    ColorSource colors{default_terminal_palette(), false};
    // The qualified name is needed: inside the struct a plain `columns` would name this member and
    // initialise it from itself.
    uint64_t columns = vh::term_ui::columns;
    uint64_t rows = vh::term_ui::rows;

    // The result points at this object's `find` and `placeholders`, so it must not outlive the
    // ViewInputs it came from.
    SnapshotInputs inputs() const { return {selection, &find, &placeholders, colors}; }
};

struct Harness {
    term::Terminal term{term::Config{.history_lines = 50}, {.columns = columns, .screen_lines = rows}, {}};
    term::Processor proc;
    ViewInputs view;
    IncrementalSnapshot snapshot;
    // Holding the previous snapshot keeps its rows alive, so no new row can reuse an old address
    // and pass for a shared one.
    RenderSnapshot last;

    struct Frame {
        RenderSnapshot snapshot;
        bool read_partial = false;
        // Collected from the cells that were read; after a whole read it therefore names rows that
        // did not change and is not consulted.
        std::set<uint64_t> damaged_rows; // when read_partial
    };

    // One frame as the view takes it.
    Frame frame()
    {
        // Taken once, so the check for keeping rows and both possible builds see the same inputs.
        const auto in = view.inputs();
        // Each frame takes the damage even when it goes on to read the whole screen; left behind,
        // it would be counted again in the next frame.
        const term::Damage damage = term.take_damage();
        const bool keep = snapshot.keeps_rows(view.columns, view.rows, in);
        auto content = keep ? term.renderable_content(damage) : term.renderable_content();
        Frame f;
        // Passing damage does not ensure a partial answer: scrolling the whole screen leaves the
        // view's inputs alone and still counts as a whole read. The flag thus comes from the
        // content and not from `keep`.
        f.read_partial = content.partial;
        for (const auto& c : content.cells)
            f.damaged_rows.insert(c.line);
        f.snapshot = snapshot.build(content, view.columns, view.rows, in);
        // A null snapshot means the partial content did not fit the kept rows. The frame is then
        // built from a whole read and reported as one.
        if (!f.snapshot) {
            f.read_partial = false;
            f.snapshot = snapshot.build(term.renderable_content(), view.columns, view.rows, in);
        }
        return f;
    }

    RenderSnapshot fresh() const
    {
        // The content's own display offset is passed on, so the comparison also holds while the
        // view is scrolled back into the history.
        const auto content = term.renderable_content();
        return build_render_snapshot(content, view.columns, view.rows, content.display_offset, view.inputs());
    }
};

// Rows are compared by their cells, not by pointer. A failed ASSERT leaves only this helper, and
// the calling test runs on.
void expect_same_snapshot(const RenderSnapshot& got, const RenderSnapshot& want)
{
    ASSERT_TRUE(got);
    ASSERT_EQ(got->size(), want->size());
    for (size_t r = 0; r < want->size(); ++r)
        EXPECT_EQ(*(*got)[r], *(*want)[r]) << "row " << r;
}

// The kind of read is checked as well as the cells, because reading everything in each frame would
// give equal snapshots and hide that no rows are kept.
enum class Read { Partial, Whole };

struct Step {
    const char* name;
    std::function<void(Harness&)> change;
    Read read;
};

void feed(Harness& h, std::string_view bytes) { h.proc.advance(h.term, bytes); }

std::function<void(Harness&)> output(std::string bytes)
{
    // Captured by value, since the step runs long after the argument is gone.
    return [bytes](Harness& h) { feed(h, bytes); };
}

// Each step runs after the ones above it; every frame is checked against a fresh build.
TEST(IncrementalSnapshot, FramesMatchAFreshBuild)
{
    // Cursor addresses in the escape sequences count from 1, the view's rows and columns from 0.
    // For example, `[2;2H` is row 1, column 1, the second half of 漢, which fills columns 0 and 1.
    // The two line feeds after "six" push two lines into the history, which gives
    // `scroll_display(2)` something to show.
    const Step steps[] = {
        {"typing", output("$ ls"), Read::Partial},
        {"rubbing out", output("\b \b"), Read::Partial},
        {"nothing changed", [](Harness&) {}, Read::Partial},
        {"colours and inverse", output("\x1b[31;1mred\x1b[7m inv\x1b[0m"), Read::Partial},
        {"wide characters", output("\r\n漢字かな"), Read::Partial},
        {"half of a wide character overwritten", output("\x1b[2;2Hx"), Read::Partial},
        {"combining mark", output("\x1b[3;1He\u0301"), Read::Partial},
        {"lines to the bottom", output("\x1b[4;1Hfour\r\nfive\r\nsix"), Read::Partial},
        {"scrolling the whole screen", output("\r\nseven\r\neight"), Read::Whole},
        {"insert line", output("\x1b[2;1H\x1b[L"), Read::Partial},
        {"delete line", output("\x1b[2;1H\x1b[M"), Read::Partial},
        {"scroll region", output("\x1b[2;4r\x1b[4;1H\neight\x1b[r"), Read::Partial},
        {"scroll down", output("\x1b[T"), Read::Partial},
        {"erase line", output("\x1b[3;3H\x1b[K"), Read::Partial},
        {"erase below", output("\x1b[5;1H\x1b[J"), Read::Partial},
        {"display scrolled back", [](Harness& h) { h.term.scroll_display(2); }, Read::Whole},
        {"output while scrolled back", output("\x1b[4;1Hmore"), Read::Partial},
        {"display back at the bottom", [](Harness& h) { h.term.scroll_to_bottom(); }, Read::Whole},
        {"selection", [](Harness& h) { h.view.selection = ScreenSpan{{2, 1}, {5, 3}}; }, Read::Whole},
        {"typing under a selection", output("\x1b[2;3Hzz"), Read::Partial},
        {"selection dropped", [](Harness& h) { h.view.selection.reset(); }, Read::Whole},
        {"find opened",
         [](Harness& h) {
             h.view.find.open = true;
             // Match ends are {line, column}, the reverse of the {column, row} order in
             // ScreenSpan. Index 1, the match on row 3, is the current one and is the one moved
             // later.
             h.view.find.matches = {{{0, 2}, {0, 3}}, {{3, 0}, {3, 3}}};
             h.view.find.current = 1;
         },
         Read::Whole},
        {"typing with find open", output("\x1b[6;1Hq"), Read::Partial},
        {"find matches moved", [](Harness& h) { h.view.find.matches[1] = {{4, 0}, {4, 3}}; }, Read::Whole},
        {"next match", [](Harness& h) { h.view.find.current = 0; }, Read::Whole},
        {"find closed", [](Harness& h) { h.view.find = {}; }, Read::Whole},
        {"placeholders", [](Harness& h) { h.view.placeholders.active = CellRange{2, 5, 4, 5}; }, Read::Whole},
        {"typing over a placeholder", output("\x1b[6;3Hab"), Read::Partial},
        {"placeholders gone", [](Harness& h) { h.view.placeholders = {}; }, Read::Whole},
        {"palette", [](Harness& h) { h.view.colors.palette[1] = {0.1f, 0.2f, 0.3f, 1}; }, Read::Whole},
        {"bold as bright", [](Harness& h) { h.view.colors.bold_as_bright = true; }, Read::Whole},
        {"program colour", output("\x1b]4;1;rgb:12/34/56\x07"), Read::Whole},
        {"reverse video", output("\x1b[?5h"), Read::Whole},
        {"alternate screen", output("\x1b[?1049h\x1b[Halt"), Read::Whole},
        {"typing on the alternate screen", output("ernate"), Read::Partial},
        {"main screen again", output("\x1b[?1049l"), Read::Whole},
        {"clear", output("\x1b[H\x1b[2J"), Read::Whole},
        {"history erased", output("\x1b[3J"), Read::Whole},
        {"typing after clear", output("$ "), Read::Partial},
        {"engine selection", [](Harness& h) { h.term.select_all(); }, Read::Whole},
        {"resize",
         [](Harness& h) {
             // The engine and the view hold their sizes separately, so both are changed here; a
             // later step changes only the view's rows to make them disagree.
             h.term.resize({.columns = 14, .screen_lines = 8});
             h.view.columns = 14;
             h.view.rows = 8;
         },
         Read::Whole},
        {"typing after resize", output("echo"), Read::Partial},
        {"grid larger than the screen", [](Harness& h) { h.view.rows = 9; }, Read::Whole},
        {"typing while the grid is larger", output("!"), Read::Whole},
        {"reset", [](Harness& h) { h.view.rows = 8; feed(h, "\x1b" "c"); }, Read::Whole},
        {"typing after reset", output("x"), Read::Partial},
    };
    Harness h;
    // The first step already expects a partial read, so a frame must be built before it to supply
    // rows to keep.
    h.last = h.frame().snapshot;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        step.change(h);
        const auto f = h.frame();
        expect_same_snapshot(f.snapshot, h.fresh());
        EXPECT_EQ(f.read_partial, step.read == Read::Partial);
        if (f.read_partial) {
            // Rows the damage did not name are the last frame's, shared.
            for (uint64_t r = 0; r < f.snapshot->size(); ++r) {
                // The rows are shared pointers, so this compares identity: an equal copy of the
                // row would fail.
                if (!f.damaged_rows.contains(r)) {
                    EXPECT_EQ((*f.snapshot)[r], (*h.last)[r]) << "row " << r;
                }
            }
        }
        // Updated after whole reads too, because the next partial frame shares its rows with the
        // latest snapshot.
        h.last = f.snapshot;
    }
}

// A partial read that does not fit the kept rows (another display offset) is refused rather than completed with
// rows from another screen.
TEST(IncrementalSnapshot, RefusesRowsOfAnotherScreen)
{
    Harness h;
    // Eight lines on six rows leave two in the history, so the display can scroll back by one.
    feed(h, "a\r\nb\r\nc\r\nd\r\ne\r\nf\r\ng\r\nh");
    h.frame();
    const auto in = h.view.inputs();
    // The view's inputs are unchanged, so this check cannot notice the scroll; the refusal has to
    // come from `build` looking at the content.
    ASSERT_TRUE(h.snapshot.keeps_rows(columns, rows, in));
    h.term.scroll_display(1);
    // Made by hand to name only row 0, because the damage taken after a real scroll leads to a
    // whole read.
    const term::Damage partial{false, {{0, 0, 0}}};
    EXPECT_FALSE(h.snapshot.build(h.term.renderable_content(partial), columns, rows, in));
    // A whole read is always taken.
    expect_same_snapshot(h.snapshot.build(h.term.renderable_content(), columns, rows, in), h.fresh());
}

} // namespace
} // namespace vh::term_ui
