/*
 * Runs the local file operations against real files in a temporary folder that each test makes for
 * itself. Most checks come in pairs: what the call returned, and what is on disk afterwards,
 * because a refused operation must also leave existing files as they were. Create, rename and copy
 * share one rule, that a taken destination is an error and is never replaced. Within a test the
 * steps build on each other's files, so their order matters.
 */
#include "app/sftp/local_ops.h"
#include "app/ssh/entries.h"
#include "vornhale_core/testing/sshd_fixture.h"

#include "file_helpers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>

using namespace vh;
using namespace vh::app;
using namespace vh::app::test;
namespace fs = std::filesystem;

namespace {

// Maps each path relative to root to the file's bytes, or to "<dir>". The iterator does not follow
// links to folders, so a link back into the tree is listed once and not entered; is_directory does
// follow it, so the link too reads as "<dir>".
std::map<std::string, std::string> tree_of(const fs::path& root)
{
    std::map<std::string, std::string> files;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it)
        files[it->path().lexically_relative(root).string()] = it->is_directory() ? "<dir>" : slurp(it->path());
    return files;
}

} // namespace

TEST(SftpLocalOps, CreateRenameDeleteAndModes)
{
    core::testing::TempDir dir;
    auto at = [&](const char* name) { return (dir.path() / name).string(); };
    put(at("taken"), "keep");
    fs::create_directory(at("folder"));

    // Creating never truncates or replaces: a stale listing may not have shown the entry.
    struct Create {
        const char* name;
        bool folder;
        std::optional<std::string> error;
    };
    const Create creates[] = {
        { "New File", false, std::nullopt },
        { "taken", false, "A file with that name already exists." },
        { "New Folder", true, std::nullopt },
        { "folder", true, "A file with that name already exists." },
        { "missing/inner", false, "No such file or directory" },
    };
    for (const auto& c : creates) {
        SCOPED_TRACE(c.name);
        auto made = c.folder ? create_local_folder(at(c.name)) : create_local_file(at(c.name));
        if (c.error) {
            ASSERT_FALSE(made.has_value());
            EXPECT_EQ(made.error().message(), *c.error);
        } else {
            ASSERT_TRUE(made.has_value()) << made.error().to_string();
            // The entry has to be of the kind asked for, not merely exist.
            EXPECT_EQ(fs::is_directory(at(c.name)), c.folder);
        }
    }
    EXPECT_EQ(slurp(at("taken")), "keep");

    // Renames and moves never replace.
    auto onto = rename_local(at("New File"), at("taken"));
    ASSERT_FALSE(onto.has_value());
    EXPECT_EQ(onto.error().message(), "A file with that name already exists.");
    EXPECT_EQ(slurp(at("taken")), "keep");
    // The destination lies in another folder, so a move within the disk is the same call as a
    // rename.
    ASSERT_TRUE(rename_local(at("New File"), at("folder/moved")).has_value());
    EXPECT_TRUE(fs::exists(at("folder/moved")));
    auto gone = rename_local(at("nothing"), at("x"));
    ASSERT_FALSE(gone.has_value());
    EXPECT_EQ(gone.error().message(), "No such file or directory");

    // The mode's twelve bits.
    ASSERT_TRUE(set_local_mode(at("taken"), 0104750).has_value());
    struct stat st {};
    ASSERT_EQ(::stat(at("taken").c_str(), &st), 0);
    // 0104750 has the form stat reports: 0100000 marks a regular file and 04750 is setuid with
    // rwxr-x---. Masking with 07777 leaves the part that a mode change can set.
    EXPECT_EQ(st.st_mode & 07777, 04750u);

    // Deleting a folder removes a link inside it, never what the link points at.
    fs::create_directory(at("outside"));
    put(at("outside/precious"), "x");
    fs::create_directory_symlink(at("outside"), at("folder/link"));
    ASSERT_TRUE(delete_local(at("folder")).has_value());
    EXPECT_FALSE(fs::exists(at("folder")));
    EXPECT_EQ(slurp(at("outside/precious")), "x");
    ASSERT_TRUE(delete_local(at("taken")).has_value());
    // Deleting a path that is already gone is an error, not a silent success.
    EXPECT_FALSE(delete_local(at("taken")).has_value());
}

