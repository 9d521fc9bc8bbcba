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

// One account's device session as its requests carry it.
struct DeviceSession {
    DeviceToken token {};
    std::shared_ptr<platform::DeviceSigner> key;
};
// The device session of this moment (the active account's), none while no account is active.
std::optional<DeviceSession> current_device_session();

// The server replaced the token of the session this thread pinned: its later requests carry the new one. Nothing
// when the thread pinned none.
void replace_pinned_device_token(const DeviceToken& token);

// While it lives, requests sent from this thread are signed with the given session, or carry no device token at all
// when it is none, whichever account is active meanwhile: work that belongs to one account (a sync run) signs as
// that account to its end, and a sign-in sends no account's token. Scopes nest; the innermost holds.
class DeviceSessionScope {
public:
    explicit DeviceSessionScope(std::optional<DeviceSession> session);
    ~DeviceSessionScope();
    DeviceSessionScope(const DeviceSessionScope&) = delete;
    DeviceSessionScope& operator=(const DeviceSessionScope&) = delete;

private:
    friend class DeviceSigningHttpClient;
    friend void replace_pinned_device_token(const DeviceToken& token);
    std::optional<DeviceSession> m_session;
    DeviceSessionScope* m_outer;
};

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
