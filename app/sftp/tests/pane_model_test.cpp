#include "app/sftp/pane_model.h"

#include <gtest/gtest.h>

using namespace vh;
using namespace vh::app;

namespace {

std::vector<SftpEntry> listing_of(const std::string& folder, std::vector<std::pair<const char*, bool>> names)
{
    std::vector<SftpEntry> entries;
    for (auto [name, folder_flag] : names)
        entries.push_back(make_entry(name, join_path(folder, name), folder_flag, 1, 0));
    return entries;
}

ListingReply reply(std::string folder, Result<std::vector<SftpEntry>> entries, std::optional<uint64_t> generation,
                   uint64_t sequence)
{
    return ListingReply { std::move(folder), std::move(entries), generation, sequence };
}

} // namespace

TEST(SftpPaneModel, History)
{
    SftpPaneModel pane("/home");
    EXPECT_FALSE(pane.go_back());
    EXPECT_FALSE(pane.go_forward());
    pane.navigate_to("/home/a");
    pane.navigate_to("/home/a"); // the same folder again leaves the history alone
    pane.navigate_to("/home/a/b");
    EXPECT_EQ(pane.history(), (std::vector<std::string> { "/home", "/home/a", "/home/a/b" }));
    EXPECT_EQ(pane.go_back(), "/home/a");
    EXPECT_EQ(pane.go_back(), "/home");
    EXPECT_FALSE(pane.go_back());
    EXPECT_EQ(pane.go_forward(), "/home/a");
    pane.navigate_to("/tmp"); // drops the forward entries
    EXPECT_EQ(pane.history(), (std::vector<std::string> { "/home", "/home/a", "/tmp" }));
    EXPECT_FALSE(pane.go_forward());
    pane.clear_history();
    EXPECT_FALSE(pane.go_back());
}

TEST(SftpPaneModel, AnEmptyHistoryIsSeededByAHostsHomeOnly)
{
    // A reset local pane: its listing (asked for with a generation) leaves the history empty until it navigates.
    SftpPaneModel local("/home/u");
    local.clear_history();
    PaneConnectionState connection { SftpPaneStatus::Connecting, {}, 1 };
    auto generation = local.next_request_generation("/home/u");
    EXPECT_TRUE(local.apply_listing(reply("/home/u", listing_of("/home/u", { { "a", true } }), generation, 1), connection).applied);
    EXPECT_EQ(local.folder_listing().size(), 1u);
    EXPECT_TRUE(local.history().empty());
    EXPECT_FALSE(local.go_back());
    local.navigate_to("/home/u/a");
    EXPECT_EQ(local.history(), std::vector<std::string> { "/home/u/a" });
    EXPECT_FALSE(local.go_back());

    // A host pane's first listing, its home without a generation, seeds it.
    SftpPaneModel host("/");
    host.clear_history();
    EXPECT_TRUE(host.apply_listing(reply("/home/u", listing_of("/home/u", {}), std::nullopt, 1), connection).applied);
    EXPECT_EQ(host.history(), std::vector<std::string> { "/home/u" });
}

