#include "sftp_fixture.h"
#include "base/log.h"
#include "base/log_filter.h"
#include "vornhale_core/testing/sshd_fixture.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <algorithm>
#include <atomic>
#include <future>
#include <mutex>
#include <set>
#include <thread>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace vh;
using namespace vh::core;
using namespace vh::core::test;
using namespace vh::core::testing;
namespace fs = std::filesystem;

namespace {

struct Sftp : SftpFixture {
    std::string at(const std::string& name) const { return (remote / name).string(); }
    static void write_local(const fs::path& path, const std::string& text)
    {
        std::ofstream(path, std::ios::binary) << text;
    }
};

} // namespace

TEST_F(Sftp, ListsWithAttributes)
{
    write_local(remote / "a.txt", "hello");
    fs::create_directory(remote / "sub");
    fs::create_symlink("a.txt", remote / "link");
    ::chmod((remote / "a.txt").c_str(), 0640);
    auto listed = expect_response<sftp::Entries>(request(sftp::ListDir { remote.string() }));
    ASSERT_TRUE(listed.has_value()) << listed.error().to_string();
    std::map<std::string, SftpEntry> by_name;
    for (auto& e : listed->entries)
        by_name[e.name] = e;
    EXPECT_FALSE(by_name.contains("."));
    EXPECT_FALSE(by_name.contains(".."));
    ASSERT_TRUE(by_name.contains("a.txt"));
    ASSERT_TRUE(by_name.contains("sub"));
    ASSERT_TRUE(by_name.contains("link"));
    const auto& file = by_name["a.txt"];
    EXPECT_FALSE(file.is_dir);
    EXPECT_EQ(file.size, 5u);
    EXPECT_EQ(file.permissions.value_or(0) & 07777, 0640u);
    EXPECT_EQ(file.uid, ::getuid());
    EXPECT_TRUE(file.modified.has_value());
    EXPECT_EQ(file.owner, sshd.server->user());
    EXPECT_TRUE(file.group.has_value());
    EXPECT_TRUE(by_name["sub"].is_dir);
    EXPECT_EQ(by_name["sub"].size, std::nullopt);
    EXPECT_FALSE(by_name["link"].is_dir); // a listing reports the link itself
}

