/*
 * Runs the remote file operations over real SSH sessions, first against an sshd whose files the
 * test can also read on disk, then against a scripted server that gives chosen names, ids and
 * refusals. The sshd test checks effects in the file system, while the scripted ones check error
 * texts and how listed names are turned into entries. The last two tests need no server and cover
 * the values the permissions dialog starts from. A session is started after its server is up and
 * is closed at the end of its test.
 */
#include "app/sftp/remote_ops.h"
#include "vornhale_core/testing/scripted_server.h"
#include "vornhale_core/testing/sshd_fixture.h"

#include "file_helpers.h"
#include "session_helpers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

using namespace vh;
using namespace vh::app;
using namespace vh::app::test;
using namespace vh::core::testing;
namespace fs = std::filesystem;

TEST(SftpRemoteOps, AgainstSshd)
{
    auto server = SshdServer::start();
    ASSERT_TRUE(server.has_value()) << server.error().to_string();
    TempDir keys;
    auto key = make_client_key(keys.path(), "ed25519");
    ASSERT_TRUE(key.has_value());
    // The key has to be known to the server before the session starts, because the session logs in
    // with it.
    ASSERT_TRUE((*server)->authorize(*key).has_value());
    auto handle = core::start_ssh_session((*server)->session_config(*key), nullptr);
    // The folder lies in the server's home on this machine, so what an operation did over SFTP can
    // be checked directly with std::filesystem.
    auto remote = (*server)->home() / "remote";
    fs::create_directories(remote / "dir/inner");
    put(remote / "dir/inner/f", "f");
    put(remote / "taken", "keep");
    auto at = [&](const char* name) { return (remote / name).string(); };

    EXPECT_TRUE(resolve_remote_home(handle).starts_with("/")); // the login's own home folder

    ASSERT_TRUE(remote_create(handle, at("New File"), false).has_value());
    ASSERT_TRUE(remote_create(handle, at("New Folder"), true).has_value());
    EXPECT_TRUE(fs::is_regular_file(remote / "New File"));
    EXPECT_TRUE(fs::is_directory(remote / "New Folder"));
    // Creating a file on a taken name must fail and not open the old file for writing: its content
    // "keep" is read back below.
    auto clash = remote_create(handle, at("taken"), false);
    ASSERT_FALSE(clash.has_value());
    EXPECT_EQ(clash.error().message(), "A file with that name already exists.");
    EXPECT_EQ(slurp(remote / "taken"), "keep");

    // A rename does not replace an existing target. The refused source stays in place, and the
    // next rename relies on that when it moves the same "New File" into dir.
    auto onto = remote_rename(handle, at("New File"), at("taken"));
    ASSERT_FALSE(onto.has_value());
    EXPECT_EQ(slurp(remote / "taken"), "keep");
    ASSERT_TRUE(remote_rename(handle, at("New File"), at("dir/moved")).has_value());
    EXPECT_TRUE(fs::exists(remote / "dir/moved"));

    // The mode is passed with its file type bits, 0100640, and the file on disk ends up with the
    // permissions 0640.
    ASSERT_TRUE(remote_set_permissions(handle, { at("taken") }, PermissionChange { .mode = 0100640 }).has_value());
    EXPECT_EQ(fs::status(remote / "taken").permissions(), fs::perms(0640));

    auto listed = sftp_call_for_path(handle, at("dir"));
    ASSERT_TRUE(listed.has_value());
    // The two entries are inner, made at the start, and moved, which the rename put there. The
    // file inside inner is not counted, as a listing covers one level.
    ASSERT_EQ(listed->size(), 2u);

    // The flag beside a path says whether it is a folder. The folder is deleted with its contents,
    // although inner still holds a file.
    ASSERT_TRUE(remote_delete(handle, { { at("dir"), true }, { at("taken"), false } }).has_value());
    EXPECT_FALSE(fs::exists(remote / "dir"));
    EXPECT_FALSE(fs::exists(remote / "taken"));
    // The same path a second time: deleting something that is already gone is reported as an
    // error.
    auto missing = remote_delete(handle, { { at("taken"), false } });
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().message(), "No such file");
    // Waits for the session's events to end, so the session is over before the server and the key
    // folder are destroyed.
    close_session(handle);
}

