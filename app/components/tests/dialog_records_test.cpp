/*
 * Tests the state records behind the permissions and key installation dialogs, plus two small
 * helpers, without drawing a window. Each state is created from a request or from a vault filled
 * by the helpers here, then edited, submitted or finished through its own methods, and its fields
 * are compared. Calls that would reach outside, such as the submit callback and the routine that
 * switches hosts to a key, are replaced by lambdas that record what they receive.
 */
#include "app/components/dialog_records.h"
#include "app/sftp/remote_ops.h"
#include "ui/test/test_app.h"

#include <gtest/gtest.h>

namespace vh::app {
namespace {

// Formatting drops the file type bits (0100644 shows as "644"), pads to three digits and adds a
// fourth when a special bit is set. Parsing takes three or four octal digits with white space
// around them. The state starts at 0644, so text that does not parse leaves that mode in place
// while the field shows the typed text.
TEST(PermissionsDialogState, ModeTextBothWays)
{
    struct Out {
        uint32_t mode;
        const char* text;
    } shown[] = { { 0100644, "644" }, { 0, "000" }, { 07, "007" }, { 0777, "777" }, { 01000, "1000" }, { 04755, "4755" },
                  { 07777, "7777" } };
    for (const auto& c : shown) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(PermissionsDialogState::create({ .initial_mode = c.mode }).mode_field, c.text);
    }
    struct In {
        const char* text;
        std::optional<uint32_t> mode;
    } typed[] = { { " 755 ", 0755 }, { "0755", 0755 }, { "00755", std::nullopt }, { "75", std::nullopt },
                  { "+755", std::nullopt }, { "789", std::nullopt }, { "7a5", std::nullopt }, { "", std::nullopt } };
    for (const auto& c : typed) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parse_mode_text(c.text), c.mode);
        PermissionsDialogState s = PermissionsDialogState::create({ .initial_mode = 0644 });
        s.edit_mode_text(c.text);
        EXPECT_EQ(s.mode, c.mode.value_or(0644));
        EXPECT_EQ(s.mode_field, c.text); // the field keeps what was typed
    }
}

// The mode field's text as the SFTP browser's dialog reads it.
TEST(PermissionsDialogState, ModeTextParsing)
{
    struct Case {
        const char* text;
        std::optional<uint32_t> mode;
    };
    // The no-break space counts as white space and is trimmed. Its literal is split from "600"
    // because the digits would otherwise be read as part of the hex escape. Length is checked as
    // well as the digits, so "07555" fails although each digit is octal.
    const Case cases[] = {
        { "755", 0755 },  { "0644", 0644 }, { " 7777\t", 07777 }, { "\xC2\xA0" "600", 0600 },
        { "75", std::nullopt }, { "07555", std::nullopt }, { "8", std::nullopt }, { "789", std::nullopt },
        { "+755", std::nullopt }, { "0o755", std::nullopt }, { "7 55", std::nullopt }, { "", std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parse_mode_text(c.text), c.mode);
    }
}

// The mode goes from 0640 to 0641 by the switch, and the text "bad" must not disturb it. The
// submitted change carries the current owner 1000, and no group because the request names no
// current one. A choice with an empty name is displayed as its bare id.
TEST(PermissionsDialogState, SubmitCallsBackOnceAndCloses)
{
    ui::test::TestApp t;
    int calls = 0;
    PermissionsChange got;
    PermissionsRequest request;
    request.targets = { { "/srv/a", 0 } };
    request.owner_choices = { { "", 1000 }, { "root", 0 } };
    request.group_choices = { { "staff", 50 } };
    request.current_owner = 1000;
    request.initial_mode = 0640;
    request.on_submit = [&](const PermissionsChange& c, const std::vector<PermissionsTarget>& targets, ui::App&) {
        ++calls;
        got = c;
        EXPECT_EQ(targets.size(), 1u);
    };
    PermissionsDialogState s = PermissionsDialogState::create(request);
    EXPECT_EQ(primitives::combobox_display_text(request.owner_choices[0]), "1000");
    EXPECT_EQ(primitives::combobox_display_text(request.owner_choices[1]), "root (0)");
    s.toggle_mode_bit(01);
    EXPECT_EQ(s.mode_field, "641");
    s.edit_mode_text("bad"); // an invalid field leaves the switches' mode
    s.submit(t.app());
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(s.closed);
    EXPECT_EQ(got, (PermissionsChange { std::nullopt, std::nullopt, 1000, std::nullopt, 0641 }));
}

