/*
 * Runs vault writes, reads and loads against an SQLite database and compares what they leave
 * behind in four places: the vault_items rows, the sync_outbox rows, the in-memory lists of the
 * context and the recorded sync runs. Batches are built by two small helpers and sent through the
 * test class, which keeps the last batch because the write fills in missing ids there. Tables are
 * read back as text, one string per row with the columns joined by '|'. Failure cases check that
 * all of these places keep their old state, and a second context made over the same database shows
 * what a fresh load sees.
 */
#include "app/vault/vault_store.h"

#include "vault_fixture.h"

using namespace vh;
using namespace vh::app;
using namespace vh::app::testing;

namespace {

// The parse result is dereferenced unchecked, so content must be valid JSON. It need not fit the
// kind: FailedContentChangesNothing passes a host record as a key to have the write refused.
VaultItemWrite upsert(VaultItemKind kind, std::optional<Uuid> id, std::string_view content)
{
    return { VaultItemWrite::Upsert { kind, id, *json::parse(content) } };
}

VaultItemWrite remove(VaultItemKind kind, const Uuid& id)
{
    return { VaultItemWrite::Delete { kind, id } };
}

class VaultStore : public VaultTest {
protected:
    // The batch is moved into a member before the call, so that it outlives the call and the test
    // can read what the write put into it.
    Result<void> write(std::vector<VaultItemWrite> batch)
    {
        last_batch = std::move(batch);
        return write_vault_item(*context, last_batch);
    }
    // Holds the batch of the latest write only; the next write replaces it, ids included.
    std::vector<VaultItemWrite> last_batch;
};

} // namespace

TEST_F(VaultStore, UpsertStoresSealedRowListEntryAndOutbox)
{
    ASSERT_TRUE(write({ upsert(VaultItemKind::SshHost, std::nullopt, host_json()) }));
    // The upsert was built with nullopt, so this id exists only because the write generated one
    // and stored it back into the batch element.
    auto id = *std::get<VaultItemWrite::Upsert>(last_batch[0].change).id;
    EXPECT_EQ(id.version(), 7);

    ASSERT_EQ(context->items().hosts().size(), 1u);
    EXPECT_EQ(context->items().hosts()[0].id, id);
    EXPECT_EQ(context->items().hosts()[0].record.name, "web");

    // The last column compares the two times inside SQL and gives 1 when they are equal, which a
    // first write must produce. A server_version of -1 marks an item the server has not confirmed,
    // so the row reads "<id>|0|-1|1".
    auto rows = query("SELECT hex(id), is_deleted, server_version, created_at = updated_at FROM vault_items");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0], hex_id(id) + "|0|-1|1");

    // The row's blob opens under this vault and item only, and the outbox carries the same blob.
    std::vector<uint8_t> blob;
    {
        // The bytes are assigned to the outer vector, so they stay valid once the block has ended
        // the statement and then the lock.
        auto db = database->lock();
        auto s = db->prepare("SELECT blob FROM vault_items").value();
        ASSERT_TRUE(*s.step());
        blob = s.column_blob(0);
    }
    auto opened = decrypt_vault_item(context->vault->key, vault_id, id, blob);
    ASSERT_TRUE(opened.has_value());
    EXPECT_EQ(opened->kind, VaultItemKind::SshHost);
    // Both ids take part in opening the blob: a change of either one alone must make it fail, so a
    // blob copied to another row or vault cannot be read there.
    EXPECT_FALSE(decrypt_vault_item(context->vault->key, vault_id, test_id(99), blob).has_value());
    EXPECT_FALSE(decrypt_vault_item(context->vault->key, test_id(98), id, blob).has_value());

    auto outbox = query("SELECT hex(item_id), base_version, kind, CAST(payload AS TEXT) FROM sync_outbox");
    ASSERT_EQ(outbox.size(), 1u);
    EXPECT_EQ(outbox[0], hex_id(id) + "|-1|upsert|" + upsert_payload_json(blob));
    EXPECT_EQ(sync_runs.size(), 1u);
}