TEST(SftpPaneModel, LateRepliesAreDropped)
{
    SftpPaneModel pane("/");
    pane.clear_history();
    PaneConnectionState connection { SftpPaneStatus::LoadingFiles, {}, 1 };
    // The first listing seeds the history with the home folder.
    auto first = pane.apply_listing(reply("/home/u", listing_of("/home/u", { { "a", true }, { "b", true } }), std::nullopt, 1), connection);
    EXPECT_TRUE(first.applied);
    EXPECT_EQ(pane.folder(), "/home/u");
    EXPECT_EQ(pane.history(), std::vector<std::string> { "/home/u" });
    EXPECT_EQ(connection.status, SftpPaneStatus::Ready);

    // Two quick navigations, A then B: A's late reply fills the cache only.
    pane.navigate_to("/home/u/a");
    pane.reset_listing();
    auto gen_a = pane.next_request_generation("/home/u/a");
    connection.request_sequence = 2;
    pane.navigate_to("/home/u/b");
    pane.reset_listing();
    auto gen_b = pane.next_request_generation("/home/u/b");
    connection.request_sequence = 3;
    EXPECT_EQ(pane.pending_folder(), "/home/u/b");
    EXPECT_TRUE(pane.apply_listing(reply("/home/u/a", listing_of("/home/u/a", { { "x", false } }), gen_a, 2), connection).applied);
    EXPECT_EQ(pane.folder(), "/home/u/b");
    EXPECT_TRUE(pane.folder_listing().empty());
    EXPECT_TRUE(pane.children_cache().contains("/home/u/a"));
    EXPECT_TRUE(pane.apply_listing(reply("/home/u/b", listing_of("/home/u/b", { { "y", false } }), gen_b, 3), connection).applied);
    ASSERT_EQ(pane.folder_listing().size(), 1u);
    EXPECT_FALSE(pane.pending_folder());

    // Away and back to A before the first reply: only the newer reply for A counts.
    auto old_a = pane.next_request_generation("/home/u/a");
    auto new_a = pane.next_request_generation("/home/u/a");
    EXPECT_FALSE(pane.apply_listing(reply("/home/u/a", listing_of("/home/u/a", {}), old_a, 4), connection).applied);
    EXPECT_TRUE(pane.apply_listing(reply("/home/u/a", listing_of("/home/u/a", {}), new_a, 5), connection).applied);

    // After the session was closed (sequence raised), a late home reply changes nothing.
    connection.request_sequence = 9;
    connection.status = SftpPaneStatus::Connecting;
    EXPECT_FALSE(pane.apply_listing(reply("/home/u", listing_of("/home/u", {}), std::nullopt, 8), connection).applied);
    EXPECT_EQ(connection.status, SftpPaneStatus::Connecting);
}

TEST(SftpPaneModel, FailedListings)
{
    SftpPaneModel pane("/srv");
    PaneConnectionState connection { SftpPaneStatus::Ready, {}, 1 };
    auto gen = pane.next_request_generation("/srv");
    pane.reset_listing();
    // A failed first listing shows its error in the pane.
    auto failed = pane.apply_listing(reply("/srv", fail("Permission denied"), gen, 1), connection);
    EXPECT_FALSE(failed.toast_error);
    EXPECT_EQ(pane.listing_error(), "Permission denied");
    // A failed reload of a listed folder keeps the entries and asks for a toast.
    gen = pane.next_request_generation("/srv");
    pane.apply_listing(reply("/srv", listing_of("/srv", { { "keep", false } }), gen, 1), connection);
    gen = pane.next_request_generation("/srv");
    auto reload = pane.apply_listing(reply("/srv", fail("Connection lost"), gen, 1), connection);
    EXPECT_EQ(reload.toast_error, "Connection lost");
    EXPECT_EQ(pane.folder_listing().size(), 1u);
    // Expanding a folder that cannot be listed collapses it again.
    pane.toggle_expanded("/srv/locked");
    pane.mark_loading("/srv/locked");
    auto child_gen = pane.next_request_generation("/srv/locked");
    auto child = pane.apply_children(reply("/srv/locked", fail("Permission denied"), child_gen, 1));
    EXPECT_EQ(child.toast_error, "Permission denied");
    EXPECT_FALSE(pane.expanded_folders().contains("/srv/locked"));
    EXPECT_FALSE(pane.loading_folders().contains("/srv/locked"));
}

