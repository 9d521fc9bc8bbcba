/*
 * Turns the crash records of earlier runs into reports and sends them from a background thread.
 * init_crash_reporting reads the DSN, installs the signal handler, lists the pending records and
 * hands them to send_pending, which takes each file through read_crash_record, crash_envelope and
 * send_envelope and deletes it once sent. The running thread sits in g_client, guarded by
 * g_client_mutex. Once a sender was started, shutdown_crash_reporting has to run before a normal
 * exit, because destroying a joinable std::thread calls std::terminate.
 */
#include "app/main/crash_reporting.h"

#include "app/main/logging.h"
#include "base/hex.h"
#include "base/json.h"
#include "base/log.h"
#include "http/curl_library.h"
#include "http/http_client.h"
#include "platform/paths/paths.h"

#include <algorithm>
#include <cstdlib>
#include <fmt/format.h>
#include <fstream>
#include <future>
#include <mutex>
#include <thread>

#ifndef VH_CRASH_DSN
// Used when the DSN environment variable is not set; a variable that is set but empty still takes
// precedence and leaves sending off.
#define VH_CRASH_DSN ""
#endif
#ifndef VH_VERSION
// Has to stay a string literal: the user agent below joins it to another literal at compile time.
#define VH_VERSION "0.1.3"
#endif

namespace vh::app {
namespace {

constexpr std::string_view record_magic = "vornhale-crash 1";
// Limit for one whole request. It exceeds the two seconds shutdown waits by default, so a slow
// request can outlast that wait.
constexpr long send_timeout_seconds = 10;

// Decodes each sequence to its code point and checks it: for the bytes c3 a9 the lead keeps 3 and
// asks for one more byte, and 3 << 6 | 0x29 gives 0xe9. An empty text is valid.
bool valid_utf8(std::string_view s)
{
    size_t i = 0;
    while (i < s.size()) {
        auto c = static_cast<unsigned char>(s[i]);
        // Number of continuation bytes the lead byte asks for; 9 marks a byte that cannot start a
        // sequence, such as a stray 0x80.
        size_t extra = c < 0x80 ? 0 : (c & 0xe0) == 0xc0 ? 1 : (c & 0xf0) == 0xe0 ? 2 : (c & 0xf8) == 0xf0 ? 3 : 9;
        if (extra == 9 || (extra == 1 && c < 0xc2))
            return false;
        // Keeps s[i + k] in range: in a text of 2 bytes, a three-byte lead at 0 gives 0 + 2 >= 2
        // and is rejected as cut short.
        if (extra && i + extra >= s.size())
            return false;
        uint32_t cp = extra == 0 ? c : c & (0x3f >> extra);
        for (size_t k = 1; k <= extra; ++k) {
            auto d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xc0) != 0x80)
                return false;
            cp = (cp << 6) | (d & 0x3f);
        }
        // Rejects forms longer than needed, values past the last code point, and surrogates, which
        // UTF-8 does not allow.
        if ((extra == 2 && cp < 0x800) || (extra == 3 && (cp < 0x10000 || cp > 0x10ffff))
            || (cp >= 0xd800 && cp <= 0xdfff))
            return false;
        i += extra + 1;
    }
    return true;
}

// Returns a copy, and keeps a variable that is not set (nullopt) apart from one set to an empty
// text.
std::optional<std::string> env(std::string_view name)
{
    const char* v = std::getenv(std::string(name).c_str());
    if (!v)
        return std::nullopt;
    return std::string(v);
}

