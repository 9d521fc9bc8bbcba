/*
 * Feeds literal byte streams to an interceptor and compares what comes out with an expected
 * string. The tables cover single payloads and stream shapes; they go through render, which turns
 * the items of each feed into text. Payload cases and others without state to check use feed_all,
 * which starts a fresh interceptor per call, while the remaining tests hold one themselves so that
 * its state survives between chunks or can be read afterwards. The over-long and random tests also
 * look at the raw byte vectors, where lengths and exact bytes matter.
 */
#include "terminal_ui/osc/osc_interceptor.h"

#include <gtest/gtest.h>

#include <random>

using namespace vh::term_ui;

namespace {

// The span borrows the text, so the string has to live until feed returns; a temporary built in
// the call's argument does. A literal is measured up to its first NUL, so a zero byte can't be
// written in one here.
std::span<const uint8_t> span_of(std::string_view s) { return { reinterpret_cast<const uint8_t*>(s.data()), s.size() }; }

// Renders items as text so a whole feed compares in one line: bytes as-is, events as {name:fields}.
std::string render(const std::vector<InterceptedItem>& items)
{
    // Each byte item gets its own brackets, so the text also pins down item boundaries: "[ab][c]"
    // and "[abc]" carry the same bytes but don't compare equal.
    std::string out;
    for (const auto& item : items) {
        if (auto* b = std::get_if<std::vector<uint8_t>>(&item)) {
            out += "[" + std::string(b->begin(), b->end()) + "]";
            continue;
        }
        const auto& e = std::get<OscEvent>(item);
        std::visit(
            [&](const auto& v) {
                using T = std::decay_t<decltype(v)>;
                // An event type without a branch here adds nothing to the text, so a new
                // alternative in OscEvent needs one to show up in the comparisons.
                if constexpr (std::is_same_v<T, osc::WorkingDirectory>)
                    out += "{cwd:" + v.path + "}";
                else if constexpr (std::is_same_v<T, osc::Notification>)
                    out += "{note:" + v.text + "}";
                else if constexpr (std::is_same_v<T, osc::Progress>)
                    out += "{progress:" + std::to_string(v.state) + "," + std::to_string(v.percent) + "}";
                else if constexpr (std::is_same_v<T, osc::ShellPromptStart>)
                    out += "{A}";
                else if constexpr (std::is_same_v<T, osc::ShellCommandStart>)
                    out += "{B}";
                else if constexpr (std::is_same_v<T, osc::ShellCommandExecuted>)
                    out += "{C}";
                else if constexpr (std::is_same_v<T, osc::ShellCommandFinished>)
                    out += "{D:" + (v.exit_code ? std::to_string(*v.exit_code) : std::string("-")) + "}";
                else if constexpr (std::is_same_v<T, osc::Notify>)
                    out += "{notify:" + v.title + "|" + v.body + "}";
            },
            e);
    }
    return out;
}

std::string feed_all(std::initializer_list<std::string_view> chunks)
{
    // One interceptor serves all chunks of the call, so a sequence cut between two of them is
    // completed by the later one.
    OscInterceptor interceptor;
    std::string out;
    for (auto chunk : chunks)
        out += render(interceptor.feed(span_of(chunk)));
    return out;
}

} // namespace

