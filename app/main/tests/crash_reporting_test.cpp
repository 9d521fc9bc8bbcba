#include "app/main/crash_reporting.h"
#include "base/json.h"
#include "child_process.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace vh;
using namespace vh::app;

// Its own namespace: the file is compiled in a batch with the other tests (whose helpers may share these names).
namespace crash_reporting_test {

using vh::app::test::read_file;
using vh::app::test::run_child;
using vh::app::test::TempDir;

namespace {

constexpr std::string_view public_key = "0123456789abcdef0123456789abcdef";
constexpr std::string_view secret_marker = "correct-horse-battery-staple";

std::filesystem::path program(std::string_view name)
{
    auto dir = vh::app::test::build_dir() / "app";
    return name == "vornhale" ? dir / "vornhale" : dir / "main" / std::string(name);
}

std::map<std::string, std::optional<std::string>> program_env(const std::filesystem::path& data)
{
    return {
        { "VORNHALE_DATA_DIR", data.string() },
        { "VORNHALE_LOG", std::nullopt },
        { "VORNHALE_LOG_STYLE", std::nullopt },
        { "VORNHALE_CRASH_DSN", std::nullopt },
        { "VORNHALE_CRASH_ENVIRONMENT", std::nullopt },
        // The program opens its window; these runs only need it to start and end.
        { "VORNHALE_EXIT_AFTER_FIRST_FRAME", "1" },
        { "VH_TEST_SECRET", std::string(secret_marker) },
        // The crash handler, not the sanitizer, reports these signals.
        { "ASAN_OPTIONS", "handle_segv=0:handle_sigbus=0:handle_abort=0:detect_leaks=0" },
    };
}

// One HTTP exchange on loopback: accepts a connection, reads the request and answers with `status`.
class OneShotServer {
public:
    explicit OneShotServer(int status)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr {};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(m_fd, 4);
        socklen_t len = sizeof addr;
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &len);
        m_port = ntohs(addr.sin_port);
        m_thread = std::thread([this, status] { serve(status); });
    }
    ~OneShotServer()
    {
        m_stop = true;
        m_thread.join();
        ::close(m_fd);
    }
    int port() const { return m_port; }
    // Valid after the program that talked to it has ended.
    const std::string& request() const { return m_request; }

private:
    void serve(int status)
    {
        pollfd p { m_fd, POLLIN, 0 };
        while (!m_stop && ::poll(&p, 1, 100) == 0) {
        }
        if (m_stop && !(p.revents & POLLIN))
            return;
        int client = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            return;
        char buf[4096];
        size_t want = std::string::npos;
        while (true) {
            ssize_t n = ::recv(client, buf, sizeof buf, 0);
            if (n <= 0)
                break;
            m_request.append(buf, size_t(n));
            auto end = m_request.find("\r\n\r\n");
            if (end != std::string::npos && want == std::string::npos) {
                auto cl = m_request.find("Content-Length: ");
                want = end + 4 + (cl == std::string::npos ? 0 : std::stoul(m_request.substr(cl + 16)));
            }
            if (want != std::string::npos && m_request.size() >= want)
                break;
        }
        auto answer = "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        (void)::send(client, answer.data(), answer.size(), MSG_NOSIGNAL);
        ::close(client);
    }

    int m_fd { -1 };
    int m_port { 0 };
    std::atomic<bool> m_stop { false };
    std::string m_request;
    std::thread m_thread;
};

std::vector<std::filesystem::path> records_in(const std::filesystem::path& data)
{
    return pending_crash_records(data / "logs" / "crashes");
}

} // namespace

TEST(CrashReporting, ReleaseName)
{
    EXPECT_EQ(release_name(), "vornhale@0.1.3");
}

