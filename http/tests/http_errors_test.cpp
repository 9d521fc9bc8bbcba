/*
 * Pins down the text and fields of errors made from HTTP replies, and the lookup of reason
 * phrases. One table runs through the order of sources: JSON message, JSON code, plain text,
 * status line. A last test feeds generated bodies through the same function and checks properties
 * instead of exact texts.
 */
#include "http/http_errors.h"

#include <gtest/gtest.h>

#include <string>

using namespace vh;
using namespace vh::app;

namespace {

// The span refers to the string's own memory, so the string must outlive it; the callers pass
// strings that live until the end of the full expression or longer.
std::span<const uint8_t> bytes(std::string_view s)
{
    return { reinterpret_cast<const uint8_t*>(s.data()), s.size() };
}

} // namespace

TEST(HttpErrors, ApiErrorFromResponse)
{
    std::string long_ascii(3000, 'a');
    // 2047 ASCII bytes then "é" (2 bytes): byte 2048 falls inside the character, so the cut moves back.
    std::string split_char = std::string(2047, 'b') + "\xc3\xa9" + "tail";
    // Sits exactly on the limit, where the text must come back whole and without an ellipsis; a
    // comparison off by one would show here.
    std::string exact = std::string(2048, 'c');
    struct Case {
        const char* name;
        uint16_t status;
        std::string path;
        std::string body;
        std::string expected;
    };
    const Case cases[] = {
        { "message wins", 400, "auth/login", R"({"message":"Wrong password","code":"E1"})", "Wrong password" },
        { "empty message falls to code", 500, "p", R"({"message":"","code":"E42"})", "E42" },
        { "both empty", 500, "p", R"({"message":"","code":""})", "" },
        { "message not a string", 500, "vaults/push", R"({"message":5})",
          "HTTP 500 Internal Server Error for vaults/push" },
        { "code not a string", 409, "vaults/push", R"({"code":7})", "HTTP 409 Conflict for vaults/push" },
        { "later duplicate wins", 400, "p", R"({"message":"a","message":"b"})", "b" },
        { "empty body", 404, "vaults/pull/", "", "HTTP 404 Not Found for vaults/pull/" },
        { "white space body", 404, "vaults/pull/", " \r\n\t ", "HTTP 404 Not Found for vaults/pull/" },
        { "unicode white space body", 502, "x", "\xc2\xa0\xe3\x80\x80", "HTTP 502 Bad Gateway for x" },
        { "array body", 400, "x", R"(["message"])", "HTTP 400 Bad Request for x" },
        { "string body", 400, "x", R"("Bad things")", "HTTP 400 Bad Request for x" },
        { "number body", 400, "x", "12", "HTTP 400 Bad Request for x" },
        { "plain text trimmed", 503, "x", "  upstream down\n", "upstream down" },
        { "html", 502, "x", "<html>Bad gateway</html>", "<html>Bad gateway</html>" },
        { "truncated JSON is text", 500, "x", R"({"message":"x")", R"({"message":"x")" },
        { "invalid UTF-8 replaced", 500, "x", "bad \xff\xfe byte", "bad \xef\xbf\xbd\xef\xbf\xbd byte" },
        { "truncated sequence one replacement", 500, "x", "a\xe2\x82", "a\xef\xbf\xbd" },
        { "long body cut", 500, "x", long_ascii, std::string(2048, 'a') + "\xe2\x80\xa6" },
        { "cut on a character boundary", 500, "x", split_char, std::string(2047, 'b') + "\xe2\x80\xa6" },
        { "exactly 2048 kept", 500, "x", exact, exact },
        { "unknown status", 599, "x", "", "HTTP 599 <unknown status code> for x" },
        { "300 is an error", 300, "x", "", "HTTP 300 Multiple Choices for x" },
        { "199 is an error", 199, "x", "", "HTTP 199 <unknown status code> for x" },
        { "teapot", 418, "x", "", "HTTP 418 I'm a teapot for x" },
    };
    // The name goes into the trace, so a failure tells which row broke. Kind and native code are
    // checked on every row because they must not depend on where the text came from.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto e = api_error_from_response(c.status, c.path, bytes(c.body));
        EXPECT_EQ(e.message(), c.expected);
        EXPECT_EQ(e.kind(), ErrorKind::Http);
        EXPECT_EQ(e.native_code(), c.status);
        EXPECT_TRUE(e.context().empty());
    }
}

TEST(HttpErrors, ReasonPhrases)
{
    struct Case {
        uint16_t status;
        std::string_view phrase;
    };
    // 306 lies in a gap between table rows, 0 before the first row and 999 after the last, so the
    // three ways a search can miss are covered.
    const Case cases[] = {
        { 100, "Continue" }, { 200, "OK" }, { 203, "Non-Authoritative Information" }, { 306, "" },
        { 404, "Not Found" }, { 429, "Too Many Requests" }, { 511, "Network Authentication Required" },
        { 0, "" }, { 999, "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        EXPECT_EQ(http_reason_phrase(c.status), c.phrase);
    }
}

// Arbitrary bodies give a message that is valid UTF-8 and bounded, never a crash.
TEST(HttpErrors, ArbitraryBodies)
{
    // The fixed seed gives the same bodies on every run, so a failure can be repeated. The
    // unsigned arithmetic wraps around by definition.
    uint32_t state = 777;
    auto next = [&] { return state = state * 1664525u + 1013904223u; };
    auto valid_utf8 = [](const std::string& s) {
        for (size_t i = 0; i < s.size();) {
            auto c = static_cast<unsigned char>(s[i]);
            // Takes the sequence length from the lead byte's top bits: 110 means two bytes, 1110
            // three and 11110 four; a continuation byte in lead position gives 0 and fails. This
            // checks the shape only, so overlong forms and surrogates would pass.
            size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
            if (n == 0 || i + n > s.size())
                return false;
            for (size_t k = 1; k < n; ++k) {
                if ((static_cast<unsigned char>(s[i + k]) & 0xc0) != 0x80)
                    return false;
            }
            i += n;
        }
        return true;
    };
    for (int round = 0; round < 2000; ++round) {
        // Sizes from 0 to 2999 fall on both sides of the 2048-byte limit and include the empty
        // body, which gives the status line.
        std::string body(next() % 3000, '\0');
        // Mixes bytes from 0x80 to 0xff, which mostly form broken sequences, with bytes from 0x20
        // to 0x7f.
        for (auto& c : body)
            c = static_cast<char>(next() % 4 == 0 ? 0x80 + next() % 0x80 : 0x20 + next() % 0x60);
        auto e = api_error_from_response(500, "p", bytes(body));
        EXPECT_TRUE(valid_utf8(e.message()));
        // The three extra bytes are the UTF-8 form of the ellipsis added after a cut.
        EXPECT_LE(e.message().size(), 2048u + 3u);
    }
}
