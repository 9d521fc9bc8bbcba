/*
 * Follows vault items through syncing: queued operations, pages pulled from the server, rejected
 * pushes that become conflicts, and the ways out of a conflict. A local write leaves a row and an
 * outbox operation; move_outbox_op_to_conflict turns that operation into a sync_conflicts record,
 * and resolve_sync_conflict ends the record by writing rows and, when local content is kept, a new
 * operation. No server takes part: its answers are built by hand around sealed blobs, and a blob
 * sealed for another item id stands for one that cannot be read. Checks cover the tables as well
 * as the lists, conflicts and status held by the context.
 */
#include "app/vault/vault_store.h"
#include "app/vault/vault_sync.h"

#include "vault_fixture.h"
#include "vornhale_core/crypto/digest.h"

using namespace vh;
using namespace vh::app;
using namespace vh::app::testing;

namespace {

class VaultSync : public VaultTest {
protected:
    // Returns void because ASSERT macros need it. A failed ASSERT leaves only this helper, and the
    // calling test goes on.
    void write(VaultItemKind kind, const Uuid& id, std::string_view content)
    {
        std::vector<VaultItemWrite> batch { { VaultItemWrite::Upsert { kind, id, *json::parse(content) } } };
        ASSERT_TRUE(write_vault_item(*context, batch));
    }
    void remove(VaultItemKind kind, const Uuid& id)
    {
        std::vector<VaultItemWrite> batch { { VaultItemWrite::Delete { kind, id } } };
        ASSERT_TRUE(write_vault_item(*context, batch));
    }
    // Gives null when the item is not in the list. The pointer leads into the list itself, so look
    // the host up again after a change instead of keeping it.
    const SshHost* host(const Uuid& id)
    {
        for (const auto& h : context->items().hosts()) {
            if (h.id == id)
                return &h.record;
        }
        return nullptr;
    }
    // For sync_outbox and sync_conflicts, which name the item in item_id; where_id below is for
    // vault_items, where the column is id. Both start with a space so they can be appended to a
    // statement.
    std::string where(const Uuid& id) { return " WHERE hex(item_id) = '" + hex_id(id) + "'"; }
    std::string where_id(const Uuid& id) { return " WHERE hex(id) = '" + hex_id(id) + "'"; }
};

} // namespace

TEST_F(VaultSync, NewerOutboxOperationReplacesTheOlder)
{
    auto t1 = *parse_rfc3339("2025-01-01T00:00:00Z");
    auto t2 = *parse_rfc3339("2025-01-02T00:00:00.5Z");
    std::string payload = "{\"blob\":[1]}";
    {
        auto db = database->lock();
        ASSERT_TRUE(enqueue_outbox_op(*db, vault_id, test_id(1), -1, "upsert", vh::core::as_bytes(payload), t1));
        // Same item as the line before, with every other value changed. One row must remain, and
        // it must hold nothing of the older operation, not even its payload or time.
        ASSERT_TRUE(enqueue_outbox_op(*db, vault_id, test_id(1), 7, "delete", std::nullopt, t2));
    }
    // Times are stored as UTC text with an offset. The half second becomes .500, while a whole
    // second is written without a fraction, as the pull test below shows.
    EXPECT_EQ(query("SELECT base_version, kind, payload IS NULL, created_at FROM sync_outbox"),
              std::vector<std::string> { "7|delete|1|2025-01-02 00:00:00.500+00:00" });
}

