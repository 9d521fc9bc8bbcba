/*
 * Tests a move between panes in its three stages. plan_move turns the dropped entries into pairs
 * of paths, route_between picks the way to carry them out from the two panes' sources and
 * sessions, and move_local does the renames when both sides are this computer. The first two are
 * checked on made-up paths and sessions without touching the disk; the last works on real files.
 */
#include "app/sftp/moves.h"
#include "vornhale_core/testing/sshd_fixture.h"

#include "file_helpers.h"

#include <gtest/gtest.h>

using namespace vh;
using namespace vh::app;
using namespace vh::app::test;
namespace fs = std::filesystem;

TEST(SftpMoves, PlanningWithinAPane)
{
    const std::set<std::string> existing = { "/t/taken" };
    // The planner learns which destinations exist through this callback alone.
    auto taken = [&](const std::string& path) { return existing.contains(path); };
    struct Case {
        const char* name;
        std::vector<SftpItem> entries;
        std::vector<std::string> destinations;
        bool into_itself;
        bool clash;
    };
    const std::vector<Case> cases = {
        { "plain", { { "/a/x", false }, { "/b/y", true } }, { "/t/x", "/t/y" }, false, false },
        { "already there", { { "/t/x", false }, { "/a/z", false } }, { "/t/z" }, false, false },
        { "onto itself", { { "/t", true } }, {}, true, false },
        { "no final name", { { "/", true }, { "/t/..", true } }, {}, false, false },
        { "clash abandons everything", { { "/a/x", false }, { "/b/taken", false } }, {}, false, true },
    };
    // An entry already in the target folder is skipped without an error, and one moved into itself
    // sets the flag while the others still go on. A clash is stricter: /a/x was free to move, yet
    // the plan comes back with no pairs.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto plan = plan_move(c.entries, "/t", taken);
        std::vector<std::string> got;
        for (const auto& p : plan.pairs)
            got.push_back(p.to);
        EXPECT_EQ(got, c.destinations);
        EXPECT_EQ(plan.into_itself, c.into_itself);
        EXPECT_EQ(plan.clash, c.clash);
    }
    auto nested = plan_move({ { "/t/dir", true }, { "/a/f", false } }, "/t/dir/sub", taken);
    EXPECT_TRUE(nested.into_itself);
    ASSERT_EQ(nested.pairs.size(), 1u);
    EXPECT_EQ(nested.pairs[0].to, "/t/dir/sub/f");
}

TEST(SftpMoves, RouteRule)
{
    auto [tx, rx] = channel<core::SshCommand>();
    // One session serves all the connected panes, so the host ids "a" and "b" are what tells one
    // host from another here.
    core::SshSessionHandle session { "k", tx, nullptr, 1, nullptr };
    const PaneSide local { SftpPaneSource::ThisComputer };
    const PaneSide host_a { SftpPaneSource::SavedHost, session, "a" };
    const PaneSide host_a_again { SftpPaneSource::SavedHost, session, "a" };
    const PaneSide host_b { SftpPaneSource::SavedHost, session, "b" };
    const PaneSide dead { SftpPaneSource::SavedHost, std::nullopt, "a" };
    struct Case {
        const char* name;
        PaneSide from, to;
        int route; // variant index, -1: disconnected
        bool check;
    };
    const std::vector<Case> cases = {
        { "local", local, local, 2, true },       { "upload", local, host_a, 0, false },
        { "download", host_a, local, 1, false },  { "same host", host_a, host_a_again, 3, true },
        { "two hosts", host_a, host_b, 3, false }, { "no session", local, dead, -1, false },
        { "no source session", dead, host_b, -1, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto choice = route_between(c.from, c.to);
        if (c.route < 0) {
            ASSERT_FALSE(choice.has_value());
            EXPECT_EQ(choice.error().message(), "The remote session is disconnected.");
            continue;
        }
        ASSERT_TRUE(choice.has_value());
        // The expected numbers are positions in the route variant: 0 upload, 1 download, 2 local,
        // 3 host to host. Reordering its alternatives means changing the table too.
        EXPECT_EQ(int(choice->route.index()), c.route);
        EXPECT_EQ(choice->check_into_itself, c.check);
    }
}

TEST(SftpMoves, LocalMovesStopAtTheFirstFailure)
{
    core::testing::TempDir dir;
    auto at = [&](const char* name) { return (dir.path() / name).string(); };
    fs::create_directory(at("to"));
    put(at("one"), "1");
    put(at("two"), "2");
    put(at("three"), "3");
    put(at("to/two"), "already"); // appeared after the listing was read
    // The pairs run in order, with no rollback: one has moved and stays moved, two is refused
    // because its destination is taken, and three is not tried.
    auto moved = move_local({ { at("one"), at("to/one") }, { at("two"), at("to/two") }, { at("three"), at("to/three") } });
    ASSERT_FALSE(moved.has_value());
    EXPECT_EQ(moved.error().message(), "A file with that name already exists.");
    EXPECT_EQ(slurp(at("to/one")), "1");
    EXPECT_EQ(slurp(at("to/two")), "already");
    EXPECT_EQ(slurp(at("two")), "2");
    EXPECT_TRUE(fs::exists(at("three")));
}
