/*
 * Checks which environment variable decides the data folder, and the modes of the folders that
 * create_private_dir makes or finds. The lookup test sets the variables through scoped guards, and
 * the folder tests work in fresh temporary directories.
 */
#include "platform/paths/paths.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace vh;

namespace {

// Sets a variable, or unsets it for a null value, and puts the earlier state back at the end of
// the scope. An absent old value differs from an empty one, so the variable is unset again rather
// than left empty.
struct EnvGuard {
    std::string name;
    std::optional<std::string> old;
    EnvGuard(const char* n, const char* value) : name(n)
    {
        // Copied into a string before the change, since setenv may invalidate the pointer from
        // getenv.
        if (auto v = std::getenv(n))
            old = v;
        if (value)
            setenv(n, value, 1);
        else
            unsetenv(n);
    }
    ~EnvGuard()
    {
        if (old)
            setenv(name.c_str(), old->c_str(), 1);
        else
            unsetenv(name.c_str());
    }
};

} // namespace

TEST(Paths, DataDirFollowsOverridesThenXdgThenHome)
{
    EnvGuard home("HOME", "/home/u");
    {
        // Unset explicitly, so a value from the tester's own environment cannot decide the result.
        EnvGuard over("VORNHALE_DATA_DIR", nullptr);
        EnvGuard xdg("XDG_DATA_HOME", nullptr);
        EXPECT_EQ(platform::data_dir()->string(), "/home/u/.local/share/quillmoor/vornhale/data");
        EXPECT_EQ(platform::logs_dir()->string(), "/home/u/.local/share/quillmoor/vornhale/data/logs");
    }
    {
        EnvGuard over("VORNHALE_DATA_DIR", nullptr);
        EnvGuard xdg("XDG_DATA_HOME", "/x");
        EXPECT_EQ(platform::data_dir()->string(), "/x/quillmoor/vornhale/data");
    }
    {
        EnvGuard over("VORNHALE_DATA_DIR", nullptr);
        EnvGuard xdg("XDG_DATA_HOME", "relative/ignored");
        EXPECT_EQ(platform::data_dir()->string(), "/home/u/.local/share/quillmoor/vornhale/data");
    }
    // HOME is still set here, so this also shows that the override wins over it.
    EnvGuard over("VORNHALE_DATA_DIR", "/tmp/vh-data");
    EXPECT_EQ(platform::data_dir()->string(), "/tmp/vh-data");
}

TEST(Paths, CreatePrivateDirMakesChainWithOwnerOnlyMode)
{
    // A writable array, because mkdtemp replaces the X characters in place.
    char tmpl[] = "/tmp/vh-paths-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    auto dir = std::filesystem::path(tmpl) / "a" / "b";
    ASSERT_TRUE(platform::create_private_dir(dir).has_value());
    ASSERT_TRUE(platform::create_private_dir(dir).has_value()); // idempotent
    struct stat st {};
    ASSERT_EQ(stat(dir.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    std::filesystem::remove_all(tmpl);
}

TEST(Paths, CreatePrivateDirTightensAnExistingFolder)
{
    char tmpl[] = "/tmp/vh-paths-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    auto parent = std::filesystem::path(tmpl) / "shared";
    auto dir = parent / "data";
    ASSERT_EQ(mkdir(parent.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
    // The umask can take bits away from the mode given to mkdir; chmod sets the open mode exactly,
    // so there is something to tighten.
    ASSERT_EQ(chmod(dir.c_str(), 0775), 0);
    ASSERT_TRUE(platform::create_private_dir(dir).has_value());
    struct stat st {};
    ASSERT_EQ(stat(dir.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(stat(parent.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755u); // only the folder itself is the program's
    std::filesystem::remove_all(tmpl);
}