std::string rfc3339(int64_t unix_seconds)
{
    std::time_t t = static_cast<std::time_t>(unix_seconds);
    std::tm utc {};
    // gmtime_r fills the caller's own struct; the shared one of gmtime could be overwritten by
    // another thread while the sender runs.
    gmtime_r(&t, &utc);
    char out[32];
    std::strftime(out, sizeof out, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return out;
}

std::string hex_event_id(const Uuid& id)
{
    return to_hex(id.bytes());
}

// "path(symbol+0x1f)[0x55d0c0ffee]", as backtrace_symbols_fd writes it -> a stack frame of the event.
json::Value frame_of(std::string_view line)
{
    // Parts that are not found are left out. A line with neither '(' nor "[0x" becomes the package
    // as a whole.
    json::Value frame = json::Value::object();
    auto open = line.rfind("[0x");
    // Cuts off both brackets: in "a(b+0x1)[0x5f]" open is 8 and the size 14, so 4 characters from
    // 9 on give "0x5f".
    if (open != std::string_view::npos && line.back() == ']')
        frame["instruction_addr"] = std::string(line.substr(open + 1, line.size() - open - 2));
    auto module_end = line.find('(');
    auto module = line.substr(0, module_end == std::string_view::npos ? open : module_end);
    if (!module.empty())
        frame["package"] = std::string(module);
    if (module_end != std::string_view::npos) {
        auto close = line.find(')', module_end);
        auto inside = line.substr(module_end + 1, close == std::string_view::npos ? 0 : close - module_end - 1);
        auto plus = inside.find('+');
        // For "(+0x1f)" the symbol is empty, and the frame gets no function name.
        auto symbol = inside.substr(0, plus);
        if (!symbol.empty())
            frame["function"] = std::string(symbol);
    }
    return frame;
}

// Without a callback libcurl prints the answer to standard output; a returned count other than the
// one passed in would abort the transfer.
size_t discard_body(char*, size_t size, size_t count, void*)
{
    return size * count;
}

// The running client: the thread that sends the records found at start.
struct CrashClient {
    std::thread sender;
    // Ready when send_pending returns; it allows a wait with a time limit, which std::thread::join
    // does not offer.
    std::future<void> done;
};

// The sender never takes this lock, so shutdown can hold it while waiting for that thread.
std::mutex g_client_mutex;
std::optional<CrashClient> g_client; // set once; kept until shutdown

// Runs on the sender thread and takes its arguments by value, so nothing it uses belongs to the
// caller.
void send_pending(Dsn dsn, std::optional<std::string> environment, std::vector<std::filesystem::path> records)
{
    for (const auto& path : records) {
        auto record = read_crash_record(path);
        if (!record) {
            log::warn(crash_log_target, "unreadable crash record {}: {}", path.filename().string(),
                      record.error().to_string());
            std::error_code ec;
            std::filesystem::remove(path, ec); // it would fail the same way at every start
            continue;
        }
        auto sent = send_envelope(dsn, crash_envelope(*record, dsn, environment, Uuid::new_v4()));
        if (!sent) {
            log::warn(crash_log_target, "crash report not sent, kept for the next start: {}",
                      sent.error().to_string());
            // Ends the whole run, not just this record: this file and those after it stay on disk,
            // and no further request has to run into its timeout.
            return;
        }
        std::error_code ec;
        std::filesystem::remove(path, ec);
        log::info(crash_log_target, "sent crash report of signal {}", record->signal_name);
    }
}

} // namespace

const std::string& release_name()
{
    static const std::string name = std::string("vornhale@") + VH_VERSION;
    return name;
}

std::string Dsn::envelope_url() const
{
    // With path "sub" and project id "42" the part after the host is "/sub/api/42/envelope/"; with
    // an empty path it is "/api/42/envelope/".
    return fmt::format("{}://{}/{}api/{}/envelope/", scheme, host, path.empty() ? "" : path + "/", project_id);
}

std::string Dsn::auth_header() const
{
    // A complete header line, name included, since send_envelope puts it into curl's header list
    // as it stands.
    return fmt::format("X-Sentry-Auth: Sentry sentry_version=7, sentry_client=vornhale/{}, sentry_key={}", VH_VERSION,
                       public_key);
}

