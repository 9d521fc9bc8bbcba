/*
 * Exercises the known_hosts parser on single lines and the loader on real files, including the
 * output of a scan of a real OpenSSH server. The line table checks host, port, fingerprint and the
 * count of skipped patterns. The scan test starts Sshd, saves what ssh-keyscan prints, and
 * compares the loaded fingerprints with those that ssh-keygen reports for the same keys. The
 * remaining tests cover missing or badly encoded files, paths that are not regular files, and the
 * size limit. Sshd's port and host_keys have their values only after start.
 */
#include "app/storage/known_hosts.h"
#include "app/storage/tests/temp_dir.h"

#include <arpa/inet.h>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <set>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace vh;
using namespace vh::app;
using vh::app::testing::TempDir;

namespace {

// A real ed25519 public key blob made by ssh-keygen.
constexpr const char* ed_key = "AAAAC3NzaC1lZDI1NTE5AAAAIFEahm6YHcaB/AaDPD4TabXIuaPT5y/qr9oErPQslxZC";

// Gets the fingerprint from the parser under test, so LineRules first pins it to a literal before
// using it as the expected value. A line that the parser drops gives an empty string instead of an
// access past the end.
std::string fingerprint_of(const char* base64_blob)
{
    auto hosts = parse_known_hosts(std::string("h ssh-ed25519 ") + base64_blob);
    return hosts.entries.empty() ? std::string() : hosts.entries[0].fingerprint;
}

// Returns what the shell command writes to standard output; pclose waits for it to end. The exit
// status is dropped, so a failed command shows only through its output or the files it leaves. If
// popen fails the result is empty, the same as for a silent command.
std::string run(const std::string& command)
{
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return out;
    char buffer[4096];
    size_t n;
    // n is the number of bytes really read, so the last, shorter block does not bring along
    // leftovers of the one before.
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    ::pclose(pipe);
    return out;
}

// Binding to port 0, left by the zeroed address, makes the kernel choose a free port, and
// getsockname reads the choice back. The socket is closed again so that sshd can bind the same
// number.
uint16_t free_port()
{
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    // The address holds the port in network byte order. Port 2222 is 0x08AE; read unconverted on a
    // little-endian machine it would be 0xAE08, or 44552.
    return ntohs(addr.sin_port);
}

// A connection on loopback succeeds only when something listens there and is otherwise refused at
// once, which makes this a quick probe for the polling in Sshd::start.
bool port_open(uint16_t port)
{
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

// OpenSSH's server on 127.0.0.1 with fresh host keys of three types, stopped by its own id.
class Sshd {
public:
    // Writes keys and configuration, forks the server and polls until its port answers. It gives
    // up with false after 100 tries of 50 ms, about 5 seconds; m_pid is set by then, so the
    // destructor still stops the child.
    bool start(const std::filesystem::path& dir)
    {
        ::mkdir("/run/sshd", 0755); // sshd refuses to start without its privilege-separation folder
        // The pid file goes into the test's folder instead of the default place that a system-wide
        // sshd would use.
        std::string config = "ListenAddress 127.0.0.1\nPidFile " + (dir / "sshd.pid").string() + "\n";
        for (const char* type : { "ed25519", "ecdsa", "rsa" }) {
            auto key = dir / (std::string("host_") + type);
            run("ssh-keygen -q -t " + std::string(type) + " -N '' -f " + key.string() + " 2>&1");
            config += "HostKey " + key.string() + "\n";
            host_keys.push_back(key);
        }
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before sshd reads it.
        std::ofstream(dir / "sshd_config") << config;
        port = free_port();
        // Both strings are built before the fork, so the child can go straight to execl.
        std::string cfg = (dir / "sshd_config").string(), p = std::to_string(port);
        m_pid = ::fork();
        // With -D sshd does not detach, so m_pid remains the server's own id for the signal and
        // the wait. If execl returns, _exit ends the child without running the test program's exit
        // handlers.
        if (m_pid == 0) {
            ::execl("/usr/sbin/sshd", "/usr/sbin/sshd", "-D", "-e", "-f", cfg.c_str(), "-p", p.c_str(),
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        for (int i = 0; i < 100; ++i) {
            if (port_open(port))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    ~Sshd()
    {
        // m_pid is -1 until start has forked, and kill with -1 would signal each process this user
        // may signal. waitpid then reaps the child, so the server is gone before its folder is
        // removed.
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
    }

    uint16_t port { 0 };
    // Paths of the private keys; ssh-keygen puts the public half beside each, with .pub added.
    std::vector<std::filesystem::path> host_keys;

private:
    pid_t m_pid { -1 };
};

} // namespace

TEST(KnownHosts, LineRules)
{
    std::string fp = fingerprint_of(ed_key);
    ASSERT_EQ(fp, "SHA256:+H3D4vBFua2PI6HSgHkWnJrGQjvaUmjoq42sSzCDBKc"); // as ssh-keygen -l prints it
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::pair<std::string, uint16_t>> hosts; // all with ssh-ed25519 and fp
        size_t skipped { 0 };
    };
    // Begins with a space, so a host field can be written straight in front: "[gamma]:+2200" + k
    // is a full line of three fields.
    std::string k = std::string(" ssh-ed25519 ") + ed_key;
    // A bad port after ]: falls back to 22 and keeps the host, so [gamma]:70000 reads as gamma on
    // 22. Without brackets, digits after the colon are split off even when too big (delta:70000 is
    // delta on 22), but letters or nothing stay in the name, as in delta:ssh. Skipping counts
    // patterns, not lines: "*.corp,host?,!bad,zeta" gives one entry and adds 3.
    const Case cases[] = {
        { "two hosts and a comment", "alpha,beta" + k + " user@box", { { "alpha", 22 }, { "beta", 22 } } },
        { "bracketed port", "[gamma.example]:2222" + k, { { "gamma.example", 2222 } } },
        { "bracketed plus port", "[gamma]:+2200" + k, { { "gamma", 2200 } } },
        { "bracketed letters", "[gamma]:ssh" + k, { { "gamma", 22 } } },
        { "bracketed too big", "[gamma]:70000" + k, { { "gamma", 22 } } },
        { "bracket without ]:", "[gamma]" + k, { { "[gamma]", 22 } } },
        { "bracketed empty host", "[]:22" + k, {} },
        { "host colon port", "delta:2200" + k, { { "delta", 2200 } } },
        { "host colon too big", "delta:70000" + k, { { "delta", 22 } } },
        { "host colon letters", "delta:ssh" + k, { { "delta:ssh", 22 } } },
        { "host colon empty", "delta:" + k, { { "delta:", 22 } } },
        { "empty host before port", ":2200" + k, {} },
        { "ipv6 without brackets", "fe80::1" + k, { { "fe80::1", 22 } } },
        { "empty pieces", ",epsilon,," + k, { { "epsilon", 22 } } },
        { "wildcards and negation are skipped", "*.corp,host?,!bad,zeta" + k, { { "zeta", 22 } }, 3 },
        { "hashed host", "|1|c2FsdA==|aGFzaA==" + k, {}, 1 },
        { "comment", "# alpha" + k, {} },
        { "marker", "@cert-authority *.example" + k, {} },
        { "two fields", "alpha ssh-ed25519", {} },
        { "bad base64", "alpha ssh-ed25519 not*base64", {} },
        { "bad padding", "alpha ssh-ed25519 QUJD=", {} },
        { "key type disagrees with the blob", std::string("alpha ssh-rsa ") + ed_key, {} },
        { "base64 that is no key", "not a line", {} },
        { "surrounding white space", "  \t eta" + k + "  ", { { "eta", 22 } } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each line is followed by a good one, which must still be read.
        auto parsed = parse_known_hosts(c.text + "\nlast" + k + "\n");
        // The extra one is the good line at the end. The check is fatal because the loop below
        // indexes entries by the expected hosts, which come out in the order written.
        ASSERT_EQ(parsed.entries.size(), c.hosts.size() + 1);
        for (size_t i = 0; i < c.hosts.size(); ++i) {
            EXPECT_EQ(parsed.entries[i].host, c.hosts[i].first);
            EXPECT_EQ(parsed.entries[i].port, c.hosts[i].second);
            EXPECT_EQ(parsed.entries[i].key_type, "ssh-ed25519");
            EXPECT_EQ(parsed.entries[i].fingerprint, fp);
        }
        EXPECT_EQ(parsed.entries.back().host, "last");
        EXPECT_EQ(parsed.skipped_patterns, c.skipped);
    }
}

TEST(KnownHosts, CrLfReadsLikeLf)
{
    std::string k = std::string(" ssh-ed25519 ") + ed_key;
    std::string lf = "a" + k + "\nb,c" + k + " comment\n";
    // In the first line the \r directly follows the base64 text, where it would spoil the key if
    // kept; in the second it follows a comment.
    std::string crlf = "a" + k + "\r\nb,c" + k + " comment\r\n";
    EXPECT_EQ(parse_known_hosts(lf).entries, parse_known_hosts(crlf).entries);
    EXPECT_EQ(parse_known_hosts(crlf).entries.size(), 3u);
}

TEST(KnownHosts, FileFromKeyscanOfALocalSshd)
{
    TempDir dir;
    // Declared after dir, so it is destroyed first and the server stops while its folder still
    // exists.
    Sshd sshd;
    ASSERT_TRUE(sshd.start(dir.path())) << "sshd did not start";
    std::string scanned = run("ssh-keyscan -p " + std::to_string(sshd.port) + " -t ed25519,ecdsa,rsa 127.0.0.1 2>/dev/null");
    ASSERT_FALSE(scanned.empty());
    auto file = dir.path() / "known_hosts";
    std::ofstream(file) << "# scanned\n" << scanned;

    auto loaded = load_known_hosts_file(file);
    ASSERT_TRUE(loaded.has_value()) << loaded.error().to_string();
    ASSERT_EQ(loaded->entries.size(), 3u);
    std::set<std::string> fingerprints;
    for (const auto& key : sshd.host_keys) {
        // "256 SHA256:xxxx comment (ED25519)"
        std::string line = run("ssh-keygen -l -E sha256 -f " + key.string() + ".pub");
        auto start = line.find("SHA256:");
        // Cuts out the second field. In "256 SHA256:xxxx comment (ED25519)" start is 4 and the
        // next space is at 15, so the 11 characters of SHA256:xxxx are taken.
        fingerprints.insert(line.substr(start, line.find(' ', start) - start));
    }
    std::set<std::string> types;
    for (const auto& e : loaded->entries) {
        EXPECT_EQ(e.host, "127.0.0.1");
        EXPECT_EQ(e.port, sshd.port);
        EXPECT_TRUE(fingerprints.contains(e.fingerprint)) << e.fingerprint;
        types.insert(e.key_type);
    }
    EXPECT_TRUE(types.contains("ssh-ed25519"));
    EXPECT_TRUE(types.contains("ecdsa-sha2-nistp256"));

    // The same file hashed by ssh-keygen -H: nothing importable, every line counted.
    run("ssh-keygen -q -H -f " + file.string() + " 2>&1");
    auto hashed = load_known_hosts_file(file);
    ASSERT_TRUE(hashed.has_value());
    EXPECT_TRUE(hashed->entries.empty());
    // Three key lines count; the "# scanned" line is a comment and adds nothing.
    EXPECT_EQ(hashed->skipped_patterns, 3u);
}

TEST(KnownHosts, PathAndReadFailures)
{
    // HOME is pointed at this folder before the path is asked for, so the loads below read here
    // and not the user's own file. setenv acts on the process, so later tests in the same run see
    // the change too.
    TempDir dir;
    ::setenv("HOME", dir.path().c_str(), 1);
    auto path = known_hosts_path();
    ASSERT_TRUE(path.has_value());
    EXPECT_EQ(*path, dir.path() / ".ssh" / "known_hosts");

    auto missing = load_local_known_hosts();
    ASSERT_FALSE(missing.has_value());
    // rfind with position 0 can match only at the start, so this is a starts-with test. The
    // system's reason after the colon is left open.
    EXPECT_EQ(missing.error().to_string().rfind("Failed to read " + path->string() + ": ", 0), 0u)
        << missing.error().to_string();

    std::filesystem::create_directories(path->parent_path());
    std::ofstream(*path) << "alpha ssh-ed25519 " << ed_key << "\n";
    auto good = load_local_known_hosts();
    ASSERT_TRUE(good.has_value());
    EXPECT_EQ(good->entries.size(), 1u);

    // \xe9 followed by a newline is Latin-1 and not valid UTF-8. The load fails as a whole,
    // although the bad byte is only in the comment of a line with a good key.
    std::ofstream(*path) << "alpha ssh-ed25519 " << ed_key << " caf\xe9\n";
    auto latin1 = load_local_known_hosts();
    ASSERT_FALSE(latin1.has_value());
    EXPECT_EQ(latin1.error().context().back(), "Failed to read " + path->string());

    std::ofstream(*path) << ""; // empty file: no entries, no error
    EXPECT_TRUE(load_local_known_hosts()->entries.empty());
}

// What "Import Local" may find under the name: none of these blocks or reads without end, and each says why.
TEST(KnownHosts, FilesThatAreNotAKnownHostsFile)
{
    TempDir dir;
    auto fifo = dir.path() / "fifo";
    // Opening a fifo for reading normally blocks until a writer appears, and none comes here.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    auto device = dir.path() / "device";
    // /dev/zero has no end, and it is reached through a link: the type that counts is the
    // target's, while the message names the link.
    std::filesystem::create_symlink("/dev/zero", device);
    auto folder = dir.path() / "folder";
    std::filesystem::create_directory(folder);
    auto large = dir.path() / "large";
    std::ofstream(large).close();
    // Growing a file this way writes no data; the new part reads as zero bytes. One byte over the
    // limit is refused, while the file of exactly the limit must load.
    std::filesystem::resize_file(large, known_hosts_size_limit + 1);
    auto at_limit = dir.path() / "at-limit";
    std::ofstream(at_limit).close();
    std::filesystem::resize_file(at_limit, known_hosts_size_limit);

    struct Case {
        std::filesystem::path path;
        std::string message;
    };
    const Case cases[] = {
        { fifo, fifo.string() + " is not a regular file" },
        { device, device.string() + " is not a regular file" },
        { folder, folder.string() + " is not a regular file" },
        { large, large.string() + " is larger than 16 MiB" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.string());
        auto loaded = load_known_hosts_file(c.path);
        ASSERT_FALSE(loaded.has_value());
        EXPECT_EQ(loaded.error().message(), c.message);
        // The reason is the error's message and the "Failed to read" text is its last context
        // entry, so the two are checked apart.
        EXPECT_EQ(loaded.error().context().back(), "Failed to read " + c.path.string());
    }
    auto whole = load_known_hosts_file(at_limit);
    ASSERT_TRUE(whole.has_value()) << whole.error().to_string();
    EXPECT_TRUE(whole->entries.empty());
}
