// The conversions of the vault lists and dialogs: records from form values, conflicted items, row data, the
// known-hosts rows and the small text helpers.
#include "app/vault/tests/vault_fixture.h"
#include "app/vault_lists/conflicted.h"
#include "app/vault_lists/form_records.h"
#include "app/vault_lists/row_data.h"
#include "app/theme/builtin_themes.h"

#include <gtest/gtest.h>

using namespace vh;
using namespace vh::app;

namespace {

// The three ids differ only in their last digit, so a record that picks up the wrong one fails its
// comparison.
const Uuid key_id = *Uuid::parse("0194f1c0-0000-7000-8000-0000000000c1");
const Uuid profile_id = *Uuid::parse("0194f1c0-0000-7000-8000-0000000000c2");
const Uuid group_id = *Uuid::parse("0194f1c0-0000-7000-8000-0000000000c3");

// The texts carry spaces on both sides so that a test can see which fields are trimmed. The port
// comes from the caller, and the authentication mode keeps its default, which yields a password
// login.
HostFormValues host_values(std::string port)
{
    HostFormValues v;
    v.name = "  web  ";
    v.address = " web.example ";
    v.port = std::move(port);
    v.username = " root ";
    v.password = " secret ";
    return v;
}

// Dereferences the result without a check, so the text must be valid JSON.
json::Value parsed(std::string_view text) { return *json::parse(text); }

} // namespace

TEST(HostFromFormValues, ReadsThePortStrictlyAndFallsBackTo22)
{
    struct Case {
        std::string port;
        uint16_t expected;
    };
    // Text that is not a whole number from 0 to 65535 gives 22, while "0" is kept as 0. 4294967376
    // is 2^32 + 80, so a parser that wrapped at 32 bits would return 80 instead of 22. Leading
    // zeros do not count towards a length limit. The last case starts with U+3000, a wide space
    // that is trimmed like a plain one; its literal is split because "\x80" followed directly by
    // "80" would be read as one longer escape.
    for (const Case& c : std::vector<Case> { { " 2222 ", 2222 }, { "+22", 22 }, { "0", 0 }, { "65535", 65535 },
                                             { "65536", 22 }, { "-1", 22 }, { "abc", 22 }, { "", 22 }, { "+", 22 },
                                             { "22a", 22 }, { "0000080", 80 },
                                             { "00000000000000065535", 65535 }, { "4294967376", 22 }, { "\xE3\x80\x80" "80", 80 } }) {
        SCOPED_TRACE(c.port);
        // The null pointer means that no existing host is being edited.
        auto host = host_from_form_values(host_values(c.port), nullptr);
        ASSERT_TRUE(host.has_value());
        EXPECT_EQ(host->port, c.expected);
    }
}

TEST(HostFromFormValues, TrimsNamesKeepsThePasswordAndChecksTheSelections)
{
    auto host = host_from_form_values(host_values("22"), nullptr);
    ASSERT_TRUE(host.has_value());
    EXPECT_EQ(host->name, "web");
    EXPECT_EQ(host->hostname, "web.example");
    EXPECT_EQ(host->companion_prompt_policy, SshCompanionPromptPolicy::Ask);
    const auto& password = std::get<SshHostAuth::Password>(host->auth.value);
    EXPECT_EQ(password.username, "root");
    // Spaces can be part of a password, so it is kept exactly as typed while the user name beside
    // it is trimmed.
    EXPECT_EQ(password.password.view(), " secret ");
    EXPECT_FALSE(host->group_id.has_value());

    struct Case {
        uint8_t mode;
        std::string identity, key, group;
        std::optional<std::string> error;
    };
    // Mode 1 needs a readable identity id and mode 2 a readable key id; otherwise the form's
    // message comes back as the error. The two accepted cases also show that ids are read in
    // braces and with the "urn:uuid:" prefix.
    for (const Case& c : std::vector<Case> {
             { 1, "", "", "", "Select a saved profile." },
             { 1, "not-an-id", "", "", "Select a saved profile." },
             { 2, "", "", "", "Select a saved key." },
             { 1, "{" + profile_id.to_string() + "}", "", "garbage", std::nullopt },
             { 2, "", "urn:uuid:" + key_id.to_string(), group_id.to_string(), std::nullopt },
         }) {
        SCOPED_TRACE(int(c.mode));
        HostFormValues v = host_values("22");
        v.auth_mode = c.mode;
        v.identity = c.identity;
        v.key = c.key;
        v.group = c.group;
        auto h = host_from_form_values(v, nullptr);
        if (c.error) {
            ASSERT_FALSE(h.has_value());
            EXPECT_EQ(h.error().message(), *c.error);
            continue;
        }
        ASSERT_TRUE(h.has_value());
        if (c.mode == 1) {
            EXPECT_EQ(std::get<SshHostAuth::Identity>(h->auth.value).identity_id, profile_id);
            EXPECT_FALSE(h->group_id.has_value()); // an unreadable group is no error
        } else {
            const auto& key = std::get<SshHostAuth::Key>(h->auth.value);
            EXPECT_EQ(key.key_id, key_id);
            EXPECT_EQ(key.username, "root");
            EXPECT_EQ(h->group_id, group_id);
        }
    }
}