TEST(SftpRemoteOps, DenialAndHostileListingsFromTheScriptedServer)
{
    auto server = ScriptedSshServer::start({
        .sftp_listing = { "ok.txt", "../up", "a/b", "", "esc\x1b]0;title\x07", "bad\xc3(" },
        .sftp_refused_paths = { "/locked", "/locked/new", "/srv/open" },
        .sftp_refusal_text = "denied by the server's policy",
    });
    ASSERT_TRUE(server.has_value());
    auto handle = core::start_ssh_session((*server)->session_config(), nullptr);

    struct Case {
        const char* name;
        std::function<Result<void>()> op;
    };
    // Each operation touches a refused path. The permissions case puts /srv/ok, which is not
    // refused, before /locked, so one refused path among several is enough for the call to report
    // failure.
    const std::vector<Case> cases = {
        { "rename", [&] { return remote_rename(handle, "/locked", "/elsewhere"); } },
        { "new file", [&] { return remote_create(handle, "/locked/new", false); } },
        { "new folder", [&] { return remote_create(handle, "/locked/new", true); } },
        { "delete file", [&] { return remote_delete(handle, { { "/locked", false } }); } },
        { "delete folder", [&] { return remote_delete(handle, { { "/locked", true } }); } },
        { "permissions", [&] { return remote_set_permissions(handle, { "/srv/ok", "/locked" }, { .mode = 0600 }); } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = c.op();
        ASSERT_FALSE(result.has_value());
        // The server's own wording reaches the caller unchanged.
        EXPECT_EQ(result.error().message(), "denied by the server's policy");
    }
    auto listing_denied = sftp_call_for_path(handle, "/srv/open");
    ASSERT_FALSE(listing_denied.has_value());
    EXPECT_EQ(listing_denied.error().message(), "denied by the server's policy");

    // Names that would leave the folder are left out; the rest are shown with their controls replaced.
    auto listed = sftp_call_for_path(handle, "/srv");
    ASSERT_TRUE(listed.has_value()) << listed.error().to_string();
    // Of the six names sent, "../up", "a/b" and the empty one are dropped, which leaves three in
    // the order the server sent them.
    ASSERT_EQ(listed->size(), 3u);
    EXPECT_EQ((*listed)[0].path, "/srv/ok.txt");
    EXPECT_EQ((*listed)[1].name, "esc\xEF\xBF\xBD]0;title\xEF\xBF\xBD");
    // The path keeps the raw bytes although the shown name has them replaced. An operation on this
    // entry must send the server the name it knows, or it would not find the file.
    EXPECT_EQ((*listed)[1].path, "/srv/esc\x1b]0;title\x07");
    // 0xc3 opens a two-byte UTF-8 sequence, but "(" cannot continue it. One replacement character
    // stands for the broken byte and the "(" is kept.
    EXPECT_EQ((*listed)[2].name, "bad\xEF\xBF\xBD(");
    close_session(handle);
}

TEST(SftpRemoteOps, IdsWithoutNamesFromAListingWhoseLongNamesAreNotLsLines)
{
    auto server = ScriptedSshServer::start({ .sftp_listing = { "a.txt" }, .sftp_listing_ids = std::pair<uint32_t, uint32_t> { 1001, 50 } });
    ASSERT_TRUE(server.has_value());
    auto handle = core::start_ssh_session((*server)->session_config(), nullptr);
    auto listed = sftp_call_for_path(handle, "/srv");
    ASSERT_TRUE(listed.has_value()) << listed.error().to_string();
    ASSERT_EQ(listed->size(), 1u);
    EXPECT_EQ((*listed)[0].owner_id, 1001u);
    EXPECT_EQ((*listed)[0].group_id, 50u);
    EXPECT_FALSE((*listed)[0].owner_name);
    // The permissions dialog is offered the accounts by id alone (it labels them "1001" and "50").
    using Accounts = std::vector<std::pair<std::string, uint32_t>>;
    // The flag picks the groups when true and the owners when false. An id without a name is still
    // listed, with an empty name.
    EXPECT_EQ(known_accounts(*listed, false), (Accounts { { "", 1001 } }));
    EXPECT_EQ(known_accounts(*listed, true), (Accounts { { "", 50 } }));
    close_session(handle);
}

TEST(SftpRemoteOps, PermissionsInitialMode)
{
    auto entry = [](bool folder, std::optional<uint32_t> mode) {
        SftpEntry e;
        e.is_folder = folder;
        e.mode = mode;
        return e;
    };
    // These are named variables because the cases below hold pointers to them.
    const SftpEntry file_without = entry(false, std::nullopt), folder_without = entry(true, std::nullopt);
    // 044755 is the folder type 040000 plus 04755, so the setuid bit is part of the permissions
    // and must survive when the type is cut off.
    const SftpEntry file_0640 = entry(false, 0100640), setuid_folder = entry(true, 044755);
    struct Case {
        std::vector<const SftpEntry*> selected;
        uint32_t mode;
    };
    const Case cases[] = {
        { { &file_0640 }, 0640 },                                  // the type bits are dropped
        { { &file_without, &setuid_folder, &file_0640 }, 04755 },  // the first entry that has a mode
        { { &file_without }, 0644 },
        { { &folder_without, &file_without }, 0644 },              // a file among them
        { { &folder_without, &folder_without }, 0755 },            // folders alone
    };
    // Prints the expected mode in octal, as gtest itself shows the numbers in decimal: 0644 would
    // read 420.
    for (const Case& c : cases)
        EXPECT_EQ(permissions_initial_mode(c.selected), c.mode) << std::oct << c.mode;
}

TEST(SftpRemoteOps, KnownAccounts)
{
    auto with = [](uint32_t uid, std::optional<std::string> owner, uint32_t gid, std::optional<std::string> group) {
        SftpEntry e;
        e.owner_id = uid;
        e.owner_name = std::move(owner);
        e.group_id = gid;
        e.group_name = std::move(group);
        return e;
    };
    std::vector<SftpEntry> entries = { with(1000, "zoe", 100, "users"), with(0, "root", 0, "root"),
                                       with(1000, "other-name", 100, std::nullopt), with(7, std::nullopt, 5, "aa"),
                                       SftpEntry {} };
    using Accounts = std::vector<std::pair<std::string, uint32_t>>;
    // The result is ordered by name, so the nameless id 7 comes first. Id 1000 occurs twice and is
    // listed once, under its first name "zoe"; the entry without ids adds nothing.
    EXPECT_EQ(known_accounts(entries, false), (Accounts { { "", 7 }, { "root", 0 }, { "zoe", 1000 } }));
    // Group 100 has a name in one entry and none in another, and is listed once as "users".
    EXPECT_EQ(known_accounts(entries, true), (Accounts { { "aa", 5 }, { "root", 0 }, { "users", 100 } }));
}
