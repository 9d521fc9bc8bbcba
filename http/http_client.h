// The application's one HTTP client: requests to the service's API and avatar downloads run on libcurl, each on a
// thread of its own, so one host that never answers holds up no other request; callers get a future. A streaming GET
// (the server events, an update's download) runs on the caller's thread. Every request has a connect time-out; an
// ordinary request ends when no byte has moved for a while, and its reply, held in memory, has a size cap. A stream's
// bytes go to its handler and are never capped.
#pragma once

#include "base/result.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vh::app {

inline constexpr std::string_view app_version = "0.1.3";
inline constexpr std::string_view user_agent_value = "vornhale/0.1.3";

struct HttpRequest {
    std::string method = "GET";
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    std::vector<uint8_t> body;
    bool follow_redirects = false; // never for signed API requests (the signing layer clears it)

    // Replace semantics: afterwards the request carries exactly one value of the header (names compare
    // case-insensitively, as HTTP does).
    void set_header(std::string_view name, std::string_view value);
    const std::string* header(std::string_view name) const;
};

struct HttpResponse {
    uint16_t status = 0;
    std::vector<std::pair<std::string, std::string>> headers;
    std::vector<uint8_t> body;
};

// Handed to a streaming GET; return false to stop the stream.
using ChunkHandler = std::function<bool(std::span<const uint8_t> chunk)>;

struct StreamOptions {
    // No bytes for this long counts as a stalled stream and ends it with a Timeout error; the server's keep-alive
    // comments keep a healthy stream above it.
    std::chrono::seconds stall_after { 90 };
    // The whole stream may take at most this long, bytes or not (zero: no bound); past it the stream ends with a
    // Timeout error. Trickled bytes keep the stall rule quiet for ever, so a download that must end needs this.
    std::chrono::seconds total_limit { 0 };
    // Looked at about once a second, bytes or not: once set, the stream ends as if the handler had returned false.
    // Without it a quiet stream could only be left at its next byte. Owned by the caller; may be null.
    const std::atomic<bool>* stop = nullptr;
};

// The client interface every HTTP user sees; the device-signing layer wraps an AppHttpClient behind it.
class HttpClient {
public:
    virtual ~HttpClient() = default;
    virtual std::string user_agent() const = 0;
    virtual std::future<Result<HttpResponse>> send(HttpRequest request) = 0;
    // Runs until the server closes (ok), the handler returns false (ok), or a failure. Blocks the caller. The
    // response status comes first through `on_status`; a status outside 200..299 ends the stream with its body read
    // as an API error.
    virtual Result<void> stream_get(HttpRequest request, const ChunkHandler& on_chunk, StreamOptions options) = 0;

    std::future<Result<HttpResponse>> get(std::string url, bool follow_redirects);
    std::future<Result<HttpResponse>> post_json(std::string url, std::vector<uint8_t> body);
};

struct HttpLimits {
    std::chrono::seconds connect_timeout { 30 }; // what the service expects of a slow network
    // No byte sent or received for this long ends an ordinary request (a server that never answers). There is no
    // total time-out: a whole outbox pushed over a slow uplink takes as long as it takes while bytes move.
    std::chrono::seconds stall_timeout { 120 };
    // A reply read into memory (an API reply, an avatar, a release record) stops at this size: far above a page of
    // 500 vault items or an avatar, and a hostile body cannot fill the memory. Never applied to a stream's bytes.
    size_t max_response_bytes = 32u << 20;
};

class AppHttpClient final : public HttpClient {
public:
    // Fails when the user agent is not a valid header value.
    static Result<std::shared_ptr<AppHttpClient>> create(std::string user_agent = std::string(user_agent_value),
                                                         HttpLimits limits = {});
    ~AppHttpClient() override;

    std::string user_agent() const override { return m_user_agent; }
    std::future<Result<HttpResponse>> send(HttpRequest request) override;
    Result<void> stream_get(HttpRequest request, const ChunkHandler& on_chunk, StreamOptions options) override;

    struct Workers;

private:
    AppHttpClient(std::string user_agent, HttpLimits limits);
    std::string m_user_agent;
    HttpLimits m_limits;
    std::unique_ptr<Workers> m_workers;
};

// libcurl makes its sockets without close-on-exec; every libcurl transfer of the program (its `CURL*` handle here)
// opens them through this so a program started from ours (the restart after an update, a browser) inherits none.
void open_sockets_close_on_exec(void* curl_easy_handle);

// A header value may not hold control characters other than tab.
bool is_valid_header_value(std::string_view value);

// A request that follows redirects fails after this many: a server that redirects in a loop ends, and no real
// download needs more than a few hops (a release asset goes to its storage once).
inline constexpr long max_redirects = 10;

// The schemes a followed redirect may go to (libcurl's list): "https" for an https request, which must never fall
// back to clear text; "http,https" for a plain request (a loopback server in development and tests).
std::string_view allowed_redirect_protocols(std::string_view url);

} // namespace vh::app
