#include "http/http_client.h"

#include "base/log.h"
#include "http/curl_library.h"
#include "http/http_errors.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <thread>

namespace vh::app {

namespace {

bool iequals(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

struct CurlEasyDeleter {
    const CurlLibrary* curl;
    void operator()(CURL* handle) const { curl->easy_cleanup(handle); }
};
struct CurlListDeleter {
    const CurlLibrary* curl;
    void operator()(curl_slist* list) const { curl->slist_free_all(list); }
};

struct Transfer {
    HttpResponse response;
    size_t max_bytes = 0;
    bool too_large = false;
    const ChunkHandler* on_chunk = nullptr; // streaming: 2xx bytes go here instead of the body
    const std::atomic<bool>* stop = nullptr; // streaming: the caller's request to end the stream
    bool stopped_by_handler = false;
    const std::atomic<bool>* shutting_down = nullptr; // the client is being destroyed: every transfer ends
    bool shut_down = false;
    // Streaming: the stall rule is "no byte for stall_after", counted from the last byte of any kind (status, header,
    // body). libcurl's own low-speed rule averages over its window, and a healthy stream's few keep-alive bytes a
    // minute fall below any rate it can express.
    std::chrono::seconds stall_after { 0 };
    std::chrono::steady_clock::time_point last_byte = std::chrono::steady_clock::now();
    bool stalled = false;
    // Streaming: the stream's end of time, looked at on every progress call, so a reply whose bytes never reach the
    // handler (trickled headers, redirects) ends too.
    std::optional<std::chrono::steady_clock::time_point> deadline;
    bool past_deadline = false;
    bool body_started = false; // a byte of the current reply's body arrived
};

// This libcurl makes its own socket pairs (the wake-up pair of the transfer's multi handle, the resolver's) without
// close-on-exec, and offers no callback for them; they exist by the time it opens a connection, so they are marked
// then. The program never hands a socket to a child, so marking every socket of the process is safe.
void mark_sockets_close_on_exec()
{
    DIR* dir = ::opendir("/proc/self/fd");
    if (!dir)
        return;
    while (const dirent* entry = ::readdir(dir)) {
        char* end = nullptr;
        long fd = std::strtol(entry->d_name, &end, 10);
        if (end == entry->d_name || *end != '\0' || fd == ::dirfd(dir))
            continue;
        struct stat st {};
        if (::fstat(int(fd), &st) != 0 || !S_ISSOCK(st.st_mode))
            continue;
        int flags = ::fcntl(int(fd), F_GETFD);
        if (flags >= 0 && !(flags & FD_CLOEXEC))
            (void)::fcntl(int(fd), F_SETFD, flags | FD_CLOEXEC);
    }
    ::closedir(dir);
}

curl_socket_t open_close_on_exec_socket(void*, curlsocktype, curl_sockaddr* address)
{
    mark_sockets_close_on_exec();
    return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

// libcurl calls this about once a second even while no byte arrives; non-zero aborts the transfer.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    auto* transfer = static_cast<Transfer*>(user);
    if (transfer->shutting_down && transfer->shutting_down->load()) {
        transfer->shut_down = true;
        return 1;
    }
    if (transfer->stop && transfer->stop->load()) {
        transfer->stopped_by_handler = true;
        return 1;
    }
    if (transfer->stall_after.count() > 0
        && std::chrono::steady_clock::now() - transfer->last_byte >= transfer->stall_after) {
        transfer->stalled = true;
        return 1;
    }
    if (transfer->deadline && std::chrono::steady_clock::now() >= *transfer->deadline) {
        transfer->past_deadline = true;
        return 1;
    }
    return 0;
}

size_t on_header(char* data, size_t size, size_t count, void* user)
{
    auto* transfer = static_cast<Transfer*>(user);
    transfer->last_byte = std::chrono::steady_clock::now();
    std::string_view line(data, size * count);
    if (line.starts_with("HTTP/")) {
        // A new status line (after a redirect or a 100 Continue) starts the header list again. The code is kept at
        // once so a stream knows before its first byte whether the body is events or an error.
        transfer->response.headers.clear();
        transfer->body_started = false;
        auto blank = line.find(' ');
        if (blank != std::string_view::npos && line.size() >= blank + 4) {
            int code = 0;
            for (char c : line.substr(blank + 1, 3))
                code = std::isdigit(static_cast<unsigned char>(c)) ? code * 10 + (c - '0') : -1000;
            transfer->response.status = code > 0 ? static_cast<uint16_t>(code) : 0;
        }
        return size * count;
    }
    auto colon = line.find(':');
    if (colon != std::string_view::npos) {
        auto trim = [](std::string_view s) {
            while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
                s.remove_prefix(1);
            while (!s.empty() && (s.back() == '\r' || s.back() == '\n' || s.back() == ' ' || s.back() == '\t'))
                s.remove_suffix(1);
            return s;
        };
        transfer->response.headers.emplace_back(std::string(trim(line.substr(0, colon))),
                                                std::string(trim(line.substr(colon + 1))));
    }
    return size * count;
}

size_t on_body(char* data, size_t size, size_t count, void* user)
{
    auto* transfer = static_cast<Transfer*>(user);
    transfer->last_byte = std::chrono::steady_clock::now();
    transfer->body_started = true;
    size_t n = size * count;
    if (transfer->on_chunk && transfer->response.status >= 200 && transfer->response.status < 300) {
        if (!(*transfer->on_chunk)(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(data), n))) {
            transfer->stopped_by_handler = true;
            return 0;
        }
        return n;
    }
    if (transfer->response.body.size() + n > transfer->max_bytes) {
        transfer->too_large = true;
        return 0;
    }
    transfer->response.body.insert(transfer->response.body.end(), reinterpret_cast<const uint8_t*>(data),
                                   reinterpret_cast<const uint8_t*>(data) + n);
    return n;
}

struct PerformOptions {
    const ChunkHandler* on_chunk = nullptr; // a stream: 2xx bytes go here, uncapped
    std::chrono::seconds stall_after { 0 };
    std::chrono::seconds total_limit { 0 };
    const std::atomic<bool>* stop = nullptr;
    const std::atomic<bool>* shutting_down = nullptr;
};

Result<HttpResponse> perform(const HttpRequest& request, const std::string& user_agent, const HttpLimits& limits,
                             const PerformOptions& options)
{
    const ChunkHandler* on_chunk = options.on_chunk;
    auto loaded = curl_library();
    if (!loaded)
        return std::move(loaded).error();
    const CurlLibrary& curl = **loaded;
    std::unique_ptr<CURL, CurlEasyDeleter> easy(curl.easy_init(), CurlEasyDeleter { &curl });
    if (!easy)
        return fail("could not create an HTTP transfer", ErrorKind::Io);
    CURL* h = easy.get();

    std::unique_ptr<curl_slist, CurlListDeleter> headers(nullptr, CurlListDeleter { &curl });
    auto append = [&](const std::string& line) {
        curl_slist* next = curl.slist_append(headers.get(), line.c_str());
        if (next) {
            (void)headers.release();
            headers.reset(next);
        }
    };
    for (const auto& [name, value] : request.headers)
        append(value.empty() ? name + ";" : name + ": " + value);
    append("Expect:"); // no 100-continue round trip for small JSON bodies

    Transfer transfer;
    transfer.max_bytes = limits.max_response_bytes;
    transfer.on_chunk = on_chunk;
    transfer.stop = options.stop;
    transfer.shutting_down = options.shutting_down;
    char error_text[CURL_ERROR_SIZE] = {};

    open_sockets_close_on_exec(h);
    curl.easy_setopt(h, CURLOPT_URL, request.url.c_str());
    curl.easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl.easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, std::string(allowed_redirect_protocols(request.url)).c_str());
    curl.easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl.easy_setopt(h, CURLOPT_USERAGENT, user_agent.c_str());
    curl.easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    curl.easy_setopt(h, CURLOPT_ERRORBUFFER, error_text);
    curl.easy_setopt(h, CURLOPT_CONNECTTIMEOUT, static_cast<long>(limits.connect_timeout.count()));
    curl.easy_setopt(h, CURLOPT_FOLLOWLOCATION, request.follow_redirects ? 1L : 0L);
    curl.easy_setopt(h, CURLOPT_MAXREDIRS, max_redirects);
    curl.easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header);
    curl.easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
    curl.easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
    curl.easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
    // libcurl calls the progress callback about once a second whether bytes move or not: it ends a stream that has
    // stalled or was asked to stop, and every transfer once the client shuts down.
    curl.easy_setopt(h, CURLOPT_XFERINFOFUNCTION, on_progress);
    curl.easy_setopt(h, CURLOPT_XFERINFODATA, &transfer);
    curl.easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    if (on_chunk) {
        // No size cap, and a total time-out only when the caller sets one: an update's installer streams to disk for
        // as long as it is, within its own bound.
        transfer.stall_after = options.stall_after;
        transfer.last_byte = std::chrono::steady_clock::now();
        if (options.total_limit.count() > 0)
            transfer.deadline = transfer.last_byte + options.total_limit;
    } else {
        // A reply held in memory is capped (the declared length refused up front, the bytes as they come), and the
        // request ends once nothing has moved either way for the stall time-out.
        curl.easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.max_response_bytes));
        curl.easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl.easy_setopt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(limits.stall_timeout.count()));
    }
    if (request.method == "GET") {
        curl.easy_setopt(h, CURLOPT_HTTPGET, 1L);
    } else if (request.method == "POST") {
        curl.easy_setopt(h, CURLOPT_POST, 1L);
        curl.easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
        curl.easy_setopt(h, CURLOPT_POSTFIELDS, request.body.empty() ? "" : reinterpret_cast<const char*>(request.body.data()));
    } else {
        curl.easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
        if (!request.body.empty()) {
            curl.easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
            curl.easy_setopt(h, CURLOPT_POSTFIELDS, reinterpret_cast<const char*>(request.body.data()));
        }
    }

    CURLcode rc = curl.easy_perform(h);
    long code = 0;
    curl.easy_getinfo(h, CURLINFO_RESPONSE_CODE, &code);
    if (transfer.shut_down)
        return fail("HTTP client is shut down", ErrorKind::Closed);
    if (transfer.too_large || rc == CURLE_FILESIZE_EXCEEDED)
        return fail("response body is larger than " + std::to_string(limits.max_response_bytes) + " bytes",
                    ErrorKind::Io);
    if (transfer.stalled)
        return fail("no data for " + std::to_string(options.stall_after.count()) + " s", ErrorKind::Timeout);
    if (transfer.past_deadline)
        return fail("took longer than " + std::to_string(options.total_limit.count()) + " s", ErrorKind::Timeout);
    if (rc == CURLE_TOO_MANY_REDIRECTS)
        return fail(fmt::format("more than {} redirects for {}", max_redirects, request.url), ErrorKind::Io);
    if (transfer.stopped_by_handler)
        return std::move(transfer.response);
    if (rc != CURLE_OK) {
        std::string text = error_text[0] ? std::string(error_text) : std::string(curl.easy_strerror(rc));
        ErrorKind kind = rc == CURLE_OPERATION_TIMEDOUT ? ErrorKind::Timeout : ErrorKind::Io;
        Error error(std::move(text), kind, rc);
        // Which step failed: the request could not be made, or its reply broke off in its body.
        if (rc == CURLE_URL_MALFORMAT || rc == CURLE_UNSUPPORTED_PROTOCOL)
            error.with_context(fmt::format("build {} {}", request.method, request.url));
        else if (transfer.body_started)
            error.with_context("read response body");
        return fail(std::move(error));
    }
    transfer.response.status = static_cast<uint16_t>(code);
    return std::move(transfer.response);
}

