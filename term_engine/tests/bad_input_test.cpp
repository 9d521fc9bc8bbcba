// Hostile and broken streams leave the engine consistent and bounded.
#include <gtest/gtest.h>

#include <random>

#include "term_engine/tests/harness.h"

namespace vh::term {
namespace {

using testing::Harness;

// What must hold after any input: the cursor on the screen, the view no further back than the
// history reaches, the history within its configured limit, and every row, history included, as
// wide as the terminal.
void expect_consistent(const Terminal& t)
{
    Point c = t.cursor_point();
    // The line is signed, so it is tested against zero before the cast to an unsigned type.
    ASSERT_GE(c.line, 0);
    ASSERT_LT(size_t(c.line), t.screen_lines());
    ASSERT_LT(c.column, t.columns());
    ASSERT_LE(t.display_offset(), t.history_size());
    ASSERT_LE(t.history_size(), t.config().history_lines);
    for (int32_t l = t.grid().topmost_line(); l <= t.grid().bottommost_line(); ++l)
        ASSERT_EQ(t.grid()[l].size(), t.columns());
}

TEST(BadInput, AbsurdParameters)
{
    const char* streams[] = {
        "\x1b[99999999L", "\x1b[99999999M", "\x1b[99999999@", "\x1b[99999999P", "\x1b[99999999X",
        "\x1b[99999999S", "\x1b[99999999T", "x\x1b[99999999b", "\x1b[99999999;99999999r", "\x1b[0;0r",
        "\x1b[99999999I", "\x1b[99999999Z", "\x1b[99999999A\x1b[99999999D", "\x1b[>99999999u",
        "\x1b[<99999999u", "\x1b[99999999 q", "\x1b[?99999999h", "\x1b[38;5;99999999m", "\x1b[99999999t",
        "\x1b[?69h\x1b[99999999;99999999s", "\x1b[?69h\x1b[0;0s\x1b[99999999@", "\x1b[?69h\x1b[19;20s\x1b[99999999P",
        "\x1b[?63;99999999n",
    };
    for (const char* s : streams) {
        SCOPED_TRACE(s);
        Harness h(20, 6, Config{.history_lines = 50});
        // Text on the screen and a cursor away from the corner give inserts, deletes and scrolls
        // something to move.
        h.feed("hello\r\nworld\x1b[3;3H");
        h.feed(s);
        expect_consistent(h.term);
        // Plain text afterwards writes through whatever margins and modes the sequence left
        // behind.
        h.feed("after");
        expect_consistent(h.term);
    }
}

TEST(BadInput, HugeStringsAreDroppedNotStored)
{
    Harness h;
    // Beyond the limit the whole string is dropped, with no event and no shortened title.
    h.feed("\x1b]2;" + std::string(3 * max_osc_bytes, 't') + "\x07");
    EXPECT_TRUE(h.events_of<event::Title>().empty());
    h.feed("\x1b]2;" + std::string(100000, 't') + "\x07");
    EXPECT_EQ(h.term.title().size(), 4096u); // long titles are cut
    h.feed("\x1b]2;short\x07");
    // One event for the cut title and one for "short"; the oversized string added none.
    ASSERT_EQ(h.events_of<event::Title>().size(), 2u);
    EXPECT_EQ(h.term.title(), "short");
    // The string is swallowed up to its terminator, so "ok" is the first text to reach the screen.
    h.feed("\x1bP" + std::string(4 * max_dcs_bytes, 'd') + "\x1b\\ok");
    EXPECT_EQ(h.line(0), "ok");
    h.feed("\x1b_" + std::string(1 << 20, 'a') + "\x1b\\!");
    EXPECT_EQ(h.line(0), "ok!");
}

TEST(BadInput, LongRequestsAreRefusedNotKept)
{
    Harness h;
    h.feed("\x1bP$q" + std::string(2 * max_dcs_bytes, 'm') + "\x1b\\\x1bP+q" + std::string(100000, '4') + "\x1b\\");
    // Each oversized request still gets a refusal, in the order they were sent.
    EXPECT_EQ(h.replies(), "\x1bP0$r\x1b\\\x1bP0+r\x1b\\");
    // Without this the next check would also see the two refusals.
    h.events.clear();
    h.feed("\x1bP$qm\x1b\\"); // the next request is answered afresh
    EXPECT_EQ(h.replies(), "\x1bP1$r0m\x1b\\");
}

// Whole sequences in random order, weighted towards the margins and what moves cells between them.
TEST(BadInput, RandomSequencesWithMargins)
{
    // Some literals are split because \x takes every hex digit that follows: "\x1b" joined
    // directly to D, E or c would read as one longer escape.
    const std::vector<std::string> words = {
        "\x1b[?69h", "\x1b[?69l", "\x1b[3;9s", "\x1b[1;2s", "\x1b[s", "\x1b[9;99s", "\x1b[2;5r", "\x1b[r",
        "\x1b[?6h", "\x1b[?6l", "\x1b[L", "\x1b[3M", "\x1b[2@", "\x1b[5P", "\x1b[4X", "\x1b[2S", "\x1b[3T",
        "\x1b" "D", "\x1bM", "\x1b" "E", "\r", "\n", "\b", "\t", "\x1b[2Z", "\x1b[4h", "\x1b[4l", "\x1b[?7l",
        "\x1b[?7h", "abcdefghij", "\xe4\xb8\xad", "e\xcc\x81", "\x1b[9;9H", "\x1b[99G", "\x1b[7d", "\x1b#8",
        "\x1b[!p", "\x1b" "c", "\x1b[5b", "\x1bP$qs\x1b\\", "\x1bP+q6B6631\x1b\\", "\x1b[?1049h", "\x1b[?1049l",
        "\x1b[6n", "\x1b[99C", "\x1b[99D",
    };
    // The fixed seed repeats the same sequence on every run, so a failure can be reproduced.
    std::mt19937 rng(11);
    Harness h(12, 6, Config{.history_lines = 20});
    for (int round = 0; round < 3000; ++round) {
        h.feed(words[rng() % words.size()]);
        expect_consistent(h.term);
        // Sizes go down to a single column and a single line, where a wide character has no room.
        if (round % 97 == 0)
            h.term.resize({.columns = 1 + rng() % 15, .screen_lines = 1 + rng() % 8});
        // The results are ignored; the calls are there to run the reading side against odd states.
        if (round % 13 == 0) {
            (void)h.term.renderable_content();
            (void)h.term.take_damage();
        }
    }
}

TEST(BadInput, StacksAreCapped)
{
    Harness h;
    std::string pushes;
    for (int i = 0; i < 10000; ++i)
        pushes += "\x1b[22t\x1b[>1u";
    h.feed(pushes);
    std::string pops;
    for (int i = 0; i < 10000; ++i)
        pops += "\x1b[23t";
    h.feed(pops + "\x1b[<99u");
    // A single request pops 99 entries, so ending at None needs the 10000 pushes to have been
    // capped. Otherwise thousands would remain and the flag would still be set.
    EXPECT_EQ(h.term.keyboard_flags(), KeyboardFlags::None);
    expect_consistent(h.term);
}

TEST(BadInput, RandomBytesWithResizes)
{
    std::mt19937 rng(7);
    // Bytes weighted towards the interesting ones: escapes, separators, digits, UTF-8 leads.
    const std::string alphabet = "\x1b[]?;:0123456789Hm\x07\x18\r\n\x08\t\xe4\xb8\xad\xc3\xff\x9b\x90P\\ abcJKLM@PXrhl";
    Harness h(30, 8, Config{.history_lines = 20});
    for (int round = 0; round < 200; ++round) {
        std::string chunk;
        size_t n = rng() % 600;
        // One byte in four is fully random, the rest come from the alphabet. A chunk may be empty
        // or stop in the middle of a sequence, which the next chunk then continues.
        for (size_t i = 0; i < n; ++i)
            chunk += rng() % 4 == 0 ? char(rng() % 256) : alphabet[rng() % alphabet.size()];
        h.feed(chunk);
        expect_consistent(h.term);
        if (round % 17 == 0)
            h.term.resize({.columns = 1 + rng() % 50, .screen_lines = 1 + rng() % 12});
        // Gives -3 to 6, so the view moves both ways. The cast comes before the subtraction
        // because the generator's values are unsigned.
        if (round % 23 == 0)
            h.term.scroll_display(int64_t(rng() % 10) - 3);
        if (round % 29 == 0)
            h.proc.stop_sync(h.term);
        (void)h.term.renderable_content();
        (void)h.term.take_damage();
        // Checked again, because the resize and the scrolling above come after the first check.
        expect_consistent(h.term);
    }
}

TEST(BadInput, ReplayToolPrintsScreenAndHistory)
{
    const char* bin = std::getenv("VH_BINARY_DIR");
    if (!bin)
        GTEST_SKIP() << "VH_BINARY_DIR not set";
    std::string tool = std::string(bin) + "/term_engine/term_replay";
    // The doubled backslashes leave the escapes for the shell's printf to interpret. Four lines on
    // 2 rows put "one" and "two" into the history, and the expected output has them first, without
    // the bold sequence or the blanks after "four".
    std::string cmd = "printf 'one\\r\\ntwo\\r\\n\\033[1mthree\\r\\nfour  ' | " + tool + " --cols 8 --rows 2 --history 10 -";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    char buf[256];
    size_t n;
    // Reads to the end of the output before pclose, which waits for the command to exit.
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    EXPECT_EQ(pclose(p), 0);
    EXPECT_EQ(out, "one\ntwo\nthree\nfour\n");
}

} // namespace
} // namespace vh::term
