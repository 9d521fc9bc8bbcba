#include "app/actions/list_filters.h"

#include <gtest/gtest.h>

using namespace vh;
using namespace vh::app;

TEST(ListFilters, ConflictedIdsByKind)
{
    Uuid host = Uuid::new_v4(), key = Uuid::new_v4(), prefs = Uuid::new_v4();
    VaultConflicts conflicts;
    for (auto [id, kind] : { std::pair { host, VaultItemKind::SshHost }, std::pair { key, VaultItemKind::SshKey },
                             std::pair { prefs, VaultItemKind::UserPreferences } }) {
        VaultConflictEntry e;
        e.item_id = id;
        e.kind = kind;
        conflicts.entries.push_back(std::move(e));
    }
    EXPECT_EQ(conflicted_ids(conflicts, VaultItemKind::SshHost), (std::unordered_set<Uuid> { host }));
    EXPECT_EQ(conflicted_ids(conflicts, VaultItemKind::SshKey), (std::unordered_set<Uuid> { key }));
    EXPECT_TRUE(conflicted_ids(conflicts, VaultItemKind::SshHostGroup).empty());
    // The user-preferences record is shown in no list.
    EXPECT_TRUE(conflicted_ids(conflicts, VaultItemKind::UserPreferences).empty());
}

TEST(ListFilters, NewKnownHostsKeepRepeatsOfUnknownHosts)
{
    LocalKnownHost a { "web", 22, "ssh-ed25519", "SHA256:a" };
    LocalKnownHost b { "db", 22, "ssh-ed25519", "SHA256:b" };
    LocalKnownHost b_other_port { "db", 2222, "ssh-ed25519", "SHA256:b" };
    auto kept = new_known_hosts({ a, a, b, b_other_port }, { known_host_key("db", 22, "ssh-ed25519", "SHA256:b") });
    EXPECT_EQ(kept, (std::vector<LocalKnownHost> { a, a, b_other_port }));
    // The parts are separated, so "ab" + "c" is not "a" + "bc".
    EXPECT_NE(known_host_key("ab", 22, "c", "d"), known_host_key("a", 22, "bc", "d"));
}

TEST(ListFilters, KeymapFilter)
{
    auto ids = [](const std::vector<const CommandDefinition*>& rows) {
        std::vector<std::string> out;
        for (const auto* r : rows)
            out.emplace_back(r->id);
        return out;
    };
    struct Case {
        const char* filter;
        std::vector<std::string> expected;
    };
    std::vector<Case> cases = {
        { "", {} }, // all twelve, checked below
        { "tabs", { "app.tab.close", "app.tab.next", "app.tab.prev" } },          // category only
        { "app.tab", {} },                                                        // ids are not searched
        { "terminal", { "app.terminal.open_local", "app.terminal.clear" } },      // title and category
        { "palette", { "app.command_palette.toggle", "app.theme.open_selector", "app.hosts.open_cmdk",
                       "app.snippets.open_cmdk" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filter);
        auto rows = filter_keymap_rows(command_registry(), c.filter);
        if (std::string_view(c.filter).empty())
            EXPECT_EQ(rows.size(), 12u);
        else
            EXPECT_EQ(ids(rows), c.expected);
    }
}

TEST(ListFilters, ListingEntriesNameOnlyChildren)
{
    auto entry = [](std::string name) {
        core::SftpEntry e;
        e.name = std::move(name);
        return e;
    };
    std::vector<core::SftpEntry> listing = { entry("."), entry(".."), entry("notes.txt"), entry("../../etc/passwd"),
                                             entry("a/b"), entry(std::string("evil\0name", 9)), entry(""),
                                             entry("..hidden"), entry("src") };
    struct Case {
        const char* folder;
        std::vector<std::string> paths;
    };
    std::vector<Case> cases = {
        { "/home/me", { "/home/me/notes.txt", "/home/me/..hidden", "/home/me/src" } },
        { "/", { "/notes.txt", "/..hidden", "/src" } },
        { "/home/me/", { "/home/me/notes.txt", "/home/me/..hidden", "/home/me/src" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        std::vector<std::string> paths;
        for (const auto& e : listing_entries(listing, c.folder))
            paths.push_back(e.path);
        EXPECT_EQ(paths, c.paths);
    }
}
