#include "app/sftp/transfer.h"
#include "app/ssh/entries.h"
#include "app/ssh/stranded.h"
#include "app/storage/kv.h"
#include "app/storage/stranded_temporaries.h"
#include "vornhale_core/testing/sshd_fixture.h"

#include "file_helpers.h"
#include "session_helpers.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace vh;
using namespace vh::app;
using namespace vh::app::test;
using namespace vh::core::testing;
namespace fs = std::filesystem;

namespace {

struct SftpTransfers : ::testing::Test {
    void SetUp() override
    {
        auto started = SshdServer::start();
        ASSERT_TRUE(started.has_value()) << started.error().to_string();
        server = std::move(*started);
        auto made = make_client_key(keys.path(), "ed25519");
        ASSERT_TRUE(made.has_value());
        key = *made;
        ASSERT_TRUE(server->authorize(key).has_value());
        handle = core::start_ssh_session(server->session_config(key), nullptr);
        remote = server->home() / "remote";
        fs::create_directories(remote);
    }
    void TearDown() override { close_session(handle); }

    TempDir keys;
    TempDir local;
    std::unique_ptr<SshdServer> server;
    ClientKey key;
    core::SshSessionHandle handle;
    fs::path remote;
};

SftpTransfer transfer(std::string from, std::string to, TransferRoute route, PaneIndex side, bool folder)
{
    return SftpTransfer { std::move(from), std::move(to), std::move(route), side, folder, core::make_cancel_flag() };
}

} // namespace

TEST_F(SftpTransfers, BatchRunsEveryRouteAndReportsTheFirstFailure)
{
    auto tree = local.path() / "tree";
    fs::create_directories(tree / "empty");
    fs::create_directories(tree / "sub");
    put(tree / "sub/file.txt", "hello");
    fs::create_directory_symlink(tree, tree / "sub/loop");
    put(local.path() / "clash", "x");
    put(remote / "clash", "remote copy");
    put(remote / "down.txt", "from the host");
    fs::create_directories(remote / "copies");

    std::vector<SftpTransfer> batch;
    batch.push_back(transfer(tree.string(), (remote / "tree").string(), route::Upload { handle }, 1, true));
    batch.push_back(transfer((local.path() / "clash").string(), (remote / "clash").string(), route::Upload { handle }, 1, false));
    batch.push_back(transfer((remote / "down.txt").string(), (local.path() / "down.txt").string(),
                             route::Download { handle }, 0, false));
    batch.push_back(transfer(tree.string(), (local.path() / "copy").string(), route::Local {}, 0, true));
    batch.push_back(transfer((remote / "tree").string(), (remote / "copies/tree").string(),
                             route::RemoteToRemote { handle, handle }, 1, true));
    batch.push_back(transfer(tree.string(), (tree / "sub/inner").string(), route::Local {}, 0, true));
    auto progress = std::make_shared<TransferProgress>(batch.size());
    auto outcome = run_transfer_batch(std::move(batch), progress);

    EXPECT_EQ(outcome.uploads, 1u);
    EXPECT_EQ(outcome.downloads, 1u);
    EXPECT_EQ(outcome.copies, 2u);
    EXPECT_EQ(outcome.failure_title, "Could not upload");
    EXPECT_EQ(outcome.failure_message, "A file with that name already exists.");
    EXPECT_EQ(outcome.sides_to_refresh, (std::set<PaneIndex> { 0, 1 }));
    EXPECT_EQ(progress->completed_items.load(), 6u);
    EXPECT_EQ(progress->bytes_total.load(), 0u);
    EXPECT_EQ(slurp(remote / "clash"), "remote copy");
    for (const auto& root : { remote / "tree", local.path() / "copy", remote / "copies/tree" }) {
        SCOPED_TRACE(root.string());
        EXPECT_TRUE(fs::is_directory(root / "empty"));
        EXPECT_EQ(slurp(root / "sub/file.txt"), "hello");
        EXPECT_FALSE(fs::exists(root / "sub/loop/sub"));
    }
    EXPECT_EQ(slurp(local.path() / "down.txt"), "from the host");
    // The staging folders of the host-to-host copy are gone.
    const char* tmp = std::getenv("TMPDIR");
    for (const auto& e : fs::directory_iterator(tmp && *tmp ? tmp : "/tmp"))
        EXPECT_FALSE(e.path().filename().string().starts_with(".tmp") && fs::exists(e.path() / "tree")) << e.path();
}

TEST_F(SftpTransfers, CancelMidFileRemovesTheDestinationAndCountsNothing)
{
    {
        std::ofstream(local.path() / "big", std::ios::binary);
        fs::resize_file(local.path() / "big", uint64_t { 1 } << 30);
        std::ofstream(remote / "big", std::ios::binary);
        fs::resize_file(remote / "big", uint64_t { 1 } << 30);
    }
    struct Case {
        const char* name;
        SftpTransfer transfer;
        fs::path destination;
    };
    std::vector<Case> cases;
    cases.push_back({ "upload", transfer((local.path() / "big").string(), (remote / "up").string(), route::Upload { handle }, 1, false), remote / "up" });
    cases.push_back({ "download", transfer((remote / "big").string(), (local.path() / "down").string(), route::Download { handle }, 0, false), local.path() / "down" });
    cases.push_back({ "local", transfer((local.path() / "big").string(), (local.path() / "copy").string(), route::Local {}, 0, false), local.path() / "copy" });
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto cancel = c.transfer.cancel_flag;
        auto progress = std::make_shared<TransferProgress>(1);
        std::optional<TransferBatchOutcome> outcome;
        std::vector<SftpTransfer> batch;
        batch.push_back(std::move(c.transfer));
        std::thread worker([&] { outcome = run_transfer_batch(std::move(batch), progress); });
        while (progress->bytes_done.load() == 0 && !outcome)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        cancel->store(true);
        worker.join();
        ASSERT_TRUE(outcome.has_value());
        EXPECT_FALSE(outcome->failure_message.has_value());
        EXPECT_EQ(outcome->uploads + outcome->downloads + outcome->copies, 0u);
        EXPECT_EQ(progress->completed_items.load(), 0u);
        EXPECT_EQ(outcome->sides_to_refresh.size(), 1u);
        EXPECT_FALSE(fs::exists(c.destination));
        for (const auto& e : fs::directory_iterator(c.destination.parent_path()))
            EXPECT_FALSE(e.path().filename().string().starts_with(".")) << e.path();
    }
    // A flag set before its turn: nothing is sent or written.
    auto skipped = transfer((local.path() / "big").string(), (remote / "never").string(), route::Upload { handle }, 1, false);
    skipped.cancel_flag->store(true);
    std::vector<SftpTransfer> batch;
    batch.push_back(std::move(skipped));
    auto outcome = run_transfer_batch(std::move(batch), std::make_shared<TransferProgress>(1));
    EXPECT_TRUE(outcome.sides_to_refresh.empty());
    EXPECT_FALSE(fs::exists(remote / "never"));
}