TEST_F(VaultSync, PullAppliesItemsWithoutLocalChanges)
{
    auto pending = test_id(1), conflicted = test_id(2), fresh = test_id(3), gone = test_id(4), unreadable = test_id(5),
         after = test_id(6);
    write(VaultItemKind::SshHost, pending, host_json("pending-local"));
    write(VaultItemKind::SshHost, gone, host_json("gone"));
    write(VaultItemKind::SshHost, conflicted, host_json("conflicted-local"));
    // With its operation gone the item has no local change left, so the pull may delete it. With
    // the operation in place it would be treated like the pending one.
    exec("DELETE FROM sync_outbox" + where(gone));
    // Takes the operation out of the outbox and records a conflict without a server side, version
    // -1, so that the pull has something to fill in.
    ASSERT_TRUE(move_outbox_op_to_conflict(*context, conflicted, std::nullopt));

    LogCapture capture;
    // Each item has its own version, 3 to 8, so the versions found below tell which items were
    // applied. The unreadable one stands before the last, to show that the loop does not stop at
    // it.
    std::vector<ServerVaultItem> page {
        server_item(pending, seal(pending, VaultItemKind::SshHost, host_json("pending-remote")), 3),
        server_item(conflicted, seal(conflicted, VaultItemKind::SshHost, host_json("conflicted-remote")), 4),
        server_item(fresh, seal(fresh, VaultItemKind::SshHost, host_json("fresh")), 5),
        server_item(gone, seal(gone, VaultItemKind::SshHost, host_json("gone")), 6, true),
        server_item(unreadable, seal(test_id(77), VaultItemKind::SshHost, host_json("secret")), 7),
        server_item(after, seal(after, VaultItemKind::Snippet, R"({"name":"after","text":"ls"})"), 8),
    };
    // The page succeeds although one of its items cannot be opened; that failure goes to the log
    // only.
    ASSERT_TRUE(apply_pull_items(*context, page));

    // The pending item keeps its row, entry and outbox row.
    EXPECT_EQ(host(pending)->name, "pending-local");
    // Still -1 and not 3: taking the server's version here would base the queued push on content
    // the user has not seen merged.
    EXPECT_EQ(query("SELECT server_version FROM vault_items" + where_id(pending)), std::vector<std::string> { "-1" });
    EXPECT_EQ(query("SELECT kind FROM sync_outbox" + where(pending)), std::vector<std::string> { "upsert" });
    // The conflicted item: only the record's remote side moved.
    EXPECT_EQ(host(conflicted)->name, "conflicted-local");
    // The version moved from -1 to 4 and the server blob is now present, while the local payload
    // saved with the conflict is kept.
    EXPECT_EQ(query("SELECT remote_version, remote_blob IS NOT NULL, local_payload IS NOT NULL FROM sync_conflicts"),
              std::vector<std::string> { "4|1|1" });
    // New, deleted and unreadable items are stored as the server sent them.
    EXPECT_EQ(host(fresh)->name, "fresh");
    // The creation time is the one the server item carries, not the time of the pull.
    EXPECT_EQ(query("SELECT server_version, created_at FROM vault_items" + where_id(fresh)),
              std::vector<std::string> { "5|2025-01-31 09:05:07+00:00" });
    EXPECT_EQ(host(gone), nullptr);
    EXPECT_EQ(query("SELECT is_deleted, server_version FROM vault_items" + where_id(gone)),
              std::vector<std::string> { "1|6" });
    // The version is stored even though the blob does not open, so the row matches the server
    // while the item stays out of the lists.
    EXPECT_EQ(query("SELECT server_version FROM vault_items" + where_id(unreadable)), std::vector<std::string> { "7" });
    EXPECT_TRUE(capture.contains("failed to apply pulled vault item " + unreadable.to_string()));
    EXPECT_FALSE(capture.contains("secret"));
    // An item after the unreadable one still reaches the lists.
    ASSERT_EQ(context->items().snippets().size(), 1u);
    EXPECT_EQ(context->items().snippets()[0].id, after);
    // The page held no preferences item, and only such an item makes the settings reload.
    EXPECT_EQ(settings_reloads, 0);
}

TEST_F(VaultSync, PullOfPreferencesReloadsSettingsAndEmptyPageTouchesNothing)
{
    auto before = context->items_changes();
    ASSERT_TRUE(apply_pull_items(*context, {}));
    // Nothing was applied, so the change counter must not move.
    EXPECT_EQ(context->items_changes(), before);

    std::vector<ServerVaultItem> page { server_item(
        USER_PREFERENCES_ITEM_ID, seal(USER_PREFERENCES_ITEM_ID, VaultItemKind::UserPreferences, "{}"), 1) };
    ASSERT_TRUE(apply_pull_items(*context, page));
    // The count covers both calls, so the empty page caused no reload and the preferences item
    // exactly one.
    EXPECT_EQ(settings_reloads, 1);
}

