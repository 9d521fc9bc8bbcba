/*
 * Checks reading a file for editing and saving it back, both on the local disk and over an SSH
 * session to a server the test starts. nullopt in place of a session selects the local way. The
 * server's home is a folder this process can reach as well, so the tests prepare and compare
 * remote files directly on disk, without relying on the session they are testing.
 */
#include "app/sftp_editor/file_io.h"
#include "app/sftp/tests/file_helpers.h"
#include "vornhale_core/testing/sshd_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace vh;
using namespace vh::app;
using namespace vh::core::testing;
namespace fs = std::filesystem;
using vh::app::test::put;
using vh::app::test::slurp;

namespace {

// Folds both outcomes into one string. The prefix keeps a file's text apart from an error message,
// and "text:" alone stands for an empty file.
std::string message_of(const Result<std::string>& r) { return r.has_value() ? "text:" + *r : r.error().message(); }

// Asks the session to close and then takes its events until none are left, so that the session has
// ended when this returns.
void close_session(core::SshSessionHandle& handle)
{
    handle.commands.send(core::cmd::Close {});
    while (handle.events->recv()) {
    }
}

// The name is used as the file's name on both sides as well as in the failure trace.
struct ReadCase {
    const char* name;
    std::string bytes;
    std::string expected; // "text:<the text>" or the message
};

std::vector<ReadCase> read_cases()
{
    // The limit itself is still allowed: a file of editor_file_limit bytes opens, and one byte
    // more is refused.
    std::string at_limit(editor_file_limit, 'a');
    // The byte order mark and the CRLFs come back unchanged, so a later save can't alter them. A
    // NUL is valid UTF-8 and needs a check of its own, which has to reach the last byte. ED A0 80
    // would encode the surrogate U+D800, C0 AF is a two-byte form of "/", and E2 82 stops after
    // two bytes of a three-byte character.
    return {
        { "empty", "", "text:" },
        { "crlf_and_bom", "\xEF\xBB\xBFone\r\ntwo\r\n", "text:\xEF\xBB\xBFone\r\ntwo\r\n" },
        { "exact_limit", at_limit, "text:" + at_limit },
        { "one_over", at_limit + "a", "This file is too large to edit." },
        { "last_byte_nul", std::string("valid text") + '\0', "This file looks binary." },
        { "latin1", "caf\xE9", "This file isn't valid UTF-8." },
        { "surrogate", "\xED\xA0\x80", "This file isn't valid UTF-8." },
        { "overlong", "\xC0\xAF", "This file isn't valid UTF-8." },
        { "truncated", "\xE2\x82", "This file isn't valid UTF-8." },
        { "four_byte", "\xF0\x9F\x98\x80", "text:\xF0\x9F\x98\x80" },
    };
}

} // namespace

TEST(EditorFileRead, LocalAndRemoteAgree)
{
    TempDir dir;
    auto server = SshdServer::start();
    ASSERT_TRUE(server.has_value()) << server.error().to_string();
    TempDir keys;
    auto key = make_client_key(keys.path(), "ed25519");
    ASSERT_TRUE(key.has_value());
    ASSERT_TRUE((*server)->authorize(*key).has_value());
    auto handle = core::start_ssh_session((*server)->session_config(*key), nullptr);
    auto remote = (*server)->home() / "edit";
    fs::create_directories(remote);

    for (const auto& c : read_cases()) {
        SCOPED_TRACE(c.name);
        put(dir.path() / c.name, c.bytes);
        put(remote / c.name, c.bytes);
        auto local = open_file_for_edit(std::nullopt, (dir.path() / c.name).string());
        auto far = open_file_for_edit(handle, (remote / c.name).string());
        if (c.expected.size() > 100) { // keep failure output short
            // The sizes are compared first because EXPECT_TRUE prints neither text, and a wrong
            // length is a useful hint.
            EXPECT_EQ(message_of(local).size(), c.expected.size());
            EXPECT_TRUE(message_of(local) == c.expected);
            EXPECT_TRUE(message_of(far) == c.expected);
        } else {
            EXPECT_EQ(message_of(local), c.expected);
            EXPECT_EQ(message_of(far), c.expected);
        }
    }

    EXPECT_EQ(message_of(open_file_for_edit(std::nullopt, dir.path().string())), "Can't edit a folder.");
    EXPECT_EQ(message_of(open_file_for_edit(handle, remote.string())), "Can't edit a folder.");
    EXPECT_EQ(message_of(open_file_for_edit(std::nullopt, (dir.path() / "missing").string())),
              "No such file or directory");
    // The remote wording differs from the local one here, while the refusals for folders and other
    // non-regular files are the same on both sides.
    EXPECT_EQ(message_of(open_file_for_edit(handle, (remote / "missing").string())), "No such file");

    // Neither read may wait on a FIFO's writer: both are refused.
    ASSERT_EQ(::mkfifo((dir.path() / "pipe").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((remote / "pipe").c_str(), 0600), 0);
    EXPECT_EQ(message_of(open_file_for_edit(std::nullopt, (dir.path() / "pipe").string())),
              "Only regular files can be edited.");
    EXPECT_EQ(message_of(open_file_for_edit(handle, (remote / "pipe").string())), "Only regular files can be edited.");
    // A device that reports size 0 and never ends.
    EXPECT_EQ(message_of(open_file_for_edit(std::nullopt, "/dev/zero")), "Only regular files can be edited.");
    close_session(handle);
}

TEST(EditorFileSave, LocalReplacesWholeFileKeepingModeAndLinks)
{
    TempDir dir;
    auto file = dir.path() / "notes.txt";
    // Longer than the text saved next, so a write that failed to cut the file short would leave a
    // tail behind.
    put(file, "a much longer original text\n");
    ::chmod(file.c_str(), 0640);

    ASSERT_TRUE(save_file_contents(file.string(), "short\r\n", std::nullopt).has_value());
    EXPECT_EQ(slurp(file), "short\r\n");
    // A save that replaces the file has to carry its mode over, or the new file would get the
    // default one.
    EXPECT_EQ(fs::status(file).permissions(), fs::perms(0640));

    // Through a link: the target gets the text, the link stays a link.
    auto link = dir.path() / "link.txt";
    fs::create_symlink(file, link);
    ASSERT_TRUE(save_file_contents(link.string(), "via link", std::nullopt).has_value());
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(slurp(file), "via link");

    // A hard-linked file is written in place, so both names keep sharing the text.
    auto second = dir.path() / "second.txt";
    fs::create_hard_link(file, second);
    ASSERT_TRUE(save_file_contents(file.string(), "shared", std::nullopt).has_value());
    // Had the save put a new file under the first name, this one would still read "via link".
    EXPECT_EQ(slurp(second), "shared");

    // A missing file is created.
    ASSERT_TRUE(save_file_contents((dir.path() / "new.txt").string(), "new", std::nullopt).has_value());
    EXPECT_EQ(slurp(dir.path() / "new.txt"), "new");

    // No temporary is left beside the files.
    size_t entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path()))
        ++entries;
    // notes.txt, link.txt, second.txt and new.txt make four; a forgotten temporary would be a
    // fifth.
    EXPECT_EQ(entries, 4u);
}

