/*
 * Runs real `sh` children on pseudo-terminals and checks what the terminal side sees of them:
 * output, size, exit status, open descriptors, the job in front and its folder. A test usually
 * spawns a script, waits with read_until() for a marker the script prints, then acts or checks, so
 * the markers rather than sleeps keep the test and the child in step. Scripts that stop at `read`
 * stay alive until the test writes a newline. The last test covers the Waker alone, with no child.
 */
#include "platform/pty/pty.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <set>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

using namespace vh::platform;

namespace {

// Reads until `needle` shows up, the terminal closes or the time runs out; returns everything read.
std::string read_until(Pty& pty, std::string_view needle, std::chrono::milliseconds limit = std::chrono::seconds(10))
{
    std::string out;
    auto deadline = std::chrono::steady_clock::now() + limit;
    std::byte buf[4096];
    while (std::chrono::steady_clock::now() < deadline) {
        // The search covers everything gathered so far, so a needle split over two reads is still
        // found. An empty needle never matches: reading then goes on until the terminal closes or
        // the time is up.
        if (!needle.empty() && out.find(needle) != std::string::npos)
            break;
        // Waits in slices of 50 ms so the deadline is looked at again even when the child is
        // silent. The result of poll is not needed, since a read that brings neither data nor a
        // close just starts another turn.
        pollfd fd { pty.master_fd(), POLLIN, 0 };
        ::poll(&fd, 1, 50);
        auto r = pty.read(buf);
        if (!r.has_value())
            break;
        if (r->status == PtyRead::Data)
            out.append(reinterpret_cast<const char*>(buf), r->count);
        else if (r->status == PtyRead::Closed)
            break;
    }
    // Text behind the needle that came in the same read is returned too, and a later call will not
    // see it again.
    return out;
}

PtySpawnOptions sh(std::string script)
{
    PtySpawnOptions o;
    o.program = "sh";
    o.arguments = { "-c", std::move(script) };
    o.environment = { { "PATH", "/usr/bin:/bin" }, { "TERM", "xterm-256color" } };
    return o;
}

// A write may take fewer bytes than offered, so the rest is offered again. ASSERT_TRUE needs a
// void function and leaves just this helper; the calling test goes on.
void write_all(Pty& pty, std::string_view text)
{
    auto bytes = std::as_bytes(std::span(text.data(), text.size()));
    while (!bytes.empty()) {
        auto n = pty.write(bytes);
        ASSERT_TRUE(n.has_value());
        bytes = bytes.subspan(*n);
    }
}

} // namespace

TEST(Pty, RunsChildWithArgumentsEnvironmentFolderAndSize)
{
    // "done" is printed last, so once it is seen the bracketed text is complete. `stty size`
    // prints rows before columns: 33 and 101 give "33 101".
    auto o = sh("printf '[%s|%s|%s]' \"$TERM\" \"$(pwd)\" \"$(stty size)\"; echo; echo done");
    o.working_directory = "/usr";
    o.environment.push_back({ "TERM", "dumb" }); // the first of two equal names wins
    o.size = { .rows = 33, .columns = 101, .cell_width = 9, .cell_height = 18 };
    auto pty = Pty::spawn(o);
    ASSERT_TRUE(pty.has_value()) << pty.error().to_string();
    EXPECT_GT(pty->pid(), 0u);
    std::string out = read_until(*pty, "done");
    EXPECT_NE(out.find("[xterm-256color|/usr|33 101]"), std::string::npos) << out;
}