TEST(SftpPaneModel, RenamesPermissionsAndDeletesFollowThePaths)
{
    SftpPaneModel pane("/d");
    PaneConnectionState connection { SftpPaneStatus::Ready, {}, 1 };
    auto gen = pane.next_request_generation("/d");
    pane.apply_listing(reply("/d", listing_of("/d", { { "b", true }, { "z.txt", false } }), gen, 1), connection);
    pane.toggle_expanded("/d/b");
    gen = pane.next_request_generation("/d/b");
    pane.apply_children(reply("/d/b", listing_of("/d/b", { { "in.txt", false }, { "sub", true } }), gen, 1));
    pane.toggle_expanded("/d/b/sub");
    pane.select_only("/d/b/in.txt");

    pane.apply_rename("/d/b", "/d/y");
    EXPECT_TRUE(pane.expanded_folders().contains("/d/y"));
    EXPECT_TRUE(pane.expanded_folders().contains("/d/y/sub"));
    EXPECT_EQ(pane.selection(), std::set<std::string> { "/d/y/in.txt" });
    EXPECT_EQ(pane.focus(), "/d/y/in.txt");
    ASSERT_TRUE(pane.children_cache().contains("/d/y"));
    EXPECT_EQ(pane.children_cache().at("/d/y")[0].path, "/d/y/in.txt");
    ASSERT_EQ(pane.folder_listing().size(), 2u);
    EXPECT_EQ(pane.folder_listing()[0].name, "y"); // renamed and ordered by name
    EXPECT_EQ(pane.folder_listing()[0].path, "/d/y");

    pane.apply_permission_change("/d/y/in.txt", { .mode = 0100600, .owner_id = 7, .owner_name = std::nullopt });
    const auto& inner = pane.children_cache().at("/d/y")[0];
    EXPECT_EQ(inner.mode, 0100600u);
    EXPECT_EQ(inner.owner_id, 7u);
    EXPECT_FALSE(inner.owner_name.has_value());
    EXPECT_FALSE(inner.group_id.has_value());

    // A deleted folder takes everything below it out of the pane's records.
    pane.forget_path("/d/y");
    EXPECT_TRUE(pane.selection().empty());
    EXPECT_TRUE(pane.expanded_folders().empty());
    EXPECT_FALSE(pane.children_cache().contains("/d/y"));
    ASSERT_EQ(pane.folder_listing().size(), 1u);
    EXPECT_EQ(pane.folder_listing()[0].name, "z.txt");
}

TEST(SftpPaneModel, ForgettingTheFocusedEntryMovesFocusAndAnchorToARemainingMarkedOne)
{
    SftpPaneModel pane("/d");
    pane.select_only("/d/a");
    pane.toggle_selected("/d/b", {});
    pane.toggle_selected("/d/c", {});
    ASSERT_EQ(pane.focus(), "/d/c");
    pane.forget_path("/d/c");
    ASSERT_TRUE(pane.focus().has_value());
    EXPECT_TRUE(pane.selection().contains(*pane.focus()));
    EXPECT_EQ(pane.anchor(), pane.focus());
    pane.forget_path("/d/a");
    pane.forget_path("/d/b");
    EXPECT_FALSE(pane.focus().has_value());
    EXPECT_FALSE(pane.anchor().has_value());
}

TEST(SftpPaneModel, SelectionByControlShiftAndAll)
{
    SftpPaneModel pane("/d");
    std::vector<SftpPaneRow> rows;
    rows.push_back({ make_entry("..", "/", true, std::nullopt, std::nullopt), 0, false, true });
    for (const char* name : { "a", "b", "c", "e" })
        rows.push_back({ make_entry(name, join_path("/d", name), false, 1, 0), 0, false, false });

    pane.select_only("/d/b");
    pane.select_range("/d/e", rows); // from the anchor b down to e
    EXPECT_EQ(pane.selection(), (std::set<std::string> { "/d/b", "/d/c", "/d/e" }));
    EXPECT_EQ(pane.anchor(), "/d/b");
    EXPECT_EQ(pane.focus(), "/d/e");
    pane.select_range("/d/a", rows); // the range turns around the anchor
    EXPECT_EQ(pane.selection(), (std::set<std::string> { "/d/a", "/d/b" }));
    pane.select_range("/d/gone", rows); // a path not among the rows is selected alone
    EXPECT_EQ(pane.selection(), (std::set<std::string> { "/d/gone" }));

    // Control: the focus leaving the selection moves to the last selected row; an anchor on it follows.
    pane.select_only("/d/a");
    pane.toggle_selected("/d/c", rows);
    EXPECT_EQ(pane.focus(), "/d/c");
    pane.toggle_selected("/d/c", rows);
    EXPECT_EQ(pane.selection(), (std::set<std::string> { "/d/a" }));
    EXPECT_EQ(pane.focus(), "/d/a");
    EXPECT_EQ(pane.anchor(), "/d/a");
    pane.toggle_selected("/d/a", rows);
    EXPECT_TRUE(pane.selection().empty());
    EXPECT_FALSE(pane.focus());
    EXPECT_FALSE(pane.anchor());

    // All: every row but the parent row; the focus on the last.
    pane.select_all(rows);
    EXPECT_EQ(pane.selection(), (std::set<std::string> { "/d/a", "/d/b", "/d/c", "/d/e" }));
    EXPECT_EQ(pane.anchor(), "/d/a");
    EXPECT_EQ(pane.focus(), "/d/e");
}
