/*
 * Captures what the log hands to its sink and checks that control characters arrive as visible
 * escapes, while tabs, other text and a stray lead byte pass unchanged.
 */
#include "base/log.h"
#include "base/log_filter.h"

#include <gtest/gtest.h>

#include <vector>

using namespace vh;

TEST(Log, ControlCharactersAreEscaped)
{
    std::vector<std::string> records;
    log::set_filter(log::Filter(log::Level::Info));
    log::set_sink([&](log::Level, std::string_view, std::string_view message) { records.emplace_back(message); });
    struct Case {
        const char* name;
        std::string text;
        std::string record;
    };
    // Split literals stop a hex escape from swallowing the letter or digit after it. The explicit
    // length 5 carries the text past its NUL.
    const Case cases[] = {
        { "plain text and tabs", "disconnected:\treason ü", "disconnected:\treason ü" },
        { "escape sequence", "bye \x1b[2J\x1b]0;owned\x07", "bye \\x1b[2J\\x1b]0;owned\\x07" },
        { "carriage return hides the start", "token=abc\rall fine", "token=abc\\rall fine" },
        { "line feed forges a record", "x\n[INFO vornhale] fake", "x\\n[INFO vornhale] fake" },
        { "delete and NUL", std::string("a\x7f" "b\0c", 5), "a\\x7fb\\x00c" },
        { "C1 control in UTF-8", "8-bit \xc2\x9b" "31m csi", "8-bit \\u009b31m csi" },
        { "a lone lead byte", "cut \xc2", "cut \xc2" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        records.clear();
        log::warn("vornhale::test", "{}", c.text);
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0], c.record);
    }
    // The sink refers to the local `records`, so it has to be gone before that vector is
    // destroyed.
    log::set_sink(nullptr);
    log::set_filter(log::Filter());
}