TEST_F(VaultSync, RejectedPushBecomesAConflict)
{
    auto id = test_id(1);
    write(VaultItemKind::SshHost, id, host_json("local"));
    auto remote = server_item(id, seal(id, VaultItemKind::SshHost, host_json("remote")), 9);
    // The queued operation is moved, not copied: its payload becomes the local side of the record
    // and the outbox ends up empty.
    ASSERT_TRUE(move_outbox_op_to_conflict(*context, id, remote));

    EXPECT_EQ(query("SELECT count(*) FROM sync_outbox"), std::vector<std::string> { "0" });
    EXPECT_EQ(query("SELECT local_payload IS NOT NULL, remote_is_deleted, remote_version FROM sync_conflicts"),
              std::vector<std::string> { "1|0|9" });
    ASSERT_EQ(context->conflicts->entries.size(), 1u);
    const auto& entry = context->conflicts->entries[0];
    EXPECT_EQ(entry.kind, VaultItemKind::SshHost);
    // The local side was saved as an upsert payload, JSON around a sealed blob, so getting this
    // name back means the payload was parsed and its blob opened.
    EXPECT_EQ((*entry.local)["name"], "local");
    EXPECT_EQ((*entry.remote)["name"], "remote");
    EXPECT_EQ(context->sync_status->state, SyncStatus::State::Conflicts);
    EXPECT_EQ(context->sync_status->text(), "1 vault conflict needs review");

    // Without an outbox row or a remote item the record holds NULL, 0 and -1.
    auto other = test_id(2);
    write(VaultItemKind::Snippet, other, R"({"name":"s","text":"ls"})");
    // Leaves no operation to move, so the record gets no local payload. The item's row stays and
    // still tells what kind it is.
    exec("DELETE FROM sync_outbox");
    ASSERT_TRUE(move_outbox_op_to_conflict(*context, other, std::nullopt));
    EXPECT_EQ(query("SELECT local_payload IS NULL, remote_blob IS NULL, remote_is_deleted, remote_version "
                    "FROM sync_conflicts" + where(other)),
              std::vector<std::string> { "1|1|0|-1" });
    // The second conflict has neither a local nor a server side, yet it counts as one to review
    // and not as unreadable, because the stored row gives its kind.
    EXPECT_EQ(context->sync_status->text(), "2 vault conflicts need review");
}

TEST_F(VaultSync, PreferencesConflictIsMergedAtOnce)
{
    write(VaultItemKind::UserPreferences, USER_PREFERENCES_ITEM_ID, R"({"local":true})");
    // The first write has requested a sync already; clearing it makes the check below speak for
    // the merge alone.
    sync_runs.clear();
    auto remote = server_item(USER_PREFERENCES_ITEM_ID,
                              seal(USER_PREFERENCES_ITEM_ID, VaultItemKind::UserPreferences, R"({"remote":true})"), 4);
    ASSERT_TRUE(move_outbox_op_to_conflict(*context, USER_PREFERENCES_ITEM_ID, remote));
    EXPECT_EQ(query("SELECT count(*) FROM sync_conflicts"), std::vector<std::string> { "0" });
    // Both sides' fields, pushed on top of the server's version.
    EXPECT_EQ(query("SELECT base_version FROM sync_outbox"), std::vector<std::string> { "4" });
    // The merge queues its result but does not ask for a sync run itself.
    EXPECT_TRUE(sync_runs.empty());
    // Counted from the start of the test: the local write and the merge together cause a single
    // reload.
    EXPECT_EQ(settings_reloads, 1);
    auto read = read_vault_item(*context);
    ASSERT_TRUE(read.has_value() && read->has_value());
    EXPECT_EQ((*read)->content, *json::parse(R"({"remote":true,"local":true})"));
}

