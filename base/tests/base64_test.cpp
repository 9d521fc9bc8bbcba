/*
 * Pins down base64 encoding and decoding with fixed texts. One set of plain and encoded pairs runs
 * in both directions, with and without padding. A table then fixes which irregular texts each set
 * of rules accepts, and the exact message for those it refuses. Bad text comes back as an error in
 * the result, whereas an output buffer of the wrong size ends the process, which the last test
 * checks.
 */
#include "base/base64.h"

#include <gtest/gtest.h>

namespace vh {
namespace {

std::string text_of(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

TEST(Base64, RfcVectorsBothWays)
{
    const std::pair<std::string_view, std::string_view> vectors[] = {
        { "", "" },         { "f", "Zg==" },        { "fo", "Zm8=" },         { "foo", "Zm9v" },
        { "foob", "Zm9vYg==" }, { "fooba", "Zm9vYmE=" }, { "foobar", "Zm9vYmFy" },
    };
    for (auto [plain, encoded] : vectors) {
        SCOPED_TRACE(plain);
        EXPECT_EQ(base64_encode(plain), encoded);
        // Where there is no '=', find returns npos and substr keeps the whole text: "Zg==" becomes
        // "Zg", "Zm9v" stays as it is.
        std::string unpadded(encoded.substr(0, encoded.find('=')));
        EXPECT_EQ(base64_encode(plain, false), unpadded);
        for (Base64Rules rules : { Base64Rules {}, Base64Rules { true, true } }) {
            auto decoded = base64_decode(encoded, rules);
            ASSERT_TRUE(decoded.has_value()) << decoded.error().to_string();
            EXPECT_EQ(text_of(*decoded), plain);
        }
        auto decoded = base64_decode(unpadded);
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(text_of(*decoded), plain);
    }
    // These three bytes split into the six-bit values 62, 63, 62, 63, so the two symbols outside
    // letters and digits are both used.
    const std::vector<uint8_t> high { 0xfb, 0xff, 0xbf };
    EXPECT_EQ(base64_encode(high), "+/+/");
    EXPECT_EQ(base64_decode("+/+/").value(), high);
}

TEST(Base64, RulesDecideWhatIsAccepted)
{
    struct Case {
        const char* text;
        Base64Rules rules;
        const char* error; // nullptr: accepted
    };
    // The first flag demands padding, the second demands that unused trailing bits are zero. The
    // default leaves padding optional but still checks the bits.
    const Base64Rules optional {}, required { true, true }, lenient { false, false }, required_lenient { true, false };
    const Case cases[] = {
        { "Zm8", optional, nullptr },
        { "Zm8", required, "invalid base64 length 3" },
        { "Zm9vY", optional, "invalid base64 length 5" },
        { "Zm8==", optional, "invalid base64 padding" },
        { "Zm9v=", optional, "invalid base64 padding" },
        { "Zg=", optional, "invalid base64 padding" },
        { "Zg=A", optional, "invalid base64 character at offset 2" },
        { "====", optional, "invalid base64 character at offset 0" },
        { "Zm 9", optional, "invalid base64 character at offset 2" },
        { "Zm9\n", optional, "invalid base64 character at offset 3" },
        { "Zm-_", optional, "invalid base64 character at offset 2" },
        // "Zh" carries bits past the one byte it holds: only the lenient rules take it.
        { "Zh==", optional, "invalid base64: unused bits are not zero" },
        { "Zh==", lenient, nullptr },
        { "Zh==", required_lenient, nullptr },
        { "Zh", lenient, nullptr },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto decoded = base64_decode(c.text, c.rules);
        if (!c.error) {
            EXPECT_TRUE(decoded.has_value()) << decoded.error().to_string();
            continue;
        }
        ASSERT_FALSE(decoded.has_value());
        EXPECT_EQ(decoded.error().message(), c.error);
    }
    // 'Z' is 25 and 'h' is 33: their twelve bits give the byte 0x66, "f", and the leftover 0001 is
    // dropped.
    EXPECT_EQ(text_of(base64_decode("Zh==", lenient).value()), "f");
}

TEST(Base64, DecodesIntoABufferOfTheDecodedSize)
{
    EXPECT_EQ(base64_decoded_size("Zm9vYmE="), 5u);
    EXPECT_EQ(base64_decoded_size("Zm9vYmE"), 5u);
    std::vector<uint8_t> out(base64_decoded_size("Zm9vYmE="));
    ASSERT_TRUE(base64_decode_into("Zm9vYmE=", out).has_value());
    EXPECT_EQ(text_of(out), "fooba");
    std::vector<uint8_t> wrong(4);
    // The death test runs the call in a child process, so the abort does not end this one.
    EXPECT_DEATH((void)base64_decode_into("Zm9vYmE=", wrong), "wrong size");
}

} // namespace
} // namespace vh