TEST_F(VaultStore, SyncedItemKeepsVersionAndCreationTime)
{
    auto id = test_id(1);
    ASSERT_TRUE(write({ upsert(VaultItemKind::SshHost, id, host_json()) }));
    // Puts the row into the state of a synced item, since a local write alone leaves the version
    // at -1. The old date makes a kept creation time distinguishable from one stamped by the
    // second write.
    exec("UPDATE vault_items SET server_version = 5, created_at = '2020-01-01 00:00:00+00:00'");
    ASSERT_TRUE(write({ upsert(VaultItemKind::SshHost, id, host_json("renamed")) }));
    EXPECT_EQ(query("SELECT server_version, created_at FROM vault_items"),
              std::vector<std::string> { "5|2020-01-01 00:00:00+00:00" });
    // The operation takes its base version from the row, 5 here. The first write had queued one
    // with -1, and the single result row shows that it was replaced.
    EXPECT_EQ(query("SELECT base_version, kind FROM sync_outbox"), std::vector<std::string> { "5|upsert" });
    EXPECT_EQ(context->items().hosts().size(), 1u);
    EXPECT_EQ(context->items().hosts()[0].record.name, "renamed");
}

TEST_F(VaultStore, DeleteKeepsTheRowAndReplacesTheOutboxOperation)
{
    auto id = test_id(1);
    ASSERT_TRUE(write({ upsert(VaultItemKind::Snippet, id, R"({"name":"s","text":"ls"})") }));
    // Remembered to prove below that the delete is a new operation and not the old row with its
    // kind edited.
    auto first_op = query("SELECT hex(op_id) FROM sync_outbox");
    ASSERT_TRUE(write({ remove(VaultItemKind::Snippet, id) }));
    EXPECT_EQ(query("SELECT is_deleted FROM vault_items"), std::vector<std::string> { "1" });
    // The item never reached the server, base version -1, and its delete is queued all the same. A
    // delete carries no payload.
    EXPECT_EQ(query("SELECT base_version, kind, payload IS NULL FROM sync_outbox"),
              std::vector<std::string> { "-1|delete|1" });
    EXPECT_NE(query("SELECT hex(op_id) FROM sync_outbox"), first_op);
    EXPECT_TRUE(context->items().snippets().empty());

    // A later upsert revives the row.
    ASSERT_TRUE(write({ upsert(VaultItemKind::Snippet, id, R"({"name":"s2","text":"ls"})") }));
    EXPECT_EQ(query("SELECT is_deleted FROM vault_items"), std::vector<std::string> { "0" });

    // A delete of an unknown id changes no row and still queues a delete.
    ASSERT_TRUE(write({ remove(VaultItemKind::SshKey, test_id(2)) }));
    EXPECT_EQ(query("SELECT count(*) FROM vault_items"), std::vector<std::string> { "1" });
    EXPECT_EQ(query("SELECT base_version, kind FROM sync_outbox WHERE hex(item_id) = '" + hex_id(test_id(2)) + "'"),
              std::vector<std::string> { "-1|delete" });
}

TEST_F(VaultStore, EmptyBatchMarksChangedAndRequestsSync)
{
    auto before = context->items_changes();
    ASSERT_TRUE(write({}));
    // Even a batch without items counts as a change and asks for one sync. An empty page in
    // apply_pull_items behaves differently and leaves the counter alone.
    EXPECT_GT(context->items_changes(), before);
    EXPECT_EQ(sync_runs.size(), 1u);
}

