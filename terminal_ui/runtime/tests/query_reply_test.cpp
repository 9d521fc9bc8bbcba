/*
 * Checks the answers given to colour, size and clipboard queries. ask runs real escape sequences
 * through an engine, collects the events it raises and returns the first reply engine_event_reply
 * makes from them. Other checks call the reply functions directly, to reach colour indexes and
 * clipboard results that no sequence here produces.
 */
#include "terminal_ui/runtime/query_reply.h"

#include <gtest/gtest.h>

using namespace vh::term_ui;
namespace term = vh::term;

namespace {

// xterm's defaults for the 16 colours, as a configured palette.
TerminalColorConfig xterm_colors()
{
    // Foreground and background keep the type's own defaults, and the expected replies for them
    // rely on that.
    TerminalColorConfig c;
    c.ansi_colors = { { { 0, 0, 0 }, { 0xcd, 0, 0 }, { 0, 0xcd, 0 }, { 0xcd, 0xcd, 0 }, { 0, 0, 0xee },
                        { 0xcd, 0, 0xcd }, { 0, 0xcd, 0xcd }, { 0xe5, 0xe5, 0xe5 }, { 0x7f, 0x7f, 0x7f },
                        { 0xff, 0, 0 }, { 0, 0xff, 0 }, { 0xff, 0xff, 0 }, { 0x5c, 0x5c, 0xff }, { 0xff, 0, 0xff },
                        { 0, 0xff, 0xff }, { 0xff, 0xff, 0xff } } };
    return c;
}

// Feeds a query to a real engine and answers its first request event.
std::optional<std::string> ask(std::string_view query, const std::string& before = "",
                               TerminalSize size = { 8.6f, 18.2f, 80, 24 })
{
    std::vector<term::Event> events;
    term::Terminal t({}, { .columns = 80, .screen_lines = 24 }, [&](term::Event e) { events.push_back(std::move(e)); });
    term::Processor p;
    p.advance(t, before);
    // Events raised by the preparing text are dropped, so only the query can be answered.
    events.clear();
    p.advance(t, query);
    for (const auto& e : events)
        if (auto reply = engine_event_reply(e, size, t.colors(), xterm_colors(),
                                            [](term::ClipboardKind) { return std::optional<std::string>("hi"); }))
            return reply;
    return std::nullopt;
}

} // namespace

TEST(QueryReply, ColourQueries)
{
    struct Case {
        const char* name;
        std::string before;
        std::string query;
        std::optional<std::string> reply;
    };
    // Each 8-bit channel is sent doubled, cd as cdcd, and the reply ends with the terminator the
    // query used. Cube entry 100 is 84 past 16, which is 2*36 + 2*6 + 0: levels 2, 2, 0, and level
    // 2 is 55 + 2*40 = 135, hex 87. Grey 240 is 8 + 8*10 = 88, hex 58.
    const Case cases[] = {
        { "palette 1", "", "\x1b]4;1;?\x07", "\x1b]4;1;rgb:cdcd/0000/0000\x07" },
        { "cube 100", "", "\x1b]4;100;?\x07", "\x1b]4;100;rgb:8787/8787/0000\x07" },
        { "grey 240", "", "\x1b]4;240;?\x07", "\x1b]4;240;rgb:5858/5858/5858\x07" },
        { "cube 16", "", "\x1b]4;16;?\x07", "\x1b]4;16;rgb:0000/0000/0000\x07" },
        { "cube 231", "", "\x1b]4;231;?\x07", "\x1b]4;231;rgb:ffff/ffff/ffff\x07" },
        { "foreground", "", "\x1b]10;?\x07", "\x1b]10;rgb:e5e5/e5e5/e5e5\x07" },
        { "background with ST", "", "\x1b]11;?\x1b\\", "\x1b]11;rgb:1e1e/1e1e/1e1e\x1b\\" },
        { "cursor unset", "", "\x1b]12;?\x07", std::nullopt },
        { "cursor set", "\x1b]12;#ff0000\x07", "\x1b]12;?\x07", "\x1b]12;rgb:ffff/0000/0000\x07" },
        { "palette changed", "\x1b]4;1;#123456\x07", "\x1b]4;1;?\x07", "\x1b]4;1;rgb:1212/3434/5656\x07" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ask(c.query, c.before), c.reply);
    }
}

TEST(QueryReply, ColourDefaultsByIndex)
{
    EngineColorTable table {};
    auto colors = xterm_colors();
    EXPECT_EQ(query_color(colors, table, 260), (term::Rgb { 0xcd, 0, 0 })); // dim red: palette 1 unchanged
    EXPECT_EQ(query_color(colors, table, 267), colors.foreground);
    // No colour is configured for this index or for 269, so the result is empty and not a
    // substitute.
    EXPECT_EQ(query_color(colors, table, 258), std::nullopt);
    EXPECT_EQ(query_color(colors, table, 269), std::nullopt);
    // A colour in the engine's table wins over the configured one.
    table[260] = term::Rgb { 1, 2, 3 };
    EXPECT_EQ(query_color(colors, table, 260), (term::Rgb { 1, 2, 3 }));
}

TEST(QueryReply, SizeClipboardAndEngineReplies)
{
    // Fractions of a cell are cut off: 24 rows of 18 and 80 columns of 8 give 432 and 640, height
    // first.
    EXPECT_EQ(ask("\x1b[14t"), "\x1b[4;432;640t");
    EXPECT_EQ(ask("\x1b[14t", "", { 0, 0, 80, 24 }), "\x1b[4;0;0t");
    EXPECT_EQ(ask("\x1b[c").value_or("").substr(0, 3), "\x1b[?"); // device attributes, formatted by the engine
    // Clipboard reads are refused by the engine's configuration: no request, no reply.
    EXPECT_EQ(ask("\x1b]52;c;?\x07"), std::nullopt);
    term::event::ClipboardLoad load { term::ClipboardKind::Clipboard,
                                      [](std::string_view text) { return "[" + std::string(text) + "]"; } };
    EngineColorTable table {};
    EXPECT_EQ(engine_event_reply(load, {}, table, {}, [](term::ClipboardKind) { return std::optional<std::string>("x"); }),
              "[x]");
    // An empty clipboard gives no reply at all, not the empty brackets the formatter would make.
    EXPECT_EQ(engine_event_reply(load, {}, table, {}, [](term::ClipboardKind) { return std::optional<std::string>(""); }),
              std::nullopt);
    EXPECT_EQ(engine_event_reply(term::event::Bell {}, {}, table, {}, {}), std::nullopt);
}
