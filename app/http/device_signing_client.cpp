/*
 * Adds the bearer token and device signature to requests for the API origin, then hands them to
 * the wrapped client. Both send and stream_get go through decorate first, which takes the session
 * from the thread's innermost DeviceSessionScope or, without one, from the process-wide holders.
 * Requests to other origins pass through untouched. sign_request does the signing itself and
 * depends on neither holders nor scopes.
 */
#include "app/http/device_signing_client.h"

#include "app/http/api.h"
#include "base/uuid.h"
#include "sqlite/digest.h"
#include "vornhale_core/crypto/digest.h"
#include "vornhale_core/crypto/signature.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>

namespace vh::app {

namespace {

// The token behind the pointer is const and replaced as a whole, so a reader that loaded the old
// one keeps it intact while another thread stores a new one.
std::atomic<std::shared_ptr<const DeviceToken>> g_token;
std::atomic<std::shared_ptr<platform::DeviceSigner>> g_key;
// Innermost scope of this thread, linked to the enclosing ones through m_outer. Scopes must end on
// the thread that opened them, in reverse order, or this is left pointing at a dead one.
thread_local DeviceSessionScope* t_scope = nullptr;

// "scheme://authority" of a URL, lower-cased; empty when there is none.
std::string origin_of(std::string_view url)
{
    auto scheme_end = url.find("://");
    if (scheme_end == std::string_view::npos)
        return {};
    auto rest = url.substr(scheme_end + 3);
    auto end = rest.find_first_of("/?#");
    std::string origin(url.substr(0, scheme_end + 3 + (end == std::string_view::npos ? rest.size() : end)));
    std::transform(origin.begin(), origin.end(), origin.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return origin;
}

// An already completed future, so send can report a signing failure the same way as a transport
// failure.
std::future<Result<HttpResponse>> failed(Error error)
{
    std::promise<Result<HttpResponse>> p;
    p.set_value(std::move(error));
    return p.get_future();
}

} // namespace

std::optional<DeviceToken> current_device_token()
{
    auto token = g_token.load();
    if (!token)
        return std::nullopt;
    return *token;
}

void set_current_device_token(std::optional<DeviceToken> token)
{
    g_token.store(token ? std::make_shared<const DeviceToken>(*token) : nullptr);
}

std::shared_ptr<platform::DeviceSigner> current_device_signing_key()
{
    return g_key.load();
}

void set_current_device_signing_key(std::shared_ptr<platform::DeviceSigner> key)
{
    g_key.store(std::move(key));
}

// The token decides whether there is a session; the key may still be null, and decorate then fails
// the request.
std::optional<DeviceSession> current_device_session()
{
    auto token = g_token.load();
    if (!token)
        return std::nullopt;
    return DeviceSession { *token, g_key.load() };
}

DeviceSessionScope::DeviceSessionScope(std::optional<DeviceSession> session)
    : m_session(std::move(session)), m_outer(t_scope)
{
    t_scope = this;
}

DeviceSessionScope::~DeviceSessionScope() { t_scope = m_outer; }

// Changes the innermost scope alone: enclosing scopes and the process-wide token keep their
// values, and the pinned key stays.
void replace_pinned_device_token(const DeviceToken& token)
{
    if (t_scope && t_scope->m_session)
        t_scope->m_session->token = token;
}

std::string signed_request_target(std::string_view url)
{
    auto scheme_end = url.find("://");
    std::string_view rest = scheme_end == std::string_view::npos ? url : url.substr(scheme_end + 3);
    auto start = rest.find_first_of("/?");
    if (start == std::string_view::npos)
        return "/";
    std::string_view target = rest.substr(start);
    if (auto hash = target.find('#'); hash != std::string_view::npos)
        target = target.substr(0, hash);
    std::string out(target);
    if (out.empty() || out[0] == '?')
        out.insert(out.begin(), '/');
    return out;
}

Result<DeviceSignatureHeaders> sign_request(const platform::DeviceSigner& key, const DeviceToken& token,
                                            std::string_view method, std::string_view target,
                                            std::span<const uint8_t> body, int64_t unix_seconds)
{
    DeviceSignatureHeaders out;
    out.timestamp = std::to_string(unix_seconds);
    out.nonce = Uuid::new_v7().to_string();
    // The token enters the signed text as its SHA-256 hex, not as itself. Timestamp, nonce and
    // body digest are the same strings that go into the headers, so what is sent matches what was
    // signed.
    auto canonical = core::build_signature_string(method, target, out.timestamp, out.nonce, core::sha256_hex(token),
                                                  body);
    auto der = key.sign(core::as_bytes(canonical.text));
    if (!der)
        return std::move(der).error();
    out.signature = base64_encode(*der);
    out.body_sha256 = std::move(canonical.body_digest);
    return out;
}

DeviceSigningHttpClient::DeviceSigningHttpClient(std::shared_ptr<HttpClient> inner) : m_inner(std::move(inner)) {}

std::shared_ptr<HttpClient> DeviceSigningHttpClient::wrap(std::shared_ptr<HttpClient> client)
{
    // Wrapping a signing client again would sign each request twice. A null client is returned as
    // null.
    if (!client || std::dynamic_pointer_cast<DeviceSigningHttpClient>(client))
        return client;
    return std::make_shared<DeviceSigningHttpClient>(std::move(client));
}

bool DeviceSigningHttpClient::is_api_origin(std::string_view url)
{
    std::string base = origin_of(api_base_url());
    // Without the empty check, a base and a URL that both lack a scheme would count as the same
    // origin.
    return !base.empty() && origin_of(url) == base;
}

// Must run last before the request leaves: the signature covers method, target and body as they
// stand here, so changing them afterwards would invalidate it.
Result<void> DeviceSigningHttpClient::decorate(HttpRequest& request)
{
    if (!is_api_origin(request.url))
        return ok();
    apply_client_headers(request);
    // The thread's own session when it pinned one, else the active account's.
    std::shared_ptr<const DeviceToken> token;
    std::shared_ptr<platform::DeviceSigner> key;
    if (t_scope) {
        // A scope pinned to no session sends no token, even while an account is active; falling
        // back to the holders would attach that account's token.
        if (!t_scope->m_session)
            return ok();
        token = std::make_shared<const DeviceToken>(t_scope->m_session->token);
        key = t_scope->m_session->key;
    } else {
        token = g_token.load();
        key = g_key.load();
    }
    if (!token)
        return ok();
    // A redirect would carry the bearer token and the signature to wherever the server points, plain http or another
    // origin included; a signed request therefore stops at a redirect and reports its status.
    request.follow_redirects = false;
    request.set_header("Authorization", "Bearer " + core::to_hex(*token));
    // A token without a key fails the request instead of letting it go out unsigned.
    if (!key)
        return fail("No device signing key found", ErrorKind::NotFound);
    auto now = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
    // Only the signed copy is upper-cased; the request keeps its method as the caller wrote it.
    std::string method = request.method;
    std::transform(method.begin(), method.end(), method.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    auto headers = sign_request(*key, *token, method, signed_request_target(request.url), request.body, now.count());
    if (!headers)
        return std::move(headers).error();
    request.set_header("X-Vornhale-Device-Timestamp", headers->timestamp);
    request.set_header("X-Vornhale-Device-Nonce", headers->nonce);
    request.set_header("X-Vornhale-Device-Signature", headers->signature);
    request.set_header("X-Vornhale-Body-Sha256", headers->body_sha256);
    return ok();
}

std::future<Result<HttpResponse>> DeviceSigningHttpClient::send(HttpRequest request)
{
    // Runs on the calling thread, before the inner client takes over, because the pinned session
    // is thread-local and another thread would not see it.
    if (auto r = decorate(request); !r)
        return failed(std::move(r).error());
    return m_inner->send(std::move(request));
}

Result<void> DeviceSigningHttpClient::stream_get(HttpRequest request, const ChunkHandler& on_chunk,
                                                 StreamOptions options)
{
    if (auto r = decorate(request); !r)
        return r;
    return m_inner->stream_get(std::move(request), on_chunk, options);
}

} // namespace vh::app
