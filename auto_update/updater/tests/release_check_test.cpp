/*
 * Runs the release check and the installer download against a development server that serves
 * signed releases from a folder on disk. A test publishes a release into that folder, optionally
 * damages it, then calls check_release, fetch_bytes or download_asset and compares the result or
 * the full error text. The server and the HTTP client are shared by a whole suite, so the releases
 * folder is emptied before each test. Download tests also point TMPDIR at a folder of their own,
 * which lets them count leftovers. Replies the development server would not give, such as stalls
 * and endless bodies, come from RawServer.
 */
#include "auto_update/updater/download.h"
#include "auto_update/updater/release_check.h"
#include "auto_update/updater/tests/raw_server.h"
#include "auto_update/updater/tests/test_support.h"
#include "devserver/testing/dev_server_process.h"
#include "base/uuid.h"
#include "vornhale_core/crypto/digest.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <fstream>
#include <functional>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace vh::update {
namespace {

using test::publisher_keys;
using test::RawServer;
using test::send_text;

// Fixture with one server and one client per suite, since starting a process for each test would
// be slow. Tests share its state only through the releases folder.
class ReleaseServer : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        auto started = devserver::DevServerProcess::start();
        ASSERT_TRUE(started.has_value()) << started.error().to_string();
        // release gives up ownership to the raw static pointer, so TearDownTestSuite has to delete
        // it.
        s_server = std::move(*started).release();
        auto client = app::AppHttpClient::create();
        ASSERT_TRUE(client.has_value());
        s_client = *client;
    }
    static void TearDownTestSuite()
    {
        delete s_server;
        s_server = nullptr;
        s_client.reset();
    }
    void SetUp() override { std::filesystem::remove_all(releases()); }

    static std::filesystem::path releases() { return s_server->data_dir() / "releases"; }

    // Publishes a signed release of `version` with `build_id` for this machine.
    std::string publish(const std::string& version, const std::string& build_id, std::string platform = std::string(platform_key()))
    {
        // The release carries this server's own base URL, so the addresses that check_release
        // reads from the manifest lead back to the same process.
        auto signer = publisher_keys().make_signer("Vornhale Test Publisher");
        EXPECT_TRUE(signer.has_value());
        auto manifest = testing::write_release(releases(), publisher_keys(), *signer,
                                               { .version = version,
                                                 .build_id = build_id,
                                                 .platform_key = std::move(platform),
                                                 .base_url = s_server->base_url(),
                                                 .files = { { "vornhale", "#!/bin/sh\necho new\n" } } });
        EXPECT_TRUE(manifest.has_value()) << manifest.error().to_string();
        // A failed write is recorded as a test failure and gives an empty string, so the calling
        // test carries on to its own assertions.
        return manifest.has_value() ? *manifest : std::string();
    }

    // Describes the installed program: by default version 0.1.3, build 669-1. The update cases are
    // chosen around these two values.
    AutoUpdaterConfig config(std::string current = "0.1.3", std::string build_id = "669-1")
    {
        AutoUpdaterConfig c;
        c.latest_release_url = s_server->base_url() + "/releases/latest";
        c.public_key_pem = publisher_keys().public_key_pem;
        c.build_id = std::move(build_id);
        c.current_version = SemVer::parse(current).value_or_abort("test version");
        return c;
    }

    // Download inherits these very variables rather than getting its own. The suites run one after
    // the other, and each starts a server and clears both pointers when it ends.
    static inline devserver::DevServerProcess* s_server = nullptr;
    static inline std::shared_ptr<app::AppHttpClient> s_client;
};