TEST(HostFromFormValues, AnEditKeepsOsAndIconOnlyForTheSameAddress)
{
    // The host as it was before the edit. Its address is already trimmed to "web.example", which
    // is what the new form values are compared with.
    SshHost edited = *host_from_form_values(host_values("22"), nullptr);
    edited.os = "Ubuntu";
    edited.icon = "os/ubuntu";
    edited.companion_prompt_policy = SshCompanionPromptPolicy::Never;
    struct Case {
        std::string address, port;
        bool keeps;
    };
    // The name changes in every case, so the first one shows that a rename alone keeps the
    // detected system. A new address or port may lead to another machine, so the old system and
    // icon no longer apply.
    for (const Case& c : std::vector<Case> { { "web.example", "22", true }, { "other.example", "22", false },
                                             { "web.example", "2222", false } }) {
        SCOPED_TRACE(c.address + ":" + c.port);
        HostFormValues v = host_values(c.port);
        v.address = c.address;
        v.name = "renamed";
        auto h = host_from_form_values(v, &edited);
        ASSERT_TRUE(h.has_value());
        EXPECT_EQ(h->os.has_value(), c.keeps);
        EXPECT_EQ(h->icon.has_value(), c.keeps);
        // The policy belongs to the user's choice and not to the machine, so it survives a change
        // of address.
        EXPECT_EQ(h->companion_prompt_policy, SshCompanionPromptPolicy::Never);
    }
}

TEST(IdentityFromFormValues, ModesDecideWhatIsKept)
{
    struct Case {
        uint8_t mode;
        std::optional<std::string> password;
        std::string key;
        std::optional<std::string> expect_password;
        bool expect_key;
        std::optional<std::string> error;
    };
    // Mode 0 drops both the typed password and the selected key. Mode 1 keeps only the password,
    // and an empty one counts as none. Mode 2 keeps both and requires a readable key. Values left
    // over from a mode the user switched away from therefore do not reach the record.
    for (const Case& c : std::vector<Case> {
             { 0, "typed", key_id.to_string(), std::nullopt, false, std::nullopt },
             { 1, "", "", std::nullopt, false, std::nullopt },
             { 1, std::nullopt, "", std::nullopt, false, std::nullopt },
             { 1, " pw ", key_id.to_string(), " pw ", false, std::nullopt },
             { 2, "pw", key_id.to_string(), "pw", true, std::nullopt },
             { 2, "pw", "", std::nullopt, false, "Select a valid SSH key." },
         }) {
        SCOPED_TRACE(int(c.mode));
        // The values are given by position: name, user name, password, key and mode.
        auto identity = identity_from_form_values({ " admin ", " root ", c.password, c.key, c.mode });
        if (c.error) {
            ASSERT_FALSE(identity.has_value());
            EXPECT_EQ(identity.error().message(), *c.error);
            continue;
        }
        ASSERT_TRUE(identity.has_value());
        EXPECT_EQ(identity->name, "admin");
        EXPECT_EQ(identity->username, "root");
        EXPECT_EQ(identity->password.has_value(), c.expect_password.has_value());
        if (c.expect_password) {
            EXPECT_EQ(identity->password->view(), *c.expect_password);
        }
        EXPECT_EQ(identity->key_id.has_value(), c.expect_key);
    }
}