// The path of a URL as an API request names it: after the authority, without the leading slash.
std::string_view request_path(std::string_view url)
{
    auto scheme = url.find("://");
    if (scheme == std::string_view::npos)
        return url;
    auto slash = url.find('/', scheme + 3);
    return slash == std::string_view::npos ? std::string_view() : url.substr(slash + 1);
}

} // namespace

void HttpRequest::set_header(std::string_view name, std::string_view value)
{
    std::erase_if(headers, [&](const auto& h) { return iequals(h.first, name); });
    headers.emplace_back(std::string(name), std::string(value));
}

const std::string* HttpRequest::header(std::string_view name) const
{
    for (const auto& h : headers)
        if (iequals(h.first, name))
            return &h.second;
    return nullptr;
}

void open_sockets_close_on_exec(void* curl_easy_handle)
{
    const CurlLibrary* curl = curl_library().value_or_abort("a transfer handle exists, so libcurl is loaded");
    curl->easy_setopt(curl_easy_handle, CURLOPT_OPENSOCKETFUNCTION, open_close_on_exec_socket);
}

bool is_valid_header_value(std::string_view value)
{
    return std::none_of(value.begin(), value.end(), [](char c) {
        auto b = static_cast<unsigned char>(c);
        return (b < 0x20 && b != '\t') || b == 0x7f;
    });
}

