/*
 * Exercises link detection, suffix stripping, path resolution and the check before opening, with
 * rows written as plain strings that find() converts. Tests that need files use LinkFiles, which
 * makes a temporary directory for each test and removes it afterwards. The path cache outlives
 * each test, but the generated directory name is part of the keys built from it, which keeps the
 * tests' entries apart.
 */
#include "terminal_ui/links/links.h"

#include "terminal_ui/text/text_utils.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace vh::term_ui;
namespace fs = std::filesystem;

namespace {

class LinkFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the generated name over the X's, so the template must be a writable array
        // and not a pointer to a literal.
        char tmpl[] = "/tmp/vh-links-XXXXXX";
        // Resolved targets are canonical, so root must be too; where /tmp is a symbolic link, as
        // on macOS, the expected URLs would otherwise differ.
        root = fs::canonical(::mkdtemp(tmpl));
        fs::create_directories(root / "src");
        // An ofstream does not create directories, so src has to exist first. The temporary closes
        // at the end of the statement, which leaves the file complete for the test.
        std::ofstream(root / "src/main.rs") << "fn main() {}\n";
    }
    void TearDown() override { fs::remove_all(root); }
    fs::path root;
};

struct Found {
    std::string target;
    size_t start, end;
};

std::optional<Found> find(std::string_view line, size_t column, std::optional<std::string> cwd = std::nullopt)
{
    // The view made from cwd stays valid because cwd lives until find returns.
    auto link = find_terminal_links(chars_vec(line), column, cwd);
    if (!link)
        return std::nullopt;
    return Found { link->target, link->start_column, link->end_column };
}

} // namespace

TEST(Links, WebAddresses)
{
    struct Case {
        std::string line;
        size_t column;
        std::optional<std::string> target;
    };
    const Case cases[] = {
        { "see (https://a.bc/x). now", 6, "https://a.bc/x" },
        { "see (https://a.bc/x). now", 4, "https://a.bc/x" },
        { "see (https://a.bc/x). now", 19, "https://a.bc/x" },
        { "HTTPS://A.bc", 3, "HTTPS://A.bc" },
        { "www.a.bc", 0, "https://www.a.bc" },
        { "a.bc", 1, std::nullopt },
        { "a.bc/docs", 1, "http://a.bc/docs" },
        { "localhost:3000", 2, "http://localhost:3000" },
        { "LocalHost/x", 2, "http://LocalHost/x" },
        { "localhost", 2, std::nullopt },
        { "1.2.3.4/x", 0, std::nullopt },
        { "-a.bc/", 1, std::nullopt },
        { "a-.bc/", 1, std::nullopt },
        { "a..bc/", 1, std::nullopt },
        { "a.bc:/x", 0, std::nullopt },
        { "a.bc:99999/", 0, std::nullopt },
        { "a.bc:8080", 0, "http://a.bc:8080" },
        { ".a.bc/x", 2, std::nullopt },
        { "src/main.rs", 2, std::nullopt },
        { "([\"'])", 2, std::nullopt },
        { "a.bc/end.", 3, "http://a.bc/end" },
        { "a.bc/x...", 3, "http://a.bc/x..." },
        { "http://a.bc/x:", 3, "http://a.bc/x" },
        { "x http://a.bc", 1, std::nullopt },
        { "x http://a.bc", 9, "http://a.bc" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line + " @" + std::to_string(c.column));
        auto got = find(c.line, c.column);
        // Comparing optionals makes a missing link and an unwanted one both plain mismatches,
        // without reading an empty result.
        EXPECT_EQ(got ? std::optional(got->target) : std::nullopt, c.target);
    }
}