TEST(FormFields, VariantsCountInFieldOrderAndPrintTheirNamesAlone)
{
    // The numbers follow the order of the enumerators, so putting a new field before these two
    // shifts them and fails here.
    EXPECT_EQ(uint8_t(HostFormField::AuthMode), 4);
    EXPECT_EQ(uint8_t(HostFormField::Username), 6);
    EXPECT_EQ(field_debug_name(KeyFormField::Passphrase), "Passphrase");
    EXPECT_EQ(debug_name(IdentityFormField::AuthMode), "AuthMode");
    EXPECT_EQ(debug_name(RemoteShellKind::PowerShell), "PowerShell");
    EXPECT_EQ(debug_name(RemoteShellKind::Fish), "Fish");
    EXPECT_EQ(debug_name(RemoteShellKind::Unknown), "Unknown");
    HostFormValues a = host_values("22");
    HostFormValues copy = a;
    // A copy must own its texts: changing the password in one set of values leaves the other as it
    // was.
    copy.password = "changed";
    EXPECT_EQ(a.password, " secret ");
}

// ---- conflicted items ------------------------------------------------------------------------------------------

TEST(ConflictedItems, AddsMissingItemsFromLocalRemoteOrPlaceholderAndLogsUnreadableOnes)
{
    vh::app::testing::LogCapture logs;
    const Uuid listed = Uuid::new_v7_at(1), deleted_locally = Uuid::new_v7_at(2), both_gone = Uuid::new_v7_at(3),
               broken = Uuid::new_v7_at(4), other_kind = Uuid::new_v7_at(5);
    std::vector<VaultEntry<SshHost>> hosts { { listed, *host_from_form_values(host_values("22"), nullptr) } };

    VaultConflicts conflicts;
    // The local version comes before the remote one, and an empty optional means that side has no
    // content for the item.
    auto add = [&](Uuid id, VaultItemKind kind, std::optional<json::Value> local, std::optional<json::Value> remote) {
        conflicts.entries.push_back({ id, kind, std::move(local), std::move(remote), false, 3 });
    };
    add(listed, VaultItemKind::SshHost, parsed(R"({"name":"x"})"), std::nullopt); // listed already: nothing added
    // With no local version, the server's copy supplies the row.
    add(deleted_locally, VaultItemKind::SshHost, std::nullopt,
        parsed(R"({"name":"server copy","hostname":"h","port":2200,"os":null,"group_id":null,)"
               R"("auth":{"type":"Password","username":"u","password":"p"}})"));
    add(both_gone, VaultItemKind::SshHost, std::nullopt, std::nullopt);
    // Valid JSON, but without a host name it cannot become an `SshHost`. It is logged and left
    // out, and no placeholder takes its place.
    add(broken, VaultItemKind::SshHost, parsed(R"({"name":"no hostname"})"), std::nullopt);
    add(other_kind, VaultItemKind::SshHostGroup, parsed(R"({"name":"g"})"), std::nullopt);
    add(Uuid::new_v7_at(6), VaultItemKind::UserPreferences, parsed("{}"), std::nullopt);

    ConflictsByKind host_conflicts = conflicts_of_kind(conflicts, VaultItemKind::SshHost);
    // Four of the six entries are hosts: the listed one, the two deleted ones and the broken one.
    EXPECT_EQ(host_conflicts.size(), 4u);
    // An entry of this kind was added above, yet none comes back: preferences have no list to show
    // them in.
    EXPECT_TRUE(conflicts_of_kind(conflicts, VaultItemKind::UserPreferences).empty());

    auto out = conflicted_items<SshHost>(hosts, host_conflicts);
    // One record plus two additions. The listed item is not repeated and the broken one is
    // dropped.
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].id, listed); // the records first, in order
    // Collected by id so that the checks do not depend on the order in which the additions are
    // appended.
    std::map<Uuid, SshHost> added;
    for (size_t i = 1; i < out.size(); ++i)
        added[out[i].id] = out[i].record;
    EXPECT_EQ(added.at(deleted_locally).name, "server copy");
    EXPECT_EQ(added.at(both_gone).name, "Deleted host");
    EXPECT_EQ(added.at(both_gone).hostname, "");
    EXPECT_EQ(added.at(both_gone).port, 22);
    EXPECT_FALSE(added.contains(broken));
    EXPECT_TRUE(logs.contains("vornhale::screens::app::shared failed to parse conflicted vault item " + broken.to_string()
                              + ": "));

    // Without conflicts the records come back as they are.
    EXPECT_EQ(conflicted_items<SshHost>(hosts, {}).size(), 1u);
    // Each list gets only its own kind.
    std::vector<VaultEntry<SshHostGroup>> groups;
    auto group_rows = conflicted_items<SshHostGroup>(groups, conflicts_of_kind(conflicts, VaultItemKind::SshHostGroup));
    ASSERT_EQ(group_rows.size(), 1u);
    EXPECT_EQ(group_rows[0].record.name, "g");
}

