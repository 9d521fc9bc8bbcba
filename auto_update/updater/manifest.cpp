/*
 * Decides whether an update manifest is genuine before any of its JSON is read. verify_manifest
 * turns the signature text into DER through a UTF-8 check, a trim, base64 decoding and a
 * structural check, then loads the P-256 key and verifies the signature over the raw manifest
 * bytes. Parsing comes last, on those same bytes. Each stage stops at its first error and adds
 * context saying which input was at fault. pem_diagnostics only describes the key text for the
 * debug log and has no influence on the outcome.
 */
#include "auto_update/updater/manifest.h"

#include "base/ascii.h"
#include "base/base64.h"
#include "base/log.h"

#include <fmt/format.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <array>
#include <memory>

namespace vh::update {
namespace {

// Order n of the P-256 group (SEC 2, secp256r1).
constexpr std::array<uint8_t, 32> p256_order = {
    0xff, 0xff, 0xff, 0xff, 0x00, 0x00, 0x00, 0x00, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
    0xbc, 0xe6, 0xfa, 0xad, 0xa7, 0x17, 0x9e, 0x84, 0xf3, 0xb9, 0xca, 0xc2, 0xfc, 0x63, 0x25, 0x51,
};

// Reports the index of the first byte of the bad sequence, not of the byte that broke it: for 41
// c3 28 the error names index 1, where c3 starts.
Result<void> check_utf8(std::span<const uint8_t> bytes)
{
    size_t i = 0;
    while (i < bytes.size()) {
        uint8_t b = bytes[i];
        size_t len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xe ? 3 : (b >> 3) == 0x1e ? 4 : 0;
        auto bad = [&] { return fail(fmt::format("invalid utf-8 sequence at index {}", i), ErrorKind::Parse); };
        if (len == 0 || i + len > bytes.size())
            return bad();
        // The mask strips the length marker from the first byte, and each further byte adds six
        // bits. For e2 82 ac that gives 0x2, then 0x82, then 0x20ac.
        uint32_t cp = len == 1 ? b : b & (0x7f >> len);
        for (size_t k = 1; k < len; ++k) {
            if ((bytes[i + k] & 0xc0) != 0x80)
                return bad();
            cp = (cp << 6) | (bytes[i + k] & 0x3f);
        }
        static constexpr uint32_t min_for_len[] = { 0, 0, 0x80, 0x800, 0x10000 };
        // Refuses overlong forms, values past the Unicode range and surrogates. e0 80 80, for
        // instance, decodes to 0, below the 0x800 that three bytes must reach.
        if (cp < min_for_len[len] || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff))
            return bad();
        i += len;
    }
    return ok();
}

// Unicode White_Space, as a trim of both ends sees it.
size_t whitespace_len_at(std::string_view s, size_t i)
{
    // The result is the byte length of the whitespace character starting at i, or 0 when there is
    // none; trim_unicode uses it as the number of bytes to cut.
    auto c = static_cast<unsigned char>(s[i]);
    if (c == ' ' || (c >= 0x09 && c <= 0x0d))
        return 1;
    auto starts = [&](std::string_view seq) { return s.substr(i, seq.size()) == seq; };
    if (starts("\xc2\x85") || starts("\xc2\xa0"))
        return 2;
    static constexpr std::string_view three[] = { "\xe1\x9a\x80", "\xe2\x80\xa8", "\xe2\x80\xa9", "\xe2\x80\xaf",
                                                  "\xe2\x81\x9f", "\xe3\x80\x80" };
    for (auto seq : three)
        if (starts(seq))
            return 3;
    // Covers U+2000 to U+200A, which differ only in their third byte, 80 to 8a.
    if (starts("\xe2\x80") && s.size() > i + 2) {
        auto third = static_cast<unsigned char>(s[i + 2]);
        if (third >= 0x80 && third <= 0x8a)
            return 3;
    }
    return 0;
}

std::string_view trim_unicode(std::string_view s)
{
    while (!s.empty()) {
        size_t n = whitespace_len_at(s, 0);
        if (n == 0)
            break;
        s.remove_prefix(n);
    }
    while (!s.empty()) {
        bool trimmed = false;
        // The start of the last character is not known, so ends of one, two and three bytes are
        // tried, and a match must reach exactly to the end. With a final c2 a0, one byte (a0)
        // matches nothing and two bytes match.
        for (size_t n = 1; n <= 3 && n <= s.size(); ++n) {
            if (whitespace_len_at(s, s.size() - n) == n) {
                s.remove_suffix(n);
                trimmed = true;
                break;
            }
        }
        if (!trimmed)
            break;
    }
    return s;
}

// One TLV with a definite length; strict DER length forms.
Result<std::pair<std::span<const uint8_t>, std::span<const uint8_t>>> read_tlv(std::span<const uint8_t> in, uint8_t tag)
{
    auto bad = [](std::string text) { return fail(std::move(text), ErrorKind::Parse); };
    if (in.size() < 2 || in[0] != tag)
        return bad(fmt::format("expected tag 0x{:02x}", tag));
    size_t len = in[1];
    size_t header = 2;
    // Lengths up to 127 must use the single-byte form, so 81 80 is read as 128 but 81 05 is
    // refused. Longer forms are not needed: two INTEGERs of at most 33 bytes with their headers
    // make 70 bytes.
    if (len & 0x80) {
        if (len != 0x81 || in.size() < 3 || in[2] < 0x80)
            return bad("invalid DER length");
        len = in[2];
        header = 3;
    }
    // The size is known to be at least header by now, so the subtraction cannot wrap.
    if (in.size() - header < len)
        return bad("DER value runs past the end");
    return std::pair { in.subspan(header, len), in.subspan(header + len) };
}

Result<std::array<uint8_t, 32>> read_scalar(std::span<const uint8_t> v)
{
    if (v.empty())
        return fail("empty INTEGER", ErrorKind::Parse);
    // DER integers are signed, so a set top bit means a negative number. A positive value with
    // that bit set carries a leading zero byte.
    if (v[0] & 0x80)
        return fail("negative INTEGER", ErrorKind::Parse);
    // The leading zero is allowed only where the sign needs it: 00 8f passes, 00 7f does not.
    if (v.size() > 1 && v[0] == 0 && !(v[1] & 0x80))
        return fail("INTEGER is not minimally encoded", ErrorKind::Parse);
    // Drops the sign byte, so a 33-byte encoding fits the 32-byte limit. A lone 00 becomes empty
    // here and is refused below as zero.
    if (v[0] == 0)
        v = v.subspan(1);
    if (v.size() > 32)
        return fail("scalar longer than 32 bytes", ErrorKind::Parse);
    std::array<uint8_t, 32> out {};
    // Right-aligned, so shorter values get leading zeros: 01 02 lands in the last two places.
    std::copy(v.begin(), v.end(), out.begin() + (32 - v.size()));
    bool zero = std::all_of(out.begin(), out.end(), [](uint8_t b) { return b == 0; });
    // Both arrays are 32 bytes, big-endian, so byte order comparison equals numeric comparison.
    // The accepted range is 1 to n - 1.
    if (zero || !std::lexicographical_compare(out.begin(), out.end(), p256_order.begin(), p256_order.end()))
        return fail("scalar out of range", ErrorKind::Parse);
    return out;
}

// The ECDSA-Sig-Value of RFC 3279.
Result<void> check_der_signature(std::span<const uint8_t> der)
{
    // The signature must be one SEQUENCE holding exactly two INTEGERs, r and s, with nothing after
    // either level. The decoded values serve only these checks; OpenSSL later gets the original
    // DER bytes.
    auto seq = read_tlv(der, 0x30);
    if (!seq)
        return std::move(seq).error();
    if (!seq->second.empty())
        return fail("trailing bytes after signature", ErrorKind::Parse);
    auto r = read_tlv(seq->first, 0x02);
    if (!r)
        return std::move(r).error();
    auto s = read_tlv(r->second, 0x02);
    if (!s)
        return std::move(s).error();
    if (!s->second.empty())
        return fail("trailing bytes in signature sequence", ErrorKind::Parse);
    auto rs = read_scalar(r->first);
    if (!rs)
        return std::move(rs).error();
    auto ss = read_scalar(s->first);
    if (!ss)
        return std::move(ss).error();
    return ok();
}

struct PkeyDeleter {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct BioDeleter {
    void operator()(BIO* b) const { BIO_free(b); }
};
struct MdCtxDeleter {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

Result<std::unique_ptr<EVP_PKEY, PkeyDeleter>> parse_public_key(std::string_view pem)
{
    // The BIO reads from the caller's text without copying it, so pem must outlive it; it does,
    // since the BIO ends with this function.
    std::unique_ptr<BIO, BioDeleter> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    if (!bio)
        return fail("out of memory", ErrorKind::Crypto);
    // PEM_read_bio_PUBKEY accepts only the "PUBLIC KEY" label, and decoding the SubjectPublicKeyInfo checks that the
    // point lies on its curve.
    std::unique_ptr<EVP_PKEY, PkeyDeleter> key(PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr));
    if (!key)
        return fail("no PEM \"PUBLIC KEY\" with a valid SubjectPublicKeyInfo", ErrorKind::Crypto);
    if (!EVP_PKEY_is_a(key.get(), "EC"))
        return fail("key is not an elliptic-curve key", ErrorKind::Crypto);
    // A key on another curve passes the type check above, but the scalar limits in
    // check_der_signature hold for P-256 alone.
    char group[64] = {};
    size_t group_len = 0;
    if (!EVP_PKEY_get_utf8_string_param(key.get(), "group", group, sizeof group, &group_len)
        || std::string_view(group, group_len) != "prime256v1")
        return fail("key is not on the P-256 curve", ErrorKind::Crypto);
    return key;
}

} // namespace

std::string PemDiagnostics::to_string() const
{
    auto label = [](const std::optional<std::string>& l) { return l ? *l : std::string("<missing>"); };
    std::string_view match = labels_match == LabelsMatch::Yes ? "true" : labels_match == LabelsMatch::No ? "false" : "<unknown>";
    return fmt::format("begin_label={} end_label={} labels_match={} first_line_has_surrounding_whitespace={} "
                       "byte_len={} block_count={}",
                       label(begin_label), label(end_label), match, first_line_has_surrounding_whitespace, byte_len,
                       block_count);
}

PemDiagnostics pem_diagnostics(std::string_view key_text)
{
    PemDiagnostics d;
    d.byte_len = key_text.size();
    size_t start = 0;
    bool first = true;
    // start may equal the size: a text ending in a newline gets one last empty line, which finds
    // no further newline and ends the loop. An empty text skips the loop altogether.
    while (start <= key_text.size() && !key_text.empty()) {
        size_t nl = key_text.find('\n', start);
        std::string_view line = key_text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
        // Only a carriage return before a newline is part of the line ending, so CRLF text is not
        // reported as having surrounding whitespace.
        if (nl != std::string_view::npos && !line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        std::string_view trimmed = trim_ascii_space(line);
        if (first) {
            d.first_line_has_surrounding_whitespace = trimmed.size() != line.size();
            first = false;
        }
        // min_len is the prefix plus the five closing dashes, 11 + 5 = 16 for BEGIN and 9 + 5 = 14
        // for END. It keeps prefix and suffix from sharing dashes and the length from going
        // negative. "-----BEGIN PUBLIC KEY-----" yields "PUBLIC KEY".
        auto label_between = [&](std::string_view prefix, size_t min_len) -> std::optional<std::string> {
            if (trimmed.size() >= min_len && trimmed.starts_with(prefix) && trimmed.ends_with("-----"))
                return std::string(trimmed.substr(prefix.size(), trimmed.size() - prefix.size() - 5));
            return std::nullopt;
        };
        if (auto begin = label_between("-----BEGIN ", 16)) {
            // Every BEGIN line is counted, but only the first label of each kind is kept, so the
            // label comparison says nothing about later blocks.
            ++d.block_count;
            if (!d.begin_label)
                d.begin_label = std::move(begin);
        } else if (auto end = label_between("-----END ", 14)) {
            if (!d.end_label)
                d.end_label = std::move(end);
        }
        if (nl == std::string_view::npos)
            break;
        start = nl + 1;
    }
    // With either label missing there is nothing to compare, and labels_match keeps its initial
    // value.
    if (d.begin_label && d.end_label)
        d.labels_match = *d.begin_label == *d.end_label ? LabelsMatch::Yes : LabelsMatch::No;
    return d;
}

Result<SignedUpdateManifest> verify_manifest(std::span<const uint8_t> manifest_bytes,
                                             std::span<const uint8_t> signature_bytes, std::string_view public_key_pem)
{
    if (auto utf8 = check_utf8(signature_bytes); !utf8)
        return std::move(utf8).error().with_context("update-manifest.sig is not valid UTF-8");
    std::string_view sig_text(reinterpret_cast<const char*>(signature_bytes.data()), signature_bytes.size());
    // Whitespace is cut at the two ends only; any inside the text goes to the decoder as it is.
    auto der = base64_decode(trim_unicode(sig_text), { .padding_required = true, .canonical = true });
    if (!der)
        return std::move(der).error().with_context("update-manifest.sig is not valid base64");
    if (auto checked = check_der_signature(*der); !checked)
        return std::move(checked).error().with_context("update-manifest.sig is not valid DER");

    // The level is tested first so that the diagnostics are not built when nobody will see them.
    if (log::enabled(log::Level::Debug, log_target))
        log::debug(log_target, "embedded update public key PEM diagnostics: {}", pem_diagnostics(public_key_pem).to_string());

    auto key = parse_public_key(public_key_pem);
    if (!key) {
        // OpenSSL keeps errors in a per-thread queue; entries left there could be mistaken for the
        // failure of a later, unrelated call.
        ERR_clear_error();
        return std::move(key).error().with_context("failed to parse embedded update public key");
    }

    // EVP_DigestVerify returns 1 only for a matching signature, and 0 or a negative number
    // otherwise, so the test is against 1 and not for non-zero. A mismatch and an internal error
    // give the same message.
    std::unique_ptr<EVP_MD_CTX, MdCtxDeleter> ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key->get()) != 1
        || EVP_DigestVerify(ctx.get(), der->data(), der->size(), manifest_bytes.data(), manifest_bytes.size()) != 1) {
        ERR_clear_error();
        return fail("update manifest signature verification failed", ErrorKind::Crypto);
    }

    std::string_view text(reinterpret_cast<const char*>(manifest_bytes.data()), manifest_bytes.size());
    auto manifest = json::from_text<SignedUpdateManifest>(text);
    if (!manifest)
        return std::move(manifest).error().with_context("failed to parse update manifest JSON");
    return manifest;
}

} // namespace vh::update
