/*
 * Feeds byte chunks to SseLineReader and passes the lines it cuts to SseEventBuilder, then
 * compares the events that come out with the expected name and data pairs. The reader keeps an
 * unfinished line between feeds, and the builder keeps an unfinished event between lines, so both
 * carry state and need their input in stream order. The later tests drive one of the two alone, to
 * check the size caps on a line and on an event, a large body of empty lines, and bytes that are
 * not UTF-8.
 */
#include "app/sync/sse.h"

#include <gtest/gtest.h>

namespace vh::app {
namespace {

struct Case {
    const char* name;
    std::vector<std::string> chunks; // the body as it arrives
    // Name and data of the expected events, in order; empty when the body must yield none.
    std::vector<std::pair<std::string, std::string>> events;
};

// Runs a whole body through a fresh reader and builder, so no state passes from one case to the
// next.
std::vector<std::pair<std::string, std::string>> run(const std::vector<std::string>& chunks)
{
    SseLineReader reader;
    SseEventBuilder builder;
    std::vector<std::pair<std::string, std::string>> out;
    auto take = [&](std::optional<Result<std::string>> line) {
        EXPECT_TRUE(line->has_value());
        // The outer result tells whether the line was accepted; the optional inside stays empty
        // until a line completes an event.
        auto event = builder.feed_sse_line(**line);
        EXPECT_TRUE(event.has_value());
        if (event && *event)
            out.emplace_back((*event)->event, (*event)->data);
    };
    for (const auto& chunk : chunks) {
        reader.feed(std::span(reinterpret_cast<const uint8_t*>(chunk.data()), chunk.size()));
        // One chunk may hold several lines or none, so the reader is drained before the next chunk
        // goes in.
        while (auto line = reader.next_line())
            take(std::move(line));
    }
    // The body may end without LF. In the case ending in a lone "\r", finish() hands that over as
    // an empty line, which completes the event with data "1".
    if (auto last = reader.finish())
        take(std::move(last));
    return out;
}

TEST(SseStream, LinesAndEvents)
{
    const std::string data = R"({"vault_id":"0194f1c0-0000-7000-8000-00000000aaaa","latest_version":3})";
    // An event without a name is reported as "message", and one with a name but no data still
    // comes out, with empty data. In the split case the CR and its LF arrive in different chunks
    // and must still count as one line ending.
    const Case cases[] = {
        { "one event", { "event: vault_changed\ndata: " + data + "\n\n" }, { { "vault_changed", data } } },
        { "CR LF endings", { "event: profile\r\ndata: {}\r\n\r\n" }, { { "profile", "{}" } } },
        { "lines split across chunks", { "eve", "nt: pro", "file\nda", "ta: {}\r", "\n", "\n" }, { { "profile", "{}" } } },
        { "multi-line data joined with LF", { "data: a\ndata: b\n\n" }, { { "message", "a\nb" } } },
        { "comments and unknown fields ignored", { ":\n: keep-alive\nid: 7\nretry: 10\n\n" }, {} },
        { "empty line with nothing pending", { "\n\n\n" }, {} },
        { "no space after the colon", { "event:x\ndata:1\n\n" }, { { "x", "1" } } },
        { "two spaces keep one", { "event:  x\n\n" }, { { " x", "" } } },
        { "later name wins", { "event: a\nevent: b\ndata: 1\n\n" }, { { "b", "1" } } },
        { "last line without LF is a line", { "event: a\ndata: 1\n" }, {} },
        { "event ended by a final empty line without LF", { "data: 1\n", "\r" }, { { "message", "1" } } },
        { "two events", { "data: 1\n\ndata: 2\n\n" }, { { "message", "1" }, { "message", "2" } } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run(c.chunks), c.events);
    }
}

TEST(SseStream, ALineLongerThanTheCapBreaksTheStream)
{
    struct Case {
        const char* name;
        // Bytes of the line including its "data: " prefix but not its line ending.
        size_t length;
        bool terminated;
        bool ok;
    };
    const Case cases[] = {
        { "at the cap", max_sse_line_bytes, true, true },
        { "at the cap with CR LF", max_sse_line_bytes, true, true },
        { "one byte over", max_sse_line_bytes + 1, true, false },
        { "never terminated", 3 * max_sse_line_bytes, false, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SseLineReader reader;
        // The prefix takes 6 bytes, so the line is exactly c.length long.
        std::string body = "data: " + std::string(c.length - 6, 'x');
        if (c.terminated)
            body += std::string(c.name).ends_with("CR LF") ? "\r\n" : "\n";
        // As the network hands it over: 64 KiB at a time, each followed by the reader's scan.
        std::optional<Result<std::string>> result;
        // At the cap, 16 pieces of 65536 bytes make up the 1048576 bytes of the line, and its LF
        // comes alone in a 17th. The loop ends at the first line or error; the body that has no LF
        // must produce its error from length alone, or result would stay empty.
        for (size_t at = 0; at < body.size() && !result; at += 65536) {
            std::string_view piece = std::string_view(body).substr(at, 65536);
            reader.feed(std::span(reinterpret_cast<const uint8_t*>(piece.data()), piece.size()));
            result = reader.next_line();
        }
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(result->has_value(), c.ok);
        if (c.ok)
            EXPECT_EQ((*result)->size(), c.length);
        else
            EXPECT_EQ(result->error().message(), "stream line longer than 1048576 bytes");
    }
    // Lines after an ordinary one are still read.
    SseLineReader reader;
    const std::string body = "data: 1\n\n";
    reader.feed(std::span(reinterpret_cast<const uint8_t*>(body.data()), body.size()));
    EXPECT_EQ(**reader.next_line(), "data: 1");
    EXPECT_EQ(**reader.next_line(), "");
}

// Short lines cost no more per byte than long ones: a body of three million empty lines in one chunk reads in one
// pass (cutting the buffer per line took the square of its size).
TEST(SseStream, ManyShortLinesInOneChunk)
{
    SseLineReader reader;
    const std::string body(3'000'000, '\n');
    reader.feed(std::span(reinterpret_cast<const uint8_t*>(body.data()), body.size()));
    size_t lines = 0;
    while (auto line = reader.next_line()) {
        ASSERT_TRUE(line->has_value());
        ASSERT_TRUE((*line)->empty());
        ++lines;
    }
    EXPECT_EQ(lines, body.size());
    EXPECT_FALSE(reader.finish().has_value());
}

// An event that keeps sending data lines without the empty line that ends it is refused once its data passes the
// cap; the builder keeps none of it and reads the next event.
TEST(SseStream, AnEventLargerThanTheCapIsAnError)
{
    // 1024 such lines join to 1024 * 1024 - 1 = 1048575 bytes, just within the cap; one more makes
    // 1049599.
    const std::string piece(1023, 'x'); // with the LF that joins data lines, 1 KiB each
    struct Case {
        const char* name;
        size_t lines;
        bool ok;
    };
    const Case cases[] = {
        { "at the cap", max_sse_event_bytes / 1024, true },
        { "one line over", max_sse_event_bytes / 1024 + 1, false },
        { "sixteen times over", 16 * max_sse_event_bytes / 1024, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SseEventBuilder builder;
        std::optional<Error> error;
        // Stops at the first refusal, so the next line the builder sees is the empty one below.
        for (size_t i = 0; i < c.lines && !error; ++i) {
            auto fed = builder.feed_sse_line("data: " + piece);
            if (!fed)
                error = fed.error();
        }
        auto end = builder.feed_sse_line("");
        ASSERT_TRUE(end.has_value());
        EXPECT_EQ(error.has_value(), !c.ok);
        if (c.ok) {
            ASSERT_TRUE(end->has_value());
            // There is one joining LF fewer than there are lines, hence the minus one.
            EXPECT_EQ((*end)->data.size(), c.lines * 1024 - 1);
        } else {
            EXPECT_EQ(error->message(), "stream event longer than 1048576 bytes");
            EXPECT_FALSE(end->has_value()); // nothing of the refused event is left
        }
        auto next = builder.feed_sse_line("data: 1");
        ASSERT_TRUE(next.has_value());
        auto done = builder.feed_sse_line("");
        ASSERT_TRUE(done.has_value() && done->has_value());
        EXPECT_EQ((*done)->data, "1");
    }
}

TEST(SseStream, InvalidUtf8LineIsAnError)
{
    SseLineReader reader;
    // 0xC3 opens a two-byte sequence, but 0x28 is no continuation byte.
    const uint8_t bad[] = { 'd', 'a', 't', 'a', ':', 0xC3, 0x28, '\n' };
    reader.feed(bad);
    auto line = reader.next_line();
    // A complete but invalid line is a present result holding an error, unlike the empty optional
    // that means no line is ready.
    ASSERT_TRUE(line.has_value());
    EXPECT_FALSE(line->has_value());
}

} // namespace
} // namespace vh::app