TEST(ConflictedItems, PlaceholdersReadAsTheirRecords)
{
    // Each placeholder has to convert like a stored item. One that did not would be left out as
    // unreadable, and an item deleted on both sides would vanish from its list. The dereference is
    // valid only for kinds that have a placeholder.
    auto read = [](VaultItemKind kind) { return *deleted_item_placeholder(kind); };
    auto host = json::from_value<SshHost>(read(VaultItemKind::SshHost));
    ASSERT_TRUE(host.has_value()) << host.error().to_string();
    auto key = json::from_value<SshKey>(read(VaultItemKind::SshKey));
    ASSERT_TRUE(key.has_value());
    EXPECT_EQ(key->name, "Deleted key");
    EXPECT_EQ(key->key_type, SshKeyType::Ed25519);
    auto known = json::from_value<SshKnownHost>(read(VaultItemKind::SshKnownHost));
    ASSERT_TRUE(known.has_value()) << known.error().to_string();
    EXPECT_EQ(known->hostname, "Deleted known host");
    EXPECT_EQ(known->port, 0);
    EXPECT_TRUE(json::from_value<SshIdentity>(read(VaultItemKind::SshIdentity)).has_value());
    EXPECT_TRUE(json::from_value<Snippet>(read(VaultItemKind::Snippet)).has_value());
    EXPECT_TRUE(json::from_value<SnippetPackage>(read(VaultItemKind::SnippetPackage)).has_value());
    // Compares the written text, so the order of the fields and the explicit null colour are fixed
    // as well.
    EXPECT_EQ(json::write(read(VaultItemKind::SshHostGroup)), R"({"name":"Deleted group","color":null})");
    EXPECT_FALSE(deleted_item_placeholder(VaultItemKind::UserPreferences).has_value());
}

// ---- row data --------------------------------------------------------------------------------------------------

TEST(RowData, CountLabelsColoursAndConflicts)
{
    const ThemeColors& theme = default_theme_ref(WindowAppearance::Dark)->colors;
    const Uuid empty = Uuid::new_v7_at(1), one = Uuid::new_v7_at(2), twelve = Uuid::new_v7_at(3);
    std::vector<VaultEntry<SshHostGroup>> groups { { empty, { "empty", std::nullopt } },
                                                   { one, { "one", HostGroupColor::Cyan } },
                                                   { twelve, { "twelve", HostGroupColor::Red } } };
    ConflictsByKind conflicts;
    conflicts[one] = VaultConflictEntry { one, VaultItemKind::SshHostGroup, std::nullopt, std::nullopt, true, 1 };
    // The counts have no entry for the first group, which must read as "0 hosts". It also has no
    // colour and so takes the theme's foreground at 0.175, while a chosen colour is used at 0.25.
    // Only the second group is in conflict, so its neighbour must stay without one.
    auto cards = group_card_data(groups, { { one, 1 }, { twelve, 12 } }, conflicts, theme);
    ASSERT_EQ(cards.size(), 3u);
    EXPECT_EQ(cards[0].count_label, "0 hosts");
    EXPECT_EQ(cards[1].count_label, "1 host");
    EXPECT_EQ(cards[2].count_label, "12 hosts");
    EXPECT_EQ(cards[0].colours, (ColourPair { theme.foreground, 0.175f }));
    EXPECT_EQ(cards[1].colours, (ColourPair { theme.cyan, 0.25f }));
    EXPECT_TRUE(cards[1].conflict.has_value());
    EXPECT_FALSE(cards[2].conflict.has_value());
    EXPECT_EQ(snippet_count_label(1), "1 snippet");
    EXPECT_EQ(snippet_count_label(0), "0 snippets");

    std::unordered_map<Uuid, std::string> names;
    // Two entries share one id; the later name replaces the earlier one.
    std::vector<VaultEntry<SshHostGroup>> twice { { one, { "first", std::nullopt } }, { one, { "later", std::nullopt } } };
    name_by_id_map<SshHostGroup>(twice, names);
    EXPECT_EQ(names.at(one), "later");
}

