#include "app/ssh/entries.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

using namespace vh;
using namespace vh::app;

TEST(SftpEntries, SizeTexts)
{
    struct Case {
        bool folder;
        std::optional<uint64_t> size;
        const char* text;
    };
    const Case cases[] = {
        { true, 5, "--" },           { false, 0, "0 B" },           { false, 999, "999 B" },
        { false, 1000, "1.00 KB" },  { false, 9994, "9.99 KB" },    { false, 10'000, "10.0 KB" },
        { false, 99'949, "99.9 KB" }, { false, 100'000, "100 KB" }, { false, 999'499, "999 KB" },
        { false, 1'000'000, "1.00 MB" }, { false, 5'500'000'000, "5.50 GB" },
        { false, 2'000'000'000'000'000, "2000 TB" }, { false, std::nullopt, "0 B" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(size_text(c.folder, c.size), c.text);
    }
}

TEST(SftpEntries, DateTexts)
{
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    struct Case {
        std::optional<uint64_t> seconds;
        const char* text;
    };
    const Case cases[] = {
        { 0, "1/1/70, 12:00 AM" },           // midnight shows as 12
        { 1'709'845'500, "3/7/24, 9:05 PM" }, // no leading zeros but the minute's
        { 1'709'812'800, "3/7/24, 12:00 PM" },
        { std::nullopt, "" },
        { std::numeric_limits<uint64_t>::max(), "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(modified_text(c.seconds), c.text);
    }
}

TEST(SftpEntries, HostileListingsAreNeitherActedOnNorShownRaw)
{
    auto listed = [](std::string name, bool dir = false) {
        core::SftpEntry e;
        e.name = std::move(name);
        e.is_dir = dir;
        e.size = 3;
        e.permissions = 0100644;
        e.owner = "alice";
        return e;
    };
    std::vector<core::SftpEntry> listing = {
        listed("plain.txt"), listed(".."), listed("."), listed(""), listed("a/b"), listed("../../etc/passwd"),
        listed(std::string("nul\0x", 5)), listed("bell\x07\x1b[31m"), listed("bad\xff\xfe utf8"),
        listed("Dossier", true), listed("back\\slash"),
    };
    auto entries = entries_from_listing(listing, "/srv/data");
    struct Expected {
        const char* shown;
        const char* path;
    };
    const Expected expected[] = {
        { "plain.txt", "/srv/data/plain.txt" },
        { "bell\xEF\xBF\xBD\xEF\xBF\xBD[31m", "/srv/data/bell\x07\x1b[31m" },
        { "bad\xEF\xBF\xBD\xEF\xBF\xBD utf8", "/srv/data/bad\xff\xfe utf8" },
        { "Dossier", "/srv/data/Dossier" },
        { "back\\slash", "/srv/data/back\\slash" },
    };
    ASSERT_EQ(entries.size(), std::size(expected));
    for (size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(expected[i].shown);
        EXPECT_EQ(entries[i].name, expected[i].shown);
        EXPECT_EQ(entries[i].path, expected[i].path);
    }
    EXPECT_EQ(entries[3].name_key, "dossier");
    EXPECT_EQ(entries[3].size_text, "--");
    EXPECT_FALSE(entries[3].size.has_value());
    EXPECT_EQ(entries[0].size_text, "3 B");
    EXPECT_EQ(entries[0].mode, 0100644u);
    EXPECT_EQ(entries[0].owner_name, "alice");
    EXPECT_EQ(lower_case("ÉCOLE Straße"), "école straße");
}

TEST(SftpEntries, PathRules)
{
    EXPECT_EQ(join_path("/", "a"), "/a");
    EXPECT_EQ(join_path("/home/u", "a"), "/home/u/a");
    EXPECT_EQ(join_path("", "a"), "a");
    EXPECT_EQ(path_to_forward_slashes("a\\b"), "a\\b");

    struct Final {
        const char* path;
        std::optional<std::string> name;
    };
    const Final finals[] = { { "/a/b.txt", "b.txt" }, { "/a/dir/", "dir" }, { "/", std::nullopt },
                             { "/a/..", std::nullopt }, { "", std::nullopt }, { "rel", "rel" } };
    for (const auto& c : finals) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(final_name(c.path), c.name);
    }
    EXPECT_EQ(with_final_name("/a/b.txt", "c"), "/a/c");

    struct Inside {
        const char* path;
        const char* folder;
        bool inside;
    };
    const Inside insides[] = {
        { "/a/dir", "/a/dir", true },  { "/a/dir/sub", "/a/dir", true }, { "/a/dirt", "/a/dir", false },
        { "/a//dir/./x/", "/a/dir", true }, { "a/dir", "/a/dir", false }, { "/a", "/a/dir", false },
        { "/a\\dir", "/a", false }, // a backslash is a name character
    };
    for (const auto& c : insides) {
        SCOPED_TRACE(std::string(c.path) + " in " + c.folder);
        EXPECT_EQ(is_same_or_inside(c.path, c.folder), c.inside);
    }
    EXPECT_TRUE(same_path("/a/b/", "/a//b"));
    EXPECT_FALSE(same_path("/a/b", "/a/b/c"));
}

TEST(SftpEntries, RemapAfterRename)
{
    struct Case {
        const char* key;
        const char* from;
        const char* to;
        const char* result;
    };
    const Case cases[] = {
        { "/home/a", "/home/a", "/home/b", "/home/b" },
        { "/home/a/x/y.txt", "/home/a", "/home/b", "/home/b/x/y.txt" },
        { "/home/a//x/", "/home/a", "/home/b", "/home/b/x" },
        { "/home/ab/x", "/home/a", "/home/b", "/home/ab/x" },
        { "/home/a/x", "/home/a/", "/srv/", "/srv/x" },
        { "/other", "/home/a", "/home/b", "/other" },
        { "/home/a\\x", "/home/a", "/home/b", "/home/a\\x" }, // a backslash is part of the name
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(remap_path_after_rename(c.key, c.from, c.to), c.result);
    }
}

TEST(SftpEntries, Breadcrumbs)
{
    using Crumbs = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(path_breadcrumbs("/home/u/docs"),
              (Crumbs { { "home", "/home" }, { "u", "/home/u" }, { "docs", "/home/u/docs" } }));
    EXPECT_EQ(path_breadcrumbs("/"), (Crumbs { { "/", "/" } }));
    EXPECT_EQ(path_breadcrumbs("a/../b"), (Crumbs { { "a", "a" }, { "..", "a/.." }, { "b", "a/../b" } }));
    EXPECT_EQ(path_breadcrumbs("/x\xff"), (Crumbs { { "x\xEF\xBF\xBD", "/x\xff" } }));
}

TEST(SftpEntries, LocalHome)
{
    const char* saved = std::getenv("HOME");
    std::string before = saved ? saved : "";
    ::setenv("HOME", "/somewhere/home", 1);
    EXPECT_EQ(local_home_dir_or_drive_root(), "/somewhere/home");
    ::unsetenv("HOME");
    EXPECT_FALSE(local_home_dir_or_drive_root().empty()); // the passwd entry, or "/"
    ::setenv("HOME", before.c_str(), 1);
}

TEST(SftpEntries, NewNamesAndRenameChecks)
{
    EXPECT_EQ(unique_new_name("New File", {}), "New File");
    EXPECT_EQ(unique_new_name("New File", { "New File", "New File 2", "new file 3" }), "New File 3");
    EXPECT_EQ(unique_new_name("New Folder", { "New Folder", "New Folder 3" }), "New Folder 2");

    struct Case {
        const char* typed;
        NameVerdict verdict;
        const char* name;
    };
    const Case cases[] = {
        { "  report.txt ", NameVerdict::Ok, "report.txt" }, { "old.txt", NameVerdict::Unchanged, "old.txt" },
        { "   ", NameVerdict::Unchanged, "" },              { ".", NameVerdict::Invalid, "." },
        { "..", NameVerdict::Invalid, ".." },               { "a/b", NameVerdict::Invalid, "a/b" },
        { "a\\b", NameVerdict::Invalid, "a\\b" },           { "...", NameVerdict::Ok, "..." },
        // Unicode white space goes too: a no-break space and a tab before, an ideographic space after.
        { "\xc2\xa0\treport.txt\xe3\x80\x80", NameVerdict::Ok, "report.txt" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        auto checked = check_new_name(c.typed, "old.txt");
        EXPECT_EQ(checked.verdict, c.verdict);
        EXPECT_EQ(checked.name, c.name);
    }
    EXPECT_EQ(check_new_name(std::string("a\0b", 3), "old").verdict, NameVerdict::Invalid);
}
