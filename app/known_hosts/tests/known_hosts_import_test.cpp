// The known_hosts import: which entries of a real file are offered against the vault, the notices when none is,
// and the one write of the confirmed entries.
#include "app/known_hosts/known_hosts_import.h"
#include "app/vault/tests/vault_fixture.h"
#include "app/vault/vault_store.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace vh::app {
namespace {

// A blob the parser accepts as a key. Lines built with it all share one fingerprint, so entries
// differ only by host and port.
constexpr std::string_view ed_blob = "AAAAC3NzaC1lZDI1NTE5AAAAIFEahm6YHcaB/AaDPD4TabXIuaPT5y/qr9oErPQslxZC"; // made by ssh-keygen

// Builds one known_hosts line: line("web") gives "web ssh-ed25519 <blob>". The closing newline
// lets calls be joined with + into a whole file.
std::string line(std::string_view hosts, std::string_view type = "ssh-ed25519", std::string_view blob = ed_blob)
{
    return std::string(hosts) + " " + std::string(type) + " " + std::string(blob) + "\n";
}

// Gives each record a fresh random id, so a match against the vault can only come from the
// record's own fields.
std::vector<VaultEntry<SshKnownHost>> vault_of(std::vector<SshKnownHost> records)
{
    std::vector<VaultEntry<SshKnownHost>> out;
    for (auto& r : records)
        out.push_back({ Uuid::new_v4(), std::move(r) });
    return out;
}

TEST(KnownHostsImport, Candidates)
{
    // Of these five lines, the first gives two entries, the bracketed one and the last one each;
    // the comment and the hashed host give none, hence 4.
    LocalKnownHosts file = parse_known_hosts(line("web,10.0.0.1") + line("[build-01]:2222") + "# a comment\n"
                                             + line("|1|abc=|def=") + line("web"));
    ASSERT_EQ(file.entries.size(), 4u);
    const std::string fp = file.entries[0].fingerprint;
    // A notice comes back as an empty list, so an unexpected one shows up as a failed comparison.
    // In the second check below, the single stored "web" removes both "web" entries.
    auto candidates = [&](std::vector<SshKnownHost> vault) {
        auto checked = known_hosts_import_check(file, "/home/u/.ssh/known_hosts", vault_of(std::move(vault)));
        auto* list = std::get_if<ImportCandidates>(&checked);
        return list ? *list : ImportCandidates {};
    };
    // Two host patterns give two candidates with one key; "[host]:port" is read as host and port; a repeated
    // line is offered twice.
    EXPECT_EQ(candidates({}), (ImportCandidates { { "web", 22, "ssh-ed25519", fp }, { "10.0.0.1", 22, "ssh-ed25519", fp },
                                                  { "build-01", 2222, "ssh-ed25519", fp }, { "web", 22, "ssh-ed25519", fp } }));
    // Stored entries are dropped; a fingerprint-only difference (the server's key changed) or another port is
    // offered again.
    EXPECT_EQ(candidates({ { "web", 22, "ssh-ed25519", fp }, { "10.0.0.1", 22, "ssh-ed25519", "SHA256:other" },
                           { "build-01", 22, "ssh-ed25519", fp } }),
              (ImportCandidates { { "10.0.0.1", 22, "ssh-ed25519", fp }, { "build-01", 2222, "ssh-ed25519", fp } }));
}

// The name of an RSA key type must not decide whether an entry is new: the three names tried here
// count as equal when host, port and fingerprint match.
TEST(KnownHostsImport, RsaNamesAreOneKeyTypeStoredInTheEnginesForm)
{
    constexpr std::string_view rsa_blob = "AAAAB3NzaC1yc2EAAAADAQABAAAAgQDCf0iD";
    LocalKnownHosts file = parse_known_hosts(line("[127.0.0.1]:2200", "ssh-rsa", rsa_blob));
    ASSERT_EQ(file.entries.size(), 1u);
    const std::string fp = file.entries[0].fingerprint;
    // With an empty vault the entry is offered, its "ssh-rsa" rewritten to "rsa-sha2-512" while
    // the fingerprint stays as parsed.
    auto fresh = known_hosts_import_check(file, "p", {});
    ASSERT_TRUE(std::holds_alternative<ImportCandidates>(fresh));
    EXPECT_EQ(std::get<ImportCandidates>(fresh)[0], (SshKnownHost { "127.0.0.1", 2200, "rsa-sha2-512", fp }));
    // Saved by the host-key prompt in the engine's name, or imported earlier under the file's name: not new.
    for (std::string_view stored : { "rsa-sha2-512", "ssh-rsa", "rsa-sha2-256" }) {
        SCOPED_TRACE(stored);
        auto again = known_hosts_import_check(file, "p", vault_of({ { "127.0.0.1", 2200, std::string(stored), fp } }));
        // std::get throws if the check returned candidates instead, which also fails the test.
        EXPECT_EQ(std::get<ImportNotice>(again).title, "Nothing new to import");
    }
}

TEST(KnownHostsImport, Notices)
{
    LocalKnownHosts hashed_only = parse_known_hosts("# c\n" + line("|1|abc=|def="));
    // One hashed host, one wildcard and one line without a blob: the first two are counted
    // together, the last as unreadable.
    LocalKnownHosts hashed_and_broken = parse_known_hosts(line("|1|abc=|def=") + line("*.example.org") + "broken ssh-ed25519\n");
    LocalKnownHosts one = parse_known_hosts(line("web"));
    struct Case {
        const char* name;
        // Holds either a parsed file or a read error, so one loop covers both; an error's text
        // becomes the notice's message, with any added context in front.
        Result<LocalKnownHosts> loaded;
        std::vector<SshKnownHost> vault;
        ImportNotice expected;
    };
    Case cases[] = {
        { "no home directory", fail("Failed to resolve the local home directory", ErrorKind::NotFound), {},
          { 3, "Known hosts import failed", "Failed to resolve the local home directory" } },
        { "no file", Error("open: No such file or directory", ErrorKind::Io, ENOENT).with_context("Failed to read /h/.ssh/known_hosts"), {},
          { 3, "Known hosts import failed", "Failed to read /h/.ssh/known_hosts: open: No such file or directory" } },
        { "only comments and hashed lines", hashed_only, {},
          { 2, "Nothing to import", "No parsable entries found in /h/.ssh/known_hosts. Skipped 1 hashed or wildcard host." } },
        { "hashed, wildcard and broken lines", hashed_and_broken, {},
          { 2, "Nothing to import",
            "No parsable entries found in /h/.ssh/known_hosts. Skipped 2 hashed or wildcard hosts and 1 unreadable line." } },
        { "all stored", one, { { "web", 22, "ssh-ed25519", one.entries[0].fingerprint } },
          { 0, "Nothing new to import", "All local known hosts already exist in your vault." } },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The path must match the one in the expected "No parsable entries" texts. For a failed
        // read the path comes from the error itself.
        auto checked = known_hosts_import_check(c.loaded, "/h/.ssh/known_hosts", vault_of(c.vault));
        ASSERT_TRUE(std::holds_alternative<ImportNotice>(checked));
        EXPECT_EQ(std::get<ImportNotice>(checked), c.expected);
    }
}

TEST(KnownHostsImport, Texts)
{
    // What a file held besides the entries it gives, as the import tells it.
    EXPECT_EQ(known_hosts_skipped_text(parse_known_hosts(line("web"))), std::nullopt);
    // "a b" lacks a field. The other bad line differs from a good one only in its blob, so having
    // three fields is not enough to be readable.
    EXPECT_EQ(known_hosts_skipped_text(parse_known_hosts(line("web") + "a b\n" + "web ssh-ed25519 bm90IGEga2V5\n")),
              "Skipped 2 unreadable lines.");
    // With no unreadable lines, that half of the sentence is left out, and a count of one takes
    // the singular.
    EXPECT_EQ(known_hosts_skipped_text(parse_known_hosts(line("|1|abc=|def="))), "Skipped 1 hashed or wildcard host.");
    EXPECT_EQ(import_known_hosts_title(1), "Import 1 known host");
    EXPECT_EQ(import_known_hosts_title(3), "Import 3 known hosts");
    EXPECT_EQ(imported_known_hosts_message(1), "Imported 1 known host.");
    EXPECT_EQ(imported_known_hosts_message(2), "Imported 2 known hosts.");
}

class KnownHostsImportWrite : public testing::VaultTest {};

TEST_F(KnownHostsImportWrite, EveryEntryBecomesANewItemInOneWrite)
{
    // The first two entries are identical on purpose: the write does not merge duplicates, so both
    // must be stored, under different ids.
    ImportCandidates entries { { "web", 22, "ssh-ed25519", "SHA256:a" }, { "web", 22, "ssh-ed25519", "SHA256:a" },
                               { "db", 2222, "rsa-sha2-512", "SHA256:b" } };
    ASSERT_TRUE(import_known_hosts(*context, entries).has_value());
    const auto& known = context->items().known_hosts();
    ASSERT_EQ(known.size(), 3u);
    EXPECT_NE(known[0].id, known[1].id);
    // Items keep the order of the entries, so index i compares like with like.
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(known[i].record, entries[i]);
    // Builds the same kind of batch without applying it, so the content of a single write can be
    // inspected.
    auto writes = known_host_import_writes(entries);
    ASSERT_EQ(writes.size(), 3u);
    auto* upsert = std::get_if<VaultItemWrite::Upsert>(&writes[2].change);
    ASSERT_TRUE(upsert);
    // An upsert without an id creates an item; one with an id would replace the item stored under
    // it.
    EXPECT_FALSE(upsert->id);
    // Compares the exact text, so a renamed or reordered field, or a port written as a string,
    // fails here.
    EXPECT_EQ(json::write(upsert->content), R"({"hostname":"db","port":2222,"key_type":"rsa-sha2-512","fingerprint":"SHA256:b"})");
}

} // namespace
} // namespace vh::app