// Builds a vault from the given lists, storing each record under its own id. Entries go in list
// order, which the tests on first and equal entries rely on.
VaultItems items_with(std::vector<VaultEntry<SshHost>> hosts, std::vector<VaultEntry<SshKey>> keys,
                      std::vector<VaultEntry<SshIdentity>> identities = {}, std::vector<VaultEntry<SshKnownHost>> known = {})
{
    VaultItems items;
    for (auto& h : hosts)
        items.put_record(h.id, VaultRecord(h.record));
    for (auto& k : keys)
        items.put_record(k.id, VaultRecord(k.record));
    for (auto& i : identities)
        items.put_record(i.id, VaultRecord(i.record));
    for (auto& k : known)
        items.put_record(k.id, VaultRecord(k.record));
    return items;
}

// The defaults give a password login on port 22. Passing {} for auth replaces that default with an
// empty SshHostAuth, for tests where the login does not matter.
SshHost host(std::string name, SshHostAuth auth = { SshHostAuth::Password { "u", {} } }, std::string hostname = "h",
             uint16_t port = 22)
{
    SshHost h;
    h.name = std::move(name);
    h.hostname = std::move(hostname);
    h.port = port;
    h.auth = std::move(auth);
    return h;
}

SshKey key(std::string name)
{
    SshKey k;
    k.name = std::move(name);
    // Derived from the name, so keys with different names have different fingerprints.
    k.fingerprint = "SHA256:" + k.name;
    return k;
}

