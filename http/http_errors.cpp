/*
 * Turns the status, path and raw body of a failed HTTP reply into one Error.
 * api_error_from_response first asks server_message for a text, which tries the body as JSON and
 * then as plain text cleaned by decode_lossy. Without a text, the message is built from the status
 * and the phrase found in a sorted table. The status range is not checked here, so the caller
 * decides which replies are errors.
 */
#include "base/utf8.h"
#include "http/http_errors.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <utility>

namespace vh::app {
namespace {

// Counted in bytes after decoding and trimming, because one bad input byte grows to the three
// bytes of U+FFFD. The ellipsis comes on top, so a cut text has at most 2051 bytes.
constexpr size_t max_body_message_bytes = 2048;

// UTF-8 with every ill-formed sequence replaced by U+FFFD, one per maximal ill-formed subpart (Unicode §3.9).
std::string decode_lossy(std::span<const uint8_t> in)
{
    std::string out;
    out.reserve(in.size());
    size_t i = 0;
    while (i < in.size()) {
        uint8_t c = in[i];
        if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        size_t need = 0;
        // The lead byte narrows this range: after E0 and F0 it starts later, which shuts out
        // overlong forms; after ED it ends at 9F, which shuts out surrogates; after F4 it ends at
        // 8F, since code points stop at U+10FFFF.
        uint8_t lo = 0x80, hi = 0xbf; // allowed range of the second byte
        if (c >= 0xc2 && c <= 0xdf) {
            need = 1;
        } else if (c >= 0xe0 && c <= 0xef) {
            need = 2;
            if (c == 0xe0) lo = 0xa0;
            if (c == 0xed) hi = 0x9f;
        } else if (c >= 0xf0 && c <= 0xf4) {
            need = 3;
            if (c == 0xf0) lo = 0x90;
            if (c == 0xf4) hi = 0x8f;
        } else {
            append_utf8(out, 0xfffd);
            ++i;
            continue;
        }
        size_t j = i + 1;
        bool ok = true;
        for (size_t k = 0; k < need; ++k, ++j) {
            uint8_t min = k == 0 ? lo : 0x80, max = k == 0 ? hi : 0xbf;
            if (j >= in.size() || in[j] < min || in[j] > max) {
                ok = false;
                break;
            }
        }
        if (!ok) {
            append_utf8(out, 0xfffd);
            // Goes on at the byte that did not fit, which may start a character of its own: E2 82
            // 41 gives one U+FFFD and then A.
            i = j;
            continue;
        }
        out.append(reinterpret_cast<const char*>(in.data() + i), need + 1);
        i = j;
    }
    return out;
}

std::optional<std::string> server_message(std::span<const uint8_t> body)
{
    std::string_view text(reinterpret_cast<const char*>(body.data()), body.size());
    // Any JSON value counts as "parsed": only an object's message or code gives a text. Later duplicates win.
    auto value = nlohmann::json::parse(text, nullptr, false);
    // With exceptions turned off, a body that does not parse comes back as a discarded value and
    // is read as plain text below. The parser refuses ill-formed UTF-8, so a text taken from JSON
    // needs no decoding.
    if (!value.is_discarded()) {
        if (!value.is_object())
            return std::nullopt;
        if (auto it = value.find("message"); it != value.end() && it->is_string() && !it->get_ref<const std::string&>().empty())
            return it->get<std::string>();
        // Unlike the message, an empty code is accepted: when both are empty strings the result is
        // an empty text, not the status line.
        if (auto it = value.find("code"); it != value.end() && it->is_string())
            return it->get<std::string>();
        return std::nullopt;
    }
    auto decoded = decode_lossy(body);
    auto trimmed = trim_unicode(decoded);
    if (trimmed.empty())
        return std::nullopt;
    if (trimmed.size() <= max_body_message_bytes)
        return std::string(trimmed);
    // Index 2048 exists because the text is longer. While it holds a continuation byte the cut
    // moves back: with 2047 ASCII bytes before a two-byte character, index 2048 is that
    // character's second byte, so the cut becomes 2047 and the character is dropped whole.
    size_t cut = max_body_message_bytes;
    while (cut > 0 && (static_cast<unsigned char>(trimmed[cut]) & 0xc0) == 0x80)
        --cut;
    return std::string(trimmed.substr(0, cut)) + "\xe2\x80\xa6";
}


// The standard reason phrases, sorted by code.
constexpr auto reason_phrases = std::to_array<std::pair<uint16_t, std::string_view>>({
    { 100, "Continue" },
    { 101, "Switching Protocols" },
    { 102, "Processing" },
    { 103, "Early Hints" },
    { 200, "OK" },
    { 201, "Created" },
    { 202, "Accepted" },
    { 203, "Non-Authoritative Information" },
    { 204, "No Content" },
    { 205, "Reset Content" },
    { 206, "Partial Content" },
    { 207, "Multi-Status" },
    { 208, "Already Reported" },
    { 226, "IM Used" },
    { 300, "Multiple Choices" },
    { 301, "Moved Permanently" },
    { 302, "Found" },
    { 303, "See Other" },
    { 304, "Not Modified" },
    { 305, "Use Proxy" },
    { 307, "Temporary Redirect" },
    { 308, "Permanent Redirect" },
    { 400, "Bad Request" },
    { 401, "Unauthorized" },
    { 402, "Payment Required" },
    { 403, "Forbidden" },
    { 404, "Not Found" },
    { 405, "Method Not Allowed" },
    { 406, "Not Acceptable" },
    { 407, "Proxy Authentication Required" },
    { 408, "Request Timeout" },
    { 409, "Conflict" },
    { 410, "Gone" },
    { 411, "Length Required" },
    { 412, "Precondition Failed" },
    { 413, "Payload Too Large" },
    { 414, "URI Too Long" },
    { 415, "Unsupported Media Type" },
    { 416, "Range Not Satisfiable" },
    { 417, "Expectation Failed" },
    { 418, "I'm a teapot" },
    { 421, "Misdirected Request" },
    { 422, "Unprocessable Entity" },
    { 423, "Locked" },
    { 424, "Failed Dependency" },
    { 425, "Too Early" },
    { 426, "Upgrade Required" },
    { 428, "Precondition Required" },
    { 429, "Too Many Requests" },
    { 431, "Request Header Fields Too Large" },
    { 451, "Unavailable For Legal Reasons" },
    { 500, "Internal Server Error" },
    { 501, "Not Implemented" },
    { 502, "Bad Gateway" },
    { 503, "Service Unavailable" },
    { 504, "Gateway Timeout" },
    { 505, "HTTP Version Not Supported" },
    { 506, "Variant Also Negotiates" },
    { 507, "Insufficient Storage" },
    { 508, "Loop Detected" },
    { 510, "Not Extended" },
    { 511, "Network Authentication Required" },
});

} // namespace

std::string_view http_reason_phrase(uint16_t status)
{
    auto end = reason_phrases.end();
    // The search needs the table sorted by code. For 306 it stops at the row of 307, so the code
    // must be compared as well; 999 runs to the end.
    auto it = std::lower_bound(reason_phrases.begin(), end, status,
                               [](const auto& row, uint16_t code) { return row.first < code; });
    if (it == end || it->first != status)
        return {};
    return it->second;
}

Error api_error_from_response(uint16_t status, std::string_view path, std::span<const uint8_t> body)
{
    if (auto message = server_message(body))
        return Error(std::move(*message), ErrorKind::Http, status);
    auto phrase = http_reason_phrase(status);
    return Error(fmt::format("HTTP {} {} for {}", status, phrase.empty() ? "<unknown status code>" : phrase, path),
                 ErrorKind::Http, status);
}

} // namespace vh::app