TEST_F(Sftp, FoldersFilesAndRenames)
{
    ASSERT_TRUE(request(sftp::CreateDir { at("made") }).has_value());
    EXPECT_TRUE(fs::is_directory(remote / "made"));

    Bytes data(100'000);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = uint8_t(i * 7);
    ASSERT_TRUE(request(sftp::WriteFile { at("made/f.bin"), data }).has_value());
    auto read = expect_response<sftp::FileBytes>(request(sftp::ReadFile { at("made/f.bin"), 1 << 20 }));
    ASSERT_TRUE(read.has_value()) << read.error().to_string();
    EXPECT_EQ(read->bytes, data);

    // Saving empty data truncates.
    ASSERT_TRUE(request(sftp::WriteFile { at("made/f.bin"), {} }).has_value());
    EXPECT_EQ(fs::file_size(remote / "made/f.bin"), 0u);

    // An exclusive create never touches a file that is there; a fresh name gets an empty file.
    write_local(remote / "made/taken", "keep me");
    auto clash = request(sftp::WriteFile { at("made/taken"), {}, true });
    ASSERT_FALSE(clash.has_value());
    EXPECT_EQ(clash.error().message(), "A file with that name already exists.");
    EXPECT_EQ(read_file(remote / "made/taken"), "keep me");
    ASSERT_TRUE(request(sftp::WriteFile { at("made/new"), {}, true }).has_value());
    EXPECT_EQ(fs::file_size(remote / "made/new"), 0u);

    ASSERT_TRUE(request(sftp::Rename { at("made/f.bin"), at("made/g.bin") }).has_value());
    EXPECT_FALSE(fs::exists(remote / "made/f.bin"));
    EXPECT_TRUE(fs::exists(remote / "made/g.bin"));
    // The protocol's plain rename never replaces an entry.
    auto onto = request(sftp::Rename { at("made/g.bin"), at("made/taken") });
    ASSERT_FALSE(onto.has_value());
    EXPECT_EQ(read_file(remote / "made/taken"), "keep me");
    EXPECT_TRUE(fs::exists(remote / "made/g.bin"));
    ASSERT_TRUE(request(sftp::RemoveFile { at("made/g.bin") }).has_value());
    EXPECT_FALSE(fs::exists(remote / "made/g.bin"));

    auto real = expect_response<sftp::Path>(request(sftp::Canonicalize { at("made/../made/.") }));
    ASSERT_TRUE(real.has_value());
    EXPECT_EQ(real->path, fs::canonical(remote / "made").string());
}

TEST_F(Sftp, PosixRenameReplacesAnExistingFileInOneStep)
{
    write_local(remote / "new", "new text");
    write_local(remote / "old", "old text");
    struct stat made {};
    ASSERT_EQ(::stat((remote / "new").c_str(), &made), 0);
    ASSERT_TRUE(request(sftp::Rename { at("new"), at("old"), true }).has_value());
    EXPECT_FALSE(fs::exists(remote / "new"));
    EXPECT_EQ(read_file(remote / "old"), "new text");
    // The very file took the name: nothing was copied over the old one.
    struct stat now {};
    ASSERT_EQ(::stat((remote / "old").c_str(), &now), 0);
    EXPECT_EQ(now.st_ino, made.st_ino);

    auto missing = request(sftp::Rename { at("gone"), at("old"), true });
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(read_file(remote / "old"), "new text");
}

TEST_F(Sftp, RemoveDirIsRecursiveAndLeavesLinkedFoldersAlone)
{
    fs::create_directories(remote / "tree/a/b");
    write_local(remote / "tree/a/b/f", "x");
    write_local(remote / "tree/top", "y");
    fs::create_directory(remote / "outside");
    write_local(remote / "outside/keep", "z");
    fs::create_directory_symlink(remote / "outside", remote / "tree/a/to_outside");
    ASSERT_TRUE(request(sftp::RemoveDir { at("tree") }).has_value());
    EXPECT_FALSE(fs::exists(remote / "tree"));
    EXPECT_TRUE(fs::exists(remote / "outside/keep"));

    for (const char* path : { "", "/" }) {
        SCOPED_TRACE(path);
        auto refused = request(sftp::RemoveDir { path });
        ASSERT_FALSE(refused.has_value());
        EXPECT_EQ(refused.error().message(), "This folder cannot be deleted.");
    }
}

TEST_F(Sftp, ReadFileLimits)
{
    write_local(remote / "exact", std::string(4096, 'e'));
    write_local(remote / "over", std::string(4097, 'o'));
    fs::create_directory(remote / "dir");
    struct Case {
        const char* name;
        uint64_t max;
        const char* error; // nullptr: read
    };
    const Case cases[] = {
        { "exact", 4096, nullptr },
        { "over", 4096, "This file is too large to edit." },
        { "dir", 4096, "Can't edit a folder." },
        { "missing", 4096, "No such file" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto reply = expect_response<sftp::FileBytes>(request(sftp::ReadFile { at(c.name), c.max }));
        if (!c.error) {
            ASSERT_TRUE(reply.has_value()) << reply.error().to_string();
            EXPECT_EQ(reply->bytes.size(), c.max);
        } else {
            ASSERT_FALSE(reply.has_value());
            EXPECT_EQ(reply.error().message(), c.error);
        }
    }
}

TEST_F(Sftp, SetAttributes)
{
    write_local(remote / "f", "x");
    ::chmod((remote / "f").c_str(), 0644);
    ASSERT_TRUE(request(sftp::SetAttributes { at("f"), 0600u, std::nullopt, std::nullopt }).has_value());
    struct stat st {};
    ASSERT_EQ(::stat((remote / "f").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);

    // Owner alone: the group is filled in from the file, so it stays.
    ASSERT_TRUE(request(sftp::SetAttributes { at("f"), std::nullopt, ::getuid(), std::nullopt }).has_value());
    ASSERT_EQ(::stat((remote / "f").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, ::getuid());
    EXPECT_EQ(st.st_gid, ::getgid());
    EXPECT_EQ(st.st_mode & 07777, 0600u);

    auto missing = request(sftp::SetAttributes { at("nope"), 0600u, std::nullopt, std::nullopt });
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().message(), "No such file");
}

TEST_F(Sftp, ServerErrorsAreRepliedAndTheChannelStaysUsable)
{
    write_local(remote / "file", "x");
    fs::create_directory(remote / "full");
    write_local(remote / "full/x", "x");
    struct Case {
        const char* name;
        SftpRequest request;
    };
    const Case cases[] = {
        { "list missing", sftp::ListDir { at("missing") } },
        { "mkdir existing", sftp::CreateDir { at("file") } },
        { "rename missing", sftp::Rename { at("missing"), at("other") } },
        { "remove missing", sftp::RemoveFile { at("missing") } },
        { "write into missing folder", sftp::WriteFile { at("missing/f"), to_bytes("x") } },
        { "remove a folder as a file", sftp::RemoveFile { at("full") } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto reply = request(c.request);
        ASSERT_FALSE(reply.has_value());
        EXPECT_FALSE(reply.error().message().empty());
    }
    EXPECT_TRUE(request(sftp::Canonicalize { "." }).has_value());
}

namespace {

// OpenSSH in front of an SFTP server that answers the version handshake and then never another request; shells
// and remote commands work as usual.
std::unique_ptr<SshdServer> start_silent_sftp_sshd(const TempDir& dir)
{
    auto server = start_sshd_with_sftp_command(dir.path(), "head -c 9 >/dev/null\n"
                                                           "printf '\\000\\000\\000\\005\\002\\000\\000\\000\\003'\n"
                                                           "exec cat >/dev/null");
    EXPECT_TRUE(server.has_value()) << server.error().to_string();
    return server.has_value() ? std::move(*server) : nullptr;
}

std::future<Result<SftpResponse>> stat_later(const SshSessionHandle& handle)
{
    return std::async(std::launch::async,
                      [handle] { return sftp_request_blocking(handle, SftpRequest(sftp::Canonicalize { "/" })); });
}

bool ready(std::future<Result<SftpResponse>>& reply) { return reply.wait_for(0s) == std::future_status::ready; }

} // namespace

// An SFTP server that never answers holds neither the session nor its other commands: remote commands, typed
// input and a second request are served while a request waits, each request ends with a time-out error, and a
// Close ends the session at once.
TEST(SftpSilentServer, RequestsTimeOutAndNeverHoldTheSession)
{
    TempDir dir;
    auto server = start_silent_sftp_sshd(dir);
    ASSERT_TRUE(server);
    auto key = make_client_key(dir.path(), "ed25519");
    ASSERT_TRUE(key.has_value());
    ASSERT_TRUE(server->authorize(*key).has_value());

    for (bool interactive : { false, true }) {
        SCOPED_TRACE(interactive ? "terminal session" : "SFTP session");
        auto config = server->session_config(*key);
        config.interactive = interactive;
        // Far longer than serving the other commands takes, so they are seen to be served while it waits.
        config.sftp_reply_timeout = 15s;
        auto handle = start_ssh_session(std::move(config), nullptr);
        auto first_exec = exec_with_stdin(handle, "true").wait_for(30s);
        ASSERT_TRUE(first_exec && first_exec->has_value());

        auto first = stat_later(handle);
        std::this_thread::sleep_for(200ms);
        auto alive = exec_with_stdin(handle, "echo alive").wait_for(30s);
        ASSERT_TRUE(alive && alive->has_value());
        EXPECT_EQ(to_text((*alive)->stdout_bytes), "alive\n");
        EXPECT_FALSE(ready(first));
        auto last = std::move(first);
        if (interactive) {
            handle.commands.send(cmd::Data { to_bytes("echo typed-$((1+1))\n") });
            std::string output;
            while (output.find("typed-2") == std::string::npos) {
                auto event = next_event(handle, 20s);
                ASSERT_TRUE(event);
                if (auto* o = std::get_if<SshOutput>(&*event))
                    output += to_text(o->bytes);
            }
            EXPECT_FALSE(ready(last));
        } else {
            // Both requests, the second served on a channel of its own while the first waits, run out of time.
            auto second = stat_later(handle);
            for (auto* reply : { &last, &second }) {
                auto got = reply->get();
                ASSERT_FALSE(got.has_value());
                EXPECT_EQ(got.error().message(), sftp_text::no_answer);
                EXPECT_EQ(got.error().kind(), ErrorKind::Timeout);
            }
            last = stat_later(handle);
            std::this_thread::sleep_for(300ms);
            EXPECT_FALSE(ready(last));
        }

        // Close ends the session while a request waits.
        handle.commands.send(cmd::Close {});
        auto events = drain_until_closed(handle, 5s);
        ASSERT_TRUE(close_reason(events));
        EXPECT_EQ(close_reason(events)->kind, CloseReason::Kind::Requested);
        auto cut = last.get();
        ASSERT_FALSE(cut.has_value());
        EXPECT_EQ(cut.error().message(), session_text::disconnected_before_sftp);
    }
}

namespace {

// OpenSSH's own SFTP server, which the test can hold (SIGSTOP) as a server that stopped answering, uploading a
// 1 GiB file of zeros: more than the server's window takes, so the upload keeps waiting for room in it. The log
// lines of the SFTP engine are kept with the time since the upload began.
struct HeldSftpUpload {
    TempDir dir;
    std::filesystem::path pid_file = dir.path() / "sftp.pid";
    std::unique_ptr<SshdServer> server;
    SshSessionHandle handle;
    std::mutex lock;
    std::vector<std::pair<std::string, long>> lines;
    std::vector<StrandedFile> stranded;
    std::chrono::steady_clock::time_point began = std::chrono::steady_clock::now();

    bool start()
    {
        auto started = start_sshd_with_sftp_command(
            dir.path(), "echo $$ > " + pid_file.string() + "\nexec /usr/lib/openssh/sftp-server");
        EXPECT_TRUE(started.has_value()) << started.error().to_string();
        if (!started.has_value())
            return false;
        server = std::move(*started);
        auto key = make_client_key(dir.path(), "ed25519");
        if (!key.has_value() || !server->authorize(*key).has_value())
            return false;
        log::set_filter(log::Filter(log::Level::Info));
        log::set_sink([this](log::Level, std::string_view target, std::string_view message) {
            if (target != "vornhale_core::sftp")
                return;
            long since = long(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began)
                                  .count());
            std::lock_guard hold(lock);
            lines.emplace_back(message, since);
        });
        auto config = server->session_config(*key);
        EXPECT_EQ(config.sftp_reply_timeout, default_sftp_reply_timeout);
        handle = start_ssh_session(std::move(config), nullptr);
        return true;
    }
    ~HeldSftpUpload()
    {
        if (pid_t pid = server_pid(); pid > 0)
            ::kill(pid, SIGKILL);
        log::set_sink(nullptr);
        log::set_filter(log::Filter());
    }

    pid_t server_pid() const
    {
        pid_t pid = 0;
        std::ifstream(pid_file) >> pid;
        return pid;
    }
    void hold() const
    {
        pid_t pid = server_pid();
        ASSERT_GT(pid, 0);
        ::kill(pid, SIGSTOP);
    }

    // `on_progress` runs on the session thread with each count of bytes the server confirmed.
    std::future<SftpReply> upload(sftp::Upload request, std::function<void(uint64_t)> on_progress)
    {
        const auto local = dir.path() / "big";
        std::ofstream(local, std::ios::binary).close();
        fs::resize_file(local, uint64_t { 1 } << 30);
        request.local_path = local.string();
        request.remote_path = remote_path();
        request.progress = std::make_shared<std::function<void(uint64_t, uint64_t)>>(
            [on_progress = std::move(on_progress)](uint64_t done, uint64_t) { on_progress(done); });
        request.stranded = std::make_shared<std::function<void(const StrandedFile&)>>([this](const StrandedFile& file) {
            std::lock_guard hold(lock);
            stranded.push_back(file);
        });
        return std::async(std::launch::async, [this, request = std::move(request)]() mutable {
            return sftp_request_blocking(handle, SftpRequest(std::move(request)));
        });
    }
    std::string remote_path() const { return (server->home() / "big").string(); }

    // The upload's hidden temporaries left on the server.
    std::set<std::string> temporaries() const
    {
        std::set<std::string> found;
        for (const auto& entry : fs::directory_iterator(server->home()))
            if (entry.path().filename().string().starts_with(".big."))
                found.insert(entry.path().string());
        return found;
    }
    std::set<std::string> stranded_paths()
    {
        std::lock_guard hold(lock);
        std::set<std::string> paths;
        for (const auto& file : stranded)
            paths.insert(file.path);
        return paths;
    }
    // The lines that report a wait given up on, with how long each says it waited.
    std::vector<std::pair<long, long>> give_ups()
    {
        std::lock_guard hold(lock);
        std::vector<std::pair<long, long>> found;
        for (const auto& [line, since] : lines) {
            if (!line.starts_with("no answer from the SFTP server for "))
                continue;
            found.emplace_back(std::stol(line.substr(std::string_view("no answer from the SFTP server for ").size())),
                               since);
        }
        return found;
    }
};

} // namespace

// A Close while the upload waits for room in the window of a server that stopped answering cuts the request it
// was sending part-way. That channel is never written to again: the server would read the clean-up's requests as
// the rest of the cut one. Its temporary is not removed but recorded, and the session closes at once.
TEST(SftpHeldServer, ACloseThatCutsARequestWritesNothingMoreOnItsChannel)
{
    HeldSftpUpload held;
    ASSERT_TRUE(held.start());
    std::atomic<uint64_t> moved { 0 };
    auto reply = held.upload(sftp::Upload {}, [&](uint64_t done) { moved = done; });
    while (moved.load() == 0 && reply.wait_for(1ms) != std::future_status::ready) {
    }
    held.hold();
    const auto close_sent = std::chrono::steady_clock::now();
    held.handle.commands.send(cmd::Close {});
    auto got = reply.get();
    auto events = drain_until_closed(held.handle, 60s);
    const auto close_took = std::chrono::steady_clock::now() - close_sent;

    EXPECT_FALSE(got.has_value());
    ASSERT_TRUE(close_reason(events));
    EXPECT_EQ(close_reason(events)->kind, CloseReason::Kind::Requested);
    EXPECT_LT(close_took, default_sftp_reply_timeout / 3);
    // Nothing was sent after the cut, so nothing waited on the channel for room or for a reply.
    EXPECT_EQ(held.give_ups(), (std::vector<std::pair<long, long>> {}));
    {
        std::lock_guard hold(held.lock);
        EXPECT_TRUE(std::any_of(held.lines.begin(), held.lines.end(), [](const auto& line) {
            return line.first.starts_with("an SFTP request was cut off");
        })) << "the Close did not cut a request";
    }
    auto left = held.temporaries();
    EXPECT_EQ(left.size(), 1u);
    EXPECT_EQ(held.stranded_paths(), left);
}

// A clean-up already waiting on a server that stopped answering when the session is asked to close (a cancel,
// then a switch of account) gives up a short while after the Close, as one the Close started does, instead of
// waiting out the whole reply limit; its line says how long it waited. What it could not remove is recorded.
TEST(SftpHeldServer, ACleanUpAlreadyWaitingGivesUpShortlyAfterTheClose)
{
    HeldSftpUpload held;
    ASSERT_TRUE(held.start());
    auto cancel = make_cancel_flag();
    std::promise<void> cancelled;
    bool once = false;
    sftp::Upload request;
    request.cancel = cancel;
    // The first confirmed bytes hold the server and cancel: the upload stops before its next request and its
    // clean-up waits on the held server.
    auto reply = held.upload(std::move(request), [&](uint64_t done) {
        if (done == 0 || once)
            return;
        once = true;
        held.hold();
        cancel->store(true);
        cancelled.set_value();
    });
    ASSERT_EQ(cancelled.get_future().wait_for(60s), std::future_status::ready);
    // The Close comes while the clean-up waits; how long after does not change what is checked.
    std::this_thread::sleep_for(2s);
    const auto close_sent = std::chrono::steady_clock::now();
    held.handle.commands.send(cmd::Close {});
    auto got = reply.get();
    auto events = drain_until_closed(held.handle, 60s);
    const auto close_took = std::chrono::steady_clock::now() - close_sent;

    // The Close was seen during the clean-up: the session ended before the upload's reply was sent.
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().message(), session_text::disconnected_before_sftp);
    ASSERT_TRUE(close_reason(events));
    EXPECT_EQ(close_reason(events)->kind, CloseReason::Kind::Requested);
    EXPECT_LT(close_took, default_sftp_reply_timeout / 3);
    auto gave_up = held.give_ups();
    ASSERT_FALSE(gave_up.empty());
    for (const auto& [waited, since] : gave_up) {
        EXPECT_GE(waited, 0);
        EXPECT_LE(waited, since);
        EXPECT_LT(waited, default_sftp_reply_timeout.count() / 3);
    }
    auto left = held.temporaries();
    EXPECT_EQ(left.size(), 1u);
    EXPECT_EQ(held.stranded_paths(), left);
}

namespace {

// OpenSSH in front of an SFTP server that answers the version handshake, never another request, and sends a
// stray status (to an id no request has) every `interval_seconds`.
std::unique_ptr<SshdServer> start_trickling_sftp_sshd(const TempDir& dir, int interval_seconds)
{
    auto fake = dir.path() / "trickle.py";
    std::ofstream(fake) << "import os, select, struct, time\n"
                           "got = b''\n"
                           "while len(got) < 9:\n"
                           "    more = os.read(0, 9 - len(got))\n"
                           "    if not more: raise SystemExit\n"
                           "    got += more\n"
                           "os.write(1, struct.pack('>IBI', 5, 2, 3))\n"
                           "interval = " << interval_seconds << "\n"
                           "due = time.monotonic() + interval\n"
                           "while True:\n"
                           "    ready, _, _ = select.select([0], [], [], max(0, due - time.monotonic()))\n"
                           "    if ready and not os.read(0, 65536): break\n"
                           "    if time.monotonic() >= due:\n"
                           "        body = struct.pack('>BIIII', 101, 0x7fffffff, 4, 0, 0)\n"
                           "        os.write(1, struct.pack('>I', len(body)) + body)\n"
                           "        due += interval\n";
    auto server = start_sshd_with_sftp_command(dir.path(), "exec python3 " + fake.string());
    EXPECT_TRUE(server.has_value()) << server.error().to_string();
    return server.has_value() ? std::move(*server) : nullptr;
}

} // namespace

// Stray packets every 5 s do not keep a request waiting: its limit runs from its own send.
TEST(SftpSilentServer, AServerTricklingStrayPacketsStillTimesARequestOut)
{
    TempDir dir;
    auto server = start_trickling_sftp_sshd(dir, 5);
    ASSERT_TRUE(server);
    auto key = make_client_key(dir.path(), "ed25519");
    ASSERT_TRUE(key.has_value());
    ASSERT_TRUE(server->authorize(*key).has_value());
    auto config = server->session_config(*key);
    config.sftp_reply_timeout = 8s;
    auto handle = start_ssh_session(std::move(config), nullptr);
    auto started = std::chrono::steady_clock::now();
    auto reply = stat_later(handle);
    bool answered = reply.wait_for(30s) == std::future_status::ready;
    auto waited = std::chrono::steady_clock::now() - started;
    handle.commands.send(cmd::Close {});
    (void)drain_until_closed(handle, 5s);
    ASSERT_TRUE(answered) << "the request never timed out";
    auto got = reply.get();
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().message(), sftp_text::no_answer);
    EXPECT_LT(waited, 20s);
}