TEST(SftpPlanning, DestinationsAndTheIntoItselfRule)
{
    struct Case {
        const char* name;
        std::vector<PlanInput> inputs;
        const char* folder;
        bool check;
        std::vector<std::string> destinations;
        bool refused;
    };
    const std::vector<Case> cases = {
        { "file into its own folder", { { "/a/b.txt", false } }, "/a", true, {}, true },
        { "folder into itself", { { "/a/dir", true } }, "/a/dir", true, {}, true },
        { "folder below itself", { { "/a/dir", true } }, "/a/dir/sub", true, {}, true },
        { "sibling with a longer name", { { "/a/dir", true } }, "/a/dirt", true, { "/a/dirt/dir" }, false },
        { "check off", { { "/a/b.txt", false } }, "/a", false, { "/a/b.txt" }, false },
        { "root has no name", { { "/", true } }, "/x", true, {}, false },
        { "one of three refused", { { "/a/x", false }, { "/b/y", false }, { "/c/z", false } }, "/b", true,
          { "/b/x", "/b/z" }, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto plan = plan_transfers(c.inputs, 1, c.folder, route::Local {}, c.check);
        std::vector<std::string> got;
        for (const auto& t : plan.transfers) {
            got.push_back(t.destination);
            EXPECT_EQ(t.target_side, 1);
        }
        EXPECT_EQ(got, c.destinations);
        EXPECT_EQ(plan.refused_into_itself, c.refused);
    }
    EXPECT_TRUE(can_place_into("/a/dir", "/b"));
    EXPECT_FALSE(can_place_into("/a/dir", "/a/dir/x"));
    EXPECT_FALSE(can_place_into("/", "/b"));
}


namespace {

// OpenSSH whose SFTP subsystem is Debian's sftp-server started from a script: `prelude` runs first, then the
// server's process id goes to "sftp.pid" in the folder (a test can kill it mid-transfer); with a client key and a
// session.
struct WrappedSftp {
    explicit WrappedSftp(const std::string& prelude)
    {
        auto started = start_sshd_with_sftp_command(
            dir.path(), prelude + "\necho $$ > " + (dir.path() / "sftp.pid").string() + "\nexec /usr/lib/openssh/sftp-server");
        EXPECT_TRUE(started.has_value()) << started.error().to_string();
        if (!started.has_value())
            return;
        server = std::move(*started);
        auto made = make_client_key(dir.path(), "ed25519");
        EXPECT_TRUE(made.has_value() && server->authorize(*made).has_value());
        if (made.has_value())
            key = *made;
    }
    core::SshSessionHandle session() const { return core::start_ssh_session(server->session_config(key), nullptr); }

    TempDir dir;
    std::unique_ptr<SshdServer> server;
    ClientKey key;
};

void make_sparse(const fs::path& path, uint64_t size)
{
    std::ofstream(path, std::ios::binary).close();
    fs::resize_file(path, size);
}

// Runs the batch on a worker; `during` runs once its first bytes moved, then the batch is waited for.
TransferBatchOutcome run_with(std::vector<SftpTransfer> batch, const std::shared_ptr<TransferProgress>& progress,
                              const std::function<void()>& during)
{
    std::optional<TransferBatchOutcome> outcome;
    std::atomic<bool> finished { false };
    std::thread worker([&] {
        outcome = run_transfer_batch(std::move(batch), progress);
        finished = true;
    });
    while (progress->bytes_done.load() == 0 && !finished)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    during();
    worker.join();
    return std::move(*outcome);
}

} // namespace

// A copy between two hosts onto a name the target already holds is refused before a byte moves, and a cancel in
// its first half never removes what someone else put at the target meanwhile.
TEST_F(SftpTransfers, AHostToHostCopyNeverRemovesWhatWasAtTheTarget)
{
    fs::create_directories(remote / "a/project");
    make_sparse(remote / "a/project/big", uint64_t { 1 } << 30);
    fs::create_directories(remote / "b/project");
    put(remote / "b/project/keep", "theirs");
    auto second = core::start_ssh_session(server->session_config(key), nullptr);
    auto copy = [&] {
        return transfer((remote / "a/project").string(), (remote / "b/project").string(),
                        route::RemoteToRemote { handle, second }, 1, true);
    };

    // Taken from the start: refused, nothing downloaded, nothing removed.
    {
        auto progress = std::make_shared<TransferProgress>(1);
        std::vector<SftpTransfer> batch;
        batch.push_back(copy());
        auto outcome = run_transfer_batch(std::move(batch), progress);
        EXPECT_EQ(outcome.failure_title, "Could not copy");
        EXPECT_EQ(outcome.failure_message, "A file with that name already exists.");
        EXPECT_EQ(progress->bytes_total.load(), 0u);
        EXPECT_EQ(slurp(remote / "b/project/keep"), "theirs");
    }
    // Free at the start, taken while the first half runs, then cancelled: what is there stays.
    fs::remove_all(remote / "b/project");
    {
        auto progress = std::make_shared<TransferProgress>(1);
        std::vector<SftpTransfer> batch;
        batch.push_back(copy());
        auto cancel = batch.back().cancel_flag;
        auto outcome = run_with(std::move(batch), progress, [&] {
            fs::create_directories(remote / "b/project");
            put(remote / "b/project/keep", "theirs");
            cancel->store(true);
        });
        EXPECT_FALSE(outcome.failure_message.has_value());
        EXPECT_EQ(slurp(remote / "b/project/keep"), "theirs");
    }
    close_session(second);
}

// A cancel that lands while a download refuses a symbolic link at its target leaves the link. The server starts
// its SFTP subsystem a second late, so the cancel is certain to come between the start and the refusal.
TEST(SftpTransferCancel, ARefusedLinkStaysWhenTheDownloadIsCancelled)
{
    WrappedSftp sftp("sleep 1");
    ASSERT_TRUE(sftp.server);
    auto& server = sftp.server;
    auto handle = sftp.session();
    TempDir local;
    put(server->home() / "file.txt", "from the host");
    put(local.path() / "mine.txt", "the user's");
    fs::create_symlink(local.path() / "mine.txt", local.path() / "file.txt");

    auto progress = std::make_shared<TransferProgress>(1);
    std::vector<SftpTransfer> batch;
    batch.push_back(SftpTransfer { (server->home() / "file.txt").string(), (local.path() / "file.txt").string(),
                                   route::Download { handle }, 0, false, core::make_cancel_flag() });
    auto cancel = batch.back().cancel_flag;
    std::optional<TransferBatchOutcome> outcome;
    std::thread worker([&] { outcome = run_transfer_batch(std::move(batch), progress); });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    cancel->store(true);
    worker.join();
    ASSERT_TRUE(outcome.has_value());
    EXPECT_TRUE(fs::is_symlink(local.path() / "file.txt"));
    EXPECT_EQ(slurp(local.path() / "mine.txt"), "the user's");
    close_session(handle);
}

namespace {

// What a folder upload has put under `root` so far (paths relative to it), and whether one of its temporaries is
// being written. Entries may come and go while it looks: what vanishes is skipped.
struct RemoteTree {
    std::set<std::string> files;
    std::set<std::string> folders;
    bool writing = false;
};
RemoteTree remote_tree(const fs::path& root)
{
    RemoteTree tree;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        auto relative = it->path().lexically_relative(root).string();
        std::error_code kind;
        if (it->is_directory(kind))
            tree.folders.insert(relative);
        else if (it->path().filename().string().starts_with('.'))
            tree.writing = true;
        else
            tree.files.insert(relative);
    }
    return tree;
}

// Small files in nested folders and two large sparse ones: whatever order the upload takes, some of its files are
// complete while a later one is still being written.
void make_upload_tree(const fs::path& root)
{
    fs::create_directories(root / "sub/deeper");
    put(root / "a.txt", "a");
    put(root / "sub/b.txt", "bb");
    put(root / "sub/deeper/c.txt", "ccc");
    make_sparse(root / "big1", uint64_t { 1 } << 30);
    make_sparse(root / "sub/big2", uint64_t { 1 } << 30);
}

// Waits until the upload into `root` has finished a file and is writing the next one; false when the batch ended
// first.
bool wait_for_a_file_and_a_temporary(const fs::path& root, const std::atomic<bool>& finished, RemoteTree& seen)
{
    while (!finished) {
        seen = remote_tree(root);
        if (seen.writing && !seen.files.empty())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

TransferBatchOutcome run_until(std::vector<SftpTransfer> batch, const std::function<void(const std::atomic<bool>&)>& during)
{
    std::optional<TransferBatchOutcome> outcome;
    std::atomic<bool> finished { false };
    std::thread worker([&] {
        outcome = run_transfer_batch(std::move(batch), std::make_shared<TransferProgress>(1));
        finished = true;
    });
    during(finished);
    worker.join();
    return std::move(*outcome);
}

} // namespace

// Cancelling a folder upload while another client writes into the folder: the files the upload wrote go, its
// partial file goes, the folders it made go once empty; the other client's file stays, so does a file of the upload
// that the other client rewrote, and the folders holding them. The outcome says what was left.
TEST_F(SftpTransfers, CancellingAFolderUploadRemovesOnlyWhatItWrote)
{
    auto tree = local.path() / "project";
    make_upload_tree(tree);
    auto destination = remote / "project";
    auto other = core::start_ssh_session(server->session_config(key), nullptr);

    std::vector<SftpTransfer> batch;
    batch.push_back(transfer(tree.string(), destination.string(), route::Upload { handle }, 1, true));
    auto cancel = batch.back().cancel_flag;
    RemoteTree seen;
    std::string rewritten;
    auto outcome = run_until(std::move(batch), [&](const std::atomic<bool>& finished) {
        ASSERT_TRUE(wait_for_a_file_and_a_temporary(destination, finished, seen));
        auto write = [&](const std::string& path, std::string_view text, bool exclusive) {
            auto done = core::sftp_request_blocking(
                other, core::sftp::WriteFile { path, core::Bytes(text.begin(), text.end()), exclusive });
            ASSERT_TRUE(done.has_value()) << done.error().message();
        };
        write((destination / "user-note.txt").string(), "mine, not the upload's", true);
        rewritten = *seen.files.begin();
        write((destination / rewritten).string(), "rewritten by someone else", false);
        cancel->store(true);
    });

    EXPECT_FALSE(outcome.failure_message.has_value());
    EXPECT_EQ(outcome.uploads, 0u);
    EXPECT_EQ(slurp(destination / "user-note.txt"), "mine, not the upload's");
    EXPECT_EQ(slurp(destination / rewritten), "rewritten by someone else");
    auto after = remote_tree(destination);
    EXPECT_FALSE(after.writing);
    EXPECT_EQ(after.files, (std::set<std::string> { "user-note.txt", rewritten }));
    // Only folders that hold the kept file are left.
    for (const auto& folder : after.folders)
        EXPECT_TRUE(rewritten.starts_with(folder + "/")) << folder;
    ASSERT_EQ(outcome.left_after_cancel.size(), 1u);
    EXPECT_EQ(outcome.left_after_cancel[0].destination, destination.string());
    EXPECT_FALSE(outcome.left_after_cancel[0].error.has_value());
    EXPECT_EQ(cancel_leftover_message(outcome.left_after_cancel),
              "project was kept: it holds files the cancelled transfer did not write.");

    // Another client puts a file of the same size, within the same second, in the place of one the upload wrote:
    // only its bytes tell it apart, and it stays with the folders holding it.
    fs::remove_all(destination);
    batch.clear();
    batch.push_back(transfer(tree.string(), destination.string(), route::Upload { handle }, 1, true));
    cancel = batch.back().cancel_flag;
    std::string theirs;
    outcome = run_until(std::move(batch), [&](const std::atomic<bool>& finished) {
        ASSERT_TRUE(wait_for_a_file_and_a_temporary(destination, finished, seen));
        rewritten = *seen.files.begin();
        auto file = destination / rewritten;
        theirs = std::string(slurp(file).size(), 'z');
        auto staged = file.parent_path() / "theirs.tmp";
        put(staged, theirs);
        fs::last_write_time(staged, fs::last_write_time(file));
        fs::rename(staged, file);
        cancel->store(true);
    });
    EXPECT_EQ(slurp(destination / rewritten), theirs);
    after = remote_tree(destination);
    EXPECT_FALSE(after.writing);
    EXPECT_EQ(after.files, (std::set<std::string> { rewritten }));
    ASSERT_EQ(outcome.left_after_cancel.size(), 1u);
    EXPECT_EQ(cancel_leftover_message(outcome.left_after_cancel),
              "project was kept: it holds files the cancelled transfer did not write.");

    // Nobody else wrote: the whole folder goes.
    fs::remove_all(destination);
    batch.clear();
    batch.push_back(transfer(tree.string(), destination.string(), route::Upload { handle }, 1, true));
    cancel = batch.back().cancel_flag;
    outcome = run_until(std::move(batch), [&](const std::atomic<bool>& finished) {
        ASSERT_TRUE(wait_for_a_file_and_a_temporary(destination, finished, seen));
        cancel->store(true);
    });
    EXPECT_FALSE(fs::exists(destination));
    EXPECT_TRUE(outcome.left_after_cancel.empty());
    EXPECT_EQ(cancel_leftover_message(outcome.left_after_cancel), "");
    close_session(other);
}

// The source of a file the cancelled upload finished becomes a pipe that never stops giving before the clean-up
// compares it with what the server holds: the clean-up reads none of it, and the file stays, its source changed.
TEST_F(SftpTransfers, ACancelsReadBackOfASourceThatGrewStopsPastTheSentSize)
{
    auto tree = local.path() / "project";
    make_upload_tree(tree);
    auto destination = remote / "project";
    auto* previous = std::signal(SIGPIPE, SIG_IGN);

    std::vector<SftpTransfer> batch;
    batch.push_back(transfer(tree.string(), destination.string(), route::Upload { handle }, 1, true));
    auto cancel = batch.back().cancel_flag;
    RemoteTree seen;
    std::string grown;
    std::atomic<uint64_t> given { 0 };
    std::thread feeder;
    constexpr uint64_t feed_limit = uint64_t { 64 } << 20;
    auto outcome = run_until(std::move(batch), [&](const std::atomic<bool>& finished) {
        ASSERT_TRUE(wait_for_a_file_and_a_temporary(destination, finished, seen));
        grown = *seen.files.begin();
        fs::remove(tree / grown);
        ASSERT_EQ(::mkfifo((tree / grown).c_str(), 0600), 0);
        feeder = std::thread([&, path = tree / grown] {
            int fd = ::open(path.c_str(), O_WRONLY);
            if (fd < 0)
                return;
            std::string chunk(64 * 1024, 'g');
            while (given.load() < feed_limit) {
                ssize_t n = ::write(fd, chunk.data(), chunk.size());
                if (n <= 0)
                    break;
                given += uint64_t(n);
            }
            ::close(fd);
        });
        cancel->store(true);
    });
    // A feeder still waiting for a reader is let go.
    if (int fd = ::open((tree / grown).c_str(), O_RDONLY | O_NONBLOCK); fd >= 0)
        ::close(fd);
    if (feeder.joinable())
        feeder.join();
    std::signal(SIGPIPE, previous);

    EXPECT_FALSE(outcome.failure_message.has_value());
    EXPECT_LT(given.load(), uint64_t { 1 } << 20);
    EXPECT_TRUE(remote_tree(destination).files.contains(grown));
    EXPECT_EQ(cancel_leftover_message(outcome.left_after_cancel),
              "project was kept: some of its files changed while they were sent.");
}

// The connection is lost for the clean-up (the server refuses every new SFTP channel once the upload is cancelled):
// nothing is removed but the partial file, which the cancelled write itself removes, and the outcome says the
// clean-up failed.
TEST(SftpTransferCancel, ACleanUpWithoutAConnectionRemovesNothingAndSaysSo)
{
    TempDir marker_dir;
    auto refuse = marker_dir.path() / "refuse";
    WrappedSftp sftp("if [ -e " + refuse.string() + " ]; then exit 1; fi");
    ASSERT_TRUE(sftp.server);
    auto handle = sftp.session();
    TempDir local;
    auto tree = local.path() / "project";
    make_upload_tree(tree);
    auto destination = sftp.server->home() / "project";

    std::vector<SftpTransfer> batch;
    batch.push_back(transfer(tree.string(), destination.string(), route::Upload { handle }, 1, true));
    auto cancel = batch.back().cancel_flag;
    RemoteTree seen;
    auto outcome = run_until(std::move(batch), [&](const std::atomic<bool>& finished) {
        ASSERT_TRUE(wait_for_a_file_and_a_temporary(destination, finished, seen));
        put(refuse, "");
        put(destination / "user-note.txt", "mine");
        cancel->store(true);
    });

    EXPECT_FALSE(outcome.failure_message.has_value());
    auto after = remote_tree(destination);
    EXPECT_FALSE(after.writing);
    EXPECT_EQ(slurp(destination / "user-note.txt"), "mine");
    for (const auto& file : seen.files)
        EXPECT_TRUE(after.files.contains(file)) << file;
    ASSERT_EQ(outcome.left_after_cancel.size(), 1u);
    ASSERT_TRUE(outcome.left_after_cancel[0].error.has_value());
    EXPECT_TRUE(cancel_leftover_message(outcome.left_after_cancel)
                    .starts_with("Could not remove everything the cancelled transfer wrote to project: "));
    // What it wrote is all still there, counted: the files seen whole, and any finished as the cancel came.
    const auto& left = outcome.left_after_cancel[0].files_left;
    EXPECT_GE(left.size(), seen.files.size());
    EXPECT_LE(left.size(), after.files.size());
    EXPECT_GT(left_bytes(left), 0u);
    close_session(handle);
}

namespace {

// The server and account a session of `server` signs in to, as the browser names them for its records (the
// fixture offers one host key).
StrandedServer server_of(const SshdServer& server, std::string user = {})
{
    const auto& key = server.known_hosts().front();
    return StrandedServer { server.host(), server.port(), user.empty() ? server.user() : user,
                            key.key_type + " " + key.fingerprint };
}

} // namespace

// An upload broken by the server's SFTP process dying leaves its temporary on the server; the host's record keeps
// it with the exact size and time read back through a fresh channel, and names the server and account; the next
// session to that server and account removes it. A file at a recorded path that is not the one the program wrote
// (another size or time, a folder, a name of another form) is kept and its record forgotten; a record that cannot
// tell (a size range without a time, no size at all, or an older record naming no server) keeps both.
TEST(SftpStrandedTemporaries, TheNextSessionRemovesOnlyTheTemporariesItWrote)
{
    WrappedSftp sftp(":");
    ASSERT_TRUE(sftp.server);
    const auto& dir = sftp.dir;
    auto& server = sftp.server;
    auto connection = open_app_database_at(dir.path() / "app.sqlite");
    ASSERT_TRUE(connection.has_value()) << connection.error().to_string();
    AppDatabase database(std::move(*connection));
    auto remote = server->home() / "up";
    fs::create_directories(remote);
    TempDir local;
    make_sparse(local.path() / "big", uint64_t { 1 } << 30);
    const StrandedServer here = server_of(*server);

    auto handle = sftp.session();
    auto progress = std::make_shared<TransferProgress>(1);
    std::vector<SftpTransfer> batch;
    batch.push_back(transfer((local.path() / "big").string(), (remote / "big").string(),
                             route::Upload { handle, stranded_recorder(database, "host-1", here) }, 1, false));
    auto outcome = run_with(std::move(batch), progress, [&] {
        std::ifstream in(dir.path() / "sftp.pid");
        pid_t pid = 0;
        in >> pid;
        ASSERT_GT(pid, 0);
        ::kill(pid, SIGKILL);
    });
    EXPECT_EQ(outcome.failure_title, "Could not upload");
    EXPECT_FALSE(fs::exists(remote / "big"));
    auto listed = stranded_temporaries_of(database, "host-1");
    ASSERT_TRUE(listed.has_value());
    ASSERT_EQ(listed->size(), 1u);
    auto temp = fs::path(listed->front().path);
    EXPECT_EQ(temp.parent_path(), remote);
    EXPECT_TRUE(temp.filename().string().starts_with(".big.")) << temp;
    ASSERT_TRUE(fs::exists(temp)) << temp;
    EXPECT_EQ(listed->front().server, here);
    // Read back once the channel had died: the exact size and time, not the range the writes could have left.
    ASSERT_TRUE(listed->front().size_min && listed->front().size_max && listed->front().modified);
    EXPECT_EQ(*listed->front().size_min, fs::file_size(temp));
    EXPECT_EQ(*listed->front().size_max, fs::file_size(temp));
    EXPECT_TRUE(stranded_temporaries_of(database, "host-2")->empty());
    close_session(handle);

    // Records whose path now holds something the program did not write there, or that cannot tell.
    auto mtime = [](const fs::path& path) {
        struct stat st {};
        EXPECT_EQ(::stat(path.c_str(), &st), 0);
        return uint32_t(st.st_mtime);
    };
    struct Kept {
        const char* name;
        std::string file;
        StrandedTemporary record;
        bool record_stays;
    };
    auto record = [&](const fs::path& path, std::optional<uint64_t> min, std::optional<uint64_t> max,
                      std::optional<uint32_t> modified) {
        return StrandedTemporary { "host-1", path.string(), min, max, modified, here };
    };
    std::vector<Kept> kept;
    put(remote / ".doc.txt.abc123.part", "someone else's file");
    kept.push_back({ "another size", ".doc.txt.abc123.part", record(remote / ".doc.txt.abc123.part", 5, 5, std::nullopt), false });
    put(remote / ".doc.txt.def456.part", "same size");
    kept.push_back({ "another time", ".doc.txt.def456.part",
                     record(remote / ".doc.txt.def456.part", 9, 9, mtime(remote / ".doc.txt.def456.part") - 100), false });
    fs::create_directories(remote / ".doc.txt.ghi789.part/inside");
    kept.push_back({ "a folder", ".doc.txt.ghi789.part/inside", record(remote / ".doc.txt.ghi789.part", 0, 4096, std::nullopt), false });
    put(remote / ".doc.txt.jkl012.part", "old");
    kept.push_back({ "no size", ".doc.txt.jkl012.part", record(remote / ".doc.txt.jkl012.part", std::nullopt, std::nullopt, std::nullopt), true });
    // A user's 40-byte file under a record of a connection that died with 4 MiB unanswered and no time.
    put(remote / ".doc.txt.pqr678.part", std::string(40, 'u'));
    kept.push_back({ "a size range alone", ".doc.txt.pqr678.part",
                     record(remote / ".doc.txt.pqr678.part", 0, uint64_t { 4 } << 20, std::nullopt), true });
    // An older record names no server: it matches the size and time, and is still never acted on.
    put(remote / ".doc.txt.stu901.part", "older");
    auto older = record(remote / ".doc.txt.stu901.part", 5, 5, mtime(remote / ".doc.txt.stu901.part"));
    older.server.reset();
    kept.push_back({ "an older record", ".doc.txt.stu901.part", older, true });
    put(remote / "precious", "keep");
    kept.push_back({ "no temporary's name", "precious", record(remote / "precious", 4, 4, std::nullopt), false });
    for (const auto& k : kept)
        ASSERT_TRUE(remember_stranded_temporary(database, k.record).has_value()) << k.name;
    // A record stored before the verified key was kept lists every key then trusted for the address (the server's
    // own among them), which proves no machine: it matches the size and time, and is still never acted on.
    const fs::path listed_keys = remote / ".doc.txt.vwx234.part";
    put(listed_keys, "listed");
    {
        auto db = database.lock();
        auto stored = kv_get_text(*db, stranded_temporaries_key);
        ASSERT_TRUE(stored.has_value() && stored->has_value());
        std::string text = **stored;
        auto end = text.rfind(']');
        ASSERT_NE(end, std::string::npos);
        text.insert(end, fmt::format(R"(,{{"hostId":"host-1","path":"{}","sizeMin":6,"sizeMax":6,"modified":{},)"
                                     R"("server":{{"address":"{}","port":{},"user":"{}","hostKeys":["{}"]}}}})",
                                     listed_keys.string(), mtime(listed_keys), here.address, here.port, here.user,
                                     here.host_key));
        ASSERT_TRUE(kv_set_text(*db, stranded_temporaries_key, text).has_value());
    }
    kept.push_back({ "a record listing the keys trusted then", ".doc.txt.vwx234.part",
                     StrandedTemporary { "host-1", listed_keys.string(), 6, 6, mtime(listed_keys),
                                         StrandedServer { here.address, here.port, here.user, {} } },
                     true });
    // A temporary of ours that the server reported (size and time): removed.
    put(remote / ".doc.txt.mno345.part", "half a save");
    ASSERT_TRUE(remember_stranded_temporary(database, record(remote / ".doc.txt.mno345.part", 11, 11,
                                                             mtime(remote / ".doc.txt.mno345.part"))).has_value());

    auto next = sftp.session();
    sweep_stranded_temporaries(database, here, next);
    EXPECT_FALSE(fs::exists(temp));
    EXPECT_FALSE(fs::exists(remote / ".doc.txt.mno345.part"));
    for (const auto& k : kept)
        EXPECT_TRUE(fs::exists(remote / k.file)) << k.name;
    EXPECT_EQ(slurp(remote / ".doc.txt.abc123.part"), "someone else's file");
    EXPECT_EQ(slurp(remote / ".doc.txt.pqr678.part"), std::string(40, 'u'));
    auto left = stranded_temporaries_of(database, "host-1");
    ASSERT_TRUE(left.has_value());
    std::vector<StrandedTemporary> staying;
    for (const auto& k : kept)
        if (k.record_stays)
            staying.push_back(k.record);
    EXPECT_EQ(*left, staying);
    close_session(next);
}

// The saved host is edited to point at another machine with the same folder layout, or to sign in as another user:
// a session there never acts on the records written through the first server and account, though the file at the
// recorded path matches; the record stays, and a later session to the first server removes the real temporary.
TEST(SftpStrandedTemporaries, RecordsAreUsedOnlyOnTheServerAndAccountTheyWereWrittenOn)
{
    WrappedSftp first(":");
    WrappedSftp second(":");
    ASSERT_TRUE(first.server && second.server);
    auto connection = open_app_database_at(first.dir.path() / "app.sqlite");
    ASSERT_TRUE(connection.has_value()) << connection.error().to_string();
    AppDatabase database(std::move(*connection));
    // The same path on both machines: the user's home folders differ, so the second names the first's folder.
    auto remote = first.server->home() / "up";
    fs::create_directories(remote);
    TempDir local;
    make_sparse(local.path() / "big", uint64_t { 1 } << 30);
    const StrandedServer at_first = server_of(*first.server);

    auto handle = first.session();
    std::vector<SftpTransfer> batch;
    batch.push_back(transfer((local.path() / "big").string(), (remote / "big").string(),
                             route::Upload { handle, stranded_recorder(database, "host-1", at_first) }, 1, false));
    (void)run_with(std::move(batch), std::make_shared<TransferProgress>(1), [&] {
        std::ifstream in(first.dir.path() / "sftp.pid");
        pid_t pid = 0;
        in >> pid;
        ASSERT_GT(pid, 0);
        ::kill(pid, SIGKILL);
    });
    close_session(handle);
    auto listed = stranded_temporaries_of(database, "host-1");
    ASSERT_TRUE(listed.has_value());
    ASSERT_EQ(listed->size(), 1u);
    const auto record = listed->front();
    const fs::path temp = record.path;
    ASSERT_TRUE(fs::exists(temp));
    const std::string ours = slurp(temp);

    // Both fixtures serve this computer's files, so the recorded path names the real temporary through either:
    // only the record's own server and account may act on it.
    struct Edit {
        const char* name;
        StrandedServer server;
        const WrappedSftp* through;
    };
    std::vector<Edit> edits;
    edits.push_back({ "another machine", server_of(*second.server), &second });
    edits.push_back({ "another user", server_of(*first.server, first.server->user() + "-other"), &first });
    for (const auto& edit : edits) {
        SCOPED_TRACE(edit.name);
        auto session = edit.through->session();
        sweep_stranded_temporaries(database, edit.server, session);
        close_session(session);
        EXPECT_EQ(slurp(temp), ours);
        auto after = stranded_temporaries_of(database, "host-1");
        ASSERT_TRUE(after.has_value());
        EXPECT_EQ(*after, std::vector<StrandedTemporary> { record });
    }

    // Back on the first server and account: the real temporary goes.
    auto back = first.session();
    sweep_stranded_temporaries(database, at_first, back);
    EXPECT_FALSE(fs::exists(temp));
    EXPECT_TRUE(stranded_temporaries_of(database, "host-1")->empty());
    close_session(back);
}

namespace {

// A server whose SFTP process stops itself right after linking a file to `file` (the last step of an upload's
// rename) and right after opening `folder` (the start of a listing, before it reads a name), so a test can act at
// each of those points and then let it go on. Each stop is a line of strace's log.
struct PausingSftp {
    // `stops`: strace's options naming the calls the process stops itself after, in place of those two.
    explicit PausingSftp(const std::optional<std::string>& stops = std::nullopt)
        : sftp("exec strace -f -qq -A -o " + log.string() + " "
               + stops.value_or("-e trace=openat,link,linkat -P " + folder.string() + " -P " + file.string()
                                + " -e inject=openat,link,linkat:signal=SIGSTOP")
               + " /usr/lib/openssh/sftp-server")
    {
        fs::create_directories(folder);
    }
    // Waits for the process's `n`-th stop; false when `finished` came first. `pid` is the stopped process.
    bool wait_for_stop(int n, const std::atomic<bool>& finished, pid_t& pid) const
    {
        while (!finished) {
            std::ifstream in(log);
            int count = 0;
            for (std::string line; std::getline(in, line);) {
                if (line.find("--- stopped by SIGSTOP ---") != std::string::npos && ++count == n) {
                    pid = pid_t(std::stol(line));
                    return true;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    TempDir scratch;
    fs::path folder = scratch.path() / "drop";
    fs::path file = folder / "notes.txt";
    fs::path log = scratch.path() / "stops.log";
    WrappedSftp sftp;
};

} // namespace

// A file upload whose cancel lands while the server holds the reply to its final rename: once the server
// acknowledges the rename the upload is finished, and the cancel removes nothing, whatever another client put in
// its place meanwhile (another size, or the same size within the same second); the outcome says it was kept.
TEST(SftpTransferCancel, AFileUploadCancelledAsItsRenameIsAnsweredRemovesNothing)
{
    PausingSftp server;
    ASSERT_TRUE(server.sftp.server);
    auto handle = server.sftp.session();
    TempDir local;
    const std::string ours = "the upload's own text";
    put(local.path() / "notes.txt", ours);
    // Writes beside the file and moves over it, as another client does; `same_second` gives it the time the
    // upload's file has.
    auto replace = [&](const std::string& text, bool same_second) {
        auto staged = server.folder / "theirs.tmp";
        put(staged, text);
        if (same_second)
            fs::last_write_time(staged, fs::last_write_time(server.file));
        fs::rename(staged, server.file);
    };
    struct Case {
        const char* name;
        std::function<void()> other_writer; // replaces the file while the rename's reply is held; none leaves it
        std::string kept;
    };
    std::vector<Case> cases;
    cases.push_back({ "untouched", nullptr, ours });
    cases.push_back({ "another size", [&] { replace("theirs", false); }, "theirs" });
    cases.push_back({ "the same size within the second", [&] { replace("another client's text", true); },
                      "another client's text" });
    int stops = 0;
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(server.file);
        std::vector<SftpTransfer> batch;
        batch.push_back(transfer((local.path() / "notes.txt").string(), server.file.string(), route::Upload { handle },
                                 1, false));
        auto cancel = batch.back().cancel_flag;
        auto outcome = run_until(std::move(batch), [&](const std::atomic<bool>& finished) {
            pid_t pid = 0;
            // The server has linked the file under its name and not answered yet.
            ASSERT_TRUE(server.wait_for_stop(++stops, finished, pid));
            cancel->store(true);
            if (c.other_writer)
                c.other_writer();
            ::kill(pid, SIGCONT);
        });
        EXPECT_FALSE(outcome.failure_message.has_value());
        EXPECT_EQ(outcome.uploads, 0u);
        EXPECT_EQ(slurp(server.file), c.kept);
        ASSERT_EQ(outcome.left_after_cancel.size(), 1u);
        EXPECT_FALSE(outcome.left_after_cancel[0].error.has_value());
        EXPECT_EQ(cancel_leftover_message(outcome.left_after_cancel),
                  "notes.txt was kept: it had been transferred whole before the cancel.");
        EXPECT_EQ(outcome.sides_to_refresh, (std::set<PaneIndex> { 1 }));
    }
    close_session(handle);
}

// A switch of accounts closes the session while the server holds the answer to an upload's final rename (it has
// linked the file under its name): the engine gives up within the session's closing limit and cannot remove its
// temporary. Every byte had landed, so the server may have renamed it, and so it did once let go: the outcome says
// the temporary may be left, never that a partly sent file was.
TEST(SftpTransferCancel, ASessionClosedAsTheRenameIsHeldMayHaveLeftTheTemporary)
{
    PausingSftp server;
    ASSERT_TRUE(server.sftp.server);
    auto handle = server.sftp.session();
    TempDir local;
    const std::string ours = "the upload's own text";
    put(local.path() / "notes.txt", ours);
    std::vector<SftpTransfer> batch;
    batch.push_back(transfer((local.path() / "notes.txt").string(), server.file.string(), route::Upload { handle }, 1, false));
    auto cancel = batch.back().cancel_flag;
    pid_t pid = 0;
    auto outcome = run_until(std::move(batch), [&](const std::atomic<bool>& finished) {
        ASSERT_TRUE(server.wait_for_stop(1, finished, pid));
        // As a switch does: the session hears of its close first, then the transfer of its cancel.
        handle.commands.send(core::cmd::Close {});
        cancel->store(true);
    });
    ASSERT_GT(pid, 0);
    ::kill(pid, SIGCONT);

    EXPECT_FALSE(outcome.failure_message.has_value());
    ASSERT_EQ(outcome.left_after_cancel.size(), 1u);
    const auto& left = outcome.left_after_cancel[0];
    ASSERT_EQ(left.files_left.size(), 1u);
    EXPECT_TRUE(left.files_left[0].temporary);
    EXPECT_TRUE(left.files_left[0].may_be_gone);
    const std::string temporary = left.files_left[0].name;
    EXPECT_TRUE(temporary.starts_with(".notes.txt.")) << temporary;
    EXPECT_EQ(cancel_leftover_message(outcome.left_after_cancel),
              "notes.txt may have left " + temporary + " in " + server.folder.string() + ".");
    // Let go, the server finishes the rename: the file is whole under its name and the temporary is gone.
    for (int i = 0; i < 5000 && fs::exists(server.folder / temporary); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_FALSE(fs::exists(server.folder / temporary));
    EXPECT_EQ(slurp(server.file), ours);
    close_session(handle);
}

// A cancelled folder upload whose whole files' sources grew since they were sent (the server stopped right after
// renaming its third file): each is kept as changed whatever the read-back budget has left, and none is read back,
// so the budget still reaches the unchanged file, which goes. Two of the grown files alone pass the budget.
TEST(SftpTransferCancel, GrownSourcesAreToldChangedAndCostNoReadBack)
{
    PausingSftp server("-e trace=link,linkat -e inject=link,linkat:signal=SIGSTOP:when=3");
    ASSERT_TRUE(server.sftp.server);
    auto handle = server.sftp.session();
    TempDir local;
    auto tree = local.path() / "project";
    fs::create_directories(tree);
    const std::vector<std::string> growing = { "g1.bin", "g2.bin", "g3.bin" };
    for (const auto& name : growing)
        put(tree / name, std::string(size_t { 10 } << 20, 'g'));
    put(tree / "u.bin", std::string(size_t { 4 } << 20, 'u'));
    auto destination = server.folder / "project";

    std::vector<SftpTransfer> batch;
    batch.push_back(transfer(tree.string(), destination.string(), route::Upload { handle }, 1, true));
    auto cancel = batch.back().cancel_flag;
    auto outcome = run_until(std::move(batch), [&](const std::atomic<bool>& finished) {
        pid_t pid = 0;
        ASSERT_TRUE(server.wait_for_stop(1, finished, pid));
        for (const auto& name : growing)
            std::ofstream(tree / name, std::ios::binary | std::ios::app) << "+";
        cancel->store(true);
        ::kill(pid, SIGCONT);
    });

    EXPECT_FALSE(outcome.failure_message.has_value());
    auto after = remote_tree(destination);
    EXPECT_FALSE(after.writing);
    EXPECT_FALSE(after.files.contains("u.bin"));
    EXPECT_GE(after.files.size(), 2u);
    for (const auto& file : after.files)
        EXPECT_EQ(slurp(destination / file).size(), size_t { 10 } << 20) << file;
    EXPECT_EQ(cancel_leftover_message(outcome.left_after_cancel),
              "project was kept: some of its files changed while they were sent.");
    close_session(handle);
}

// Cancelling a folder download or a folder copy on this computer while another program works in the destination:
// the files the transfer wrote go while each is still the file it wrote, and the folders it made once empty; a file
// the other program put in the place of one it wrote stays (the same text and time, only another file), so does a
// file it added, and the folders holding them.
TEST_F(SftpTransfers, CancellingAFolderTransferToThisComputerRemovesOnlyWhatItWrote)
{
    make_upload_tree(remote / "project");
    make_upload_tree(local.path() / "source" / "project");
    auto destination = local.path() / "project";
    struct Route {
        const char* name;
        fs::path source;
        TransferRoute route;
    };
    std::vector<Route> routes;
    routes.push_back({ "download", remote / "project", route::Download { handle } });
    routes.push_back({ "local copy", local.path() / "source" / "project", route::Local {} });
    for (const auto& r : routes) {
        for (bool others : { true, false }) {
            SCOPED_TRACE(std::string(r.name) + (others ? ", another program at work" : ", nobody else"));
            fs::remove_all(destination);
            std::vector<SftpTransfer> batch;
            batch.push_back(transfer(r.source.string(), destination.string(), r.route, 0, true));
            auto cancel = batch.back().cancel_flag;
            RemoteTree seen;
            std::string replaced;
            auto outcome = run_until(std::move(batch), [&](const std::atomic<bool>& finished) {
                ASSERT_TRUE(wait_for_a_file_and_a_temporary(destination, finished, seen));
                if (others) {
                    put(destination / "user-note.txt", "mine, not the transfer's");
                    replaced = *seen.files.begin();
                    auto file = destination / replaced;
                    auto staged = file.parent_path() / "theirs.tmp";
                    put(staged, slurp(file));
                    fs::last_write_time(staged, fs::last_write_time(file));
                    fs::rename(staged, file);
                }
                cancel->store(true);
            });
            EXPECT_FALSE(outcome.failure_message.has_value());
            EXPECT_EQ(outcome.downloads + outcome.copies, 0u);
            if (!others) {
                EXPECT_FALSE(fs::exists(destination));
                EXPECT_TRUE(outcome.left_after_cancel.empty());
                continue;
            }
            auto after = remote_tree(destination);
            EXPECT_FALSE(after.writing);
            EXPECT_EQ(after.files, (std::set<std::string> { "user-note.txt", replaced }));
            for (const auto& folder : after.folders)
                EXPECT_TRUE(replaced.starts_with(folder + "/")) << folder;
            ASSERT_EQ(outcome.left_after_cancel.size(), 1u);
            EXPECT_FALSE(outcome.left_after_cancel[0].error.has_value());
            EXPECT_EQ(cancel_leftover_message(outcome.left_after_cancel),
                      "project was kept: it holds files the cancelled transfer did not write.");
        }
    }
}
