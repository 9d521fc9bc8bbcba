#include "vornhale_core/crypto/signature.h"
#include "vornhale_core/crypto/digest.h"
#include "vornhale_core/crypto/labels.h"

#include <gtest/gtest.h>

using namespace vh::core;

namespace {

std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t at; (at = text.find('\n', start)) != std::string::npos; start = at + 1)
        lines.push_back(text.substr(start, at - start));
    lines.push_back(text.substr(start));
    return lines;
}

} // namespace

TEST(SignatureString, EightLinesInOrder)
{
    std::string token_digest = sha256_hex(std::vector<uint8_t>(32, 0xab));
    auto body = as_bytes(R"({"a":1})");
    auto s = build_signature_string("POST", "/v1/sync?since=5", "1735689600", "0194f1c0-0000-7000-8000-000000000000",
                                    token_digest, body);
    EXPECT_EQ(s.token_digest, token_digest);
    EXPECT_EQ(s.body_digest, sha256_hex(body));
    auto lines = lines_of(s.text);
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[0], labels::signature_header);
    EXPECT_EQ(lines[1], "3");
    EXPECT_EQ(lines[2], "POST");
    EXPECT_EQ(lines[3], "/v1/sync?since=5");
    EXPECT_EQ(lines[4], "1735689600");
    EXPECT_EQ(lines[5], "0194f1c0-0000-7000-8000-000000000000");
    EXPECT_EQ(lines[6], token_digest);
    EXPECT_EQ(lines[7], s.body_digest);
}

TEST(SignatureString, EmptyBodyEndsWithEmptyDigest)
{
    auto s = build_signature_string("GET", "/", "-5", "n", "t", {});
    const std::string empty_digest = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
    EXPECT_EQ(s.body_digest, empty_digest);
    EXPECT_TRUE(s.text.ends_with("\n" + empty_digest));
    EXPECT_NE(s.text.back(), '\n');
    EXPECT_EQ(s.text, std::string(labels::signature_header) + "\n3\nGET\n/\n-5\nn\nt\n" + empty_digest);
}