TEST(CrashReporting, ParseDsn)
{
    struct Case {
        const char* text;
        const char* envelope_url; // empty: rejected
    };
    const Case cases[] = {
        { "https://0123456789abcdef0123456789abcdef@o1.ingest.example.net/4507",
          "https://o1.ingest.example.net/api/4507/envelope/" },
        { "http://key@127.0.0.1:9000/42", "http://127.0.0.1:9000/api/42/envelope/" },
        { "http://key:secret@host/sub/path/42/", "http://host/sub/path/api/42/envelope/" },
        { "ftp://key@host/42", "" },
        { "https://host/42", "" },
        { "https://@host/42", "" },
        { "https://key@host/", "" },
        { "https://key@host/project", "" },
        { "https://key@/42", "" },
        { "not a dsn", "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto dsn = parse_dsn(c.text);
        if (!*c.envelope_url) {
            EXPECT_FALSE(dsn.has_value());
            continue;
        }
        ASSERT_TRUE(dsn.has_value()) << dsn.error().to_string();
        EXPECT_EQ(dsn->envelope_url(), c.envelope_url);
        EXPECT_EQ(dsn->auth_header().find("secret"), std::string::npos);
    }
}

TEST(CrashReporting, Envelope)
{
    CrashRecord record { .release = "vornhale@0.1.3", .signal = 11, .signal_name = "SIGSEGV", .time = 1777627800,
                         .frames = { "/opt/vornhale(crash_here+0x10)[0x1000]", "/opt/vornhale(main+0x20)[0x2000]",
                                     "/lib/libc.so.6(+0x271ca)[0x3000]" } };
    auto dsn = parse_dsn("http://" + std::string(public_key) + "@127.0.0.1:1/42");
    ASSERT_TRUE(dsn.has_value());
    auto id = Uuid::parse("0190a5d2-7c1e-4b3a-8f00-112233445566");
    ASSERT_TRUE(id.has_value());
    auto text = crash_envelope(record, *dsn, std::string("staging"), *id);

    std::vector<std::string> lines;
    for (size_t start = 0, nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
        lines.push_back(text.substr(start, nl - start));
    ASSERT_EQ(lines.size(), 3u);
    auto header = json::parse(lines[0]);
    auto item = json::parse(lines[1]);
    auto event = json::parse(lines[2]);
    ASSERT_TRUE(header && item && event);
    EXPECT_EQ((*header)["event_id"], "0190a5d27c1e4b3a8f00112233445566");
    EXPECT_EQ((*header)["dsn"], dsn->text);
    EXPECT_EQ((*item)["type"], "event");
    EXPECT_EQ((*item)["length"], lines[2].size());
    EXPECT_EQ((*event)["level"], "fatal");
    EXPECT_EQ((*event)["release"], "vornhale@0.1.3");
    EXPECT_EQ((*event)["environment"], "staging");
    EXPECT_EQ((*event)["timestamp"], "2026-05-01T09:30:00Z");
    const auto& exception = (*event)["exception"]["values"][0];
    EXPECT_EQ(exception["type"], "SIGSEGV");
    EXPECT_EQ(exception["mechanism"]["handled"], false);
    const auto& frames = exception["stacktrace"]["frames"];
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0]["instruction_addr"], "0x3000"); // outermost first
    EXPECT_EQ(frames[2]["function"], "crash_here");
    EXPECT_EQ(frames[2]["package"], "/opt/vornhale");
    EXPECT_FALSE(frames[0].contains("function"));

    auto no_env = crash_envelope(record, *dsn, std::nullopt, *id);
    EXPECT_EQ(no_env.find("\"environment\""), std::string::npos);
}

TEST(CrashReporting, CrashingChildLeavesRecord)
{
    struct Case {
        const char* mode;
        int signal;
    };
    const Case cases[] = {
        { "abort", SIGABRT },
        { "segv", SIGSEGV },
        { "bus", SIGBUS },
        { "fatal", SIGABRT },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        TempDir tmp;
        auto data = tmp.path / "data";
        auto r = run_child(program("app_main_crash_child"), { c.mode, std::string(secret_marker) }, program_env(data),
                           tmp.path);
        EXPECT_FALSE(r.exited) << "exit " << r.exit_code << ": " << r.err;
        EXPECT_EQ(r.signal, c.signal);
        auto records = records_in(data);
        ASSERT_EQ(records.size(), 1u);
        auto record = read_crash_record(records[0]);
        ASSERT_TRUE(record.has_value()) << record.error().to_string();
        EXPECT_EQ(record->signal, c.signal);
        EXPECT_EQ(record->signal_name, c.mode == std::string("segv") ? "SIGSEGV" : c.signal == SIGBUS ? "SIGBUS" : "SIGABRT");
        EXPECT_EQ(record->release, "vornhale@0.1.3");
        EXPECT_GT(record->time, 1700000000);
        EXPECT_FALSE(record->frames.empty());
        // No environment, argument or other user text is written.
        auto raw = read_file(records[0]);
        EXPECT_EQ(raw.find(secret_marker), std::string::npos);
        EXPECT_EQ(raw.find("VORNHALE_DATA_DIR"), std::string::npos);
        for (const auto& e : std::filesystem::directory_iterator(data / "logs" / "crashes"))
            EXPECT_NE(e.path().extension(), ".tmp");
    }
}