TEST_F(VaultSync, KeepLocalPushesTheLocalVersionOnTopOfTheRemote)
{
    auto id = test_id(1);
    write(VaultItemKind::SshHost, id, host_json("local"));
    ASSERT_TRUE(move_outbox_op_to_conflict(*context, id,
                                           server_item(id, seal(id, VaultItemKind::SshHost, host_json("remote")), 9)));
    sync_runs.clear();
    ASSERT_TRUE(resolve_sync_conflict(*context, id, ConflictResolution::KeepLocal, true));
    // The row keeps the local content but takes over the server's version. The new operation is
    // then based on 9 instead of the -1 that was rejected, so it replaces the copy the user
    // decided against.
    EXPECT_EQ(query("SELECT server_version, is_deleted FROM vault_items"), std::vector<std::string> { "9|0" });
    EXPECT_EQ(query("SELECT base_version, kind FROM sync_outbox"), std::vector<std::string> { "9|upsert" });
    EXPECT_EQ(query("SELECT count(*) FROM sync_conflicts"), std::vector<std::string> { "0" });
    EXPECT_EQ(host(id)->name, "local");
    EXPECT_TRUE(context->conflicts->entries.empty());
    EXPECT_EQ(context->sync_status->state, SyncStatus::State::Synced);
    // Unlike the automatic merge of preferences, a resolution asks for a sync, so the choice is
    // pushed.
    EXPECT_EQ(sync_runs.size(), 1u);
}

TEST_F(VaultSync, KeepLocalOfADeleteRequeuesIt)
{
    auto id = test_id(1);
    write(VaultItemKind::SshHost, id, host_json("local"));
    // The delete replaces the queued upsert, so the conflict is created from an operation without
    // a payload and its local side is a deletion.
    remove(VaultItemKind::SshHost, id);
    ASSERT_TRUE(move_outbox_op_to_conflict(*context, id,
                                           server_item(id, seal(id, VaultItemKind::SshHost, host_json("remote")), 9)));

    // Without the conflict in the list the kind is unknown: nothing changes.
    auto saved = *context->conflicts;
    context->conflicts = VaultConflicts {};
    auto r = resolve_sync_conflict(*context, id, ConflictResolution::KeepLocal, true);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message(), "missing conflict kind");
    EXPECT_EQ(query("SELECT count(*) FROM sync_conflicts"), std::vector<std::string> { "1" });
    context->conflicts = saved;

    ASSERT_TRUE(resolve_sync_conflict(*context, id, ConflictResolution::KeepLocal, true));
    // The server's version is taken over, but the row stays deleted: 9|1. The queued delete is
    // based on 9 as well.
    EXPECT_EQ(query("SELECT server_version, is_deleted FROM vault_items"), std::vector<std::string> { "9|1" });
    EXPECT_EQ(query("SELECT base_version, kind, payload IS NULL FROM sync_outbox"),
              std::vector<std::string> { "9|delete|1" });
    EXPECT_EQ(host(id), nullptr);
}

TEST_F(VaultSync, KeepRemoteWithoutAServerItemDeletesLocally)
{
    auto id = test_id(1);
    write(VaultItemKind::SshHost, id, host_json("local"));
    ASSERT_TRUE(move_outbox_op_to_conflict(*context, id, std::nullopt));
    // Without a server item, keeping the remote side means that the item does not exist there, so
    // the local one is deleted.
    ASSERT_TRUE(resolve_sync_conflict(*context, id, ConflictResolution::KeepRemote, true));
    // There is no server version to take over, so the row stays at -1.
    EXPECT_EQ(query("SELECT server_version, is_deleted FROM vault_items"), std::vector<std::string> { "-1|1" });
    EXPECT_EQ(host(id), nullptr);
    // The deletion is local only. The server has nothing to delete, so no operation is queued.
    EXPECT_EQ(query("SELECT count(*) FROM sync_outbox"), std::vector<std::string> { "0" });
}

