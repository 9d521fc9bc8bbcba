// The API request operations of the service: the base URL (a setting, overridable by VORNHALE_API_BASE), the
// client identification headers, one-shot JSON calls with the status check, and the reply decoding with a body
// preview in its error (never for the credential endpoints, whose replies carry tokens).
#pragma once

#include "base/json.h"
#include "http/http_client.h"

#include <optional>
#include <string>
#include <string_view>

namespace vh::app {

enum class ApiMethod : uint8_t { Get, Post };
std::string_view api_method_text(ApiMethod method);

inline constexpr std::string_view default_api_base_url = "https://api.quillmoor.com";
inline constexpr std::string_view api_base_env = "VORNHALE_API_BASE";

// Scheme and authority only ("https://host[:port]", a trailing slash dropped). http is accepted only for a
// loopback host, since the bearer token and the device signature must not cross a network in clear.
Result<std::string> validate_api_base_url(std::string_view url);
// The environment variable when set, else the setting, else the default; validated.
Result<std::string> configured_api_base_url(std::optional<std::string_view> setting);

// The process-wide base URL the API calls use; starts as the default.
std::string api_base_url();
void set_api_base_url(std::string url);

// base + "/" + path.
std::string api_url(std::string_view path);
// One URL path segment, percent-encoded so it can add no segment, query or fragment.
std::string percent_encode_segment(std::string_view text);
// The URL or endpoint path as it may appear in logs and error texts: the identifier of "auth/params/" is replaced.
std::string redact_api_url(std::string_view url);

void apply_client_headers(HttpRequest& request);

// Builds, sends and waits for one request. Transport failures read "<METHOD> <url> failed: <cause>".
Result<HttpResponse> send_api_request(HttpClient& client, ApiMethod method, std::string_view path,
                                      std::optional<std::vector<uint8_t>> body);
// The body of a 2xx reply, or the server's message / "HTTP 404 Not Found for <path>", the endpoint path as the
// caller gave it ("vaults/push"), an identifier of "auth/params/" replaced.
Result<std::vector<uint8_t>> check_api_response(const HttpResponse& response, std::string_view path);

// "parse JSON response: <reader's error>; response preview: <up to 1024 bytes of the body>[…]".
Error json_response_error(const Error& reader_error, std::span<const uint8_t> body);

template<typename R>
Result<R> parse_json_response(std::span<const uint8_t> body)
{
    auto record = json::from_text<R>(std::string_view(reinterpret_cast<const char*>(body.data()), body.size()));
    if (!record)
        return json_response_error(record.error(), body);
    return std::move(*record);
}

// Sign-in, sign-up, password reset and device refresh: their replies hold bearer tokens and key material, so an
// error about them must never quote the body (errors reach the log file and the screens).
bool is_credential_path(std::string_view path);
// "parse JSON response: <reader's error>; response body withheld" (the reader never quotes string values).
Error credential_response_error(const Error& reader_error);

// parse_json_response for the reply of `path`: no body preview when it is a credential endpoint.
template<typename R>
Result<R> parse_json_response(std::span<const uint8_t> body, std::string_view path)
{
    if (!is_credential_path(path))
        return parse_json_response<R>(body);
    auto record = json::from_text<R>(std::string_view(reinterpret_cast<const char*>(body.data()), body.size()));
    if (!record)
        return credential_response_error(record.error());
    return std::move(*record);
}

// send_api_request + check_api_response.
Result<std::vector<uint8_t>> api_call(HttpClient& client, ApiMethod method, std::string_view path,
                                      std::optional<std::vector<uint8_t>> body = std::nullopt);

template<typename Reply, typename Body>
Result<Reply> api_post_json(HttpClient& client, std::string_view path, const Body& request)
{
    std::string text = json::to_text(request);
    auto body = api_call(client, ApiMethod::Post, path, std::vector<uint8_t>(text.begin(), text.end()));
    if (!body)
        return std::move(body).error();
    return parse_json_response<Reply>(*body, path);
}

template<typename Reply>
Result<Reply> api_get_json(HttpClient& client, std::string_view path)
{
    auto body = api_call(client, ApiMethod::Get, path);
    if (!body)
        return std::move(body).error();
    return parse_json_response<Reply>(*body, path);
}

} // namespace vh::app
