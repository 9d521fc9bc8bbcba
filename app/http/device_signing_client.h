// The device-session layer: wraps the application's HTTP client once an account is active and adds the bearer token
// and the device signature to every request for the API origin; a signed request never follows a redirect. The token and key in use live in two process-wide
// holders that the sessions replace as a whole; a request takes one snapshot of each.
#pragma once

#include "http/http_client.h"
#include "platform/device_key/device_signer.h"

#include <array>
#include <chrono>
#include <memory>
#include <optional>

namespace vh::app {

using DeviceToken = std::array<uint8_t, 32>;

std::optional<DeviceToken> current_device_token();
void set_current_device_token(std::optional<DeviceToken> token);
std::shared_ptr<platform::DeviceSigner> current_device_signing_key();
void set_current_device_signing_key(std::shared_ptr<platform::DeviceSigner> key);

// Whether a device token issued this long ago is due for renewal: once it is a day old.
inline constexpr std::chrono::seconds device_token_refresh_period { 86400 };
inline bool device_token_age_due(std::chrono::seconds age) { return age >= device_token_refresh_period; }

// The headers of one signed request, for the client and for tests of the server's check.
struct DeviceSignatureHeaders {
    std::string timestamp;
    std::string nonce;
    std::string signature; // Base64 of the DER signature
    std::string body_sha256;
};
// The request target as signed: path and query as sent, "/" when the path is empty.
std::string signed_request_target(std::string_view url);
Result<DeviceSignatureHeaders> sign_request(const platform::DeviceSigner& key, const DeviceToken& token,
                                            std::string_view method, std::string_view target,
                                            std::span<const uint8_t> body, int64_t unix_seconds);

class DeviceSigningHttpClient final : public HttpClient {
public:
    explicit DeviceSigningHttpClient(std::shared_ptr<HttpClient> inner);
    // The client wrapped in the signing layer once: a client that already signs is answered as it is.
    static std::shared_ptr<HttpClient> wrap(std::shared_ptr<HttpClient> client);

    std::string user_agent() const override { return m_inner->user_agent(); }
    std::future<Result<HttpResponse>> send(HttpRequest request) override;
    // A stream carries the same headers (a GET has an empty body, so it can be signed).
    Result<void> stream_get(HttpRequest request, const ChunkHandler& on_chunk, StreamOptions options) override;

    // Whether the URL's scheme and authority equal the API base's (ASCII case-insensitive).
    static bool is_api_origin(std::string_view url);

private:
    Result<void> decorate(HttpRequest& request);
    std::shared_ptr<HttpClient> m_inner;
};

} // namespace vh::app