TEST_F(VaultSync, DuplicateLocalKeepsBothVersions)
{
    struct Case {
        const char* name;
        VaultItemKind kind;
        std::string local, remote;
        const char* copy_name; // null: content copied unchanged
    };
    // A host's name gets a suffix so that the user can tell the two apart. A known host record has
    // no name field, so its copy must have the same content as the original.
    const Case cases[] = {
        { "host", VaultItemKind::SshHost, host_json("mine"), host_json("theirs"), "mine (Local Copy)" },
        { "known host", VaultItemKind::SshKnownHost, R"({"hostname":"h","port":22,"key_type":"t","fingerprint":"a"})",
          R"({"hostname":"h","port":22,"key_type":"t","fingerprint":"b"})", nullptr },
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto id = test_id(10 + n++);
        write(c.kind, id, c.local);
        ASSERT_TRUE(move_outbox_op_to_conflict(*context, id, server_item(id, seal(id, c.kind, c.remote), 9)));
        exec("DELETE FROM sync_outbox");
        ASSERT_TRUE(resolve_sync_conflict(*context, id, ConflictResolution::DuplicateLocal, true));

        // The copy's id is not known in advance, so it is found by what it must be: not the
        // original, live, never synced and with equal times.
        auto copies = query("SELECT hex(id), server_version FROM vault_items WHERE hex(id) != '" + hex_id(id) +
                            "' AND created_at = updated_at AND server_version = -1 AND is_deleted = 0");
        ASSERT_EQ(copies.size(), 1u);
        // The original now holds the server's side at version 9, and the local side lives on only
        // in the copy.
        EXPECT_EQ(query("SELECT server_version FROM vault_items" + where_id(id)), std::vector<std::string> { "9" });
        auto outbox = query("SELECT hex(item_id), base_version, kind FROM sync_outbox");
        ASSERT_EQ(outbox.size(), 1u);
        // An id is 16 bytes, so its hex form has 32 characters; the cut drops the "|-1" of the
        // second column. The copy is queued as a new item, with base version -1.
        EXPECT_EQ(outbox[0], copies[0].substr(0, 32) + "|-1|upsert");

        auto copy_id = *Uuid::parse(copies[0].substr(0, 32));
        std::vector<uint8_t> blob;
        {
            auto db = database->lock();
            auto s = db->prepare("SELECT blob FROM vault_items WHERE id = ?1").value();
            ASSERT_TRUE(bind_uuid(s, 1, copy_id));
            ASSERT_TRUE(*s.step());
            blob = s.column_blob(0);
        }
        // Opens under the copy's own id, so the content was sealed again for it. The original's
        // blob, moved over unchanged, would not open here.
        auto copy = decrypt_vault_item(context->vault->key, vault_id, copy_id, blob);
        ASSERT_TRUE(copy.has_value());
        if (c.copy_name) {
            EXPECT_EQ(copy->content["name"], c.copy_name);
            EXPECT_EQ(host(id)->name, "theirs");
            EXPECT_EQ(host(copy_id)->name, c.copy_name);
        } else {
            EXPECT_EQ(json::write(copy->content), json::write(*json::parse(c.local)));
        }
        // The next case must start empty, in the tables and in the lists: the first copy would
        // also match the search for copies, and the expected count of 1 would be 2.
        exec("DELETE FROM sync_outbox; DELETE FROM vault_items;");
        context->reset_items();
    }
}

