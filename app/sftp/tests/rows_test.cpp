/*
 * Checks how a listing becomes the rows of a pane: the sort order with the clicks that change it,
 * then the filter, hidden files, incoming placeholders and expanded folders. The inputs are built
 * in memory with paths joined from folder and name, because the row builder finds children and
 * placeholders by path. Results are reduced to names, or to names with depths, so that a case
 * reads as the list a user would see.
 */
#include "app/sftp/rows.h"

#include <gtest/gtest.h>

using namespace vh;
using namespace vh::app;

namespace {

SftpEntry entry(const char* folder, const char* name, bool is_folder, uint64_t size = 0, uint64_t modified = 0)
{
    return make_entry(name, join_path(folder, name), is_folder, size, modified);
}

std::vector<std::string> names(const std::vector<SftpEntry>& entries)
{
    std::vector<std::string> out;
    for (const auto& e : entries)
        out.push_back(e.name);
    return out;
}

} // namespace

TEST(SftpRows, SortOrder)
{
    // b.txt and B.txt share size and time and differ in case alone, so they show what happens to
    // ties.
    const std::vector<SftpEntry> listing = {
        entry("/d", "b.txt", false, 30, 300), entry("/d", "Zeta", true, 0, 100), entry("/d", "a.txt", false, 10, 0),
        entry("/d", "alpha", true, 0, 200),   entry("/d", "B.txt", false, 30, 300),
    };
    struct Case {
        SortState sort;
        std::vector<std::string> order;
    };
    // Folders stay ahead of files in both directions. Names compare without regard to case, so
    // b.txt and B.txt tie and keep their listing order even when descending. By size the two
    // folders tie as well and stay as listed, Zeta before alpha.
    const Case cases[] = {
        { { SortColumn::Name, false }, { "alpha", "Zeta", "a.txt", "b.txt", "B.txt" } },
        { { SortColumn::Name, true }, { "Zeta", "alpha", "b.txt", "B.txt", "a.txt" } },
        { { SortColumn::Modified, true }, { "alpha", "Zeta", "b.txt", "B.txt", "a.txt" } },
        { { SortColumn::Size, false }, { "Zeta", "alpha", "a.txt", "b.txt", "B.txt" } },
    };
    for (const auto& c : cases) {
        // Gives each case its own number: the column doubled, plus one when descending.
        SCOPED_TRACE(int(c.sort.column) * 2 + c.sort.descending);
        auto sorted = listing;
        sort_entries(sorted, c.sort);
        EXPECT_EQ(names(sorted), c.order);
    }
    SortState state;
    // The first click on Size starts descending and a second one turns it around. Moving to Name
    // starts ascending again.
    state.click(SortColumn::Size);
    EXPECT_EQ(state.column, SortColumn::Size);
    EXPECT_TRUE(state.descending);
    state.click(SortColumn::Size);
    EXPECT_FALSE(state.descending);
    state.click(SortColumn::Name);
    EXPECT_FALSE(state.descending);
}

TEST(SftpRows, FilterHiddenPlaceholdersAndTree)
{
    const std::vector<SftpEntry> listing = { entry("/d", "docs", true), entry("/d", ".secret", false),
                                             entry("/d", "Notes.txt", false), entry("/d", "img.png", false) };
    const std::map<std::string, std::vector<SftpEntry>> children = {
        { "/d/docs", { entry("/d/docs", "note-inner.txt", false), entry("/d/docs", "other", false) } },
    };
    const std::set<std::string> expanded = { "/d/docs" };
    // Three kinds of placeholder: ".uploading" is new in /d and gets a row even while hidden files
    // are off, img.png is already listed and must not appear twice, and /elsewhere/x belongs to
    // another folder and gets no row.
    const std::map<std::string, bool> incoming = { { "/d/.uploading", false }, { "/d/img.png", false },
                                                   { "/elsewhere/x", false } };
    struct Case {
        const char* name;
        std::string filter;
        bool hidden;
        std::vector<std::pair<std::string, uint32_t>> rows; // name, depth
    };
    // Children follow their folder directly at depth 1. The filter ignores case and the spaces
    // around it, so "  NOTE " finds Notes.txt.
    const std::vector<Case> cases = {
        { "all", "", false,
          { { "..", 0 }, { "docs", 0 }, { "note-inner.txt", 1 }, { "other", 1 }, { ".uploading", 0 }, { "img.png", 0 }, { "Notes.txt", 0 } } },
        { "hidden shown", "", true,
          { { "..", 0 }, { "docs", 0 }, { "note-inner.txt", 1 }, { "other", 1 }, { ".secret", 0 }, { ".uploading", 0 }, { "img.png", 0 }, { "Notes.txt", 0 } } },
        // The filter applies at every level; a folder that does not match hides its children too.
        { "filter", "  NOTE ", false, { { "..", 0 }, { "Notes.txt", 0 } } },
        { "filter matching a placeholder", "upl", false, { { "..", 0 }, { ".uploading", 0 } } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The inputs hold pointers to the tables above, which must outlive the call.
        RowInputs inputs { .folder = "/d", .listing = &listing, .children = &children, .expanded = &expanded,
                           .incoming_entries = &incoming, .filter = c.filter, .show_hidden = c.hidden };
        auto rows = build_pane_rows(inputs);
        std::vector<std::pair<std::string, uint32_t>> got;
        for (const auto& r : rows)
            got.emplace_back(r.entry.name, r.depth);
        EXPECT_EQ(got, c.rows);
        // Stops here on an empty result, since the next checks read the first row.
        ASSERT_FALSE(rows.empty());
        EXPECT_TRUE(rows[0].is_parent_row);
        EXPECT_EQ(rows[0].entry.path, "/");
    }
    // The root has no parent to go to, so its first row is an ordinary entry.
    RowInputs root { .folder = "/", .listing = &listing };
    EXPECT_FALSE(build_pane_rows(root).front().is_parent_row);
}