TEST(OscInterceptor, Payloads)
{
    struct Case {
        std::string payload;
        std::string expected; // what one BEL-terminated sequence turns into
    };
    // Expectations in brackets are payloads handed back to the engine with their terminator. The
    // rest fix the value rules: a percent of 150 is capped at 100, progress state 7 becomes 0, and
    // a state that is empty, negative or 256 makes the whole sequence pass on. An exit code that
    // is not entirely a number or exceeds int32_t leaves the finish event without a code, and %FF,
    // which is not valid UTF-8, stays undecoded in a path.
    const Case cases[] = {
        { "7;file://host/C:/Users/a%20b", "{cwd:/C:/Users/a b}" },
        { "7;file://host/home/me", "{cwd:/home/me}" },
        { "7;file://host", "{cwd:file://host}" },
        { "7;/tmp", "{cwd:/tmp}" },
        { "7;", "{cwd:}" },
        { "7;file://h/a%FFb", "{cwd:/a%FFb}" },
        { "9;4;1;150", "{progress:1,100}" },
        { "9;4;7;30", "{progress:0,30}" },
        { "9;4;2", "{progress:2,0}" },
        { "9;4;+3;+40", "{progress:3,40}" },
        { "9;4;1;x", "{progress:1,0}" },
        { "9;4;;50", "[\x1b]9;4;;50\x07]" },
        { "9;4;-1;50", "[\x1b]9;4;-1;50\x07]" },
        { "9;4;256;50", "[\x1b]9;4;256;50\x07]" },
        { "9;hello", "{note:hello}" },
        { "9;4", "{note:4}" },
        { "9;", "{note:}" },
        { "133;A;cl=m", "{A}" },
        { "133;B", "{B}" },
        { "133;C", "{C}" },
        { "133;D", "{D:-}" },
        { "133;D;", "{D:-}" },
        { "133;D;0;aid=1", "{D:-}" },
        { "133;D;2147483647", "{D:2147483647}" },
        { "133;D;-2147483648", "{D:-2147483648}" },
        { "133;D;2147483648", "{D:-}" },
        { "133;Dx", "{D:-}" },
        { "133;", "[\x1b]133;\x07]" },
        { "133;E", "[\x1b]133;E\x07]" },
        { "777;notify;Build;done; 3 warnings", "{notify:Build|done; 3 warnings}" },
        { "777;notify;", "{notify:|}" },
        { "777;notify;Only", "{notify:Only|}" },
        { "777;preexec", "[\x1b]777;preexec\x07]" },
        { "0;title", "[\x1b]0;title\x07]" },
        { "7", "[\x1b]7\x07]" },
        { "7;\xff", "[\x1b]7;\xff\x07]" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.payload);
        EXPECT_EQ(feed_all({ "\x1b]" + c.payload + "\x07" }), c.expected);
    }
}

