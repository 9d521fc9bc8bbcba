/*
 * Signs update manifests with the test publisher's key, hands them to verify_manifest and checks
 * either the parsed fields or the error text. Data runs from sign, which pairs a manifest with its
 * signature, through verify, which supplies the publisher's public key unless a case brings its
 * own. A case that is meant to fail in the JSON reader must therefore still be signed correctly,
 * or it would stop at the signature instead. Some signatures and keys are made with the openssl
 * command, which has to be available. The final test covers pem_diagnostics, which describes a
 * key's PEM text without verifying anything.
 */
#include "auto_update/updater/manifest.h"
#include "auto_update/updater/tests/test_support.h"
#include "vornhale_core/crypto/digest.h"

#include <gtest/gtest.h>

#include <optional>

namespace vh::update {
namespace {

using test::publisher_keys;

// Carries more than the reader needs: the "size" inside one asset and the top-level "extra" are
// unknown fields that have to be ignored, and "other" is a second platform that must be kept.
constexpr std::string_view good_manifest =
    R"({"version":"0.1.4","release_url":"https://example.test/r/0.1.4","build_id":"700-1",)"
    R"("platforms":{"linux-x86_64":{"url":"https://example.test/i.run","sha256":"AB","size":3},"other":{"url":"u","sha256":"s"}},"extra":[1,2]})";

struct Signed {
    std::string manifest;
    std::string signature;
};

Signed sign(std::string manifest)
{
    // The signature is made before the manifest is moved into the result, so both cover the same
    // bytes. A signing failure is first recorded with its reason, then value_or_abort ends the
    // run, because no test here can go on without a signature.
    auto sig = publisher_keys().sign_manifest(manifest);
    EXPECT_TRUE(sig.has_value()) << sig.error().to_string();
    return { std::move(manifest), std::move(sig).value_or_abort("checked above") };
}

Result<SignedUpdateManifest> verify(const std::string& manifest, const std::string& signature,
                                    std::optional<std::string> key = std::nullopt)
{
    // No key and an empty key differ: std::nullopt selects the publisher's key, while an empty
    // string is passed on as it is, which the "empty key" case relies on.
    return verify_manifest(core::as_bytes(manifest), core::as_bytes(signature), key.value_or(publisher_keys().public_key_pem));
}

// A DER signature with the given r and s, Base64-encoded.
std::string der_signature(std::vector<uint8_t> r, std::vector<uint8_t> s)
{
    // SEQUENCE header, then the INTEGER header of r. The length counts both two-byte INTEGER
    // headers: for r = s = 1 it is 4 + 1 + 1 = 6, giving 8 bytes in total. One length byte is
    // enough only while the content stays below 128 bytes; the longest here is 4 + 1 + 33 = 38.
    std::vector<uint8_t> der { 0x30, static_cast<uint8_t>(4 + r.size() + s.size()), 0x02, static_cast<uint8_t>(r.size()) };
    der.insert(der.end(), r.begin(), r.end());
    der.push_back(0x02);
    der.push_back(static_cast<uint8_t>(s.size()));
    der.insert(der.end(), s.begin(), s.end());
    auto path = test::TempDir();
    std::string file = (path.path / "sig.der").string();
    FILE* f = fopen(file.c_str(), "wb");
    fwrite(der.data(), 1, der.size(), f);
    // Closing flushes the buffered bytes, so it has to come before openssl reads the file.
    fclose(f);
    return testing::run_tool({ "openssl", "base64", "-A", "-in", file }).value_or_abort("openssl encodes");
}

TEST(Manifest, GoodManifestVerifiesAndReadsFields)
{
    auto s = sign(std::string(good_manifest));
    // White space around the Base64 text is accepted, including CR LF and the two-byte UTF-8
    // no-break space, so the trimming has to know more than ASCII.
    for (const std::string& sig : { s.signature, s.signature + "\n", "  " + s.signature + " \r\n", "\xc2\xa0" + s.signature }) {
        auto m = verify(s.manifest, sig);
        ASSERT_TRUE(m.has_value()) << m.error().to_string();
        EXPECT_EQ(m->version, "0.1.4");
        EXPECT_EQ(m->build_id, "700-1");
        EXPECT_EQ(m->release_url, "https://example.test/r/0.1.4");
        ASSERT_EQ(m->platforms.count("linux-x86_64"), 1u);
        EXPECT_EQ(m->platforms.at("linux-x86_64").sha256, "AB");
        EXPECT_EQ(m->platforms.size(), 2u);
    }
}

TEST(Manifest, FailuresInStepOrder)
{
    auto s = sign(std::string(good_manifest));
    std::string flipped = s.manifest;
    // Index 10 is the colon after "version", which becomes a semicolon. The text is then no longer
    // JSON, yet the expected error is the signature's, so this also shows that nothing is parsed
    // before the signature holds.
    flipped[10] ^= 0x01;
    std::string crlf_key = publisher_keys().public_key_pem;
    // Inserting the CR moves the line feed to pos + 1, so the search resumes at pos + 2; a smaller
    // step would find the same line feed again and never finish.
    for (size_t pos = 0; (pos = crlf_key.find('\n', pos)) != std::string::npos; pos += 2)
        crlf_key.insert(pos, "\r");
    std::string zero(32, '\0');
    std::vector<uint8_t> one { 1 };
    // The group order of P-256, one more than the largest s allowed. The leading zero byte keeps
    // the DER integer positive, since the next byte has its top bit set.
    std::vector<uint8_t> order { 0x00, 0xff, 0xff, 0xff, 0xff, 0x00, 0x00, 0x00, 0x00, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
                                 0xff, 0xff, 0xbc, 0xe6, 0xfa, 0xad, 0xa7, 0x17, 0x9e, 0x84, 0xf3, 0xb9, 0xca, 0xc2, 0xfc,
                                 0x63, 0x25, 0x51 };
    // The DER signature r = 1, s = 1 is 8 bytes, so its Base64 ends in one pad character ("MAYCAQECAQE=").
    std::string no_pad = "MAYCAQECAQE";
    // The break falls after 8 characters, a whole number of Base64 groups, so the line feed itself
    // is the only thing wrong. Unlike white space at the ends, it is not trimmed.
    std::string inner_newline = s.signature.substr(0, 8) + "\n" + s.signature.substr(8);
    std::string other_key = testing::run_tool({ "sh", "-c", "openssl ecparam -name prime256v1 -genkey -noout | openssl ec -pubout 2>/dev/null" })
                                .value_or_abort("openssl makes a key");
    std::string rsa_key = testing::run_tool({ "sh", "-c", "openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:1024 2>/dev/null | openssl pkey -pubout" })
                              .value_or_abort("openssl makes a key");
    std::string wrong_label = publisher_keys().public_key_pem;
    // Both labels are changed alike, for example "BEGIN PUBLIC KEY" to "BEGIN EC PUBLIC KEY", so
    // they still match each other and the key is refused for the label's name alone.
    for (std::string_view from : { "BEGIN PUBLIC KEY", "END PUBLIC KEY" })
        wrong_label.replace(wrong_label.find(from), from.size(), std::string(from.substr(0, from.find(' '))) + " EC PUBLIC KEY");

    struct Case {
        std::string name;
        std::string manifest;
        std::string signature;
        std::optional<std::string> key;
        std::string expected_prefix; // the outermost message; the cause follows after ": "
        bool has_cause;
    };
    // Each row breaks one input and leaves the rest good. "QR==" decodes to one byte, but R has
    // the value 17, binary 010001, and its low four bits belong to no byte, so a strict decoder
    // refuses it. "aGVsbG8=" is sound Base64 for "hello", which gets past decoding and fails as
    // DER.
    std::vector<Case> cases = {
        { "signature not UTF-8", s.manifest, "\xff\xfe", {}, "update-manifest.sig is not valid UTF-8", true },
        { "line feed inside base64", s.manifest, inner_newline, {}, "update-manifest.sig is not valid base64", true },
        { "padding left out", s.manifest, no_pad, {}, "update-manifest.sig is not valid base64", true },
        { "non-zero trailing bits", s.manifest, "QR==", {}, "update-manifest.sig is not valid base64", true },
        { "r = s = 1 is well-formed, so only the signature check refuses it", s.manifest, "MAYCAQECAQE=", {},
          "update manifest signature verification failed", false },
        { "not DER", s.manifest, "aGVsbG8=", {}, "update-manifest.sig is not valid DER", true },
        { "r is zero", s.manifest, der_signature({ 0 }, one), {}, "update-manifest.sig is not valid DER", true },
        { "s equals the order", s.manifest, der_signature(one, order), {}, "update-manifest.sig is not valid DER", true },
        { "empty key", s.manifest, s.signature, std::string(), "failed to parse embedded update public key", true },
        { "key with another label", s.manifest, s.signature, wrong_label, "failed to parse embedded update public key", true },
        { "RSA key", s.manifest, s.signature, rsa_key, "failed to parse embedded update public key", true },
        { "flipped byte", flipped, s.signature, {}, "update manifest signature verification failed", false },
        { "re-serialised manifest", s.manifest + "\n", s.signature, {}, "update manifest signature verification failed", false },
        { "another key", s.manifest, s.signature, other_key, "update manifest signature verification failed", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto m = verify(c.manifest, c.signature, c.key);
        ASSERT_FALSE(m.has_value());
        std::string text = m.error().to_string();
        // With a cause, only the outer message and its separator are fixed, as the detail varies.
        // Without one, the whole text must match, so a refused signature gives no further detail.
        if (c.has_cause)
            EXPECT_TRUE(text.starts_with(c.expected_prefix + ": ")) << text;
        else
            EXPECT_EQ(text, c.expected_prefix);
    }
    // Line ends written as CR LF still parse.
    EXPECT_TRUE(verify(s.manifest, s.signature, crlf_key).has_value());
}

TEST(Manifest, JsonShapes)
{
    struct Case {
        std::string name;
        std::string manifest;
        std::string error; // empty: valid
    };
    // Structs may be written as objects or as arrays in field order. A repeated field is an error
    // rather than the last one winning, so "1.0.1" cannot quietly replace "1.0.0".
    std::vector<Case> cases = {
        { "no build_id reads as empty", R"({"version":"1.0.0","release_url":"r","platforms":{}})", "" },
        { "array form", R"(["1.0.0","r","b",{"linux-x86_64":["u","s"]}])", "" },
        { "array stops early", R"(["1.0.0","r"])",
          // build_id has a default, so the reader stops at the missing "platforms", the fourth element.
          "failed to parse update manifest JSON: invalid length 3, expected struct SignedUpdateManifest with 4 elements" },
        { "asset array stops early", R"(["1.0.0","r","b",{"x":["u"]}])",
          "failed to parse update manifest JSON: invalid length 1, expected struct ManifestPlatformAsset with 2 elements" },
        { "duplicate version", R"({"version":"1.0.0","version":"1.0.1","release_url":"r","platforms":{}})",
          "failed to parse update manifest JSON: duplicate field `version`" },
        { "missing platforms", R"({"version":"1.0.0","release_url":"r"})",
          "failed to parse update manifest JSON: missing field `platforms`" },
        { "missing sha256", R"({"version":"1.0.0","release_url":"r","platforms":{"linux-x86_64":{"url":"u"}}})",
          "failed to parse update manifest JSON: missing field `sha256`" },
        { "version of another type", R"({"version":1,"release_url":"r","platforms":{}})",
          "failed to parse update manifest JSON: invalid type: integer `1`, expected a string" },
        { "text after the value", R"({"version":"1.0.0","release_url":"r","platforms":{}} x)", "failed to parse update manifest JSON" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Signing the malformed text too is what carries it past the signature check to the JSON
        // reader.
        auto s = sign(c.manifest);
        auto m = verify(s.manifest, s.signature);
        if (c.error.empty()) {
            ASSERT_TRUE(m.has_value()) << m.error().to_string();
            EXPECT_EQ(m->version, "1.0.0");
        } else {
            ASSERT_FALSE(m.has_value());
            // Only the start is compared, which leaves room for any detail the reader adds after
            // it.
            EXPECT_TRUE(m.error().to_string().starts_with(c.error)) << m.error().to_string();
        }
    }
}

TEST(Manifest, PemDiagnostics)
{
    const std::string& key = publisher_keys().public_key_pem;
    auto d = pem_diagnostics(key);
    EXPECT_EQ(d.to_string(), "begin_label=PUBLIC KEY end_label=PUBLIC KEY labels_match=true "
                             "first_line_has_surrounding_whitespace=false byte_len=178 block_count=1");
    std::string crlf = key;
    for (size_t pos = 0; (pos = crlf.find('\n', pos)) != std::string::npos; pos += 2)
        crlf.insert(pos, "\r");
    auto dc = pem_diagnostics(crlf);
    // The PEM text has four lines, BEGIN, two of Base64 and END, so CR LF adds four bytes to the
    // 178.
    EXPECT_EQ(dc.byte_len, key.size() + 4);
    // Levelling the one field that may differ lets the text comparison prove that the others
    // ignore the line ends.
    dc.byte_len = d.byte_len;
    EXPECT_EQ(dc.to_string(), d.to_string());
    EXPECT_TRUE(pem_diagnostics(" " + key).first_line_has_surrounding_whitespace);
    EXPECT_EQ(pem_diagnostics("").to_string(), "begin_label=<missing> end_label=<missing> labels_match=<unknown> "
                                               "first_line_has_surrounding_whitespace=false byte_len=0 block_count=0");
    // The block count follows the BEGIN lines: A and C make 2, although only one END is present.
    // The labels reported are A, from the first BEGIN, and B, which do not match.
    EXPECT_EQ(pem_diagnostics("-----BEGIN A-----\nx\n-----END B-----\n-----BEGIN C-----\n").to_string(),
              "begin_label=A end_label=B labels_match=false first_line_has_surrounding_whitespace=false byte_len=54 "
              "block_count=2");
}

} // namespace
} // namespace vh::update