TEST(Pty, ChildHoldsOnlyItsTerminal)
{
    // Descriptors opened without close-on-exec, as libcurl opens its sockets.
    int leaked_file = ::open("/dev/null", O_RDONLY);
    int leaked_socket = ::socket(AF_INET, SOCK_STREAM, 0);
    // Numbers 0 to 2 are where the child's terminal goes; a descriptor leaked there would be
    // replaced and the leak would stay hidden.
    ASSERT_GE(leaked_file, 3);
    ASSERT_GE(leaked_socket, 3);
    auto pty = Pty::spawn(sh("echo ready; read line"));
    ::close(leaked_file);
    ::close(leaked_socket);
    ASSERT_TRUE(pty.has_value()) << pty.error().to_string();
    // "ready" comes from the running shell, so the exec is over and the descriptors listed below
    // are the ones it kept.
    ASSERT_NE(read_until(*pty, "ready").find("ready"), std::string::npos);

    std::set<std::string> held;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pty->pid()) + "/fd", ec)) {
        auto target = std::filesystem::read_symlink(entry.path(), ec).string();
        // Terminal targets are shortened because the number under /dev/pts varies. A leak would
        // show as an extra element such as "3=/dev/null".
        held.insert(entry.path().filename().string() + (target.starts_with("/dev/pts/") ? "=pty" : "=" + target));
    }
    ASSERT_FALSE(ec) << ec.message();
    EXPECT_EQ(held, (std::set<std::string> { "0=pty", "1=pty", "2=pty" }));
    write_all(*pty, "\n");
}

TEST(Pty, ResizeReachesTheChild)
{
    auto pty = Pty::spawn(sh("read line; stty size; read line; stty size; echo end"));
    ASSERT_TRUE(pty.has_value());
    // The child runs `stty` after its `read` returns, so resizing before the newline is written
    // guarantees that the new size is the one printed.
    ASSERT_TRUE(pty->resize({ .rows = 40, .columns = 120 }).has_value());
    write_all(*pty, "x\n");
    EXPECT_NE(read_until(*pty, "40 120").find("40 120"), std::string::npos);
    ASSERT_TRUE(pty->resize({ .rows = 10, .columns = 20, .cell_width = 8, .cell_height = 16 }).has_value());
    write_all(*pty, "y\n");
    // Waits for "end", which follows the second `stty`, so the size has been printed in full by
    // then.
    EXPECT_NE(read_until(*pty, "end").find("10 20"), std::string::npos);
}

TEST(Pty, ExitIsSeenOnTheWatcherAndOutputDrains)
{
    auto pty = Pty::spawn(sh("printf 'last words'; exit 7"));
    ASSERT_TRUE(pty.has_value());
    ASSERT_GE(pty->exit_fd(), 0);
    pollfd fd { pty->exit_fd(), POLLIN, 0 };
    ASSERT_EQ(::poll(&fd, 1, 10000), 1);
    auto status = pty->poll_exit();
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, 7);
    EXPECT_EQ(pty->poll_exit(), 7); // reported again, not lost
    // The output written before the exit is still there to read.
    EXPECT_NE(read_until(*pty, "last words").find("last words"), std::string::npos);
}

TEST(Pty, KilledChildReportsSignalStatus)
{
    auto pty = Pty::spawn(sh("kill -TERM $$"));
    ASSERT_TRUE(pty.has_value());
    pollfd fd { pty->exit_fd(), POLLIN, 0 };
    ASSERT_EQ(::poll(&fd, 1, 10000), 1);
    // A death by signal is reported the way shells do it, 128 plus the signal number: SIGTERM is
    // 15, which gives 143. `$$` makes the shell kill itself.
    EXPECT_EQ(pty->poll_exit(), 128 + 15);
}

TEST(Pty, StartFailuresAreErrors)
{
    struct Case {
        const char* name;
        PtySpawnOptions options;
    };
    PtySpawnOptions missing;
    missing.program = "no-such-program-vornhale";
    PtySpawnOptions missing_path;
    missing_path.program = "/nonexistent/bin/sh";
    // The program itself is fine here, so the folder alone makes the start fail.
    auto bad_dir = sh("true");
    bad_dir.working_directory = "/nonexistent-folder";
    PtySpawnOptions not_exec;
    not_exec.program = "/etc/hostname";
    Case cases[] = { { "not on PATH", missing }, { "missing path", missing_path }, { "bad folder", bad_dir },
                     { "not executable", not_exec } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto pty = Pty::spawn(c.options);
        ASSERT_FALSE(pty.has_value());
        EXPECT_NE(pty.error().to_string().find("failed to start"), std::string::npos) << pty.error().to_string();
    }
}