std::string_view allowed_redirect_protocols(std::string_view url)
{
    constexpr std::string_view https = "https://";
    bool secure = url.size() >= https.size()
        && std::equal(https.begin(), https.end(), url.begin(),
                      [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
    return secure ? "https" : "http,https";
}

std::future<Result<HttpResponse>> HttpClient::get(std::string url, bool follow_redirects)
{
    HttpRequest request;
    request.url = std::move(url);
    request.follow_redirects = follow_redirects;
    return send(std::move(request));
}

std::future<Result<HttpResponse>> HttpClient::post_json(std::string url, std::vector<uint8_t> body)
{
    HttpRequest request;
    request.method = "POST";
    request.url = std::move(url);
    request.body = std::move(body);
    request.set_header("Content-Type", "application/json");
    return send(std::move(request));
}

// One thread per request: requests run side by side, so a host that never answers holds up only its own caller.
// Threads that have ended are joined when the next request starts.
struct AppHttpClient::Workers {
    struct Running {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::mutex mutex;
    std::vector<Running> running;
    std::atomic<bool> shutting_down { false };
};

AppHttpClient::AppHttpClient(std::string user_agent, HttpLimits limits)
    : m_user_agent(std::move(user_agent)), m_limits(limits), m_workers(std::make_unique<Workers>())
{
}

AppHttpClient::~AppHttpClient()
{
    // Transfers still running see the flag within about a second and end with "HTTP client is shut down".
    m_workers->shutting_down.store(true);
    std::vector<Workers::Running> running;
    {
        std::lock_guard lock(m_workers->mutex);
        running.swap(m_workers->running);
    }
    for (auto& r : running)
        r.thread.join();
}

Result<std::shared_ptr<AppHttpClient>> AppHttpClient::create(std::string user_agent, HttpLimits limits)
{
    if (!is_valid_header_value(user_agent))
        return fail("invalid user agent header value", ErrorKind::InvalidInput);
    return std::shared_ptr<AppHttpClient>(new AppHttpClient(std::move(user_agent), limits));
}

std::future<Result<HttpResponse>> AppHttpClient::send(HttpRequest request)
{
    std::promise<Result<HttpResponse>> promise;
    auto future = promise.get_future();
    if (m_workers->shutting_down.load()) {
        promise.set_value(fail("HTTP client is shut down", ErrorKind::Closed));
        return future;
    }
    std::lock_guard lock(m_workers->mutex);
    std::erase_if(m_workers->running, [](Workers::Running& r) {
        if (!r.done->load(std::memory_order_acquire))
            return false;
        r.thread.join();
        return true;
    });
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::thread thread([request = std::move(request), promise = std::move(promise), agent = m_user_agent,
                        limits = m_limits, shutting_down = &m_workers->shutting_down, done]() mutable {
        promise.set_value(perform(request, agent, limits, PerformOptions { .shutting_down = shutting_down }));
        done->store(true, std::memory_order_release);
    });
    m_workers->running.push_back(Workers::Running { std::move(thread), std::move(done) });
    return future;
}

Result<void> AppHttpClient::stream_get(HttpRequest request, const ChunkHandler& on_chunk, StreamOptions options)
{
    auto response = perform(request, m_user_agent, m_limits,
                            PerformOptions { .on_chunk = &on_chunk,
                                             .stall_after = options.stall_after,
                                             .total_limit = options.total_limit,
                                             .stop = options.stop,
                                             .shutting_down = &m_workers->shutting_down });
    if (!response)
        return std::move(response).error();
    if (options.stop && options.stop->load())
        return ok(); // ended on request, perhaps before any status arrived

    if (response->status < 200 || response->status >= 300)
        return api_error_from_response(response->status, request_path(request.url), response->body);
    return ok();
}

} // namespace vh::app