TEST_F(VaultSync, FailedResolutionCanBeRetriedWithoutASecondCopy)
{
    auto id = test_id(1);
    write(VaultItemKind::SshHost, id, host_json("mine"));
    ASSERT_TRUE(move_outbox_op_to_conflict(*context, id,
                                           server_item(id, seal(id, VaultItemKind::SshHost, host_json("theirs")), 9)));
    // The copy's outbox entry fails once, after the remote version and the copy's row were written.
    exec("CREATE TRIGGER refuse_copy BEFORE INSERT ON sync_outbox WHEN NEW.base_version = -1 "
         "BEGIN SELECT RAISE(ABORT, 'disk is full'); END;");
    auto failed = resolve_sync_conflict(*context, id, ConflictResolution::DuplicateLocal, true);
    ASSERT_FALSE(failed.has_value());
    // One row, still at -1: both the copy's row and the server version written to the original
    // were rolled back. The conflict record is also still there, which is what makes a second
    // attempt possible.
    EXPECT_EQ(query("SELECT count(*) FROM vault_items"), std::vector<std::string> { "1" });
    EXPECT_EQ(query("SELECT server_version FROM vault_items"), std::vector<std::string> { "-1" });
    EXPECT_EQ(query("SELECT count(*) FROM sync_conflicts"), std::vector<std::string> { "1" });
    EXPECT_EQ(host(id)->name, "mine");
    EXPECT_EQ(context->items().hosts().size(), 1u);

    exec("DROP TRIGGER refuse_copy");
    ASSERT_TRUE(resolve_sync_conflict(*context, id, ConflictResolution::DuplicateLocal, true));
    // The original with the server's side and exactly one copy. Had the failed attempt kept its
    // row, there would be three.
    EXPECT_EQ(query("SELECT count(*) FROM vault_items"), std::vector<std::string> { "2" });
    EXPECT_EQ(context->items().hosts().size(), 2u);
    EXPECT_EQ(query("SELECT count(*) FROM sync_conflicts"), std::vector<std::string> { "0" });
}

TEST_F(VaultSync, ResolvingWithoutAConflictFails)
{
    write(VaultItemKind::SshHost, test_id(1), host_json());
    auto r = resolve_sync_conflict(*context, test_id(1), ConflictResolution::KeepRemote, true);
    ASSERT_FALSE(r.has_value());
    // The missing sync_conflicts record stops the call before it touches the item. Going on with
    // KeepRemote and no server side would delete the host.
    EXPECT_EQ(r.error().message(), "Query returned no rows");
    EXPECT_EQ(host(test_id(1))->name, "web");
}

TEST_F(VaultSync, ConflictThatCannotBeDecodedDoesNotHideTheOthers)
{
    // The bad item never gets a row in vault_items, so there is no stored copy from which its kind
    // could be read.
    auto good = test_id(1), bad = test_id(2);
    write(VaultItemKind::SshHost, good, host_json("good"));
    ASSERT_TRUE(move_outbox_op_to_conflict(*context, good, std::nullopt));
    // A conflict whose only side is a blob sealed for another item.
    {
        auto db = database->lock();
        auto s = db->prepare("INSERT INTO sync_conflicts (item_id, vault_id, remote_blob, remote_version, detected_at) "
                             "VALUES (?1, ?2, ?3, 3, '2030-01-01 00:00:00+00:00')")
                     .value();
        ASSERT_TRUE(bind_uuid(s, 1, bad));
        ASSERT_TRUE(bind_uuid(s, 2, vault_id));
        ASSERT_TRUE(s.bind_blob(3, seal(test_id(50), VaultItemKind::SshHost, host_json())));
        ASSERT_TRUE(s.run());
    }
    LogCapture capture;
    auto count = load_vault_conflicts(*context);
    ASSERT_TRUE(count.has_value());
    // The result counts the stored records, readable or not, while the list holds only those that
    // could be decoded: 2 against 1.
    EXPECT_EQ(*count, 2u);
    ASSERT_EQ(context->conflicts->entries.size(), 1u);
    EXPECT_EQ(context->conflicts->entries[0].item_id, good);
    EXPECT_TRUE(capture.contains("failed to decrypt blob"));
    // The one left out is not hidden: the indicator says it is there.
    EXPECT_EQ(context->sync_status->state, SyncStatus::State::Error);
    EXPECT_EQ(context->sync_status->text(),
              "1 vault conflict needs review; 1 vault conflict cannot be read on this device");
}

