#include "app/sftp/transfer.h"
#include "app/ssh/entries.h"
#include "app/ssh/stranded.h"
#include "app/storage/stranded_temporaries.h"
#include "vornhale_core/testing/sshd_fixture.h"

#include "file_helpers.h"
#include "session_helpers.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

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

// An upload broken by the server's SFTP process dying leaves its temporary on the server; the host's record keeps
// it, and the next session to the host removes it. A temporary that cannot be removed stays listed; a listed path
// that is not one of ours is never removed.
TEST(SftpStrandedTemporaries, ABrokenUploadsTemporaryIsRemovedByTheNextSession)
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

    auto handle = sftp.session();
    auto progress = std::make_shared<TransferProgress>(1);
    std::vector<SftpTransfer> batch;
    batch.push_back(transfer((local.path() / "big").string(), (remote / "big").string(),
                             route::Upload { handle, stranded_recorder(database, "host-1") }, 1, false));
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
    auto temp = fs::path(listed->front());
    EXPECT_EQ(temp.parent_path(), remote);
    EXPECT_TRUE(temp.filename().string().starts_with(".big.")) << temp;
    EXPECT_TRUE(fs::exists(temp)) << temp;
    EXPECT_TRUE(stranded_temporaries_of(database, "host-2")->empty());
    close_session(handle);

    // One that refuses removal (a folder now holds its name) and one that is no temporary of ours.
    auto stuck = remote / ".doc.txt.abc123.part";
    fs::create_directories(stuck / "inside");
    put(remote / "precious", "keep");
    ASSERT_TRUE(remember_stranded_temporary(database, "host-1", stuck.string()).has_value());
    ASSERT_TRUE(remember_stranded_temporary(database, "host-1", (remote / "precious").string()).has_value());

    auto next = sftp.session();
    sweep_stranded_temporaries(database, "host-1", next);
    EXPECT_FALSE(fs::exists(temp));
    EXPECT_TRUE(fs::is_directory(stuck / "inside"));
    EXPECT_EQ(slurp(remote / "precious"), "keep");
    EXPECT_EQ(*stranded_temporaries_of(database, "host-1"), std::vector<std::string> { stuck.string() });
    close_session(next);
}
