/*
 * Drives SFTP transfers, saves and renames through a session and checks what is on disk after
 * success, refusal, cancellation and a lost connection. Tests on the Transfer fixture send
 * requests to a server whose `remote` folder they also reach directly, so both sides are compared
 * through the file system. Other tests use a scripted server that can send made-up listings and
 * replies, or put a Relay between session and server so that the connection can be cut at a chosen
 * moment. Requests block their caller, so a test that acts in the middle of one uses its progress
 * callback or runs it on a worker thread, and joins that thread before asserting on the reply.
 */
#include "sftp_fixture.h"
#include "vornhale_core/ssh/local_files.h"
#include "vornhale_core/ssh/sftp_dispatcher.h"
#include "vornhale_core/testing/scripted_server.h"
#include "vornhale_core/testing/sshd_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace vh;
using namespace vh::core;
using namespace vh::core::test;
using namespace vh::core::testing;
namespace fs = std::filesystem;

namespace {

// Equal arguments give equal files. The i * 131 part alone repeats every 256 bytes; adding i >> 9
// raises the values by one for each further 512 bytes, so neighbouring blocks that were swapped
// show up in a comparison. With seed 1, byte 0 is 1, byte 1 is 132, byte 2 is 7 (263 - 256) and
// byte 512 is 2.
void write_file(const fs::path& path, size_t size, uint8_t seed)
{
    std::string data(size, '\0');
    for (size_t i = 0; i < size; ++i)
        data[i] = char(uint8_t(i * 131 + seed + (i >> 9)));
    // The unnamed stream is closed at the end of this statement, so the whole file is on disk when
    // the function returns.
    std::ofstream(path, std::ios::binary) << data;
}

// Every regular file under `root` by its relative path, with its content.
std::map<std::string, std::string> tree_of(const fs::path& root)
{
    std::map<std::string, std::string> files;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        auto rel = fs::relative(it->path(), root).string();
        // Folders are entered under a marker instead of content, so that two trees which differ
        // only in an empty folder do not compare equal.
        files[rel] = it->is_directory() ? std::string("<dir>") : read_file(it->path());
    }
    return files;
}

// Records progress calls; thread-safe as the engine requires.
struct ProgressLog {
    // The callback points back at this object, so the log has to outlive the request that reports
    // to it.
    std::mutex mutex;
    std::vector<std::pair<uint64_t, uint64_t>> calls;
    ProgressCallback callback()
    {
        return std::make_shared<std::function<void(uint64_t, uint64_t)>>([this](uint64_t done, uint64_t total) {
            std::lock_guard lock(mutex);
            calls.emplace_back(done, total);
        });
    }
};

// Hidden names are included, which is how a leftover temporary shows up in the comparisons. The
// result is a set because a folder is listed in no particular order.
std::set<std::string> names_in(const fs::path& folder)
{
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.insert(e.path().filename().string());
    return names;
}

struct Transfer : SftpFixture {
    // A tree with an empty folder, a nested file larger than one request, and an empty file.
    void make_tree(const fs::path& root)
    {
        fs::create_directories(root / "a/b");
        fs::create_directory(root / "empty");
        // The sizes add up to 701,000 bytes, the total UploadAndDownloadTreesWithProgress expects;
        // the folders and the empty file add nothing to it.
        write_file(root / "top.bin", 1000, 1);
        write_file(root / "a/b/big.bin", 700'000, 2);
        write_file(root / "a/zero", 0, 3);
    }

    // A new folder for each test, as GoogleTest builds a new fixture object for each one.
    TempDir local;
};

// Checks the reports of a finished transfer: the first is (0, total), the last (total, total), the
// done count never falls and the total never changes. It reads the calls without taking the mutex,
// so use it only after the request has returned.
void expect_progress(const ProgressLog& log, uint64_t total)
{
    // Needed before front() and back(), which may not be called on an empty vector. A fatal
    // failure leaves this helper only, not the test that called it.
    ASSERT_FALSE(log.calls.empty());
    EXPECT_EQ(log.calls.front(), std::make_pair(uint64_t { 0 }, total));
    EXPECT_EQ(log.calls.back(), std::make_pair(total, total));
    for (size_t i = 1; i < log.calls.size(); ++i) {
        EXPECT_LE(log.calls[i - 1].first, log.calls[i].first);
        EXPECT_EQ(log.calls[i].second, total);
    }
}

} // namespace