TEST_F(ReleaseServer, NewerSameAndOlderReleases)
{
    struct Case {
        std::string name;
        std::string version;
        std::string build_id;
        // No value means that the check succeeds and offers no update, which is different from an
        // error.
        std::optional<std::string> found;
    };
    // All rows are measured against 0.1.3, build 669-1. At an equal version, a different build id
    // counts as an update, but an empty one does not. 0.1.3-beta sorts below 0.1.3 in semantic
    // versioning, so it is no update even though its build differs.
    std::vector<Case> cases = {
        { "newer version", "0.1.4", "700-1", "0.1.4" },
        { "same version, another build", "0.1.3", "700-1", "0.1.3" },
        { "same version and build", "0.1.3", "669-1", std::nullopt },
        { "same version, no build", "0.1.3", "", std::nullopt },
        { "older version", "0.1.2", "700-1", std::nullopt },
        { "pre-release of the same", "0.1.3-beta", "700-1", std::nullopt },
        { "build metadata kept in the canonical text", "0.2.0-rc.1+exp.7", "", "0.2.0-rc.1+exp.7" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp cleared the folder only once for the whole test, so each row has to remove the
        // release of the row before it.
        std::filesystem::remove_all(releases());
        publish(c.version, c.build_id);
        auto outcome = check_release(config(), s_client.get());
        ASSERT_TRUE(outcome.has_value()) << outcome.error().to_string();
        // Two layers: the result says whether the check worked, the optional inside says whether
        // there is an update. That is why the update is reached with two dereferences.
        ASSERT_EQ(outcome->has_value(), c.found.has_value());
        if (c.found) {
            const PendingUpdate& p = **outcome;
            EXPECT_EQ(p.version, *c.found);
            EXPECT_EQ(p.platform_key, platform_key());
            EXPECT_EQ(p.download_url, s_server->base_url() + "/releases/download/vornhale-setup.run");
            EXPECT_EQ(p.release_url, s_server->base_url() + "/notes/" + c.version);
            // 32 bytes of SHA-256 as hexadecimal digits.
            EXPECT_EQ(p.sha256.size(), 64u);
            EXPECT_FALSE(p.mock);
        }
    }
}

TEST_F(ReleaseServer, CheckFailures)
{
    // Lacks both settings, so the error it gets shows which one is tested first: the address.
    auto no_address = config();
    no_address.latest_release_url.clear();
    no_address.public_key_pem.clear();
    auto no_key = config();
    no_key.public_key_pem.clear();

    struct Case {
        std::string name;
        // Runs after the good release has been published, so it only has to damage or replace that
        // release.
        std::function<void()> arrange;
        AutoUpdaterConfig config;
        std::string expected;
    };
    // Returns a function that deletes one file when called, not now, as the release does not exist
    // yet. The name is captured by value because the outer call has ended by then.
    auto remove = [](std::string name) { return [name] { std::filesystem::remove(releases() / name); }; };
    // The release for another platform and the one with a leading v are published afresh and
    // therefore properly signed; they fail on their content. The altered manifest gains one line
    // feed, which keeps the JSON valid but breaks the signature. The temporary stream closes at
    // the end of its statement, so the byte is on disk before the check runs.
    std::vector<Case> cases = {
        { "no address before no key", [] {}, no_address, "latest release URL is not configured" },
        { "no key", [] {}, no_key, "this build does not embed an update public key" },
        { "nothing published", [] {}, config(),
          "release API returned 404 for " + s_server->base_url() + "/releases/latest" },
        { "manifest missing", remove("update-manifest.json"), config(), "release is missing update-manifest.json" },
        { "signature missing", remove("update-manifest.sig"), config(), "release is missing update-manifest.sig" },
        { "no installer for this platform",
          [&] { std::filesystem::remove_all(releases()); publish("0.1.4", "", "windows-arm64"); }, config(),
          "manifest is missing platform '" + std::string(platform_key()) + "'" },
        { "version with a leading v", [&] { std::filesystem::remove_all(releases()); publish("v0.1.4", ""); },
          config(), "invalid manifest version: v0.1.4" },
        { "manifest altered after signing",
          [] { std::ofstream(releases() / "update-manifest.json", std::ios::app) << "\n"; }, config(),
          "update manifest signature verification failed" },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(releases());
        // Matched by name: renaming that row would publish a release and make it fail.
        if (c.name != "nothing published")
            publish("0.1.4", "700-1");
        c.arrange();
        auto outcome = check_release(c.config, s_client.get());
        ASSERT_FALSE(outcome.has_value());
        EXPECT_EQ(outcome.error().to_string(), c.expected);
    }
}

TEST_F(ReleaseServer, ReleaseRecordShapes)
{
    // The release API answers through the client as any host would; parse the record directly for its edge cases.
    struct Case {
        std::string body;
        std::string expected; // empty: readable
    };
    // A record without assets is readable, and unknown fields are skipped at both levels. In the
    // array form the outer array is the record, the next its list of assets and the innermost one
    // asset as name and URL, so ["a"] is one element short of two.
    std::vector<Case> cases = {
        { R"({"tag_name":"x"})", "" },
        { R"({"assets":[{"name":"a","browser_download_url":"u","size":5,"uploader":{"login":"x"}}]})", "" },
        { R"([[["a","u"]]])", "" },
        { R"([[["a"]]])", "invalid length 1, expected struct ReleaseAsset with 2 elements" },
        { R"({"assets":[{"name":"a"}]})", "missing field `browser_download_url`" },
        { R"({"assets":[],"assets":[]})", "duplicate field `assets`" },
        { R"({"assets":{}})", "invalid type" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        auto r = json::from_text<Release>(c.body);
        if (c.expected.empty()) {
            EXPECT_TRUE(r.has_value()) << r.error().to_string();
        } else {
            ASSERT_FALSE(r.has_value());
            // Comparing the start only lets "invalid type" stand for the longer message that the
            // reader gives.
            EXPECT_TRUE(r.error().to_string().starts_with(c.expected)) << r.error().to_string();
        }
    }
}

TEST_F(ReleaseServer, AssetsAreFetchedThroughTheirRedirect)
{
    publish("0.1.4", "700-1");
    // The second argument is just the name used in error messages; the URL decides what is
    // fetched.
    auto direct = fetch_bytes(s_server->base_url() + "/releases/download/update-manifest.json", "update-manifest.json", *s_client);
    ASSERT_TRUE(direct.has_value()) << direct.error().to_string();
    std::ifstream file(releases() / "update-manifest.json", std::ios::binary);
    // The extra parentheses around the first iterator are needed: without them the line would
    // declare a function instead of a string.
    std::string expected((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(test::bytes_text(*direct), expected);

    // The name and the URL differ on purpose, so the message shows where each of them is used.
    auto missing = fetch_bytes(s_server->base_url() + "/releases/download/nothing", "update-manifest.sig", *s_client);
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().to_string(),
              "update-manifest.sig returned 404 for " + s_server->base_url() + "/releases/download/nothing");
}

// Adds a private temporary folder per test to the release server, so that a test can prove that a
// failed download left nothing behind.
class Download : public ReleaseServer {
protected:
    void TearDown() override
    {
        for (const auto& dir : leftover_dirs())
            std::filesystem::remove_all(dir);
    }
    // Download folders of this test's temporary folder.
    static std::vector<std::filesystem::path> leftover_dirs()
    {
        // Collected into a list first, so TearDown does not delete folders while the directory is
        // still being walked.
        std::vector<std::filesystem::path> out;
        // temp_directory_path reads TMPDIR on each call, so this looks into the folder that SetUp
        // chose.
        for (const auto& e : std::filesystem::directory_iterator(std::filesystem::temp_directory_path()))
            if (e.path().filename().string().starts_with("vornhale-update-"))
                out.push_back(e.path());
        return out;
    }
    // The test framework builds a new fixture object for each test, so each gets a new folder. It
    // outlives TearDown, which still searches it.
    test::TempDir tmp;
    void SetUp() override
    {
        // This override replaces the base version, so the call is needed to empty the releases
        // folder.
        ReleaseServer::SetUp();
        setenv("TMPDIR", tmp.path.c_str(), 1); // each test sees only its own download folders
    }
};

TEST_F(Download, GoodAndBadDigests)
{
    publish("0.1.4", "");
    std::ifstream file(releases() / "vornhale-setup.run", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::string digest = core::sha256_hex(core::as_bytes(bytes));
    std::string upper = digest;
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::string url = s_server->base_url() + "/releases/download/vornhale-setup.run";

    // The expected digest is trimmed and compared without regard to case, so all three spellings
    // name the same file.
    for (const std::string& expected : { digest, upper + "\n", " " + digest }) {
        SCOPED_TRACE(expected);
        auto path = download_asset({ .url = url, .expected_sha256 = expected, .name = "linux-x86_64", .client = s_client.get() });
        ASSERT_TRUE(path.has_value()) << path.error().to_string();
        EXPECT_EQ(path->filename(), "vornhale-setup.run");
        // The installer lies in a download folder of its own directly inside the temporary folder,
        // hence two steps up.
        EXPECT_EQ(path->parent_path().parent_path(), tmp.path);
        std::ifstream got(*path, std::ios::binary);
        EXPECT_EQ(std::string((std::istreambuf_iterator<char>(got)), std::istreambuf_iterator<char>()), bytes);
        remove_downloaded_installer(*path);
        // With its only file gone, the download folder is removed as well.
        EXPECT_FALSE(std::filesystem::exists(path->parent_path()));
    }

    std::string wrong(64, 'A');
    auto bad = download_asset({ .url = url, .expected_sha256 = wrong, .name = "linux-x86_64", .client = s_client.get() });
    ASSERT_FALSE(bad.has_value());
    // The expected digest is given as capital A and reported in lower case, so the message shows
    // the normalised form and can be compared with the real digest by eye.
    EXPECT_EQ(bad.error().to_string(),
              "checksum mismatch for 'linux-x86_64': expected " + std::string(64, 'a') + ", got " + digest);
    // The mismatch is known only once the file has been written, so this checks that the file and
    // its folder are removed again.
    EXPECT_TRUE(leftover_dirs().empty());

    auto missing = download_asset({ .url = s_server->base_url() + "/releases/download/none", .expected_sha256 = digest,
                                    .name = "linux-x86_64", .client = s_client.get() });
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().to_string(), "download returned 404 for " + s_server->base_url() + "/releases/download/none");
    EXPECT_TRUE(leftover_dirs().empty());
}

// The program alone is larger than any reply the client holds in memory: an installer streams to disk uncapped.
TEST_F(Download, AnInstallerLargerThanAnyInMemoryReply)
{
    // 40 MiB, or 41943040 bytes.
    std::string program(40u << 20, '\0');
    random_bytes(std::span(reinterpret_cast<uint8_t*>(program.data()), program.size())); // stays large in the tar.gz
    auto signer = publisher_keys().make_signer("Vornhale Test Publisher");
    ASSERT_TRUE(signer.has_value()) << signer.error().to_string();
    auto manifest = testing::write_release(releases(), publisher_keys(), *signer,
                                           { .version = "0.1.4",
                                             .build_id = "700-1",
                                             .platform_key = std::string(platform_key()),
                                             .base_url = s_server->base_url(),
                                             .files = { { "vornhale", program } } });
    ASSERT_TRUE(manifest.has_value()) << manifest.error().to_string();
    auto size = std::filesystem::file_size(releases() / "vornhale-setup.run");
    // Guards the premise of the test: if the in-memory limit grew past the installer's size, the
    // download would prove nothing, and the test stops here.
    ASSERT_GT(size, app::HttpLimits {}.max_response_bytes);

    auto found = check_release(config(), s_client.get());
    // An error and a missing update would both fail here; the message tells them apart and calls
    // error only when there is one.
    ASSERT_TRUE(found.has_value() && found->has_value()) << (found ? "no update" : found.error().to_string());
    const PendingUpdate& update = **found;
    // The address, digest and platform go from the check to the download unchanged, so the two
    // steps are tested as a chain.
    auto path = download_asset({ .url = update.download_url, .expected_sha256 = update.sha256,
                                 .name = update.platform_key, .client = s_client.get() });
    ASSERT_TRUE(path.has_value()) << path.error().to_string();
    EXPECT_EQ(std::filesystem::file_size(*path), size);
    remove_downloaded_installer(*path);
}

// A download that goes quiet, one that trickles its body or its headers for longer than it may take, one redirected
// in a loop, and one that is larger than any installer: each fails with its reason and leaves no partial file behind.
TEST_F(Download, StalledTricklingRedirectedAndOversizedDownloadsFailAndLeaveNothing)
{
    // A placeholder: none of these downloads completes, so no digest is ever compared.
    const std::string digest(64, 'a');
    // Promises 1000 bytes and sends 10, so the client keeps waiting for the other 990. Waiting in
    // slices of 100 ms lets the loop notice stop soon.
    auto quiet = [](int fd, const std::atomic<bool>& stop) {
        send_text(fd, "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n0123456789");
        while (!stop && !RawServer::client_gone(fd, 100)) {
        }
    };
    // Sends one byte about every 300 ms, so data never pauses for long, yet the 1000 bytes would
    // take about 300 seconds. Only a limit on the total time can end this.
    auto trickle = [](int fd, const std::atomic<bool>& stop) {
        send_text(fd, "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n");
        while (!stop && !RawServer::client_gone(fd, 300) && send_text(fd, "x")) {
        }
    };
    // The blank line that ends the headers never comes, so the time limit has to cover the headers
    // too, not just the body.
    auto trickled_head = [](int fd, const std::atomic<bool>& stop) {
        send_text(fd, "HTTP/1.1 200 OK\r\n");
        while (!stop && !RawServer::client_gone(fd, 300) && send_text(fd, "X-Pad: x\r\n")) {
        }
    };
    // Without a Content-Length the body lasts until the connection closes, so the client cannot
    // refuse it from the headers and has to count what arrives. The loop ends when sending fails
    // because the client has hung up.
    auto endless = [](int fd, const std::atomic<bool>& stop) {
        send_text(fd, "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n");
        const std::string block(64 << 10, 'z');
        while (!stop && send_text(fd, block)) {
        }
    };
    // The server reads one request per connection, so each reply closes it and the next hop has to
    // connect again. The relative Location leads back to the same server.
    auto redirect_loop = [](int fd, const std::atomic<bool>&) {
        send_text(fd, "HTTP/1.1 302 Found\r\nLocation: /again\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    };
    using std::chrono::seconds;
    // An error that ends in " for " is completed with the server's URL in the loop, because the
    // port is not known until the server runs.
    struct Case {
        const char* name;
        std::function<void(int, const std::atomic<bool>&)> serve;
        uint64_t max_bytes;
        seconds idle_limit;
        seconds total_limit;
        // The limits are set so that only the intended one can trip. Stalled has 1 s of silence
        // against 60 s in total; trickling turns this round with 5 s and 1 s, and its 300 ms gaps
        // stay well below 5 s. Oversized allows 4 << 20 = 4194304 bytes, which is 64 blocks of 64
        // KiB, so the next block exceeds it.
        std::string error;
    } cases[] = {
        { "stalled", quiet, max_installer_bytes, seconds(1), seconds(60),
          "download of 'linux-x86_64' stalled: no data for 1 s" },
        { "trickling", trickle, max_installer_bytes, seconds(5), seconds(1),
          "download of 'linux-x86_64' took longer than 1 s" },
        { "trickled headers", trickled_head, max_installer_bytes, seconds(5), seconds(1),
          "download of 'linux-x86_64' took longer than 1 s" },
        { "redirected without end", redirect_loop, max_installer_bytes, seconds(5), seconds(60),
          "more than 10 redirects for " },
        { "oversized", endless, 4u << 20, seconds(60), seconds(60),
          "download of 'linux-x86_64' is larger than 4194304 bytes" },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Created first because the request needs its port, and destroyed at the end of each pass,
        // which stops the serving thread before the next case.
        RawServer server(c.serve);
        DownloadRequest request { .url = server.url(), .expected_sha256 = digest, .name = "linux-x86_64",
                                  .client = s_client.get(), .mock = false, .max_bytes = c.max_bytes,
                                  .idle_limit = c.idle_limit, .total_limit = c.total_limit };
        const auto started = std::chrono::steady_clock::now();
        auto path = download_asset(request);
        ASSERT_FALSE(path.has_value());
        EXPECT_EQ(path.error().to_string(), c.error.ends_with(" for ") ? c.error + server.url() : c.error);
        // Half of the 60 s limits, so a download ended by the wrong limit fails here even if its
        // message were right.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
        EXPECT_TRUE(leftover_dirs().empty());
    }
    // The defaults: far above any installer, and two minutes of silence.
    EXPECT_GE(DownloadRequest {}.max_bytes, uint64_t(1) << 30);
    EXPECT_EQ(DownloadRequest {}.idle_limit, std::chrono::seconds(120));
}

TEST_F(Download, FileNamesMockAndCleanup)
{
    // The name is whatever follows the last slash, query included. When nothing follows it, the
    // second argument is used; without any slash the whole text is the name.
    EXPECT_EQ(download_file_name("http://h/a/b.run", "n"), "b.run");
    EXPECT_EQ(download_file_name("http://h/a/", "n"), "n");
    EXPECT_EQ(download_file_name("http://h/a/b.run?x=1", "n"), "b.run?x=1");
    EXPECT_EQ(download_file_name("noslash", "n"), "noslash");

    // Mock mode never touches the network.
    auto mock = download_asset({ .url = "mock://x", .expected_sha256 = "", .name = "linux-x86_64", .client = nullptr, .mock = true });
    ASSERT_TRUE(mock.has_value()) << mock.error().to_string();
    EXPECT_EQ(mock->filename(), "update-mock.bin");
    std::ifstream got(*mock, std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(got)), std::istreambuf_iterator<char>()), "mock-update");

    // A second file keeps the folder.
    std::ofstream(mock->parent_path() / "other") << "x";
    // Deletes the installer but leaves a folder that still holds something, so files put there by
    // others survive.
    remove_downloaded_installer(*mock);
    EXPECT_FALSE(std::filesystem::exists(*mock));
    EXPECT_TRUE(std::filesystem::exists(mock->parent_path()));
}

} // namespace
} // namespace vh::update