TEST_F(VaultSync, ConflictKindComesFromAnyReadableSide)
{
    auto id = test_id(1);
    auto key = context->vault->key;
    auto remote = seal(id, VaultItemKind::Snippet, R"({"name":"r","text":"x"})");
    auto current = seal(id, VaultItemKind::SshKnownHost, R"({"hostname":"h","port":1,"key_type":"t","fingerprint":"f"})");
    // Sealed for another item id, so it fails to open wherever it is used below.
    auto broken = seal(test_id(9), VaultItemKind::SshHost, host_json());

    // The rows are built by hand, without the database: item id, then the conflict's local
    // payload, server blob, deletion flag and version, then the blob currently stored for the
    // item. Here the server has deleted the item, yet its old blob still tells the kind; the entry
    // shows no remote content.
    ConflictQueryRow deleted_remote { id, SyncConflictRow { std::nullopt, remote, true, 4 }, broken };
    auto entry = decode_conflict_row(deleted_remote, key, vault_id);
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->kind, VaultItemKind::Snippet);
    EXPECT_FALSE(entry->remote.has_value());

    // With no local and no server side, the stored copy is the last source for the kind.
    ConflictQueryRow only_current { id, SyncConflictRow { std::nullopt, std::nullopt, false, 4 }, current };
    entry = decode_conflict_row(only_current, key, vault_id);
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->kind, VaultItemKind::SshKnownHost);

    // A live server copy that cannot be read is marked so beside a readable local side, never shown as a deletion.
    std::string good_payload = upsert_payload_json(seal(id, VaultItemKind::Snippet, R"({"name":"l","text":"y"})"));
    // The stored copy is a known host here and the local payload a snippet. The expected kind is
    // Snippet, so the local side is asked before the stored copy.
    ConflictQueryRow live_broken { id, SyncConflictRow { std::vector<uint8_t>(good_payload.begin(), good_payload.end()),
                                                         broken, false, 4 },
                                   current };
    entry = decode_conflict_row(live_broken, key, vault_id);
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->kind, VaultItemKind::Snippet);
    EXPECT_TRUE(entry->remote_unreadable);
    EXPECT_FALSE(entry->remote_is_deleted);
    EXPECT_FALSE(entry->remote.has_value());
    ASSERT_TRUE(entry->local.has_value());
    // Beside a local deletion the stored copy tells what the item is; with nothing readable the row fails.
    ConflictQueryRow deleting { id, SyncConflictRow { std::nullopt, broken, false, 4 }, current };
    entry = decode_conflict_row(deleting, key, vault_id);
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->kind, VaultItemKind::SshKnownHost);
    EXPECT_TRUE(entry->remote_unreadable);
    EXPECT_FALSE(entry->local.has_value());
    ConflictQueryRow deleting_broken { id, SyncConflictRow { std::nullopt, broken, false, 4 }, broken };
    // The server copy is live and should have opened, so the error is its failed decryption.
    EXPECT_EQ(decode_conflict_row(deleting_broken, key, vault_id).error().message(), "failed to decrypt blob");

    // Differs from the row above only in the deletion flag. A deleted server side need not open,
    // so its broken blob is no error in itself, and the message is about the kind that no blob
    // gives.
    ConflictQueryRow nothing { id, SyncConflictRow { std::nullopt, broken, true, 4 }, broken };
    EXPECT_EQ(decode_conflict_row(nothing, key, vault_id).error().message(), "conflict has no decryptable item kind");

    std::string bad_payload = upsert_payload_json(broken);
    // An unreadable local payload fails the row even though the server blob and the stored copy
    // both open. Only the server side may be unreadable in a listed conflict.
    ConflictQueryRow bad_local { id, SyncConflictRow { std::vector<uint8_t>(bad_payload.begin(), bad_payload.end()),
                                                       remote, false, 4 },
                                 current };
    EXPECT_EQ(decode_conflict_row(bad_local, key, vault_id).error().message(), "failed to decrypt blob");
}