TEST(SftpLocalOps, CopyTree)
{
    core::testing::TempDir dir;
    auto src = dir.path() / "src";
    fs::create_directories(src / "empty");
    fs::create_directories(src / "a/b");
    put(src / "top.txt", "top");
    // Large enough to take up nearly the whole byte total. The cancel step further down copies
    // this file by itself.
    put(src / "a/b/deep.bin", std::string(200'000, 'd'));
    fs::create_directory_symlink(src, src / "a/loop"); // a link back into the tree

    std::vector<std::pair<uint64_t, uint64_t>> calls;
    auto progress = std::make_shared<std::function<void(uint64_t, uint64_t)>>(
        [&](uint64_t done, uint64_t total) { calls.emplace_back(done, total); });
    auto copied = copy_local_tree(src.string(), (dir.path() / "dst").string(), core::make_cancel_flag(), progress);
    ASSERT_TRUE(copied.has_value()) << copied.error().to_string();
    auto expected = tree_of(src);
    // The link back to src is left out of the comparison; the rest of the tree has to match.
    expected.erase("a/loop");
    auto got = tree_of(dir.path() / "dst");
    EXPECT_TRUE(fs::is_directory(dir.path() / "dst/empty"));
    EXPECT_EQ(got.count("empty"), 1u);
    for (const auto& [name, content] : expected) {
        if (name.starts_with("a/loop"))
            continue;
        // Indexing the map gives an empty string for a path that was not copied. No expected value
        // is empty, so a lost entry shows up as a mismatch under its name.
        EXPECT_EQ(got[name], content) << name;
    }
    ASSERT_FALSE(calls.empty());
    // The total is known before the first byte is copied: 200,000 for deep.bin and 3 for top.txt.
    // Folders add nothing to it.
    EXPECT_EQ(calls.front(), std::make_pair(uint64_t { 0 }, uint64_t { 200'003 }));
    EXPECT_EQ(calls.back(), std::make_pair(uint64_t { 200'003 }, uint64_t { 200'003 }));

    // Failures: each names its cause and writes nothing under the final name.
    fs::create_directories(dir.path() / "fifo_src/sub");
    // The pipe sits one level down, so the expected error shows that the message names the entry
    // at fault and not the folder that was to be copied.
    ASSERT_EQ(::mkfifo((dir.path() / "fifo_src/sub/pipe").c_str(), 0600), 0);
    fs::create_directories(dir.path() / "loop_src");
    // Each link points at the other, so resolving either one fails with the system's error for too
    // many links.
    fs::create_symlink("b", dir.path() / "loop_src/a");
    fs::create_symlink("a", dir.path() / "loop_src/b");
    put(dir.path() / "existing", "mine");
    struct Case {
        const char* name;
        fs::path source;
        fs::path destination;
        std::string error;
    };
    const Case cases[] = {
        { "FIFO", dir.path() / "fifo_src", dir.path() / "f1",
          (dir.path() / "fifo_src/sub/pipe").string() + ": not a regular file or folder" },
        { "device", "/dev/zero", dir.path() / "f2", "/dev/zero: not a regular file or folder" },
        { "link loop", dir.path() / "loop_src", dir.path() / "f3", "Too many levels of symbolic links" },
        { "clash", src / "top.txt", dir.path() / "existing", "A file with that name already exists." },
        { "into itself", src, src / "a/copy", "Could not copy into itself." },
        { "onto itself", src, src, "A file with that name already exists." },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = copy_local_tree(c.source.string(), c.destination.string(), core::make_cancel_flag(), nullptr);
        ASSERT_FALSE(result.has_value());
        // Compares by substring, so the message may say more than the cause, such as the path
        // concerned.
        EXPECT_NE(result.error().message().find(c.error), std::string::npos) << result.error().message();
    }
    EXPECT_EQ(slurp(dir.path() / "existing"), "mine");
    EXPECT_FALSE(fs::exists(dir.path() / "f1"));
    EXPECT_FALSE(fs::exists(dir.path() / "f2"));
    EXPECT_FALSE(fs::exists(src / "a/copy"));

    // Cancelled mid-file: the file being written leaves no trace, not even its temporary.
    auto cancel = core::make_cancel_flag();
    auto stop = std::make_shared<std::function<void(uint64_t, uint64_t)>>([&](uint64_t done, uint64_t) {
        // The opening call reports 0 bytes done and is let through, so the cancel comes once some
        // of the file has been copied.
        if (done > 0)
            cancel->store(true);
    });
    auto cancelled = copy_local_tree((src / "a/b/deep.bin").string(), (dir.path() / "c.bin").string(), cancel, stop);
    ASSERT_FALSE(cancelled.has_value());
    EXPECT_EQ(cancelled.error().message(), "cancelled");
    // Looks for the name anywhere in each file name, so a temporary built from it, with something
    // added before or after, is found as well.
    for (const auto& e : fs::directory_iterator(dir.path()))
        EXPECT_FALSE(e.path().filename().string().find("c.bin") != std::string::npos) << e.path();
}

TEST(SftpLocalOps, PermissionChanges)
{
    core::testing::TempDir dir;
    auto a = (dir.path() / "a").string();
    auto b = (dir.path() / "b").string();
    put(a, "a");
    put(b, "b");
    // The result is the failure to report, so an empty one means success, the opposite of the
    // calls tested above.
    EXPECT_FALSE(apply_local_permissions({ a, b }, 0640, false).has_value());
    EXPECT_EQ(fs::status(b).permissions(), fs::perms(0640));

    // The last argument also asks for a change of owner, which fails after the first path's mode
    // is set. The run stops there: a is at 0600 and counted in applied, b keeps its 0640.
    auto owner = apply_local_permissions({ a, b }, 0600, true);
    ASSERT_TRUE(owner.has_value());
    EXPECT_STREQ(owner->title, "Could not change owner");
    EXPECT_EQ(owner->message, "Changing owner is not supported on this system.");
    EXPECT_EQ(owner->applied, 1u);
    EXPECT_EQ(fs::status(a).permissions(), fs::perms(0600)); // the first path's mode was applied
    EXPECT_EQ(fs::status(b).permissions(), fs::perms(0640));

    auto missing = apply_local_permissions({ (dir.path() / "gone").string() }, 0600, false);
    ASSERT_TRUE(missing.has_value());
    EXPECT_STREQ(missing->title, "Could not change permissions");
    EXPECT_EQ(missing->message, "No such file or directory");
}