TEST(EditorFileSave, LocalFailuresKeepTheFile)
{
    TempDir dir;
    auto missing = save_file_contents((dir.path() / "gone" / "f").string(), "new", std::nullopt);
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().message(), "No such file or directory");

    // Placed after the missing-folder check, which holds for root too.
    if (::geteuid() == 0)
        GTEST_SKIP() << "permission checks do not apply to root";
    // A read-only file in a read-only folder: no temporary can be made, the in-place write is refused.
    auto sub = dir.path() / "ro";
    fs::create_directory(sub);
    // Written before the modes are taken away, since afterwards the folder would refuse a new
    // file.
    put(sub / "f", "keep");
    ::chmod((sub / "f").c_str(), 0444);
    ::chmod(sub.c_str(), 0555);
    auto denied = save_file_contents((sub / "f").string(), "new", std::nullopt);
    ASSERT_FALSE(denied.has_value());
    EXPECT_EQ(denied.error().message(), "Permission denied");
    EXPECT_EQ(slurp(sub / "f"), "keep");
}

TEST(EditorFileSave, RemoteWritesExactBytes)
{
    auto server = SshdServer::start();
    ASSERT_TRUE(server.has_value()) << server.error().to_string();
    TempDir keys;
    auto key = make_client_key(keys.path(), "ed25519");
    ASSERT_TRUE(key.has_value());
    ASSERT_TRUE((*server)->authorize(*key).has_value());
    auto handle = core::start_ssh_session((*server)->session_config(*key), nullptr);
    auto folder = (*server)->home() / "saved";
    fs::create_directories(folder);
    auto file = folder / "remote.txt";
    put(file, "a longer original text\n");
    // 0604 is not what a new file gets under the common umask of 022, which gives 0644, so keeping
    // it can't be an accident.
    ASSERT_EQ(::chmod(file.c_str(), 0604), 0);
    struct stat before {};
    ASSERT_EQ(::stat(file.c_str(), &before), 0);
    ASSERT_TRUE(save_file_contents(file.string(), "\xEF\xBB\xBFshort\r\n", handle).has_value());
    EXPECT_EQ(slurp(file), "\xEF\xBB\xBFshort\r\n");
    // Replaced by a complete new file with the old one's mode, and no temporary left beside it.
    struct stat after {};
    ASSERT_EQ(::stat(file.c_str(), &after), 0);
    // The mask leaves out the file type, which st_mode holds as well.
    EXPECT_EQ(after.st_mode & 07777, 0604u);
    // A different inode shows that the file was replaced and not overwritten in place.
    EXPECT_NE(after.st_ino, before.st_ino);
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string> { "remote.txt" });
    auto denied = save_file_contents("/proc/version", "x", handle);
    EXPECT_FALSE(denied.has_value());
    close_session(handle);
    // A save through a session that has gone fails and leaves the file as it was.
    auto closed = save_file_contents(file.string(), "lost", handle);
    EXPECT_FALSE(closed.has_value());
    // Still the text of the earlier save: the failed one neither emptied nor shortened the file.
    EXPECT_EQ(slurp(file), "\xEF\xBB\xBFshort\r\n");
}
