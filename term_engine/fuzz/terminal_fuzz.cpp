// libFuzzer target: arbitrary output through the parser into the terminal, with resizes, scrolling,
// selection and render copies mixed in. Any crash, sanitizer report or broken invariant is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "term_engine/processor.h"
#include "term_engine/terminal.h"

using namespace vh::term;

namespace {

void require(bool ok)
{
    // Aborting, unlike assert, still works with NDEBUG defined, and libFuzzer reports it as a
    // crash.
    if (!ok)
        std::abort();
}

void check_invariants(const Terminal& t)
{
    const Point c = t.cursor_point();
    require(c.line >= 0 && size_t(c.line) < t.screen_lines());
    require(c.column < t.columns());
    require(t.display_offset() <= t.history_size());
    require(t.history_size() <= t.config().history_lines);
    // Lines are signed: with 3 history lines and 2 screen lines this visits -3 to 1. Access
    // through the const grid leaves compact history rows compact.
    for (int32_t l = t.grid().topmost_line(); l <= t.grid().bottommost_line(); ++l)
        require(t.grid()[l].size() == t.columns());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Four header bytes are read before any output, so shorter inputs are skipped.
    if (size < 4)
        return 0;
    // The first bytes pick the screen; the rest is output, with 0xFE marking control points.
    size_t cols = 1 + data[0] % 120;
    size_t rows = 1 + data[1] % 40;
    // Ranges from 0 to 63; 0 covers a terminal that keeps no history.
    size_t history = data[2] % 64;
    uint8_t ops = data[3];
    data += 4;
    size -= 4;

    Terminal term({.history_lines = history, .osc52 = Osc52::CopyPaste}, {.columns = cols, .screen_lines = rows},
                  [](Event) {});
    Processor proc;
    size_t start = 0;
    // Runs one step past the last byte so that output after the final marker is also fed to the
    // parser.
    for (size_t i = 0; i <= size; ++i) {
        if (i < size && data[i] != 0xFE)
            continue;
        proc.advance(term, std::span(data + start, i - start));
        check_invariants(term);
        // Only the marker is skipped: the byte after it selects the operation and is then scanned
        // again as output, or as another marker if it is 0xFE.
        start = i + 1;
        // A marker in last place has no argument byte to read.
        if (i + 1 >= size)
            break;
        uint8_t arg = data[i + 1];
        // With ops 3 and arg 5, 8 % 7 picks case 1, which scrolls by 5 - 8 = -3.
        switch ((ops + arg) % 7) {
        case 0: term.resize({.columns = size_t(1 + arg % 100), .screen_lines = size_t(1 + arg % 30)}); break;
        case 1: term.scroll_display(int64_t(arg % 16) - 8); break;
        case 2: {
            // Both ends are reduced by the current size, since an earlier control point may have
            // resized the screen.
            Selection s(SelectionType(arg % 4), {term.grid().topmost_line(), arg % term.columns()}, Side::Left);
            s.update({int32_t(arg % term.screen_lines()), (arg * 7u) % term.columns()}, Side::Right);
            term.set_selection(s);
            (void)term.selection_to_string();
            break;
        }
        case 3: (void)term.renderable_content(); break;
        case 4: (void)term.renderable_content(term.take_damage()); break;
        case 5: term.clear_history(); break;
        case 6: proc.stop_sync(term); break;
        }
        check_invariants(term);
    }
    (void)term.selection_to_string();
    (void)term.renderable_content();
    return 0;
}