// The one size walk that uploads and local copies measure with: every file once, links followed, a loop counted
// once; a FIFO, a missing path or a set cancel flag fail the whole walk instead of giving a partial sum.
TEST(LocalTotalSize, SumsTheTreeOrFailsWhole)
{
    // The process id keeps test processes that run at the same time out of each other's folder.
    // Whatever an earlier process with the same id left there is removed first.
    fs::path root = fs::temp_directory_path() / ("vh-total-size-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "a" / "b");
    auto put = [](const fs::path& p, size_t n) { std::ofstream(p, std::ios::binary) << std::string(n, 'x'); };
    put(root / "one", 10);
    put(root / "a" / "two", 200);
    put(root / "a" / "b" / "three", 3000);
    // `loop` leads from two levels down back to the root, and `one-again` is a second way to reach
    // the file `one`.
    fs::create_directory_symlink(root, root / "a" / "b" / "loop");
    fs::create_symlink(root / "one", root / "a" / "one-again");

    auto total = local_total_size(root.string(), make_cancel_flag());
    ASSERT_TRUE(total.has_value()) << total.error().to_string();
    // The last 10 is `one` counted again through `one-again`: a link to a file counts like a file.
    // The folder link `loop` adds nothing, since the root has been visited already.
    EXPECT_EQ(*total, 10u + 200 + 3000 + 10);
    EXPECT_EQ(*local_total_size((root / "one").string(), nullptr), 10u);
    // `three` gives 3000, then `loop` leads to the root with `one` (10), `two` (200) and
    // `one-again` (10). There b turns up a second time and is skipped, which leaves 3220.
    EXPECT_EQ(*local_total_size((root / "a" / "b").string(), nullptr), 3220u) << "through the link to the root, b once";

    CancelFlag cancel = make_cancel_flag();
    cancel->store(true);
    auto cancelled = local_total_size(root.string(), cancel);
    ASSERT_FALSE(cancelled.has_value());
    EXPECT_EQ(cancelled.error().message(), "cancelled");

    auto missing = local_total_size((root / "gone").string(), nullptr);
    ASSERT_FALSE(missing.has_value());
    EXPECT_NE(missing.error().message().find((root / "gone").string()), std::string::npos);

    // Made last, because from here on a walk from the root fails.
    ASSERT_EQ(::mkfifo((root / "a" / "pipe").c_str(), 0600), 0);
    auto with_fifo = local_total_size(root.string(), nullptr);
    ASSERT_FALSE(with_fifo.has_value());
    EXPECT_EQ(with_fifo.error().message(), (root / "a" / "pipe").string() + ": not a regular file or folder");
    fs::remove_all(root);
}

TEST_F(Transfer, UploadAndDownloadTreesWithProgress)
{
    make_tree(local.path() / "src");
    // The files in make_tree that have content; folders do not count towards progress.
    const uint64_t total = 1000 + 700'000;

    ProgressLog up;
    // `up` does not exist yet and becomes the copy of `src` itself, not a folder that holds it.
    // That is why the two trees can be compared by relative path.
    auto uploaded = request(sftp::Upload { (local.path() / "src").string(), (remote / "up").string(),
                                           make_cancel_flag(), up.callback() });
    ASSERT_TRUE(uploaded.has_value()) << uploaded.error().to_string();
    EXPECT_EQ(tree_of(remote / "up"), tree_of(local.path() / "src"));
    expect_progress(up, total);

    ProgressLog down;
    // Fetches what the upload has just written, so comparing `back` with `src` covers the whole
    // round trip.
    auto downloaded = request(sftp::Download { (remote / "up").string(), (local.path() / "back").string(),
                                               make_cancel_flag(), down.callback() });
    ASSERT_TRUE(downloaded.has_value()) << downloaded.error().to_string();
    EXPECT_EQ(tree_of(local.path() / "back"), tree_of(local.path() / "src"));
    expect_progress(down, total);

    // Single files both ways.
    ASSERT_TRUE(request(sftp::Upload { (local.path() / "src/top.bin").string(), (remote / "one.bin").string(), make_cancel_flag(), nullptr })
                    .has_value());
    EXPECT_EQ(read_file(remote / "one.bin"), read_file(local.path() / "src/top.bin"));
    ASSERT_TRUE(request(sftp::Download { (remote / "one.bin").string(), (local.path() / "one.bin").string(), make_cancel_flag(), nullptr })
                    .has_value());
    EXPECT_EQ(read_file(local.path() / "one.bin"), read_file(local.path() / "src/top.bin"));
}

TEST_F(Transfer, RefusesToOverwrite)
{
    // Same size but different seeds: the two files differ in each byte, so a copy in either
    // direction would change the content compared at the end.
    write_file(local.path() / "f", 10, 0);
    write_file(remote / "f", 10, 1);
    const auto local_before = read_file(local.path() / "f");
    const auto remote_before = read_file(remote / "f");
    auto up = request(sftp::Upload { (local.path() / "f").string(), (remote / "f").string(), make_cancel_flag(), nullptr });
    ASSERT_FALSE(up.has_value());
    EXPECT_EQ(up.error().message(), "A file with that name already exists.");
    auto down = request(sftp::Download { (remote / "f").string(), (local.path() / "f").string(), make_cancel_flag(), nullptr });
    ASSERT_FALSE(down.has_value());
    EXPECT_EQ(down.error().message(), "A file with that name already exists.");
    EXPECT_EQ(read_file(local.path() / "f"), local_before);
    EXPECT_EQ(read_file(remote / "f"), remote_before);
}

TEST_F(Transfer, DownloadNeverWritesThroughALink)
{
    // A link planted where the download's file would go, pointing at a file that exists or at one that does not.
    write_file(remote / "report.txt", 5000, 9);
    write_file(local.path() / "victim", 10, 4);
    const auto victim_before = read_file(local.path() / "victim");
    struct Case {
        const char* name;
        fs::path link_target;
    };
    // The dangling link is a case of its own because fs::exists follows links and says false for
    // it. A check made that way would take the name as free, and opening it for writing could
    // create the file the link points to.
    const Case cases[] = {
        { "dangling", local.path() / "keys" / "authorized_keys" },
        { "existing file", local.path() / "victim" },
    };
    // With the folder in place, a write through the dangling link would be able to create
    // authorized_keys, and the check after the loop would see it.
    fs::create_directory(local.path() / "keys");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto target = local.path() / "report.txt";
        // Takes away the link of the round before, not the file it points to. In the first round
        // there is nothing to remove, which is no error.
        fs::remove(target);
        fs::create_symlink(c.link_target, target);
        auto reply = request(sftp::Download { (remote / "report.txt").string(), target.string(), make_cancel_flag(), nullptr });
        ASSERT_FALSE(reply.has_value());
        EXPECT_EQ(reply.error().message(), "A symbolic link with that name already exists.");
        // The refusal must also leave the link where it was, neither removed nor replaced by a
        // file.
        EXPECT_TRUE(fs::is_symlink(target));
    }
    EXPECT_FALSE(fs::exists(local.path() / "keys" / "authorized_keys"));
    EXPECT_EQ(read_file(local.path() / "victim"), victim_before);
}