// Cuts the text from left to right: scheme, key up to the first '@', host up to the next '/', then
// the rest. A rest of "sub/42/" loses its last slash and splits into path "sub" and project id
// "42"; a plain "42" leaves the path empty.
Result<Dsn> parse_dsn(std::string_view text)
{
    auto bad = [](std::string_view why) { return fail(fmt::format("invalid DSN: {}", why), ErrorKind::InvalidInput); };
    Dsn dsn;
    dsn.text = std::string(text);
    auto scheme_end = text.find("://");
    if (scheme_end == std::string_view::npos)
        return bad("no scheme");
    dsn.scheme = std::string(text.substr(0, scheme_end));
    if (dsn.scheme != "http" && dsn.scheme != "https")
        return bad("scheme must be http or https");
    auto rest = text.substr(scheme_end + 3);
    auto at = rest.find('@');
    if (at == std::string_view::npos)
        return bad("no public key");
    auto key = rest.substr(0, at);
    if (auto colon = key.find(':'); colon != std::string_view::npos)
        key = key.substr(0, colon); // a secret key is obsolete and never sent
    if (key.empty())
        return bad("no public key");
    dsn.public_key = std::string(key);
    rest = rest.substr(at + 1);
    auto slash = rest.find('/');
    if (slash == std::string_view::npos || slash == 0)
        return bad("no host or project");
    dsn.host = std::string(rest.substr(0, slash));
    auto path = rest.substr(slash + 1);
    while (!path.empty() && path.back() == '/')
        path.remove_suffix(1);
    auto last = path.rfind('/');
    auto project = last == std::string_view::npos ? path : path.substr(last + 1);
    // all_of is true for an empty range, so an empty id needs its own test.
    if (project.empty() || !std::all_of(project.begin(), project.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return bad("project id must be a number");
    dsn.project_id = std::string(project);
    dsn.path = last == std::string_view::npos ? "" : std::string(path.substr(0, last));
    // A '?' or '#' here would turn the remainder of the URL from envelope_url into a query or
    // fragment.
    if (dsn.host.find_first_of(" \t\r\n?#") != std::string::npos)
        return bad("bad host");
    return dsn;
}

// Lines before "backtrace" may come in any order, and unknown ones are ignored. Only the first
// line and the signal are required; other fields keep their defaults when missing.
Result<CrashRecord> read_crash_record(const std::filesystem::path& path)
{
    std::ifstream in(path);
    if (!in)
        return fail("open " + path.string(), ErrorKind::Io);
    std::string line;
    if (!std::getline(in, line) || line != record_magic)
        return fail("not a crash record", ErrorKind::Parse);
    CrashRecord record;
    bool in_backtrace = false;
    while (std::getline(in, line)) {
        if (in_backtrace) {
            if (!line.empty())
                record.frames.push_back(line);
            continue;
        }
        std::string_view l(line);
        if (l == "backtrace") {
            in_backtrace = true;
        } else if (l.starts_with("release ")) {
            record.release = std::string(l.substr(8));
        } else if (l.starts_with("signal ")) {
            auto rest = l.substr(7);
            auto space = rest.find(' ');
            // "signal 11 SIGSEGV" gives 11 and "SIGSEGV"; without a second blank, substr takes all
            // of rest and the name stays empty.
            record.signal = std::atoi(std::string(rest.substr(0, space)).c_str());
            record.signal_name = space == std::string_view::npos ? "" : std::string(rest.substr(space + 1));
        } else if (l.starts_with("time ")) {
            record.time = std::atoll(std::string(l.substr(5)).c_str());
        }
    }
    // atoi gives 0 for text that is no number, so this catches a malformed signal line as well as
    // a missing one.
    if (record.signal == 0)
        return fail("crash record without a signal", ErrorKind::Parse);
    return record;
}

std::vector<std::filesystem::path> pending_crash_records(const std::filesystem::path& dir)
{
    std::vector<std::filesystem::path> out;
    std::error_code ec;
    // A folder that cannot be opened gives an empty list; an error while stepping ends the loop
    // and keeps what was found so far.
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const auto& p = it->path();
        if (p.extension() == ".crash" && p.filename().string().starts_with("crash-"))
            out.push_back(p);
    }
    // Directory order is unspecified; the order here comes from the file names, not from file
    // times.
    std::sort(out.begin(), out.end());
    return out;
}

std::string crash_envelope(const CrashRecord& record, const Dsn& dsn, const std::optional<std::string>& environment,
                           const Uuid& event_id)
{
    auto id = hex_event_id(event_id);
    json::Value frames = json::Value::array();
    for (auto it = record.frames.rbegin(); it != record.frames.rend(); ++it)
        frames.push_back(frame_of(*it)); // the service lists the outermost call first
    json::Value mechanism = { { "type", "signalhandler" },
                              { "handled", false },
                              { "meta", { { "signal", { { "number", record.signal }, { "name", record.signal_name } } } } } };
    json::Value exception = { { "type", record.signal_name },
                              { "value", fmt::format("Fatal signal {} ({})", record.signal, record.signal_name) },
                              { "mechanism", mechanism },
                              { "stacktrace", { { "frames", frames } } } };
    // The record's own release wins, since the crash may come from a run of another build; the
    // current one only fills a gap.
    json::Value event = { { "event_id", id },
                          { "timestamp", rfc3339(record.time) },
                          { "platform", "native" },
                          { "level", "fatal" },
                          { "release", record.release.empty() ? release_name() : record.release } };
    if (environment)
        event["environment"] = *environment;
    event["exception"] = { { "values", json::Value::array({ exception }) } };

    // The item header states the payload's length in bytes, so the event is written out once,
    // measured, and appended unchanged.
    auto payload = json::write(event);
    json::Value header = { { "event_id", id }, { "dsn", dsn.text }, { "sent_at", rfc3339(std::time(nullptr)) } };
    json::Value item = { { "type", "event" }, { "length", payload.size() } };
    return json::write(header) + "\n" + json::write(item) + "\n" + payload + "\n";
}

// Blocks until an answer, an error or the timeout. It does not touch the record file; send_pending
// decides on that from the result.
Result<void> send_envelope(const Dsn& dsn, std::string_view envelope)
{
    auto loaded = curl_library();
    if (!loaded)
        return std::move(loaded).error().with_context("send crash report");
    const CurlLibrary& lib = **loaded;
    CURL* curl = lib.easy_init();
    if (!curl)
        return fail("could not start an HTTP request", ErrorKind::Other);
    auto url = dsn.envelope_url();
    auto auth = dsn.auth_header();
    // curl keeps only a pointer to this list, so it must live until easy_perform has returned.
    curl_slist* headers = nullptr;
    headers = lib.slist_append(headers, "Content-Type: application/x-sentry-envelope");
    headers = lib.slist_append(headers, auth.c_str());
    open_sockets_close_on_exec(curl);
    lib.easy_setopt(curl, CURLOPT_URL, url.c_str());
    lib.easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    lib.easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    lib.easy_setopt(curl, CURLOPT_POST, 1L);
    // curl does not copy the body, so envelope has to stay valid during easy_perform. The explicit
    // size is needed because a string_view need not end in a null byte.
    lib.easy_setopt(curl, CURLOPT_POSTFIELDS, envelope.data());
    lib.easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(envelope.size()));
    lib.easy_setopt(curl, CURLOPT_TIMEOUT, send_timeout_seconds);
    // Keeps curl from using signals for its timeouts, which does not suit a request on a secondary
    // thread.
    lib.easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    lib.easy_setopt(curl, CURLOPT_USERAGENT, "vornhale/" VH_VERSION);
    lib.easy_setopt(curl, CURLOPT_WRITEFUNCTION, discard_body);
    CURLcode rc = lib.easy_perform(curl);
    long status = 0;
    lib.easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    lib.slist_free_all(headers);
    lib.easy_cleanup(curl);
    // Tested after the cleanup, so the failure paths release the handle and the list too.
    if (rc != CURLE_OK)
        return fail(fmt::format("send crash report: {}", lib.easy_strerror(rc)), ErrorKind::Io, rc);
    // curl does not follow redirects unless told to, so a 3xx answer counts as a failure here.
    if (status < 200 || status > 299)
        return fail(fmt::format("send crash report: HTTP {}", status), ErrorKind::Http, status);
    return ok();
}