TEST_F(VaultStore, DeletingAKeyRewritesHostsAndIdentities)
{
    auto key = test_id(10), host_a = test_id(11), host_b = test_id(12), host_c = test_id(13), identity = test_id(14);
    // The two closing braces end the auth object and then the whole host record, so the host
    // literals below stay open and end in a comma.
    std::string key_auth = R"("auth":{"type":"Key","key_id":")" + key.to_string() + R"(","username":"deploy"}})";
    // Hosts a and b use the key, host c has a password login as the control, and the identity has
    // both a password and the key, to show which of the two it loses.
    ASSERT_TRUE(write({
        upsert(VaultItemKind::SshKey, key, R"({"name":"k","key_type":"ed25519","private_key":"x"})"),
        upsert(VaultItemKind::SshHost, host_a, R"({"name":"a","hostname":"a","port":22,)" + key_auth),
        upsert(VaultItemKind::SshHost, host_b, R"({"name":"b","hostname":"b","port":22,)" + key_auth),
        upsert(VaultItemKind::SshHost, host_c, host_json("c")),
        upsert(VaultItemKind::SshIdentity, identity,
               R"({"name":"i","username":"u","password":"pw","key_id":")" + key.to_string() + R"("})"),
    }));
    // Without this the five upserts of the setup would still be queued and would mix with the
    // operations that the delete causes.
    exec("DELETE FROM sync_outbox");

    ASSERT_TRUE(write({ remove(VaultItemKind::SshKey, key) }));
    const auto& hosts = context->items().hosts();
    ASSERT_EQ(hosts.size(), 3u);
    for (int i : { 0, 1 }) {
        SCOPED_TRACE(i);
        // The login falls back to a password entry that keeps the user name and has an empty
        // password, as there is none to take over.
        EXPECT_EQ(hosts[i].record.auth, (SshHostAuth { SshHostAuth::Password { "deploy", "" } }));
    }
    // Host c is not rewritten, and it is not queued either: the three upserts counted below are a,
    // b and the identity.
    EXPECT_EQ(hosts[2].record.auth, (SshHostAuth { SshHostAuth::Password { "u", "p" } }));
    ASSERT_EQ(context->items().identities().size(), 1u);
    EXPECT_FALSE(context->items().identities()[0].record.key_id.has_value());
    EXPECT_EQ(context->items().identities()[0].record.password, "pw");
    EXPECT_TRUE(context->items().keys().empty());
    // Two host upserts, one identity upsert and the key's delete, all in the outbox.
    EXPECT_EQ(query("SELECT kind, count(*) FROM sync_outbox GROUP BY kind ORDER BY kind"),
              (std::vector<std::string> { "delete|1", "upsert|3" }));
}

TEST_F(VaultStore, DeletingAnIdentityRewritesItsHosts)
{
    struct Case {
        const char* name;
        const char* identity; // null: not in the list
        SshHostAuth expected;
    };
    // Has to match the key_id literal in the first case: 20 is 14 in hexadecimal, the last digits
    // of that id. No key item is stored under it, so the rewrite must carry the id over without
    // needing the key.
    auto key = test_id(20);
    // The order of choice is key, then password, then nothing. With a key the identity's password
    // is dropped; with neither, the user name "ops" is dropped too and the host ends with two
    // empty strings.
    const Case cases[] = {
        { "identity with key", R"({"name":"i","username":"ops","password":"ignored","key_id":"01000000-0000-7000-8000-000000000014"})",
          SshHostAuth { SshHostAuth::Key { key, "ops" } } },
        { "identity with password", R"({"name":"i","username":"ops","password":"pw"})",
          SshHostAuth { SshHostAuth::Password { "ops", "pw" } } },
        { "identity with neither", R"({"name":"i","username":"ops"})",
          SshHostAuth { SshHostAuth::Password { "", "" } } },
        { "identity not in the list", nullptr, SshHostAuth { SshHostAuth::Password { "", "" } } },
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one database, so each takes its own pair of ids: 30 and 40 for the
        // first, 33 and 43 for the last.
        auto identity = test_id(30 + n), host = test_id(40 + n);
        ++n;
        std::vector<VaultItemWrite> setup;
        if (c.identity)
            setup.push_back(upsert(VaultItemKind::SshIdentity, identity, c.identity));
        setup.push_back(upsert(VaultItemKind::SshHost, host,
                               R"({"name":"h","hostname":"h","port":22,"auth":{"type":"Identity","identity_id":")" +
                                   identity.to_string() + R"("}})"));
        ASSERT_TRUE(write(std::move(setup)));
        // In the last case this deletes an identity that was never written, and the host that
        // refers to it must still be rewritten.
        ASSERT_TRUE(write({ remove(VaultItemKind::SshIdentity, identity) }));
        const SshHost* found = nullptr;
        // Searched by id because the hosts of earlier cases are still in the list.
        for (const auto& h : context->items().hosts()) {
            if (h.id == host)
                found = &h.record;
        }
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->auth, c.expected);
    }
}

