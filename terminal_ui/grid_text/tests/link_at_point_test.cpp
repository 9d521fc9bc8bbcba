#include "terminal_ui/grid_text/link_at_point.h"

#include "fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace vh::term_ui;
using vh::term_ui::testing::GridFixture;

TEST(LinkAtPoint, WrappedAddressIsFoundFromEitherRow)
{
    GridFixture f(80, 5);
    f.push(std::string(70, ' ') + "https://example.com/a/very/long/path rest");
    for (auto [column, row] : { std::pair<size_t, int64_t> { 72, 0 }, { 5, 1 } }) {
        SCOPED_TRACE(row);
        auto link = link_at_point(f.shared(), std::nullopt, column, row);
        ASSERT_TRUE(link);
        EXPECT_EQ(link->target, "https://example.com/a/very/long/path");
        EXPECT_EQ(link->ranges, (std::vector<RowSpan> { { 0, 70, 79 }, { 1, 0, 25 } }));
    }
    EXPECT_FALSE(link_at_point(f.shared(), std::nullopt, 28, 1)); // "rest"
    EXPECT_FALSE(link_at_point(f.shared(), std::nullopt, 80, 0));
    EXPECT_FALSE(link_at_point(f.shared(), std::nullopt, 0, 5));
    EXPECT_FALSE(link_at_point(f.shared(), std::nullopt, 0, -1));
}

TEST(LinkAtPoint, WideCharacterEndsTheWordAndItsSpacerIsNoLink)
{
    GridFixture f(40, 3);
    f.push("a.bc/\xe4\xb8\xad x");
    auto link = link_at_point(f.shared(), std::nullopt, 1, 0);
    ASSERT_TRUE(link);
    EXPECT_EQ(link->target, "http://a.bc/\xe4\xb8\xad");
    EXPECT_EQ(link->ranges, (std::vector<RowSpan> { { 0, 0, 5 } }));
    EXPECT_FALSE(link_at_point(f.shared(), std::nullopt, 6, 0));
}

TEST(LinkAtPoint, PathsUseTheWorkingDirectoryAndFollowTheScroll)
{
    char tmpl[] = "/tmp/vh-lap-XXXXXX";
    std::filesystem::path root = std::filesystem::canonical(::mkdtemp(tmpl));
    std::ofstream(root / "notes.txt") << "x";
    GridFixture f(30, 3);
    f.push("see ./notes.txt:3\r\n1\r\n2\r\n3\r\n");
    // Scrolled into the history, the first line shows on row 0 again.
    ASSERT_TRUE(f.runtime.scroll_display(2));
    auto link = link_at_point(f.shared(), root.string(), 6, 0);
    ASSERT_TRUE(link);
    EXPECT_EQ(link->target, "file://" + (root / "notes.txt").string());
    EXPECT_EQ(link->ranges, (std::vector<RowSpan> { { 0, 4, 16 } }));
    std::filesystem::remove_all(root);
}
