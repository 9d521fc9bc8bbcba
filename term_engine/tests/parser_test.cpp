/*
 * Runs byte streams through the Parser and compares the actions it dispatches with expected ones.
 * Recorder turns each action into a short text, and join makes one string of them, so a table row
 * can state a whole sequence. The same table serves twice: once with the input in one piece, and
 * once byte by byte, where the actions must come out equal.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "term_engine/parser.h"

namespace vh::term {
namespace {

// Records every action as a short text so tables can state the expected sequence.
class Recorder : public Dispatch {
public:
    std::vector<std::string> log;
    // Collects printed text until another action or the end of the test flushes it. Successive
    // print calls thus become one "print:" entry, however the parser divides them.
    std::string text;

    // Must run before another action is logged, or the text would appear after an action it
    // preceded. Empty text adds no entry.
    void flush_text()
    {
        if (!text.empty()) {
            log.push_back("print:" + text);
            text.clear();
        }
    }
    void print_ascii(const uint8_t* b, size_t n) override { text.append(reinterpret_cast<const char*>(b), n); }
    // Non-ASCII characters are written as code points, which shows exactly what was decoded and
    // how many replacement characters were made.
    void print(char32_t c) override
    {
        char buf[16];
        std::snprintf(buf, sizeof buf, "<U+%04X>", unsigned(c));
        text += buf;
    }
    void execute(uint32_t c) override
    {
        flush_text();
        char buf[16];
        std::snprintf(buf, sizeof buf, "exec:%02X", c);
        log.push_back(buf);
    }
    void csi_dispatch(const Params& p, const Intermediates& im, uint8_t pm, uint8_t final) override
    {
        flush_text();
        std::string s = "csi:";
        if (pm)
            s += char(pm);
        for (size_t i = 0; i < p.size(); ++i) {
            s += std::to_string(p.raw(i));
            // has_sub(i) tells that a colon follows parameter i, so the log keeps the difference
            // between "4:3" and "4;3".
            if (i + 1 < p.size())
                s += p.has_sub(i) ? ':' : ';';
        }
        for (size_t i = 0; i < im.count; ++i)
            s += char(im[i]);
        s += char(final);
        log.push_back(s);
    }
    void esc_dispatch(const Intermediates& im, uint8_t final) override
    {
        flush_text();
        std::string s = "esc:";
        for (size_t i = 0; i < im.count; ++i)
            s += char(im[i]);
        s += char(final);
        log.push_back(s);
    }
    void osc_dispatch(std::string_view data, bool bell) override
    {
        flush_text();
        // Data over 40 bytes is logged by length alone to keep failure messages readable.
        log.push_back(std::string("osc:") + (data.size() > 40 ? "len" + std::to_string(data.size()) : std::string(data)) +
                      (bell ? ":bel" : ":st"));
    }
    void dcs_hook(const Params& p, const Intermediates&, uint8_t pm, uint8_t final) override
    {
        flush_text();
        std::string s = "dcs:";
        if (pm)
            s += char(pm);
        s += std::to_string(p.raw(0));
        s += char(final);
        log.push_back(s);
    }
    void dcs_put(uint8_t b) override { dcs += char(b); }
    void dcs_unhook() override
    {
        log.push_back("dcs-data:" + dcs);
        dcs.clear();
    }
    // Holds the bytes of a DCS string and reaches the log only through dcs_unhook. An abandoned
    // string therefore leaves just its "dcs:" entry.
    std::string dcs;
};

std::string join(const std::vector<std::string>& v)
{
    std::string s;
    for (const auto& x : v)
        s += (s.empty() ? "" : " ") + x;
    return s;
}

struct Case {
    const char* name;
    std::string input;
    std::string expected;
};

// An ignored sequence is still consumed up to its final byte, so just the "X" after it prints. ST
// ends an OSC string at its ESC, and the backslash is then dispatched as "esc:\"; for a completed
// DCS string it is swallowed. The bytes C2 9B decode to U+009B, the one-character form of CSI.
// Malformed UTF-8 yields one replacement for a truncated sequence, but two for C0 AF, as neither
// byte can start or continue a character there.
const Case cases[] = {
    {"plain text", "hello", "print:hello"},
    {"c0 controls", "a\r\nb\x07", "print:a exec:0D exec:0A print:b exec:07"},
    {"csi no params", "\x1b[H", "csi:H"},
    {"csi params", "\x1b[12;34H", "csi:12;34H"},
    {"csi empty params", "\x1b[;5H", "csi:0;5H"},
    {"csi trailing separator", "\x1b[5;H", "csi:5;0H"},
    {"csi private", "\x1b[?1049h", "csi:?1049h"},
    {"csi intermediate", "\x1b[2 q", "csi:2 q"},
    {"csi colon subparams", "\x1b[38:2::1:2:3m", "csi:38:2:0:1:2:3m"},
    {"csi mixed separators", "\x1b[4:3;1m", "csi:4:3;1m"},
    {"csi value saturates", "\x1b[99999999L", "csi:65535L"},
    {"csi too many params ignored", "\x1b[" + std::string(40 * 2, ';') + "mX", "print:X"},
    {"csi private after params ignored", "\x1b[1?hX", "print:X"},
    {"c0 inside csi executes", "\x1b[1\n2H", "exec:0A csi:12H"},
    {"can aborts csi", "\x1b[12\x18X", "print:X"},
    {"esc restarts csi", "\x1b[12\x1b[3H", "csi:3H"},
    {"c1 csi via utf8", "\xc2\x9b" "5A", "csi:5A"},
    {"c1 ind via utf8", "\xc2\x84", "exec:84"},
    {"esc dispatch", "\x1b" "7\x1b(0\x1b#8", "esc:7 esc:(0 esc:#8"},
    {"osc bel", "\x1b]0;title\x07", "osc:0;title:bel"},
    {"osc st", "\x1b]2;t\x1b\\", "osc:2;t:st esc:\\"},
    {"osc utf8 kept raw", "\x1b]2;\xe4\xb8\xad\x07", "osc:2;\xe4\xb8\xad:bel"},
    {"osc cancelled", "\x1b]2;t\x18X", "print:X"},
    {"osc too long dropped", "\x1b]2;" + std::string(max_osc_bytes + 10, 'a') + "\x07X", "print:X"},
    {"dcs", "\x1bP1$qm\x1b\\X", "dcs:1q dcs-data:m print:X"},
    // Only ST completes a DCS string; another sequence or CAN abandons it unanswered.
    {"dcs cut by csi", "\x1bP$qm\x1b[1mX", "dcs:0q csi:1m print:X"},
    {"dcs cancelled", "\x1bP$qm\x18X", "dcs:0q print:X"},
    {"dcs esc in the ground after", "\x1bP$qm\x1b\\\x1b\\", "dcs:0q dcs-data:m esc:\\"},
    {"apc ignored", "\x1b_Gdata\x1b\\X", "esc:\\ print:X"},
    {"utf8 two byte", "\xc3\xa9", "print:<U+00E9>"},
    {"utf8 four byte", "\xf0\x9f\x98\x80", "print:<U+1F600>"},
    {"utf8 invalid lead", "\xffX", "print:<U+FFFD>X"},
    {"utf8 truncated", "\xe4\xb8X", "print:<U+FFFD>X"},
    {"utf8 overlong", "\xc0\xaf", "print:<U+FFFD><U+FFFD>"},
    {"utf8 overlong three byte", "\xe0\x80\xaf", "print:<U+FFFD>"},
    {"utf8 surrogate", "\xed\xa0\x80", "print:<U+FFFD>"},
    {"utf8 lone continuation", "\x80" "a", "print:<U+FFFD>a"},
    {"utf8 cut by escape", "\xe4\x1b[H", "print:<U+FFFD> csi:H"},
    {"del ignored", "a\x7f" "b", "print:ab"},
};

TEST(Parser, TableOfStreams)
{
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Recorder r;
        Parser p;
        p.advance(r, std::span(reinterpret_cast<const uint8_t*>(c.input.data()), c.input.size()));
        // Text at the end of the input has no later action to flush it.
        r.flush_text();
        EXPECT_EQ(join(r.log), c.expected);
    }
}

TEST(Parser, SplitAtEveryByteGivesTheSameActions)
{
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Recorder whole, split;
        Parser a, b;
        a.advance(whole, std::span(reinterpret_cast<const uint8_t*>(c.input.data()), c.input.size()));
        for (char ch : c.input) {
            uint8_t byte = uint8_t(ch);
            // One-byte spans force the parser to keep its state between calls, including half-read
            // UTF-8 characters, parameters and strings.
            b.advance(split, std::span(&byte, 1));
        }
        whole.flush_text();
        split.flush_text();
        EXPECT_EQ(join(split.log), join(whole.log));
    }
}

} // namespace
} // namespace vh::term