TEST_F(VaultStore, FailedContentChangesNothing)
{
    ASSERT_TRUE(write({ upsert(VaultItemKind::SshHost, test_id(1), host_json()) }));
    sync_runs.clear();
    // The snippet is valid and comes first; the host record lacks a key's fields and fails second.
    // The snippet must leave no trace, so a batch is refused as a whole.
    auto r = write({ upsert(VaultItemKind::Snippet, test_id(2), R"({"name":"s","text":"ls"})"),
                     upsert(VaultItemKind::SshKey, test_id(3), host_json()) });
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message(), "missing field `key_type`");
    EXPECT_TRUE(context->items().snippets().empty());
    EXPECT_EQ(query("SELECT count(*) FROM vault_items"), std::vector<std::string> { "1" });
    EXPECT_EQ(query("SELECT count(*) FROM sync_outbox"), std::vector<std::string> { "1" });
    EXPECT_TRUE(sync_runs.empty());
}

TEST_F(VaultStore, FailedTransactionLeavesListsRowsAndOutboxUnchanged)
{
    ASSERT_TRUE(write({ upsert(VaultItemKind::SshHost, test_id(1), host_json("before")) }));
    sync_runs.clear();
    // The outbox refuses deletes, as a full disk would refuse the write midway through the batch.
    exec("CREATE TRIGGER refuse_delete BEFORE INSERT ON sync_outbox WHEN NEW.kind = 'delete' "
         "BEGIN SELECT RAISE(ABORT, 'disk is full'); END;");
    // The delete comes last, so an update of an existing row and an insert of a new one have
    // already run when the trigger fires.
    auto r = write({ upsert(VaultItemKind::SshHost, test_id(1), host_json("after")),
                     upsert(VaultItemKind::Snippet, test_id(2), R"({"name":"s","text":"ls"})"),
                     remove(VaultItemKind::SshHost, test_id(1)) });
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message(), "disk is full");

    ASSERT_EQ(context->items().hosts().size(), 1u);
    EXPECT_EQ(context->items().hosts()[0].record.name, "before");
    EXPECT_TRUE(context->items().snippets().empty());
    EXPECT_EQ(query("SELECT hex(id), is_deleted FROM vault_items"), std::vector<std::string> { hex_id(test_id(1)) + "|0" });
    EXPECT_EQ(query("SELECT kind FROM sync_outbox"), std::vector<std::string> { "upsert" });
    EXPECT_TRUE(sync_runs.empty());

    // The stored blob is still the one written before.
    auto fresh = make_context();
    // The queries above do not look into the blob. Loading into a new context decrypts it and
    // would show "after" if the row had kept the new content.
    load_vault_items(*fresh);
    ASSERT_EQ(fresh->items().hosts().size(), 1u);
    EXPECT_EQ(fresh->items().hosts()[0].record.name, "before");
}

