#include "terminal_ui/completion/payload.h"

#include "base/base64.h"

#include <gtest/gtest.h>

namespace vh::term_ui {
namespace {

std::string b64(std::string_view json) { return base64_encode(json); }

TEST(CompletionPayload, Summaries)
{
    struct Case {
        std::string name;
        std::string payload;
        std::string expected;
    };
    const std::string fifty(50, 'a');
    const std::vector<Case> cases {
        { "not base64", "%%%%", "decode=error" },
        { "length not a multiple of four", "e30", "decode=error" },
        { "superfluous padding", "e30===", "decode=error" },
        { "non-canonical padding bits", "e31=", "decode=error" },
        { "empty payload", "", "decode=error" },
        { "payload with a line feed", b64("{}") + "\n", "decode=error" },
        { "not UTF-8", b64("{\"line\":\"\xff\"}"), "decode=error" },
        { "empty object", b64("{}"),
          R"(source=unknown shell=unknown line_len=0 empty=true whitespace_only=true cursor=-1 preview="")" },
        { "three spaces", b64(R"({"line":"   "})"),
          R"(source=unknown shell=unknown line_len=3 empty=false whitespace_only=true cursor=-1 preview="")" },
        { "words", b64(R"({"line":"git   status ","cursor":13,"cwd":"/x","shell":"zsh","source":"terminal","n":1})"),
          R"(source=terminal shell=zsh line_len=13 empty=false whitespace_only=false cursor=13 preview="git status")" },
        { "long word", b64(R"({"line":")" + fifty + R"("})"),
          R"(source=unknown shell=unknown line_len=50 empty=false whitespace_only=false cursor=-1 preview=")" +
              std::string(40, 'a') + "\"" },
        { "quote and control character", b64(R"({"line":"a\"b\u0001"})"),
          R"(source=unknown shell=unknown line_len=4 empty=false whitespace_only=false cursor=-1 preview="a\"b\u{1}")" },
        { "null cursor", b64(R"({"cursor":null})"),
          R"(source=unknown shell=unknown line_len=0 empty=true whitespace_only=true cursor=-1 preview="")" },
        { "negative cursor", b64(R"({"cursor":-1})"), "decode=error" },
        { "fractional cursor", b64(R"({"cursor":2.5})"), "decode=error" },
        { "line twice", b64(R"({"line":"a","line":"b"})"), "decode=error" },
        { "line not text", b64(R"({"line":5})"), "decode=error" },
        { "positional", b64(R"(["terminal","ls",null,2])"),
          R"(source=terminal shell=unknown line_len=2 empty=false whitespace_only=false cursor=2 preview="ls")" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(summarize_autocomplete_payload(c.payload), c.expected);
    }
}

TEST(CompletionPayload, EncodedPayloadRoundTrips)
{
    auto payload = encode_autocomplete_payload("git ch", 6, "/tmp", std::nullopt);
    auto bytes = base64_decode(payload).value();
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), R"({"line":"git ch","cursor":6,"cwd":"/tmp","shell":null,"source":"terminal"})");
    EXPECT_EQ(summarize_autocomplete_payload(payload),
              R"(source=terminal shell=unknown line_len=6 empty=false whitespace_only=false cursor=6 preview="git ch")");
}

} // namespace
} // namespace vh::term_ui