TEST(Links, SpansAfterTrimming)
{
    auto got = find("see (https://a.bc/x). now", 10);
    ASSERT_TRUE(got);
    // The word covers columns 4 to 20; dropping "(" on the left and ")." on the right leaves 5 to
    // 18.
    EXPECT_EQ(got->start, 5u);
    EXPECT_EQ(got->end, 18u);
    // A trailing colon leaves the target but stays in the span.
    got = find("http://a.bc/x: done", 0);
    ASSERT_TRUE(got);
    // Column 13 is the colon itself; the target ends at column 12.
    EXPECT_EQ(got->end, 13u);
    // A column past the end of the row and one on a space give nothing, not the nearest word.
    EXPECT_FALSE(find("ab", 5));
    EXPECT_FALSE(find("a b", 1));
}

TEST(Links, LineColumnSuffix)
{
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = { { "a.rs:12:5", "a.rs" }, { "a.rs:12", "a.rs" }, { "a.rs:x", "a.rs:x" },
                           { "a.rs:", "a.rs:" },    { "a:1:2:3", "a:1" },   { "12", "12" } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(strip_line_column_suffix(c.in), c.out);
    }
}

TEST_F(LinkFiles, PathsResolveOnlyWhenTheyExist)
{
    std::string cwd = root.string();
    std::string expected = "file://" + (root / "src/main.rs").string();
    auto got = find("error at ./src/main.rs:12:5 here", 12, cwd);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->target, expected);
    EXPECT_EQ(got->start, 9u);
    // "./src/main.rs:12:5" has 18 characters and starts at 9, so it ends at 26: the line and
    // column stay in the span though the target drops them.
    EXPECT_EQ(got->end, 26u);
    EXPECT_EQ(find((root / "src/../src/main.rs").string(), 3)->target, expected);
    EXPECT_EQ(find("../src/main.rs", 3, (root / "src").string())->target, expected);
    EXPECT_EQ(find("file://" + (root / "src/main.rs").string(), 3)->target, expected);
    EXPECT_EQ(find("file://localhost" + (root / "src/main.rs").string(), 3)->target, expected);
    EXPECT_FALSE(find("file://otherhost" + (root / "src/main.rs").string(), 3));
    EXPECT_FALSE(find("./src/missing.rs", 3, cwd));
    EXPECT_FALSE(find("./src/main.rs", 3)); // relative without a working directory
    EXPECT_FALSE(find("file:///c:/Temp/x.txt", 3));
}

TEST_F(LinkFiles, NegativeResultsAreCachedUntilEvicted)
{
    std::string cwd = root.string();
    EXPECT_FALSE(resolve_path_link("./late.txt", cwd));
    std::ofstream(root / "late.txt") << "x";
    EXPECT_FALSE(resolve_path_link("./late.txt:3", cwd)); // same key after the suffix is stripped
    // As many new keys as the limit allows push out the older ones, late.txt among them, so the
    // last call looks at the disk again and finds the file.
    for (size_t i = 0; i < PATH_LINK_CACHE_LIMIT; ++i)
        resolve_path_link("./other" + std::to_string(i), cwd);
    EXPECT_EQ(resolve_path_link("./late.txt", cwd), "file://" + (root / "late.txt").string());
}

TEST_F(LinkFiles, OpeningAllowList)
{
    std::string file_url = "file://" + (root / "src/main.rs").string();
    struct Case {
        std::string target;
        bool remote;
        bool allowed;
    };
    // The same existing file passes in a local tab and is refused in a remote one. An escape
    // character or a space is refused even inside an https URL.
    const Case cases[] = {
        { "https://a.bc/x", false, true },
        { "HTTP://a.bc", true, true },
        { "https://", false, false },
        { file_url, false, true },
        { file_url, true, false },
        { "file://" + (root / "gone").string(), false, false },
        { "file://relative/x", false, false },
        { "javascript:alert(1)", false, false },
        { "ssh://a.bc", false, false },
        { "/etc/passwd", false, false },
        { "https://a.bc/\x1b]x", false, false },
        { "https://a.bc/ x", false, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        EXPECT_EQ(link_open_target(c.target, c.remote).has_value(), c.allowed);
    }
}