TEST_F(VaultStore, LoadSkipsAnItemThatCannotBeRead)
{
    ASSERT_TRUE(write({ upsert(VaultItemKind::SshHost, test_id(1), host_json("one")),
                        upsert(VaultItemKind::SshHost, test_id(2), host_json("two")),
                        upsert(VaultItemKind::SshHost, test_id(3), host_json("three")),
                        upsert(VaultItemKind::Snippet, test_id(4), R"({"name":"s","text":"ls"})") }));
    // Item 2 carries a blob sealed for another item; item 3 a record that does not read as its kind.
    {
        // Written straight to the table, because write_vault_item seals for the right item and
        // refuses a record that lacks a field. Item 2 then fails at decryption, item 3 only
        // afterwards, when its record is read as a host.
        auto db = database->lock();
        auto s = db->prepare("UPDATE vault_items SET blob = ?1 WHERE id = ?2").value();
        ASSERT_TRUE(s.bind_blob(1, seal(test_id(9), VaultItemKind::SshHost, host_json("secret-two"))));
        ASSERT_TRUE(bind_uuid(s, 2, test_id(2)));
        ASSERT_TRUE(s.run());
        auto t = db->prepare("UPDATE vault_items SET blob = ?1 WHERE id = ?2").value();
        ASSERT_TRUE(t.bind_blob(1, seal(test_id(3), VaultItemKind::SshHost, R"({"name":"secret-three"})")));
        ASSERT_TRUE(bind_uuid(t, 2, test_id(3)));
        ASSERT_TRUE(t.run());
    }
    LogCapture capture;
    auto fresh = make_context();
    load_vault_items(*fresh);
    ASSERT_EQ(fresh->items().hosts().size(), 1u);
    EXPECT_EQ(fresh->items().hosts()[0].record.name, "one");
    EXPECT_EQ(fresh->items().snippets().size(), 1u);
    EXPECT_TRUE(capture.contains("failed to load local vault items: item " + test_id(2).to_string() +
                                 ": failed to decrypt blob"));
    EXPECT_TRUE(capture.contains("failed to load local vault items: item " + test_id(3).to_string() +
                                 ": missing field `hostname`"));
    // Both replaced records have names starting with "secret". The log may give the item id and
    // the missing field, but nothing of the content.
    EXPECT_FALSE(capture.contains("secret"));
    // Both rows stay stored, and the conflicts and settings still load.
    EXPECT_EQ(query("SELECT count(*) FROM vault_items WHERE is_deleted = 0"), std::vector<std::string> { "4" });
    EXPECT_TRUE(fresh->conflicts.has_value());
    EXPECT_EQ(settings_reloads, 1);
}

TEST_F(VaultStore, ReadsTheLiveUserPreferencesItem)
{
    // The result has two layers: the outer one tells whether the read worked, the inner one
    // whether there is an item. A missing item is a success with an empty inner value.
    auto none = read_vault_item(*context);
    ASSERT_TRUE(none.has_value());
    EXPECT_FALSE(none->has_value());

    ASSERT_TRUE(write({ upsert(VaultItemKind::UserPreferences, USER_PREFERENCES_ITEM_ID, R"({"theme":{"mode":"fixed"}})") }));
    // Preferences are stored like other items but do not appear in the lists, so read_vault_item
    // is the way to get them.
    EXPECT_TRUE(context->items().all_empty());
    auto read = read_vault_item(*context);
    ASSERT_TRUE(read.has_value() && read->has_value());
    EXPECT_EQ((*read)->kind, VaultItemKind::UserPreferences);
    EXPECT_EQ(json::write((*read)->content), R"({"theme":{"mode":"fixed"}})");

    ASSERT_TRUE(write({ remove(VaultItemKind::UserPreferences, USER_PREFERENCES_ITEM_ID) }));
    // A deleted item reads like one that was never written, not as an error.
    auto deleted = read_vault_item(*context);
    ASSERT_TRUE(deleted.has_value());
    EXPECT_FALSE(deleted->has_value());
}

TEST_F(VaultStore, NoOpenVaultIsAnError)
{
    context->vault.reset();
    std::vector<VaultItemWrite> batch;
    // An empty batch succeeds while a vault is open, so the error here comes from the missing
    // vault and not from the batch.
    EXPECT_FALSE(write_vault_item(*context, batch).has_value());
    EXPECT_FALSE(read_vault_item(*context).has_value());
}