TEST(Pty, DroppingHangsUpAStubbornChild)
{
    uint32_t pid = 0;
    {
        auto pty = Pty::spawn(sh("trap '' HUP; echo ready; while :; do sleep 1; done"));
        ASSERT_TRUE(pty.has_value());
        pid = pty->pid();
        // The trap must be in place before the terminal is dropped, or a plain hangup would end
        // the child and prove nothing.
        read_until(*pty, "ready");
    }
    // Reaped: the pid no longer names a process of ours.
    EXPECT_NE(::kill(static_cast<pid_t>(pid), 0), 0);
}

// The job in front and its folder, as a link under the pointer is resolved: the shell at its prompt after a `cd`,
// then a job of its own group in another folder; a removed folder and a dropped terminal answer nothing.
TEST(Pty, ForegroundGroupAndItsFolder)
{
    char tmpl[] = "/tmp/vh-pty-cwd-XXXXXX";
    // mkdtemp fills in the X's, so it needs a writable array. The path is made canonical to
    // compare equal to the resolved folder reported later.
    std::filesystem::path gone = std::filesystem::canonical(::mkdtemp(tmpl));
    // `set -m` turns on job control, which puts the parenthesised subshell in a process group of
    // its own. Its `cd /` does not move the outer shell.
    auto options = sh("set -m; cd /usr; echo one; read a; (cd /; echo two; read b); cd " + gone.string()
                      + "; echo three; read c");
    // Declared outside the block so that it outlives the terminal and can be asked once more after
    // the drop.
    PtyForeground query;
    {
        auto pty = Pty::spawn(options);
        ASSERT_TRUE(pty.has_value()) << pty.error().to_string();
        query = pty->foreground();
        ASSERT_NE(read_until(*pty, "one").find("one"), std::string::npos);
        EXPECT_EQ(query.process_group(), pty->pid());
        EXPECT_EQ(process_working_directory(pty->pid()), std::filesystem::path("/usr"));

        write_all(*pty, "\n");
        ASSERT_NE(read_until(*pty, "two").find("two"), std::string::npos);
        // The same query object now gives another group: it looks up the job in front at the time
        // of the call.
        auto job = query.process_group();
        ASSERT_TRUE(job.has_value());
        EXPECT_NE(*job, pty->pid());
        EXPECT_EQ(process_working_directory(*job), std::filesystem::path("/"));
        EXPECT_EQ(process_working_directory(pty->pid()), std::filesystem::path("/usr"));

        write_all(*pty, "\n");
        ASSERT_NE(read_until(*pty, "three").find("three"), std::string::npos);
        EXPECT_EQ(process_working_directory(pty->pid()), gone);
        std::filesystem::remove(gone);
        EXPECT_EQ(process_working_directory(pty->pid()), std::nullopt);
        write_all(*pty, "\n");
    }
    EXPECT_EQ(query.process_group(), std::nullopt);
    EXPECT_EQ(PtyForeground {}.process_group(), std::nullopt);
}

TEST(Waker, WakesAPollAndDrains)
{
    auto waker = Waker::create();
    ASSERT_TRUE(waker.has_value());
    pollfd fd { waker->fd(), POLLIN, 0 };
    EXPECT_EQ(::poll(&fd, 1, 0), 0);
    waker->wake();
    waker->wake();
    // Two wakes before a drain count as one: a single drain() makes the descriptor quiet again.
    EXPECT_EQ(::poll(&fd, 1, 0), 1);
    waker->drain();
    EXPECT_EQ(::poll(&fd, 1, 0), 0);
}
