/*
 * Resolves the API base URL, sends requests to it and turns each outcome into body bytes or an
 * Error. A call runs from api_call through send_api_request, which blocks until the client
 * answers, to check_api_response, which sorts by status. The base URL is the mutable state here,
 * shared by all threads under a mutex. configured_api_base_url picks and checks a value without
 * storing it; set_api_base_url stores what it is given without checking, so the caller joins the
 * two.
 */
#include "app/http/api.h"

#include "http/http_errors.h"

#include <fmt/format.h>

#include <cstdlib>
#include <mutex>

namespace vh::app {

namespace {

std::mutex g_base_mutex;
std::string g_base_url(default_api_base_url);

// Expects the host without a port and an IPv6 address still in its brackets. Allowing nothing but
// digits and dots keeps out a DNS name such as 127.0.0.1.example, which could resolve anywhere.
bool is_loopback_host(std::string_view host)
{
    if (host == "localhost" || host == "[::1]")
        return true;
    // 127.0.0.0/8 written as a dotted quad.
    if (!host.starts_with("127."))
        return false;
    int dots = 0;
    for (char c : host) {
        if (c == '.')
            ++dots;
        else if (c < '0' || c > '9')
            return false;
    }
    return dots == 3;
}

// Replaces invalid UTF-8 with U+FFFD.
std::string lossy_utf8(std::span<const uint8_t> bytes)
{
    std::string out;
    out.reserve(bytes.size());
    size_t i = 0;
    while (i < bytes.size()) {
        uint8_t b = bytes[i];
        // The lead byte gives the sequence length, 0 for a stray continuation byte or an
        // impossible lead. The bounds test below must pass before the loop may read the bytes that
        // follow.
        size_t len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
        bool valid = len > 0 && i + len <= bytes.size();
        for (size_t k = 1; valid && k < len; ++k)
            valid = (bytes[i + k] & 0xC0) == 0x80;
        if (valid && len > 1) {
            // The mask keeps the lead's payload bits: for E2 80 A6, 0xE2 & 0x0F is 2, and two
            // six-bit steps give 0x2026. Overlong forms, surrogates and values past U+10FFFF are
            // then refused.
            uint32_t cp = b & (0xFF >> (len + 1));
            for (size_t k = 1; k < len; ++k)
                cp = (cp << 6) | (bytes[i + k] & 0x3F);
            valid = !(len == 2 && cp < 0x80) && !(len == 3 && cp < 0x800) && !(len == 4 && cp < 0x10000)
                && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
        }
        if (!valid) {
            out += "\xEF\xBF\xBD";
            // Skips one byte, not the supposed length, so a good character after a bad lead
            // survives: C0 41 becomes U+FFFD and then "A".
            ++i;
            continue;
        }
        out.append(reinterpret_cast<const char*>(bytes.data() + i), len);
        i += len;
    }
    return out;
}

} // namespace

std::string_view api_method_text(ApiMethod method)
{
    return method == ApiMethod::Get ? "GET" : "POST";
}

Result<std::string> validate_api_base_url(std::string_view url)
{
    std::string_view rest;
    bool https = false;
    if (url.starts_with("https://")) {
        https = true;
        rest = url.substr(8);
    } else if (url.starts_with("http://")) {
        rest = url.substr(7);
    } else {
        return fail("API base URL must start with https://", ErrorKind::InvalidInput);
    }
    // Trailing slashes go first, so a slash still found below means a real path, and api_url can
    // add its own without doubling it.
    while (rest.ends_with('/'))
        rest.remove_suffix(1);
    if (rest.empty() || rest.find_first_of("/?#@ \\") != std::string_view::npos)
        return fail("API base URL must be a scheme and a host with no path", ErrorKind::InvalidInput);
    std::string_view host = rest;
    if (host.starts_with('[')) {
        auto close = host.find(']');
        if (close == std::string_view::npos)
            return fail("API base URL has an invalid host", ErrorKind::InvalidInput);
        // An IPv6 host contains colons itself, so it is cut at the bracket; the brackets stay
        // because is_loopback_host compares with "[::1]".
        host = host.substr(0, close + 1);
    } else if (auto colon = host.find(':'); colon != std::string_view::npos) {
        host = host.substr(0, colon);
    }
    if (!https && !is_loopback_host(host))
        return fail("API base URL must use https unless its host is a loopback address", ErrorKind::InvalidInput);
    return std::string(url.substr(0, (https ? 8 : 7) + rest.size()));
}

Result<std::string> configured_api_base_url(std::optional<std::string_view> setting)
{
    // An empty variable counts as unset, but an invalid one is an error and does not fall back to
    // the setting.
    if (const char* env = std::getenv(std::string(api_base_env).c_str()); env && *env)
        return validate_api_base_url(env);
    if (setting && !setting->empty())
        return validate_api_base_url(*setting);
    return std::string(default_api_base_url);
}

std::string api_base_url()
{
    std::lock_guard lock(g_base_mutex);
    return g_base_url;
}

void set_api_base_url(std::string url)
{
    std::lock_guard lock(g_base_mutex);
    g_base_url = std::move(url);
}

std::string api_url(std::string_view path)
{
    return api_base_url() + "/" + std::string(path);
}

std::string percent_encode_segment(std::string_view text)
{
    std::string out;
    // Works on bytes, so a multi-byte character becomes several escapes: "é" gives %C3%A9. "%" is
    // escaped too, so encoding a text twice changes it.
    for (unsigned char c : text) {
        bool unreserved = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-'
            || c == '.' || c == '_' || c == '~';
        if (unreserved)
            out += static_cast<char>(c);
        else
            out += fmt::format("%{:02X}", c);
    }
    // "." and ".." are path steps, not names: encode them so they stay one literal segment.
    if (out == "." || out == "..")
        out = out == "." ? "%2E" : "%2E%2E";
    return out;
}

std::string redact_api_url(std::string_view url)
{
    constexpr std::string_view marker = "auth/params/";
    size_t at = url.starts_with(marker) ? 0 : url.find("/" + std::string(marker));
    if (at == std::string_view::npos)
        return std::string(url);
    size_t end = at + marker.size() + (url[at] == '/' ? 1 : 0);
    return std::string(url.substr(0, end)) + "<identifier>";
}

void apply_client_headers(HttpRequest& request)
{
    request.set_header("X-Vornhale-Client", "desktop");
    request.set_header("X-Vornhale-Client-Version", app_version);
    request.set_header("X-Vornhale-Client-Protocol", "3");
}

Result<HttpResponse> send_api_request(HttpClient& client, ApiMethod method, std::string_view path,
                                      std::optional<std::vector<uint8_t>> body)
{
    HttpRequest request;
    request.url = api_url(path);
    request.method = std::string(api_method_text(method));
    if (method == ApiMethod::Post)
        request.set_header("Content-Type", "application/json");
    if (body)
        request.body = std::move(*body);
    apply_client_headers(request);
    // Taken before the request is moved into the client, and redacted because it ends up in the
    // error text.
    std::string shown = redact_api_url(request.url);
    auto response = client.send(std::move(request)).get();
    if (!response)
        return std::move(response).error().with_context(fmt::format("{} {} failed", api_method_text(method), shown));
    return response;
}

Result<std::vector<uint8_t>> check_api_response(const HttpResponse& response, std::string_view path)
{
    // A redirect status is an error here as well; signed requests do reach this point with one,
    // since the signing client turns redirects off.
    if (response.status >= 200 && response.status < 300)
        return response.body;
    return api_error_from_response(response.status, redact_api_url(path), response.body);
}

Error json_response_error(const Error& reader_error, std::span<const uint8_t> body)
{
    std::string preview = lossy_utf8(body);
    if (preview.size() > 1024) {
        // Steps back over continuation bytes so the cut never splits a character: if a three-byte
        // one starts at 1023, the preview keeps 1023 bytes before the ellipsis.
        size_t cut = 1024;
        while (cut > 0 && (static_cast<unsigned char>(preview[cut]) & 0xC0) == 0x80)
            --cut;
        preview.resize(cut);
        preview += "\xE2\x80\xA6";
    }
    return Error(fmt::format("parse JSON response: {}; response preview: {}", reader_error.to_string(), preview),
                 ErrorKind::Parse);
}

// Decides whether parse_json_response may quote a reply. An endpoint whose reply carries secrets
// has to be matched here, or its body can appear in an error preview.
bool is_credential_path(std::string_view path)
{
    while (path.starts_with('/'))
        path.remove_prefix(1);
    return path == "auth/device/refresh" || path.starts_with("auth/login/") || path.starts_with("auth/register/")
        || path.starts_with("auth/password-reset/");
}

Error credential_response_error(const Error& reader_error)
{
    return Error(fmt::format("parse JSON response: {}; response body withheld", reader_error.to_string()),
                 ErrorKind::Parse);
}

Result<std::vector<uint8_t>> api_call(HttpClient& client, ApiMethod method, std::string_view path,
                                      std::optional<std::vector<uint8_t>> body)
{
    auto response = send_api_request(client, method, path, std::move(body));
    if (!response)
        return std::move(response).error();
    return check_api_response(*response, path);
}

} // namespace vh::app