TEST(CrashReporting, NextStartFindsAndSendsRecord)
{
    TempDir tmp;
    auto data = tmp.path / "data";
    auto crashed = run_child(program("app_main_crash_child"), { "abort" }, program_env(data), tmp.path);
    ASSERT_EQ(crashed.signal, SIGABRT);
    ASSERT_EQ(records_in(data).size(), 1u);

    // Disabled (no DSN): the next start finds the record and leaves it.
    auto kept = run_child(program("vornhale"), {}, program_env(data), tmp.path);
    EXPECT_EQ(kept.exit_code, 0) << kept.err;
    auto log = read_file(data / "logs" / "Vornhale.log");
    EXPECT_NE(log.find("crash reporting disabled (release: vornhale@0.1.3)"), std::string::npos) << log;
    EXPECT_NE(log.find("1 pending crash record(s) kept"), std::string::npos) << log;
    EXPECT_EQ(records_in(data).size(), 1u);

    // The service answers 500: the record stays for the next start.
    {
        OneShotServer server(500);
        auto env = program_env(data);
        env["VORNHALE_CRASH_DSN"] = "http://" + std::string(public_key) + "@127.0.0.1:" + std::to_string(server.port()) + "/42";
        auto r = run_child(program("vornhale"), {}, env, tmp.path);
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(records_in(data).size(), 1u);
        EXPECT_NE(read_file(data / "logs" / "Vornhale.log").find("kept for the next start"), std::string::npos);
    }

    // Enabled: the record goes to the envelope endpoint and is removed once accepted.
    OneShotServer server(200);
    auto env = program_env(data);
    env["VORNHALE_CRASH_DSN"] = "http://" + std::string(public_key) + "@127.0.0.1:" + std::to_string(server.port()) + "/42";
    env["VORNHALE_CRASH_ENVIRONMENT"] = "staging";
    auto sent = run_child(program("vornhale"), {}, env, tmp.path);
    EXPECT_EQ(sent.exit_code, 0) << sent.err;
    log = read_file(data / "logs" / "Vornhale.log");
    EXPECT_NE(log.find("crash reporting enabled (release: vornhale@0.1.3)"), std::string::npos) << log;
    EXPECT_NE(log.find("sent crash report of signal SIGABRT"), std::string::npos) << log;
    EXPECT_TRUE(records_in(data).empty());

    const auto& request = server.request();
    EXPECT_TRUE(request.starts_with("POST /api/42/envelope/ HTTP/1.1\r\n")) << request;
    EXPECT_NE(request.find("sentry_key=" + std::string(public_key)), std::string::npos);
    EXPECT_NE(request.find("Content-Type: application/x-sentry-envelope"), std::string::npos);
    EXPECT_NE(request.find("\"environment\":\"staging\""), std::string::npos);
    EXPECT_NE(request.find("\"type\":\"SIGABRT\""), std::string::npos);
    EXPECT_EQ(request.find(secret_marker), std::string::npos);
}

TEST(CrashReporting, EnvironmentThatIsNotUnicodeIsUnset)
{
    TempDir tmp;
    auto data = tmp.path / "data";
    ASSERT_EQ(run_child(program("app_main_crash_child"), { "abort" }, program_env(data), tmp.path).signal, SIGABRT);
    OneShotServer server(200);
    auto env = program_env(data);
    env["VORNHALE_CRASH_DSN"] = "http://" + std::string(public_key) + "@127.0.0.1:" + std::to_string(server.port()) + "/7";
    env["VORNHALE_CRASH_ENVIRONMENT"] = "bad\xff\xfe";
    auto r = run_child(program("vornhale"), {}, env, tmp.path);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_TRUE(server.request().starts_with("POST /api/7/envelope/")) << server.request();
    EXPECT_EQ(server.request().find("\"environment\""), std::string::npos);
}

// A database that cannot be opened ends the start with "database initialization" and leaves a crash record.
TEST(CrashReporting, UnopenableDatabaseEndsTheStartWithARecord)
{
    TempDir tmp;
    auto data = tmp.path / "data";
    std::filesystem::create_directories(data / "app.sqlite"); // a folder where the file should be
    auto r = run_child(program("vornhale"), {}, program_env(data), tmp.path);
    EXPECT_EQ(r.signal, SIGABRT) << r.err;
    EXPECT_NE(r.err.find("database initialization"), std::string::npos) << r.err;
    EXPECT_NE(read_file(data / "logs" / "Vornhale.log").find("database initialization"), std::string::npos);
    EXPECT_EQ(records_in(data).size(), 1u);
}

} // namespace crash_reporting_test
