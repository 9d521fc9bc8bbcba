/*
 * Feeds escape sequences to fresh terminals and checks the modes, replies and events that result.
 * Tables cover the cases that differ only in input and expected value, and each row gets its own
 * Harness so no state carries over. Replies the engine can form alone arrive as text for the child
 * process. Where it lacks a value, such as a colour or the cell size, it emits an event with a
 * formatter, and the tests call that with a value to get the reply bytes.
 */
#include <gtest/gtest.h>

#include "term_engine/tests/harness.h"

namespace vh::term {
namespace {

using testing::Harness;

// Both masks may combine several flags. TermMode::None in either one makes that check pass for any
// mode, so a row can test just one direction.
struct ModeCase {
    const char* name;
    std::string input;
    TermMode set;   // must be on afterwards
    TermMode clear; // must be off afterwards
};

// The mouse reporting modes exclude each other, so enabling drag must switch click off.
// TermMode::MouseMode serves as a mask over them. In the last row the literal is split before "c"
// because C++ would otherwise read it as another hex digit of the escape.
const ModeCase mode_cases[] = {
    {"defaults", "", TermMode::ShowCursor | TermMode::LineWrap, TermMode::AppCursor | TermMode::BracketedPaste},
    {"decckm", "\x1b[?1h", TermMode::AppCursor, TermMode::None},
    {"decckm off", "\x1b[?1h\x1b[?1l", TermMode::None, TermMode::AppCursor},
    {"dectcem off", "\x1b[?25l", TermMode::None, TermMode::ShowCursor},
    {"bracketed paste", "\x1b[?2004h", TermMode::BracketedPaste, TermMode::None},
    {"mouse click", "\x1b[?1000h", TermMode::MouseReportClick, TermMode::MouseDrag | TermMode::MouseMotion},
    {"mouse drag replaces click", "\x1b[?1000h\x1b[?1002h", TermMode::MouseDrag, TermMode::MouseReportClick},
    {"mouse motion", "\x1b[?1003h", TermMode::MouseMotion, TermMode::MouseReportClick},
    {"mouse off", "\x1b[?1003h\x1b[?1003l", TermMode::None, TermMode::MouseMode},
    {"utf8 and sgr encodings", "\x1b[?1005;1006h", TermMode::Utf8Mouse | TermMode::SgrMouse, TermMode::None},
    {"focus", "\x1b[?1004h", TermMode::FocusInOut, TermMode::None},
    {"keypad", "\x1b=", TermMode::AppKeypad, TermMode::None},
    {"keypad off", "\x1b=\x1b>", TermMode::None, TermMode::AppKeypad},
    {"alt screen 47", "\x1b[?47h", TermMode::AltScreen, TermMode::None},
    {"alt screen 1047", "\x1b[?1047h", TermMode::AltScreen, TermMode::None},
    {"alt screen 1049 off", "\x1b[?1049h\x1b[?1049l", TermMode::None, TermMode::AltScreen},
    {"insert", "\x1b[4h", TermMode::Insert, TermMode::None},
    {"decawm off", "\x1b[?7l", TermMode::None, TermMode::LineWrap},
    {"decstr resets", "\x1b[?1h\x1b[4h\x1b[?25l\x1b[!p", TermMode::ShowCursor, TermMode::AppCursor | TermMode::Insert},
    {"ris resets", "\x1b[?2004h\x1b[?1000h\x1b" "c", TermMode::ShowCursor, TermMode::BracketedPaste | TermMode::MouseMode},
};

TEST(Modes, Table)
{
    for (const auto& c : mode_cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        h.feed(c.input);
        // Comparing with the full mask requires every flag in it; a plain non-zero test would pass
        // with one of several.
        EXPECT_EQ(h.term.mode() & c.set, c.set);
        EXPECT_EQ(h.term.mode() & c.clear, TermMode::None);
    }
}

// The reply is the concatenation of everything written back, so an empty string also demands that
// the input caused no answer.
struct KeyboardCase {
    const char* name;
    std::string input;
    uint8_t flags;
    std::string reply;
};

// The second parameter of "=" picks how flags combine: without it they replace, 2 adds and 3
// removes. Starting from 1, "=4;2" gives 1 | 4 = 5; starting from 7, "=2;3" gives 7 & ~2 = 5.
// Pushing 255 keeps the five known bits, 31. Popping more entries than exist ends at 0, and each
// screen returns to its own flags after a switch.
const KeyboardCase keyboard_cases[] = {
    {"none", "\x1b[?u", 0, "\x1b[?0u"},
    {"push", "\x1b[>1u\x1b[?u", 1, "\x1b[?1u"},
    {"push masks unknown bits", "\x1b[>255u", 31, ""},
    {"push twice pop once", "\x1b[>1u\x1b[>3u\x1b[<u", 1, ""},
    {"pop more than pushed", "\x1b[>1u\x1b[<5u", 0, ""},
    {"set replaces", "\x1b[>1u\x1b[=4u", 4, ""},
    {"set or", "\x1b[>1u\x1b[=4;2u", 5, ""},
    {"set clear bits", "\x1b[>7u\x1b[=2;3u", 5, ""},
    {"set on empty stack", "\x1b[=8u", 8, ""},
    {"screens keep their own stacks", "\x1b[>1u\x1b[?1049h\x1b[>8u\x1b[?1049l", 1, ""},
    {"alt stack", "\x1b[>1u\x1b[?1049h\x1b[>8u", 8, ""},
};

TEST(Modes, KittyKeyboardFlags)
{
    for (const auto& c : keyboard_cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        h.feed(c.input);
        EXPECT_EQ(uint8_t(h.term.keyboard_flags()), c.flags);
        EXPECT_EQ(h.replies(), c.reply);
    }
}

TEST(Modes, KittyKeyboardOffInConfigIgnoresEverything)
{
    // With the protocol off, the query gets no reply at all, not even one reporting zero flags.
    Harness h(10, 5, Config{.kitty_keyboard = false});
    h.feed("\x1b[>1u\x1b[?u");
    EXPECT_EQ(h.term.keyboard_flags(), KeyboardFlags::None);
    EXPECT_EQ(h.replies(), "");
}

struct ReplyCase {
    const char* name;
    std::string input;
    std::string reply;
};

// Cursor reports count from 1. In origin mode they are relative to the region, so row 2 of a
// region starting at row 2 is reported as 2, though it is screen row 3. Mode queries answer 1 for
// set, 2 for reset and 0 for unknown. The text area reply gives lines before columns, here the
// Harness defaults of 5 and 10.
const ReplyCase reply_cases[] = {
    {"primary da", "\x1b[c", "\x1b[?62;22c"},
    {"secondary da", "\x1b[>c", "\x1b[>1;379;0c"},
    {"dsr status", "\x1b[5n", "\x1b[0n"},
    {"cpr", "\x1b[3;7H\x1b[6n", "\x1b[3;7R"},
    {"cpr in origin mode", "\x1b[2;4r\x1b[?6h\x1b[2;3H\x1b[6n", "\x1b[2;3R"},
    {"decxcpr", "\x1b[2;2H\x1b[?6n", "\x1b[?2;2R"}, // without a page, as xterm answers as a VT220
    {"decrqm set", "\x1b[?2004h\x1b[?2004$p", "\x1b[?2004;1$y"},
    {"decrqm reset", "\x1b[?1$p", "\x1b[?1;2$y"},
    {"decrqm unknown", "\x1b[?4242$p", "\x1b[?4242;0$y"},
    {"decrqm ansi", "\x1b[4h\x1b[4$p", "\x1b[4;1$y"},
    {"text area in characters", "\x1b[18t", "\x1b[8;5;10t"},
};

TEST(Replies, EngineAnswersItself)
{
    for (const auto& c : reply_cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        h.feed(c.input);
        EXPECT_EQ(h.replies(), c.reply);
    }
}

TEST(Replies, ColourRequestsCarryIndexAndFormatter)
{
    // Indexes 256, 257 and 258 follow the 256 palette entries and stand for foreground, background
    // and cursor. The test supplies the colour itself. The formatter writes each byte twice to get
    // 16 bits, 0xcd becoming "cdcd", and ends the reply with the terminator the request used, BEL
    // or ST.
    struct Case {
        std::string input;
        size_t index;
        Rgb rgb;
        std::string reply;
    } cases[] = {
        {"\x1b]4;1;?\x07", 1, {0xcd, 0, 0}, "\x1b]4;1;rgb:cdcd/0000/0000\x07"},
        {"\x1b]4;100;?\x1b\\", 100, {0x87, 0x87, 0}, "\x1b]4;100;rgb:8787/8787/0000\x1b\\"},
        {"\x1b]10;?\x07", 256, {0xe5, 0xe5, 0xe5}, "\x1b]10;rgb:e5e5/e5e5/e5e5\x07"},
        {"\x1b]11;?\x07", 257, {0x1e, 0x1e, 0x1e}, "\x1b]11;rgb:1e1e/1e1e/1e1e\x07"},
        {"\x1b]12;?\x07", 258, {0xff, 0, 0}, "\x1b]12;rgb:ffff/0000/0000\x07"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        Harness h;
        h.feed(c.input);
        auto reqs = h.events_of<event::ColorRequest>();
        ASSERT_EQ(reqs.size(), 1u);
        EXPECT_EQ(reqs[0].index, c.index);
        EXPECT_EQ(reqs[0].format(c.rgb), c.reply);
    }
}

TEST(Replies, ColourSetAndReset)
{
    Harness h;
    // Colours come in different widths. A single digit after '#' is the high half of the byte, so
    // "#f00" gives 0xf0 and not 0xff, while the "rgb:" form scales: "ffff" becomes 0xff and "8080"
    // becomes 0x80.
    h.feed("\x1b]4;1;rgb:ff/80/00\x07\x1b]4;2;#123456\x07\x1b]12;#f00\x07\x1b]11;rgb:ffff/0/8080\x07");
    EXPECT_EQ(h.term.colors()[1], (Rgb{0xff, 0x80, 0x00}));
    EXPECT_EQ(h.term.colors()[2], (Rgb{0x12, 0x34, 0x56}));
    EXPECT_EQ(h.term.colors()[258], (Rgb{0xf0, 0, 0}));
    EXPECT_EQ(h.term.colors()[257], (Rgb{0xff, 0, 0x80}));
    // Resetting index 1 must leave index 2 alone. An entry without an override tests false, and an
    // unreadable colour leaves it that way.
    h.feed("\x1b]104;1\x07\x1b]112\x07");
    EXPECT_FALSE(h.term.colors()[1]);
    EXPECT_TRUE(h.term.colors()[2]);
    EXPECT_FALSE(h.term.colors()[258]);
    h.feed("\x1b]4;3;not-a-colour\x07");
    EXPECT_FALSE(h.term.colors()[3]);
}

TEST(Replies, TextAreaSizeRequest)
{
    Harness h;
    h.feed("\x1b[14t");
    auto reqs = h.events_of<event::TextAreaSizeRequest>();
    ASSERT_EQ(reqs.size(), 1u);
    // Pixels are cells times cell size, height first: 24 * 18 = 432 and 80 * 8 = 640.
    EXPECT_EQ(reqs[0].format({.rows = 24, .columns = 80, .cell_width = 8, .cell_height = 18}), "\x1b[4;432;640t");
}

TEST(Events, ClipboardStoreAllowedLoadRefused)
{
    Harness h;
    // Four requests, two results: "c" and "p" store to different clipboards, the "?" load is
    // refused under the default config, and the invalid base64 produces no event.
    h.feed("\x1b]52;c;aGVsbG8=\x07\x1b]52;p;d29ybGQ=\x1b\\\x1b]52;c;?\x07\x1b]52;c;!!bad\x07");
    auto stores = h.events_of<event::ClipboardStore>();
    ASSERT_EQ(stores.size(), 2u);
    EXPECT_EQ(stores[0].text, "hello");
    EXPECT_EQ(stores[0].kind, ClipboardKind::Clipboard);
    EXPECT_EQ(stores[1].text, "world");
    EXPECT_EQ(stores[1].kind, ClipboardKind::Selection);
    EXPECT_TRUE(h.events_of<event::ClipboardLoad>().empty());
}

TEST(Events, TextLeavingTheEngineIsValidUtf8)
{
    Harness h;
    h.feed("\x1b]2;a\xff" "b\x07\x1b]52;c;/w==\x07"); // the clipboard payload decodes to the byte 0xff
    // The invalid byte becomes U+FFFD, encoded as EF BF BD. For the clipboard the replacement has
    // to happen after base64 decoding, since the encoded text is plain ASCII.
    EXPECT_EQ(h.term.title(), "a\xef\xbf\xbd" "b");
    auto stores = h.events_of<event::ClipboardStore>();
    ASSERT_EQ(stores.size(), 1u);
    EXPECT_EQ(stores[0].text, "\xef\xbf\xbd");
}

TEST(Events, ClipboardLoadWhenAllowed)
{
    Harness h(10, 5, Config{.osc52 = Osc52::CopyPaste});
    h.feed("\x1b]52;c;?\x07");
    auto loads = h.events_of<event::ClipboardLoad>();
    ASSERT_EQ(loads.size(), 1u);
    // The formatter encodes the text it is given: "hi" becomes "aGk=".
    EXPECT_EQ(loads[0].format("hi"), "\x1b]52;c;aGk=\x07");
}

TEST(Events, TitlesBellBlinkAndUnknownOsc)
{
    Harness h;
    // "22t" saves the title and "23t" restores it, which emits a third Title event. Only the BEL
    // standing alone rings; those that end OSC strings don't. The two cursor style changes turn
    // blinking on, then off.
    h.feed("\x1b]0;first\x07\x1b[22t\x1b]2;sec;ond\x1b\\\x1b[23t\x07\x1b[5 q\x1b[2 q\x1b]7;file:///tmp\x07");
    auto titles = h.events_of<event::Title>();
    ASSERT_EQ(titles.size(), 3u);
    EXPECT_EQ(titles[0].title, "first");
    // Only the first ';' separates the command number from the title; later ones belong to the
    // text.
    EXPECT_EQ(titles[1].title, "sec;ond");
    EXPECT_EQ(titles[2].title, "first"); // popped
    EXPECT_EQ(h.term.title(), "first");
    EXPECT_EQ(h.events_of<event::Bell>().size(), 1u);
    EXPECT_EQ(h.events_of<event::CursorBlinkingChange>().size(), 2u);
    EXPECT_EQ(h.term.cursor_style().shape, CursorShape::Block);
    auto osc = h.events_of<event::UnhandledOsc>();
    ASSERT_EQ(osc.size(), 1u);
    EXPECT_EQ(osc[0].params, (std::vector<std::string>{"7", "file:///tmp"}));
    EXPECT_TRUE(osc[0].bell_terminated);
    h.feed("\x1b" "c");
    EXPECT_EQ(h.events_of<event::ResetTitle>().size(), 1u);
    h.term.exit();
    EXPECT_EQ(h.events_of<event::Exit>().size(), 1u);
}

TEST(Modes, CursorShapes)
{
    struct Case {
        std::string input;
        CursorShape shape;
        bool blinking;
    } cases[] = {
        {"", CursorShape::Block, false},     {"\x1b[1 q", CursorShape::Block, true},
        {"\x1b[4 q", CursorShape::Underline, false}, {"\x1b[5 q", CursorShape::Beam, true},
        {"\x1b[6 q\x1b[0 q", CursorShape::Beam, false}, // 0: back to the configured default
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        Harness h(10, 5, Config{.default_cursor_style = {CursorShape::Beam, false}});
        // Starts from a steady block while the configured default is a beam, so returning to the
        // default visibly changes the shape.
        h.feed("\x1b[2 q" + c.input);
        if (c.input.empty())
            continue;
        EXPECT_EQ(h.term.cursor_style().shape, c.shape);
        EXPECT_EQ(h.term.cursor_style().blinking, c.blinking);
    }
}

} // namespace
} // namespace vh::term