TEST(OscInterceptor, StreamShapes)
{
    struct Case {
        const char* name;
        std::vector<std::string> chunks;
        std::string expected;
    };
    // Some literals are split, as in "\x07" "cd", because a hex escape swallows every hex digit
    // that follows it. An ESC at the end of a chunk is held back, so it appears at the front of
    // the next chunk's bytes, or not at all when it opens an intercepted sequence. After a double
    // ESC the "]" does not open one.
    const Case cases[] = {
        { "ST terminator", { "\x1b]133;D;-2\x1b\\" }, "{D:-2}" },
        { "unknown with ST keeps ST", { "\x1b]2;t\x1b\\" }, "[\x1b]2;t\x1b\\]" },
        { "colour query split before ST", { "\x1b]11;?\x1b", "\\" }, "[\x1b]11;?\x1b\\]" },
        { "split over four chunks", { "\x1b]", "13", "3;A", "\x07" }, "{A}" },
        { "text around", { "ab\x1b]133;A\x07" "cd" }, "[ab]{A}[cd]" },
        { "BEL right after ESC ]", { "\x1b]\x07x\x07" }, "[\x1b]\x07x\x07]" },
        { "other escapes pass", { "\x1b[31mred\x1bP1$r\x1b\\" }, "[\x1b[31mred\x1bP1$r\x1b\\]" },
        { "double ESC", { "\x1b\x1b]9;x\x07" }, "[\x1b\x1b]9;x\x07]" },
        { "ESC at chunk end", { "ab\x1b", "[Hc" }, "[ab][\x1b[Hc]" },
        { "ESC at chunk end then OSC", { "ab\x1b", "]9;hi\x07" }, "[ab]{note:hi}" },
        { "ESC inside payload kept", { "\x1b]9;a\x1bz\x07" }, "{note:a\x1bz}" },
        { "C1 OSC is ordinary", { "\x9d" "133;A\x9c" }, "[\x9d" "133;A\x9c]" },
        { "two events in a row", { "\x1b]133;C\x07\x1b]133;D;1\x07" }, "{C}{D:1}" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh interceptor per case keeps an unfinished sequence in one row from leaking into
        // the next.
        OscInterceptor interceptor;
        std::string out;
        for (const auto& chunk : c.chunks)
            out += render(interceptor.feed(span_of(chunk)));
        EXPECT_EQ(out, c.expected);
    }
}

TEST(OscInterceptor, SplitChunksGiveEmptyResultsUntilComplete)
{
    OscInterceptor interceptor;
    // The result must hold no item at all while a sequence is pending, not an item with an empty
    // byte vector.
    EXPECT_TRUE(interceptor.feed(span_of("\x1b]")).empty());
    EXPECT_TRUE(interceptor.feed(span_of("13")).empty());
    EXPECT_TRUE(interceptor.feed(span_of("3;A")).empty());
    EXPECT_EQ(render(interceptor.feed(span_of("\x07"))), "{A}");
    EXPECT_TRUE(interceptor.feed({}).empty());
}

TEST(OscInterceptor, OverLongPayloadIsPassedOnAndOutputResumes)
{
    std::string body(70000, 'x');
    OscInterceptor interceptor;
    // The passed-on sequence and the text after it have to arrive joined as a single byte item.
    auto items = interceptor.feed(span_of("\x1b]" + body));
    ASSERT_EQ(items.size(), 1u);
    // With these numbers the total is 2 + 65536 + 1 + 4463 = 70002 bytes.
    const auto& bytes = std::get<std::vector<uint8_t>>(items[0]);
    // ESC ] + 65,536 bytes + BEL, then the rest of the body minus the one dropped byte.
    ASSERT_EQ(bytes.size(), 2 + 65536 + 1 + (70000 - 65536 - 1));
    // The input holds no BEL; this one is added when the sequence is passed on, so the engine sees
    // it closed.
    EXPECT_EQ(bytes[2 + 65536], 0x07);
    EXPECT_EQ(interceptor.state(), OscInterceptor::State::Ground);
    // The ESC pair fills the payload; "b" overflows and is dropped; "c" is output (plus two render brackets).
    EXPECT_EQ(feed_all({ "\x1b]9;" + std::string(65532, 'y'), "\x1b" "abc" }).size(), 2 + 65536 + 1 + 1 + 2u);
}

TEST(OscInterceptor, PayloadOfExactlyTheLimitIsStillParsed)
{
    // "9;" takes two bytes, so the payload is exactly 65536 long: the limit itself is still
    // allowed.
    std::string payload = "9;" + std::string(OSC_PAYLOAD_LIMIT - 2, 'n');
    EXPECT_EQ(feed_all({ "\x1b]" + payload + "\x07" }), "{note:" + payload.substr(2) + "}");
}

TEST(OscInterceptor, RandomBytesNeverLoseOrInventOutput)
{
    // Without any OSC start, every byte comes out unchanged however the stream is cut.
    std::mt19937 rng(7);
    // The generator's seed is fixed, so a failing round comes up again on the next run.
    for (int round = 0; round < 200; ++round) {
        std::string input;
        int n = rng() % 300;
        for (int i = 0; i < n; ++i) {
            char c = static_cast<char>(rng() % 256);
            if (c == ']')
                c = '[';
            input += c;
        }
        // A trailing ESC would stay inside the interceptor waiting for its next byte, and the
        // output would come out one byte short.
        if (!input.empty() && input.back() == '\x1b')
            input.back() = 'z';
        OscInterceptor interceptor;
        std::string out;
        size_t pos = 0;
        while (pos < input.size()) {
            // Pieces are 1 to 17 bytes long; substr shortens the last one when it would run past
            // the end.
            size_t len = 1 + rng() % 17;
            for (const auto& item : interceptor.feed(span_of(std::string_view(input).substr(pos, len)))) {
                // An event here would make std::get throw, which fails the test.
                const auto& b = std::get<std::vector<uint8_t>>(item);
                out.append(b.begin(), b.end());
            }
            pos += len;
        }
        ASSERT_EQ(out, input);
    }
    // With OSC starts anywhere, feeding never crashes.
    for (int round = 0; round < 200; ++round) {
        OscInterceptor interceptor;
        std::string input;
        // The alphabet has eight characters, so the modulus never picks the literal's closing NUL.
        for (int i = 0; i < 500; ++i)
            input += "\x1b]\x07\\9;4:"[rng() % 8];
        interceptor.feed(span_of(input));
    }
}