TEST_F(Transfer, FilesAppearUnderTheirNamesOnlyWhenComplete)
{
    // While bytes flow, the target's name does not exist and the hidden temporary beside it is private.
    write_file(remote / "big", 3 << 20, 3);
    write_file(local.path() / "up", 3 << 20, 4);
    struct Case {
        const char* name;
        fs::path target;
        bool upload;
    };
    const Case cases[] = { { "download", local.path() / "big", false }, { "upload", remote / "up.copy", true } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Filled by the progress callback while the transfer runs, and read only after request()
        // has returned.
        std::vector<std::pair<bool, std::vector<fs::perms>>> seen; // target exists, modes of the hidden files
        auto progress = std::make_shared<std::function<void(uint64_t, uint64_t)>>([&](uint64_t done, uint64_t total) {
            // Only reports strictly between start and end are sampled. At 0 the temporary may not
            // exist yet, and at the total it may already carry its final name.
            if (done == 0 || done >= total)
                return;
            std::vector<fs::perms> hidden;
            for (const auto& e : fs::directory_iterator(c.target.parent_path()))
                if (e.path().filename().string().starts_with("."))
                    hidden.push_back(e.status().permissions());
            seen.emplace_back(fs::exists(c.target), hidden);
        });
        auto reply = c.upload ? request(sftp::Upload { (local.path() / "up").string(), c.target.string(),
                                                       make_cancel_flag(), progress })
                              : request(sftp::Download { (remote / "big").string(), c.target.string(),
                                                         make_cancel_flag(), progress });
        ASSERT_TRUE(reply.has_value()) << reply.error().to_string();
        // Without a single sample the loop below would pass without having checked anything.
        ASSERT_FALSE(seen.empty());
        for (const auto& [exists, hidden] : seen) {
            EXPECT_FALSE(exists);
            // Exactly one hidden file, and in the target's own folder: a rename works only within
            // one file system, so the temporary has to lie beside its target.
            ASSERT_EQ(hidden.size(), 1u);
            // A download's temporary is open to its owner alone while it fills. The wider final
            // mode is checked after the loop.
            if (!c.upload) {
                EXPECT_EQ(hidden[0], fs::perms::owner_read | fs::perms::owner_write);
            }
        }
        EXPECT_EQ(read_file(c.target), read_file(c.upload ? local.path() / "up" : remote / "big"));
        for (const auto& e : fs::directory_iterator(c.target.parent_path()))
            EXPECT_FALSE(e.path().filename().string().starts_with(".")) << e.path();
    }
    // umask can be read only by setting it, so it is set to 0 and put back at once. It belongs to
    // the whole process, so this waits until both transfers have ended. With a mask of 022 the
    // finished download must have 0666 & ~022 = 0644, no longer the 0600 it had as a temporary.
    mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(uint32_t(fs::status(local.path() / "big").permissions()), 0666u & ~uint32_t(mask));
}

TEST_F(Transfer, CancelStopsAndTheNextRequestWorks)
{
    write_file(local.path() / "big", 8 << 20, 5);
    write_file(remote / "big", 8 << 20, 6);
    for (bool upload : { true, false }) {
        SCOPED_TRACE(upload ? "upload" : "download");
        // A new flag for each round, since one that is set stays set and would cancel the second
        // transfer before it began. The request and its callback share it.
        auto cancel = make_cancel_flag();
        // Cancels as soon as the first bytes are confirmed.
        auto progress = std::make_shared<std::function<void(uint64_t, uint64_t)>>(
            [cancel](uint64_t done, uint64_t) {
                if (done > 0)
                    cancel->store(true);
            });
        SftpRequest r = upload ? SftpRequest(sftp::Upload { (local.path() / "big").string(),
                                                            (remote / "partial").string(), cancel, progress })
                               : SftpRequest(sftp::Download { (remote / "big").string(),
                                                              (local.path() / "partial").string(), cancel, progress });
        auto reply = request(std::move(r));
        ASSERT_FALSE(reply.has_value());
        EXPECT_EQ(reply.error().message(), "cancelled");
        // Shows that the cancellation ended the transfer alone and that the session still answers.
        EXPECT_TRUE(request(sftp::Canonicalize { "." }).has_value());
        // Neither the target nor its temporary is left.
        EXPECT_EQ(names_in(remote), std::set<std::string> { "big" });
        // Both folders are checked in both rounds, so a file left on the wrong side would be found
        // too.
        EXPECT_EQ(names_in(local.path()), std::set<std::string> { "big" });
    }
    // A flag set before the start cancels before anything is copied.
    auto cancel = make_cancel_flag();
    // With no progress callback involved, this covers the check made before the first byte, not
    // the one between blocks.
    cancel->store(true);
    auto reply = request(sftp::Upload { (local.path() / "big").string(), (remote / "never").string(), cancel, nullptr });
    ASSERT_FALSE(reply.has_value());
    EXPECT_EQ(reply.error().message(), "cancelled");
    EXPECT_FALSE(fs::exists(remote / "never"));
}

TEST_F(Transfer, SymbolicLinkLoopsEnd)
{
    // Remote: a folder holding a link to itself and one to its parent.
    fs::create_directories(remote / "loop/inner");
    write_file(remote / "loop/inner/f", 100, 7);
    // `again` leads back to `loop`, so a walk that simply followed links would go through
    // loop/inner/again/inner/again without end.
    fs::create_directory_symlink(remote / "loop", remote / "loop/inner/again");
    auto down = request(sftp::Download { (remote / "loop").string(), (local.path() / "loop").string(), make_cancel_flag(), nullptr });
    ASSERT_TRUE(down.has_value()) << down.error().to_string();
    EXPECT_EQ(read_file(local.path() / "loop/inner/f"), read_file(remote / "loop/inner/f"));
    // Nothing below `again` may be copied: the folder it leads to is already part of the walk.
    // Whether `again` itself appears in the copy is left open.
    EXPECT_FALSE(fs::exists(local.path() / "loop/inner/again/inner"));

    // Local: the same shape uploaded.
    fs::create_directories(local.path() / "up/inner");
    write_file(local.path() / "up/inner/f", 100, 8);
    fs::create_directory_symlink(local.path() / "up", local.path() / "up/inner/again");
    auto up = request(sftp::Upload { (local.path() / "up").string(), (remote / "up").string(), make_cancel_flag(), nullptr });
    ASSERT_TRUE(up.has_value()) << up.error().to_string();
    EXPECT_EQ(read_file(remote / "up/inner/f"), read_file(local.path() / "up/inner/f"));
    EXPECT_FALSE(fs::exists(remote / "up/inner/again/inner"));
}