Result<std::filesystem::path> crash_dir()
{
    auto dir = logs_dir();
    if (!dir)
        return std::move(dir).error();
    return *dir / "crashes";
}

// The handler is installed without a DSN too; records then collect on disk until a start that has
// one.
void init_crash_reporting()
{
    // An environment name that is not valid UTF-8 counts as not set.
    auto environment = env(crash_environment_env);
    if (environment && !valid_utf8(*environment))
        environment.reset();

    auto dsn_text = env(crash_dsn_env).value_or(VH_CRASH_DSN);
    std::optional<Dsn> dsn;
    if (!dsn_text.empty()) {
        auto parsed = parse_dsn(dsn_text);
        if (parsed)
            dsn = std::move(*parsed);
        else
            log::warn(crash_log_target, "{}; crash reporting stays off", parsed.error().to_string());
    }
    log::info(crash_log_target, "crash reporting {} (release: {})", dsn ? "enabled" : "disabled", release_name());

    auto dir = crash_dir();
    if (!dir) {
        log::warn(crash_log_target, "no crash records: {}", dir.error().to_string());
        return;
    }
    if (auto created = platform::create_private_dir(*dir); !created) {
        log::warn(crash_log_target, "no crash records: {}", created.error().to_string());
        return;
    }
    // A failure here does not return: records of earlier runs can still be sent.
    if (auto installed = install_crash_handler(*dir); !installed)
        log::warn(crash_log_target, "no crash records: {}", installed.error().to_string());

    auto pending = pending_crash_records(*dir);
    if (pending.empty())
        return;
    if (!dsn) {
        log::info(crash_log_target, "{} pending crash record(s) kept in {}", pending.size(), dir->string());
        return;
    }
    log::info(crash_log_target, "sending {} pending crash record(s)", pending.size());
    std::lock_guard guard(g_client_mutex);
    if (g_client)
        return; // already running: the first client keeps the records
    // The task holds its own copies because this function returns while it runs. The future is
    // taken before the task moves into the thread, as a moved-from task has no shared state left.
    std::packaged_task<void()> task([d = *dsn, environment, pending] { send_pending(d, environment, pending); });
    auto done = task.get_future();
    g_client = CrashClient { std::thread(std::move(task)), std::move(done) };
}

void shutdown_crash_reporting(std::chrono::milliseconds timeout)
{
    std::lock_guard guard(g_client_mutex);
    if (!g_client)
        return;
    if (g_client->done.wait_for(timeout) == std::future_status::ready)
        g_client->sender.join();
    else
        g_client->sender.detach(); // its records stay for the next start
    // Has to follow join or detach, or destroying the thread would call std::terminate. A later
    // init can then start a new sender.
    g_client.reset();
}

} // namespace vh::app