// A server copy this device cannot read (sealed for another item here, as another key or format would be): the
// conflict is listed, marked unreadable, and both ways out work. Keeping local queues the local blob over the
// server's version; keeping remote drops the local change and stores the server's blob unread, the item out of the
// lists, as a pulled item that does not open. Duplicating is refused: the copy would stand beside an item not shown.
TEST_F(VaultSync, ConflictWithAnUnreadableServerCopyResolvesBothWays)
{
    // The content is a proper host record; only the item id it is sealed for is wrong. The blob
    // therefore fails at decryption and not when its fields are read.
    auto unreadable_blob = [&] { return seal(test_id(77), VaultItemKind::SshHost, host_json("theirs")); };
    struct Case {
        ConflictResolution resolution;
        bool ok;
    };
    for (const Case& c : { Case { ConflictResolution::KeepLocal, true }, Case { ConflictResolution::KeepRemote, true },
                           Case { ConflictResolution::DuplicateLocal, false } }) {
        SCOPED_TRACE(int(c.resolution));
        auto id = test_id(1);
        write(VaultItemKind::SshHost, id, host_json("mine"));
        // Kept in a variable so that the bytes stored after KeepRemote can be compared with
        // exactly what the server sent.
        auto blob = unreadable_blob();
        ASSERT_TRUE(move_outbox_op_to_conflict(*context, id, server_item(id, blob, 9)));
        ASSERT_EQ(context->conflicts->entries.size(), 1u);
        const auto& entry = context->conflicts->entries[0];
        EXPECT_TRUE(entry.remote_unreadable);
        EXPECT_EQ(entry.kind, VaultItemKind::SshHost);
        // This counter is for conflicts left out of the list. The one here is listed with its
        // server side marked, so it stays 0, yet the text still reports it as unreadable.
        EXPECT_EQ(context->conflicts->unreadable, 0u);
        EXPECT_EQ(context->sync_status->text(), "1 vault conflict cannot be read on this device");

        auto resolved = resolve_sync_conflict(*context, id, c.resolution, true);
        EXPECT_EQ(resolved.has_value(), c.ok);
        if (!c.ok) {
            // A refused resolution leaves the conflict and the local item as they were, so another
            // choice can still be made.
            EXPECT_EQ(query("SELECT count(*) FROM sync_conflicts"), std::vector<std::string> { "1" });
            EXPECT_EQ(host(id)->name, "mine");
        } else {
            EXPECT_EQ(query("SELECT count(*) FROM sync_conflicts"), std::vector<std::string> { "0" });
            // Holds for both accepted choices: the version is 9 and the row is live. A server copy
            // that does not open is not taken for a deletion.
            EXPECT_EQ(query("SELECT server_version, is_deleted FROM vault_items"), std::vector<std::string> { "9|0" });
            if (c.resolution == ConflictResolution::KeepLocal) {
                ASSERT_NE(host(id), nullptr);
                EXPECT_EQ(host(id)->name, "mine");
                EXPECT_EQ(query("SELECT base_version, kind FROM sync_outbox"), std::vector<std::string> { "9|upsert" });
            } else {
                // The row is live but its blob cannot be opened, so the host is missing from the
                // list although nothing was deleted.
                EXPECT_EQ(host(id), nullptr);
                EXPECT_EQ(query("SELECT count(*) FROM sync_outbox"), std::vector<std::string> { "0" });
                std::vector<uint8_t> stored;
                {
                    auto db = database->lock();
                    auto st = db->prepare("SELECT blob FROM vault_items").value();
                    ASSERT_TRUE(*st.step());
                    stored = st.column_blob(0);
                }
                // Stored byte for byte, without being opened or sealed again.
                EXPECT_EQ(stored, blob);
            }
        }
        // All cases use the same item id, so rows, operations and any record left by a refused
        // choice must go. The list of conflicts is then read again from the empty table, since
        // resetting the items is not relied on to clear it.
        exec("DELETE FROM sync_outbox; DELETE FROM vault_items; DELETE FROM sync_conflicts;");
        context->reset_items();
        ASSERT_TRUE(load_vault_conflicts(*context));
    }
}