TEST(TransferNames, OnlyPlainNamesAreJoinedOntoLocalFolders)
{
    struct Case {
        std::string name;
        bool safe;
    };
    // Only `.` and `..` have a special meaning as a path component, so `...` and `.hidden` are
    // plain names. The name with a NUL is built with its length of 3; from the bare literal the
    // string would end at the NUL and become `a`, a plain name.
    const Case cases[] = {
        { "file.txt", true }, { ".hidden", true }, { "...", true },       { "a b", true },
        { "", false },        { ".", false },      { "..", false },       { "../x", false },
        { "a/b", false },     { "/abs", false },   { std::string("a\0b", 3), false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(is_safe_remote_name(c.name), c.safe);
    }
}

TEST(TransferNames, DownloadRefusesNamesThatLeaveTheTargetFolder)
{
    struct Case {
        const char* name;
        std::vector<std::string> listing;
        std::optional<std::string> bad; // nothing: the download succeeds
    };
    // In the "parent" case a good name comes first. That the target is still missing afterwards
    // shows that the whole listing is checked before the first entry is written.
    const std::vector<Case> cases = {
        { "plain names", { "one", "two" }, std::nullopt },
        { "parent", { "fine", "../escape" }, "../escape" },
        { "separator", { "a/b" }, "a/b" },
        { "absolute", { "/etc/passwd" }, "/etc/passwd" },
        { "NUL", { std::string("x\0y", 3) }, std::string("x\0y", 3) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own server, session and local folder, so what one case leaves behind
        // cannot affect the next.
        auto server = ScriptedSshServer::start({ .sftp_listing = c.listing });
        ASSERT_TRUE(server.has_value());
        auto handle = start_ssh_session((*server)->session_config(), nullptr);
        TempDir local;
        // The target lies one level down on purpose: `../escape` joined onto it ends up at
        // inside/escape, which is still in the temporary folder, where the check below looks for
        // it.
        auto target = local.path() / "inside" / "target";
        fs::create_directory(local.path() / "inside");
        auto reply = sftp_request_blocking(handle, sftp::Download { "/remote/folder", target.string(),
                                                                    make_cancel_flag(), nullptr });
        if (!c.bad) {
            ASSERT_TRUE(reply.has_value()) << reply.error().to_string();
            for (const auto& name : c.listing)
                EXPECT_TRUE(fs::is_regular_file(target / name)) << name;
        } else {
            ASSERT_FALSE(reply.has_value());
            EXPECT_EQ(reply.error().message(), "the server sent an invalid file name: " + *c.bad);
            // Refused before anything was written, inside the target or beside it.
            EXPECT_FALSE(fs::exists(target));
            EXPECT_FALSE(fs::exists(local.path() / "inside" / "escape"));
        }
        handle.commands.send(cmd::Close {});
        // Waits for the session to end before the server and the folder go out of scope.
        drain_until_closed(handle);
    }
}

TEST(HostileServer, WalksAndListingsAreBounded)
{
    struct Case {
        const char* name;
        ScriptedServerOptions options;
        SftpRequest request;
        std::optional<std::string> error; // nothing: the request succeeds
    };
    // The local path is left empty here, because the folder it belongs in is made anew for each
    // case in the loop below.
    auto download = [] { return sftp::Download { "/srv/top", "", make_cancel_flag(), nullptr }; };
    // The walk has two separate limits. One generated folder leads into a chain that ends at the
    // depth limit, while 150,000 of them reach the limit on entries. Listing a single folder has
    // an entry limit and a message of its own.
    const std::vector<Case> cases = {
        { "endless tree, download", { .sftp_generated_folders = 1 }, download(), "remote folder tree too deep" },
        { "endless tree, removal", { .sftp_generated_folders = 1 }, sftp::RemoveDir { "/srv/top" },
          "remote folder tree too deep" },
        { "wide tree, download", { .sftp_generated_folders = 150'000 }, download(),
          "too many entries in remote folder tree" },
        { "endless listing", { .sftp_endless_listing = true }, sftp::ListDir { "/srv" },
          "too many entries in remote folder" },
        // Replies to requests never made are dropped, not taken for the answer of the next request.
        { "stray replies, listing", { .sftp_listing = { "one", "two" }, .sftp_stray_replies = true },
          sftp::ListDir { "/srv" }, std::nullopt },
        { "stray replies, download", { .sftp_listing = { "one", "two" }, .sftp_stray_replies = true }, download(),
          std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto server = ScriptedSshServer::start(c.options);
        ASSERT_TRUE(server.has_value());
        auto handle = start_ssh_session((*server)->session_config(), nullptr);
        TempDir local;
        auto target = local.path() / "target";
        // A copy, because the cases are const while the request gets its local path here and is
        // then moved into the session.
        SftpRequest r = c.request;
        if (auto* d = std::get_if<sftp::Download>(&r))
            d->local_path = target.string();
        auto reply = sftp_request_blocking(handle, std::move(r));
        if (c.error) {
            ASSERT_FALSE(reply.has_value());
            EXPECT_EQ(reply.error().message(), *c.error);
            EXPECT_FALSE(fs::exists(target)); // refused in the size walk, before anything was created
        } else {
            ASSERT_TRUE(reply.has_value()) << reply.error().to_string();
            // Two entries are just what the listing holds, so no stray reply was taken for part of
            // it.
            if (auto* entries = std::get_if<sftp::Entries>(&*reply)) {
                EXPECT_EQ(entries->entries.size(), 2u);
            }
            if (std::holds_alternative<sftp::Download>(c.request)) {
                EXPECT_TRUE(fs::is_regular_file(target / "one"));
            }
        }
        // The session is still there for the next request.
        EXPECT_TRUE(sftp_request_blocking(handle, sftp::Canonicalize { "/srv" }).has_value());
        handle.commands.send(cmd::Close {});
        drain_until_closed(handle);
    }
}

TEST_F(Transfer, OnlyRegularFilesAndFoldersAreCopied)
{
    // Each of these would hang the session or never end if it were opened: the transfer fails naming the path,
    // before anything is written.
    fs::create_directories(local.path() / "fifo_tree/empty");
    // `ok` and `empty` could be copied without trouble. If copying began before the walk had seen
    // the whole tree, they would make the target appear.
    write_file(local.path() / "fifo_tree/ok", 10, 1);
    ASSERT_EQ(::mkfifo((local.path() / "fifo_tree/pipe").c_str(), 0600), 0);
    fs::create_directories(local.path() / "loop_tree");
    // a points to b and b to a, so resolving either one never reaches a file and the system gives
    // up with an error.
    fs::create_symlink("b", local.path() / "loop_tree/a");
    fs::create_symlink("a", local.path() / "loop_tree/b");
    fs::create_directories(remote / "rfifo_tree/empty");
    ASSERT_EQ(::mkfifo((remote / "rfifo_tree/pipe").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((remote / "lone_pipe").c_str(), 0600), 0);

    struct Case {
        const char* name;
        SftpRequest request;
        std::string names; // the path the error names
        std::string text;
        fs::path never; // nothing appears here
    };
    auto up = [&](const fs::path& from, const char* to) {
        return SftpRequest(sftp::Upload { from.string(), (remote / to).string(), make_cancel_flag(), nullptr });
    };
    auto down = [&](const char* from, const char* to) {
        return SftpRequest(
            sftp::Download { (remote / from).string(), (local.path() / to).string(), make_cancel_flag(), nullptr });
    };
    // For the link loop the expected path ends at the folder's slash, because the walk may meet
    // `a` or `b` first and either one is a correct answer.
    const std::vector<Case> cases = {
        { "local FIFO in a tree", up(local.path() / "fifo_tree", "t1"), (local.path() / "fifo_tree/pipe").string(),
          "not a regular file or folder", remote / "t1" },
        { "device", up("/dev/zero", "t2"), "/dev/zero", "not a regular file or folder", remote / "t2" },
        { "link loop", up(local.path() / "loop_tree", "t3"), (local.path() / "loop_tree/").string(),
          "Too many levels of symbolic links", remote / "t3" },
        { "remote FIFO in a tree", down("rfifo_tree", "d1"), (remote / "rfifo_tree/pipe").string(),
          "not a regular file or folder", local.path() / "d1" },
        { "remote FIFO", down("lone_pipe", "d2"), (remote / "lone_pipe").string(), "not a regular file or folder",
          local.path() / "d2" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto reply = request(c.request);
        ASSERT_FALSE(reply.has_value());
        EXPECT_NE(reply.error().message().find(c.names), std::string::npos) << reply.error().message();
        EXPECT_NE(reply.error().message().find(c.text), std::string::npos) << reply.error().message();
        // symlink_status looks at the entry itself, so even a dangling link at that path would
        // count as something created.
        EXPECT_FALSE(fs::exists(fs::symlink_status(c.never)));
    }
    // Opening one in the editor is refused the same way, before the server is asked to read it.
    auto read = request(sftp::ReadFile { (remote / "lone_pipe").string(), 1 << 20 });
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error().message(), (remote / "lone_pipe").string() + ": not a regular file or folder");
}

TEST_F(Transfer, OtherRequestsAreServedWhileATransferRuns)
{
    // A sparse file: large enough that the transfer still runs when the other requests are answered.
    {
        // The unnamed stream creates an empty file and closes it; resize_file then sets the length
        // to 2 GiB without writing any data.
        std::ofstream(remote / "huge", std::ios::binary);
        fs::resize_file(remote / "huge", uint64_t { 2 } << 30);
    }
    fs::create_directory(remote / "listed");
    write_file(remote / "listed/one", 10, 1);
    auto cancel = make_cancel_flag();
    // Set by the progress callback and polled by this thread, hence atomic. Once true it stays
    // true.
    std::atomic<bool> started { false };
    auto progress = std::make_shared<std::function<void(uint64_t, uint64_t)>>(
        [&](uint64_t done, uint64_t) { started = started || done > 0; });
    std::optional<SftpReply> transfer;
    std::thread worker([&] {
        transfer = request(sftp::Download { (remote / "huge").string(), (local.path() / "huge").string(), cancel,
                                            progress });
    });
    // Waits for the first confirmed bytes, so that the requests below really meet a transfer under
    // way.
    while (!started)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The results are only stored here and checked after the join. A fatal assertion at this point
    // would leave the test with the thread still joinable, and destroying such a std::thread
    // terminates the process.
    auto listing = expect_response<sftp::Entries>(request(sftp::ListDir { (remote / "listed").string() }));
    auto made = request(sftp::CreateDir { (remote / "made").string() });
    // The transfer is cancelled only now: had the requests waited for it, it would have ended complete.
    cancel->store(true);
    worker.join();
    ASSERT_TRUE(listing.has_value()) << listing.error().to_string();
    ASSERT_EQ(listing->entries.size(), 1u);
    EXPECT_EQ(listing->entries[0].name, "one");
    EXPECT_TRUE(made.has_value());
    ASSERT_TRUE(transfer.has_value());
    ASSERT_FALSE(transfer->has_value());
    // A transfer that had already finished would have reported success, so this error shows that
    // it was still running when the flag was set.
    EXPECT_EQ(transfer->error().message(), "cancelled");
    EXPECT_EQ(names_in(local.path()), std::set<std::string> {});
}

TEST_F(Transfer, CloseDuringATransferEndsItWithoutAFile)
{
    {
        // Sparse again, and large enough that the Close below arrives while data still flows.
        std::ofstream(remote / "huge", std::ios::binary);
        fs::resize_file(remote / "huge", uint64_t { 2 } << 30);
    }
    std::atomic<bool> started { false };
    auto progress = std::make_shared<std::function<void(uint64_t, uint64_t)>>(
        [&](uint64_t done, uint64_t) { started = started || done > 0; });
    std::optional<SftpReply> transfer;
    std::thread worker([&] {
        transfer = request(sftp::Download { (remote / "huge").string(), (local.path() / "huge").string(),
                                            make_cancel_flag(), progress });
    });
    while (!started)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Sent from this thread while the worker is blocked in its request. The session must answer
    // that request with an error, as otherwise the join below would never return.
    handle.commands.send(cmd::Close {});
    worker.join();
    ASSERT_TRUE(transfer.has_value());
    ASSERT_FALSE(transfer->has_value());
    EXPECT_EQ(transfer->error().message(), "SSH session disconnected before SFTP completed");
    auto events = drain_until_closed(handle);
    auto reason = close_reason(events);
    ASSERT_TRUE(reason.has_value());
    // Ending a transfer early does not change the reason: the close counts as asked for, not as a
    // failure of the connection.
    EXPECT_EQ(reason->kind, CloseReason::Kind::Requested);
    // The temporary must be gone too, as names_in also lists hidden files.
    EXPECT_EQ(names_in(local.path()), std::set<std::string> {});
}

TEST(LocalFiles, RenameNeverReplaces)
{
    TempDir dir;
    auto at = [&](const char* name) { return (dir.path() / name).string(); };
    // The sizes tell the two files apart after a rename: 5 bytes for `source`, 7 for `file`.
    write_file(dir.path() / "source", 5, 1);
    write_file(dir.path() / "file", 7, 2);
    fs::create_directory(dir.path() / "folder");
    // Nothing exists under the name the link points to, yet the link occupies its own name, and
    // that must be enough to refuse the rename.
    fs::create_symlink(dir.path() / "nowhere", dir.path() / "dangling");
    struct Case {
        const char* target;
        bool renamed;
    };
    const Case cases[] = { { "file", false }, { "folder", false }, { "dangling", false }, { "fresh", true } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        // Content is read for a regular file only. For the folder, the dangling link and the free
        // name `before` stays empty, and the comparison at the end of the loop is skipped.
        auto before = fs::exists(fs::symlink_status(at(c.target))) && fs::is_regular_file(at(c.target))
            ? read_file(at(c.target))
            : std::string();
        auto renamed = rename_no_replace(at("source"), at(c.target));
        EXPECT_EQ(renamed.has_value(), c.renamed);
        if (c.renamed) {
            EXPECT_FALSE(fs::exists(at("source")));
            EXPECT_EQ(read_file(at(c.target)).size(), 5u);
            // Moves the file back, since each case starts from an existing `source`.
            fs::rename(at(c.target), at("source"));
            continue;
        }
        EXPECT_EQ(renamed.error().message(), "A file with that name already exists.");
        EXPECT_TRUE(fs::exists(at("source")));
        if (!before.empty()) {
            EXPECT_EQ(read_file(at(c.target)), before);
        }
    }
    // Checked once after the loop: neither the link nor the folder was replaced by any of the
    // attempts.
    EXPECT_TRUE(fs::is_symlink(at("dangling")));
    EXPECT_TRUE(fs::is_directory(at("folder")));
    // Temporary names are hidden, carry the final name and differ each time.
    auto first = transfer_temp_name("report.txt");
    EXPECT_TRUE(first.starts_with(".report.txt."));
    EXPECT_TRUE(first.ends_with(".part"));
    EXPECT_NE(first, transfer_temp_name("report.txt"));
    // 255 bytes is the usual limit for one name on Linux file systems. A final name of 300
    // characters therefore has to be shortened, with room left for the leading dot, the part that
    // differs each time and `.part`.
    EXPECT_LE(transfer_temp_name(std::string(300, 'x')).size(), 255u);
}

namespace {

// A TCP relay on loopback between the engine and a server, which a test can cut at any moment: a network that
// drops mid-transfer.
class Relay {
public:
    // The port in `addr` stays 0, so the system picks a free one and getsockname reads it back.
    // The socket listens before the constructor returns, so a client can connect at once, even if
    // the thread has not reached accept4 yet.
    explicit Relay(uint16_t target) : m_target(target)
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr {};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        ::bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(m_listen, 1);
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len);
        m_port = ntohs(addr.sin_port);
        // Started last, because run() uses the listening socket set up above.
        m_thread = std::thread([this] { run(); });
    }
    ~Relay()
    {
        // cut() has to come first: it wakes the thread from accept4 or ends its loop, so that join
        // can return. The listening socket is closed after the join, when the thread can no longer
        // use its number.
        cut();
        m_thread.join();
        ::close(m_listen);
    }
    uint16_t port() const { return m_port; }
    // Can be called from any thread and more than once; the destructor calls it again after a test
    // has. It only shuts the sockets down, which breaks the connection for both ends but keeps the
    // descriptors valid. Closing the two connection sockets is left to run(), which opened them.
    void cut()
    {
        // Set before the lock is taken. run() stores its sockets under the same lock and then
        // reads this flag, so either the loop below finds them or run() sees the flag and shuts
        // them down itself. A cut during connection setup is not lost.
        m_cut = true;
        ::shutdown(m_listen, SHUT_RDWR);
        std::lock_guard lock(m_mutex);
        for (int fd : m_fds)
            ::shutdown(fd, SHUT_RDWR);
    }

private:
    void run()
    {
        // One connection only: after it ends the thread is done, so each session needs a relay of
        // its own. When cut() comes before a client does, accept4 fails and the thread ends here.
        int client = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            return;
        int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr {};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(m_target);
        if (::connect(server, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            ::close(client);
            ::close(server);
            return;
        }
        {
            std::lock_guard lock(m_mutex);
            m_fds = { client, server };
            // A cut() that ran before the sockets were stored found the list empty, so its work is
            // done here.
            if (m_cut) {
                ::shutdown(client, SHUT_RDWR);
                ::shutdown(server, SHUT_RDWR);
            }
        }
        std::vector<char> buffer(1 << 16);
        while (!m_cut) {
            // The 100 ms timeout brings the loop back to its test of m_cut even when neither side
            // sends anything.
            pollfd fds[2] { { client, POLLIN, 0 }, { server, POLLIN, 0 } };
            if (::poll(fds, 2, 100) <= 0)
                continue;
            bool ended = false;
            for (int i = 0; i < 2 && !ended; ++i) {
                // Hang-ups and errors set revents as well, not only data. The read below then
                // returns 0 or -1, and that ends the relay.
                if (!fds[i].revents)
                    continue;
                ssize_t n = ::read(fds[i].fd, buffer.data(), buffer.size());
                if (n <= 0) {
                    ended = true;
                    break;
                }
                // send may take fewer bytes than offered. With 1000 read and 600 taken, the next
                // round sends the other 400 from offset 600. Index 1 - i is the opposite side, and
                // MSG_NOSIGNAL turns a broken connection into an error return instead of a SIGPIPE
                // that would end the test process.
                for (ssize_t sent = 0; sent < n;) {
                    ssize_t w = ::send(fds[1 - i].fd, buffer.data() + sent, size_t(n - sent), MSG_NOSIGNAL);
                    if (w <= 0) {
                        ended = true;
                        break;
                    }
                    sent += w;
                }
            }
            if (ended)
                break;
        }
        // Closing and clearing happen under one lock. Otherwise cut() could shut down a number
        // that is closed already and may by then belong to another file.
        std::lock_guard lock(m_mutex);
        ::close(client);
        ::close(server);
        m_fds.clear();
    }

    uint16_t m_target;
    uint16_t m_port = 0;
    int m_listen = -1;
    // Atomic because run() tests it in its loop without holding the mutex.
    std::atomic<bool> m_cut { false };
    std::mutex m_mutex;
    // Guarded by m_mutex. It holds the two connection sockets while run() has them open and is
    // empty before and after.
    std::vector<int> m_fds;
    std::thread m_thread;
};

// The server's session configuration, reached through the relay.
SshSessionConfig through(const Relay& relay, const Sshd& sshd)
{
    auto config = sshd.server->session_config(sshd.key);
    config.port = relay.port();
    // The known host entries must name the port the session connects to, which is now the relay's;
    // left at the server's own port they would describe another endpoint.
    for (auto& entry : config.known_hosts)
        entry.port = relay.port();
    return config;
}

} // namespace

TEST(TransferCut, AConnectionCutMidTransferLeavesNoFileUnderItsFinalName)
{
    auto sshd = start_sshd();
    ASSERT_TRUE(sshd.server);
    auto remote = sshd.server->home() / "remote";
    fs::create_directories(remote);
    TempDir local;
    for (const auto& path : { local.path() / "big", remote / "big" }) {
        std::ofstream(path, std::ios::binary);
        // Sparse files of 2 GiB on both sides, so that either direction is still busy when the cut
        // comes.
        fs::resize_file(path, uint64_t { 2 } << 30);
    }
    for (bool upload : { true, false }) {
        SCOPED_TRACE(upload ? "upload" : "download");
        // A new relay and session for each direction, as a relay carries one connection and stays
        // cut.
        Relay relay(sshd.server->port());
        auto handle = start_ssh_session(through(relay, sshd), nullptr);
        std::atomic<bool> started { false };
        auto progress = std::make_shared<std::function<void(uint64_t, uint64_t)>>(
            [&](uint64_t done, uint64_t) { started = started || done > 0; });
        auto target = upload ? remote / "up" : local.path() / "down";
        SftpRequest r = upload
            ? SftpRequest(sftp::Upload { (local.path() / "big").string(), target.string(), make_cancel_flag(), progress })
            : SftpRequest(sftp::Download { (remote / "big").string(), target.string(), make_cancel_flag(), progress });
        std::optional<SftpReply> reply;
        std::thread worker([&] { reply = sftp_request_blocking(handle, std::move(r)); });
        while (!started && !reply)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        relay.cut();
        worker.join();
        ASSERT_TRUE(reply.has_value());
        EXPECT_FALSE(reply->has_value());
        // Under the final name nothing may appear, not even a part of the file, however far the
        // transfer had come.
        EXPECT_FALSE(fs::exists(target));
        if (!upload) {
            // Local temporaries are removed; a remote one may stay behind under its hidden name only.
            EXPECT_EQ(names_in(local.path()), std::set<std::string> { "big" });
        }
        // No Close is sent in this test. A close reason therefore shows that the session noticed
        // the lost connection and ended by itself.
        auto events = drain_until_closed(handle);
        EXPECT_TRUE(close_reason(events).has_value());
    }
}

TEST_F(Transfer, AReplacingSaveKeepsModeAndLinksAndLeavesNoTemporary)
{
    write_file(remote / "f.txt", 5000, 3);
    ::chmod((remote / "f.txt").c_str(), 0640);
    // The link is relative and resolves to the f.txt beside it. The saves below go through it and
    // must replace that file, not the link.
    fs::create_symlink("f.txt", remote / "link");
    struct CaseData {
        const char* name;
        std::string text;
    };
    // The byte order mark and the CRLF line ends must come back byte for byte, and the empty text
    // must leave an empty file instead of the old content.
    for (const auto& c : { CaseData { "bom_crlf", "\xEF\xBB\xBFone\r\ntwo\r\n" }, CaseData { "empty", "" },
                           CaseData { "large", std::string(200'000, 'y') } }) {
        SCOPED_TRACE(c.name);
        // The inode number tells the two ways of saving apart: writing into the existing file
        // keeps it, while renaming a temporary over the file brings a new one.
        struct stat before {};
        ASSERT_EQ(::stat((remote / "f.txt").c_str(), &before), 0);
        auto saved = request(sftp::WriteFile { (remote / "link").string(), Bytes(c.text.begin(), c.text.end()), false, true });
        ASSERT_TRUE(saved.has_value()) << saved.error().to_string();
        EXPECT_EQ(read_file(remote / "f.txt"), c.text);
        EXPECT_TRUE(fs::is_symlink(remote / "link"));
        struct stat after {};
        ASSERT_EQ(::stat((remote / "f.txt").c_str(), &after), 0);
        // 07777 covers the set-user-ID, set-group-ID and sticky bits along with the permissions,
        // so an extra bit among those would be noticed as well.
        EXPECT_EQ(after.st_mode & 07777, 0640u);
        EXPECT_NE(after.st_ino, before.st_ino); // replaced, not rewritten
        EXPECT_EQ(names_in(remote), (std::set<std::string> { "f.txt", "link" }));
    }
    // A file that is not there yet is simply created.
    auto fresh = request(sftp::WriteFile { (remote / "fresh").string(), Bytes { 'x' }, false, true });
    ASSERT_TRUE(fresh.has_value()) << fresh.error().to_string();
    EXPECT_EQ(read_file(remote / "fresh"), "x");
    EXPECT_EQ(names_in(remote), (std::set<std::string> { "f.txt", "fresh", "link" }));
}

TEST(TransferCut, AConnectionCutMidSaveKeepsTheOriginal)
{
    auto sshd = start_sshd();
    ASSERT_TRUE(sshd.server);
    auto remote = sshd.server->home() / "remote";
    fs::create_directories(remote);
    std::ofstream(remote / "doc.txt", std::ios::binary) << "original\n";
    Relay relay(sshd.server->port());
    auto handle = start_ssh_session(through(relay, sshd), nullptr);
    // Keeps the wait below from running for ever if the save ends before a second name has been
    // seen beside doc.txt.
    std::atomic<bool> done { false };
    SftpReply reply = fail("not run");
    std::thread worker([&] {
        reply = sftp_request_blocking(handle, sftp::WriteFile { (remote / "doc.txt").string(),
                                                                Bytes(16u << 20, uint8_t('x')), false, true });
        done = true;
    });
    // Cut once the temporary exists, while its bytes are still on their way.
    while (!done && names_in(remote).size() < 2)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    relay.cut();
    worker.join();
    EXPECT_FALSE(reply.has_value());
    // The new bytes go to the temporary and only the final rename touches this name, so a cut
    // before the rename leaves the old content whole.
    EXPECT_EQ(read_file(remote / "doc.txt"), "original\n");
    // A dead session cannot remove its temporary; it stays under its hidden name only.
    for (const auto& name : names_in(remote))
        EXPECT_TRUE(name == "doc.txt" || (name.starts_with(".doc.txt.") && name.ends_with(".part"))) << name;
    // The session must report its end here too, though nobody asked it to close.
    auto events = drain_until_closed(handle);
    EXPECT_TRUE(close_reason(events).has_value());
}

TEST(HostileServer, AReplacingRenameIsNotSentToAServerWithoutPosixRename)
{
    auto server = ScriptedSshServer::start({ .sftp_listing = { "a", "b" } });
    ASSERT_TRUE(server.has_value());
    auto handle = start_ssh_session((*server)->session_config(), nullptr);
    // The last field asks for the target to be replaced. The scripted server does not offer the
    // rename that can do so, and the session must refuse instead of falling back to a plain one.
    auto replacing = sftp_request_blocking(handle, sftp::Rename { "/srv/a", "/srv/b", true });
    ASSERT_FALSE(replacing.has_value());
    EXPECT_EQ(replacing.error().message(), "the server cannot replace a file in one step");
    // The separate kind lets a caller tell a server that lacks the operation from a rename that
    // failed, without reading the message.
    EXPECT_EQ(replacing.error().kind(), ErrorKind::Unsupported);
    // The plain rename still goes to the server.
    EXPECT_TRUE(sftp_request_blocking(handle, sftp::Rename { "/srv/a", "/srv/c" }).has_value());
    handle.commands.send(cmd::Close {});
    drain_until_closed(handle);
}

// A replacing save's temporary has the file's own mode from its creation, never the server's wider default: read
// on the server while the bytes are still being written.
TEST_F(Transfer, AReplacingSavesTemporaryNeverHasAWiderModeThanTheFile)
{
    // Two modes, because a fixed 0600 for each temporary would satisfy the check made while
    // writing, but the final mode must be the file's own: 0640 has to come out as 0640.
    for (mode_t mode : { mode_t(0600), mode_t(0640) }) {
        SCOPED_TRACE(mode);
        std::ofstream(remote / "secret.txt", std::ios::binary) << "original\n";
        ::chmod((remote / "secret.txt").c_str(), mode);
        std::atomic<bool> done { false };
        SftpReply reply = fail("not run");
        std::thread worker([&] {
            // 64 MiB keeps the temporary on disk long enough for the loop below to find it.
            reply = request(sftp::WriteFile { (remote / "secret.txt").string(), Bytes(64u << 20, uint8_t('x')), false, true });
            done = true;
        });
        std::optional<mode_t> seen;
        while (!done && !seen) {
            for (const auto& name : names_in(remote)) {
                struct stat st {};
                // lstat may fail when the temporary is renamed between the listing and this call.
                // Such a miss is ignored and the next round looks again.
                if (name.starts_with(".secret.txt.") && ::lstat((remote / name).c_str(), &st) == 0)
                    seen = st.st_mode & 07777;
            }
        }
        worker.join();
        ASSERT_TRUE(reply.has_value()) << reply.error().to_string();
        // A save that ended before the loop caught its temporary fails the test here, so the mode
        // check cannot pass without a sample.
        ASSERT_TRUE(seen.has_value()) << "the temporary was never seen";
        // Leaves the bits the temporary has and the file lacks. For a file of 0640, a temporary of
        // 0644 leaves 04 and fails, while 0600 leaves 0 and passes: narrower is allowed, wider is
        // not.
        EXPECT_EQ(*seen & ~mode, 0u) << std::oct << *seen;
        struct stat after {};
        ASSERT_EQ(::stat((remote / "secret.txt").c_str(), &after), 0);
        EXPECT_EQ(after.st_mode & 07777, mode);
    }
}

// An upload or save whose channel dies reports the temporary it leaves, by the path the server was given, with a
// size range that holds the size the file was left at.
TEST(TransferCut, TemporariesLeftBehindAreReported)
{
    auto sshd = start_sshd();
    ASSERT_TRUE(sshd.server);
    auto remote = sshd.server->home() / "remote";
    fs::create_directories(remote);
    std::ofstream(remote / "doc.txt", std::ios::binary) << "original\n";
    TempDir local;
    std::ofstream(local.path() / "big", std::ios::binary).close();
    // 1 GiB without any data written, so the upload cannot be over before the cut.
    fs::resize_file(local.path() / "big", uint64_t { 1 } << 30);
    for (bool upload : { true, false }) {
        SCOPED_TRACE(upload ? "upload" : "save");
        Relay relay(sshd.server->port());
        auto handle = start_ssh_session(through(relay, sshd), nullptr);
        std::mutex mutex;
        std::vector<std::string> reported;
        std::vector<StrandedFile> files;
        // Captures the lock and both lists by reference, so they are declared ahead of it and stay
        // alive until the worker has been joined and the session drained.
        auto stranded = std::make_shared<std::function<void(const StrandedFile&)>>([&](const StrandedFile& file) {
            std::lock_guard lock(mutex);
            reported.push_back(file.path);
            files.push_back(file);
        });
        SftpRequest r = upload
            ? SftpRequest(sftp::Upload { (local.path() / "big").string(), (remote / "up").string(), make_cancel_flag(), nullptr,
                                         nullptr, stranded })
            : SftpRequest(sftp::WriteFile { (remote / "doc.txt").string(), Bytes(64u << 20, uint8_t('x')), false, true, stranded });
        std::atomic<bool> done { false };
        std::thread worker([&] {
            (void)sftp_request_blocking(handle, std::move(r));
            done = true;
        });
        // A temporary is named with a dot, the final name, another dot and then a part that
        // differs each time, so this prefix matches only the file of the current round.
        auto temp_prefix = upload ? ".up." : ".doc.txt.";
        auto has_temp = [&] {
            for (const auto& name : names_in(remote))
                if (name.starts_with(temp_prefix))
                    return true;
            return false;
        };
        while (!done && !has_temp())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // The loop waits for the temporary to exist, not for progress, so the cut may find it at
        // any size, including 0.
        relay.cut();
        worker.join();
        std::set<std::string> left;
        for (const auto& name : names_in(remote))
            if (name.starts_with(temp_prefix))
                left.insert((remote / name).string());
        std::lock_guard lock(mutex);
        // Compares complete paths in both directions: each file left behind has been reported, and
        // nothing was reported that is not there.
        EXPECT_EQ(std::set<std::string>(reported.begin(), reported.end()), left);
        EXPECT_EQ(left.size(), 1u);
        for (const auto& file : files) {
            auto size = fs::file_size(file.path);
            // Blocks on their way at the cut may or may not have been written, so the session can
            // give only bounds. The real size must lie between them, with both ends included.
            EXPECT_LE(file.size_min, size);
            EXPECT_GE(file.size_max, size);
            EXPECT_GE(file.size_max, file.size_min);
        }
        // The lost session cannot remove the file any more, so the test does it before the next
        // round.
        for (const auto& path : left)
            fs::remove(path);
        (void)drain_until_closed(handle);
    }
}