TEST(RowData, SearchTextsOnlyWhileSearching)
{
    SshKey rsa;
    rsa.name = "Deploy";
    rsa.key_type = SshKeyType::Rsa4096;
    rsa.fingerprint = "SHA256:AbC";
    std::vector<VaultEntry<SshKey>> keys { { key_id, rsa } };
    // With an empty query the search text stays empty, so no row pays for building a text that
    // nothing will be matched against.
    EXPECT_EQ(key_row_data(keys, "", {})[0].search_text, "");
    // The text joins name, type label and fingerprint in lower case, so "AbC" is found as "abc".
    EXPECT_EQ(key_row_data(keys, "rsa 4096", {})[0].search_text, "deploy rsa 4096 sha256:abc");

    SshIdentity admin { "Admin", "ROOT", SecretString("pw"), key_id };
    std::vector<VaultEntry<SshIdentity>> identities { { profile_id, admin } };
    // The identity has a password and refers to the key in `keys`, which gives the combined label.
    // That label is part of the search text too, so a search can find identities by how they log
    // in.
    auto rows = identity_row_data(identities, keys, "root", {});
    EXPECT_EQ(rows[0].auth_label, "Key + password");
    EXPECT_EQ(rows[0].search_text, "admin root key + password");
    EXPECT_EQ(identity_row_data(identities, keys, "", {})[0].search_text, "");
}

TEST(RowData, KnownHostRowsAndAsciiNames)
{
    const Uuid with_raw = Uuid::new_v7_at(1), without = Uuid::new_v7_at(2);
    std::vector<VaultEntry<SshKnownHost>> known { { with_raw, { "example.org", 2222, "ssh-ed25519", "SHA256:x" } },
                                                  { without, { "b.example", 22, "ssh-rsa", "SHA256:y" } } };
    // Raw content is passed for the first host only. The second row is still built, just without a
    // raw item.
    auto rows = known_host_rows(known, { { with_raw, parsed(R"({"raw":1})") } });
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].address, "example.org:2222");
    // The escaped bytes are an em dash in UTF-8.
    EXPECT_EQ(rows[0].detail, "ssh-ed25519 \xE2\x80\x94 SHA256:x");
    EXPECT_TRUE(rows[0].raw_item.has_value());
    EXPECT_FALSE(rows[1].raw_item.has_value());
    EXPECT_EQ(rows[1].address, "b.example:22");

    // Each character other than an ASCII letter or digit in these samples becomes one underscore,
    // however many bytes it has: é has two and the emoji four, and both give a single "_".
    for (const auto& [in, out] : std::vector<std::pair<std::string, std::string>> {
             { "git-commit 2", "git_commit_2" }, { "caf\xC3\xA9", "caf_" }, { "", "" }, { "\xF0\x9F\x98\x80x", "_x" } })
        EXPECT_EQ(ascii_name(in), out) << in;
}

TEST(RowData, DeletingACollectionRewritesOnlyItsMembers)
{
    SshHost in_group = *host_from_form_values(host_values("22"), nullptr);
    in_group.group_id = group_id;
    // The copies differ from the first host only in their group, so the group alone decides which
    // host is rewritten.
    SshHost elsewhere = in_group;
    elsewhere.group_id = Uuid::new_v7_at(9);
    SshHost loose = in_group;
    loose.group_id.reset();
    const Uuid a = Uuid::new_v7_at(1);
    std::vector<VaultEntry<SshHost>> hosts { { a, in_group }, { Uuid::new_v7_at(2), elsewhere },
                                             { Uuid::new_v7_at(3), loose } };
    // One write for three hosts: the one in another group and the one in none are left alone. The
    // result holds only the rewrite of the member; removing the group itself is not part of it.
    auto writes = group_delete_rewrites(hosts, group_id);
    ASSERT_EQ(writes.size(), 1u);
    const auto& upsert = std::get<VaultItemWrite::Upsert>(writes[0].change);
    // Keeping the id makes the write replace the existing host instead of adding a second one.
    EXPECT_EQ(upsert.id, a);
    EXPECT_EQ(upsert.kind, VaultItemKind::SshHost);
    EXPECT_TRUE(upsert.content["group_id"].is_null());
    // A group without members needs no rewrites, so the result is empty.
    EXPECT_TRUE(group_delete_rewrites(hosts, Uuid::new_v7_at(77)).empty());

    std::vector<VaultEntry<Snippet>> snippets { { a, { "ls", "ls -la", group_id } } };
    // Packages follow the same rule as groups; here `group_id` merely serves as the package's id.
    auto moved = package_delete_rewrites(snippets, group_id);
    ASSERT_EQ(moved.size(), 1u);
    auto snippet = json::from_value<Snippet>(std::get<VaultItemWrite::Upsert>(moved[0].change).content);
    // Comparing the whole record shows that only the package reference was cleared.
    EXPECT_EQ(*snippet, (Snippet { "ls", "ls -la", std::nullopt }));
}