// The id in gone is never put into the vault, so a host or a profile pointing at it has no usable
// key and the first key, k1, is chosen, as it is for a password host. Only the host whose key k2
// exists keeps its own. An empty vault gives no options and no selection.
TEST(InstallSshKeyDialog, PreselectsTheHostsKeyElseTheFirst)
{
    Uuid k1 = Uuid::new_v4(), k2 = Uuid::new_v4(), gone = Uuid::new_v4(), ident = Uuid::new_v4();
    SshIdentity with_gone;
    with_gone.name = "p";
    with_gone.key_id = gone;
    VaultItems items = items_with({}, { { k1, key("one") }, { k2, key("two") } }, { { ident, with_gone } });
    struct Case {
        const char* name;
        SshHostAuth auth;
        Uuid expected;
    } cases[] = {
        { "key in vault", { SshHostAuth::Key { k2, "u" } }, k2 },
        { "password", { SshHostAuth::Password { "u", {} } }, k1 },
        { "deleted key", { SshHostAuth::Key { gone, "u" } }, k1 },
        { "profile whose key is gone", { SshHostAuth::Identity { ident } }, k1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        InstallSshKeyState s = InstallSshKeyState::create({ Uuid::new_v4(), host("h", c.auth) }, items);
        EXPECT_EQ(s.selected_key, c.expected);
        EXPECT_EQ(s.key_options.size(), 2u);
        EXPECT_TRUE(s.link_after_install);
    }
    InstallSshKeyState none = InstallSshKeyState::create({ Uuid::new_v4(), host("h") }, VaultItems {});
    EXPECT_TRUE(none.key_options.empty());
    EXPECT_FALSE(none.selected_key);
}

TEST(InstallOnHostsDialog, RowsSortedByteWiseAndMarkedByExactKnownHost)
{
    Uuid a = Uuid::new_v4(), b = Uuid::new_v4(), c = Uuid::new_v4(), d = Uuid::new_v4(), e = Uuid::new_v4();
    // Both known entries name db.example, on ports 22 and 2222. A row is marked when host name and
    // port both match, so "db" at db.example:22 is marked and "db1" at DB.example is not.
    SshKnownHost known;
    known.hostname = "db.example";
    known.port = 22;
    SshKnownHost other_port = known;
    other_port.port = 2222;
    VaultItems items = items_with({ { a, host("web", {}, "Web.example") },
                                    { b, host("db", {}, "db.example") },
                                    { c, host("Web", {}, "web.example", 2222) },
                                    { d, host("db1", {}, "DB.example") },
                                    { e, host("db", {}, "x") } },
                                  {}, {}, { { Uuid::new_v4(), known }, { Uuid::new_v4(), other_port } });
    std::vector<InstallHostRow> rows = install_host_rows(items);
    ASSERT_EQ(rows.size(), 5u);
    std::vector<std::string> names;
    for (auto& r : rows)
        names.push_back(r.host.name);
    // Upper case sorts before lower case when bytes are compared (W is 0x57, d is 0x64), which
    // puts "Web" first and "web" last.
    EXPECT_EQ(names, (std::vector<std::string> { "Web", "db", "db", "db1", "web" }));
    EXPECT_EQ(rows[1].host_id, b); // equal names keep vault order
    EXPECT_TRUE(rows[1].has_known_host);
    EXPECT_FALSE(rows[0].has_known_host); // port differs
    EXPECT_FALSE(rows[3].has_known_host); // letter case differs
}

TEST(InstallOnHostsDialog, FinishCountsSwitchesAndClosesOnlyWithoutFailures)
{
    Uuid a = Uuid::new_v4(), b = Uuid::new_v4(), c = Uuid::new_v4(), k = Uuid::new_v4();
    VaultItems items = items_with({ { a, host("a") }, { b, host("b") }, { c, host("c") } }, { { k, key("k") } });
    InstallOnHostsState s = InstallOnHostsState::create({ k, key("k") }, items);
    s.results = { { a, KeyInstallStatus::Installed }, { b, KeyInstallStatus::Installed }, { c, KeyInstallStatus::AlreadyPresent } };
    std::vector<Uuid> switched;
    // Stands in for the vault update: it records the ids it is given and reports 3 hosts switched,
    // the number expected in the summary.
    auto switcher = [&](std::span<const VaultEntry<SshHost>>, std::span<const Uuid> ids, const Uuid& key_id) {
        EXPECT_EQ(key_id, k);
        switched.assign(ids.begin(), ids.end());
        return uint64_t(3);
    };
    auto done = s.finish_install(switcher);
    EXPECT_TRUE(done.close);
    EXPECT_EQ(done.summary, install_results_summary(2, 1, 0, 3));
    // The host that already had the key is switched too. The ids are random, so this order cannot
    // come from sorting them.
    EXPECT_EQ(switched, (std::vector<Uuid> { a, b, c }));
    EXPECT_FALSE(s.message);

    // Turning b into a failure moves the counts from 2, 1, 0 to 1, 1, 1 and keeps the dialog open
    // with the summary's body as its message. With switching off the routine must not run, so the
    // recorded ids are cleared first to show it.
    s.results[b] = HostInstallFailed { "refused" };
    s.switch_to_key = false;
    switched.clear();
    auto failed = s.finish_install(switcher);
    EXPECT_FALSE(failed.close);
    EXPECT_TRUE(switched.empty());
    EXPECT_EQ(failed.summary, install_results_summary(1, 1, 1, 0));
    EXPECT_EQ(s.message, failed.summary.body);

    s.results.clear();
    auto empty = s.finish_install(switcher);
    EXPECT_TRUE(empty.close);
    EXPECT_EQ(empty.summary, install_results_summary(0, 0, 0, 0));
}

// The marker "base64" may be the first part or a later one and matches in either letter case, but
// as a whole part: a leading space or a trailing letter rules it out.
TEST(SmallRoutines, DataUrlHeadersAndPathSets)
{
    struct Case {
        std::vector<std::string_view> parts;
        bool base64;
    } cases[] = { { { "image/svg+xml", "base64" }, true }, { { "image/png", "BASE64" }, true }, { { "base64" }, true },
                  { { "image/png", " base64" }, false }, { { "image/png", "base64x" }, false },
                  { { "image/png", "charset=utf-8" }, false }, { { "", "" }, false } };
    for (const auto& c : cases)
        EXPECT_EQ(data_url_header_is_base64(c.parts), c.base64);

    // The browser's delete: its items against the pane's map of paths being transferred in.
    std::vector<SftpItem> entries { { "/a", false }, { "/b", true }, { "/c", true } };
    auto kept = retain_paths_not_in_pane_set(entries, std::map<std::string, bool> { { "/b", true } });
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].path, "/a");
    EXPECT_EQ(kept[1].path, "/c");
    EXPECT_TRUE(kept[1].is_folder);
    // "/a" maps to false and is still removed: the path's presence in the map decides, not its
    // value.
    EXPECT_TRUE(retain_paths_not_in_pane_set(entries, std::map<std::string, bool> { { "/a", false }, { "/b", true }, { "/c", true } })
                    .empty());
}

} // namespace
} // namespace vh::app
