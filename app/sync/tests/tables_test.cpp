/*
 * Checks the sync tables of one local device directly, with a real SQLite file in a temporary
 * directory and no server. The checkpoint is saved, overwritten and reset first; then one item
 * write fills the outbox. Hand-made push responses are applied to that row, one malformed and one
 * valid, so each step builds on the rows the previous one left.
 */
#include "app/sync/tests/sync_fixture.h"

#include <gtest/gtest.h>

namespace vh::app::testing {
namespace {

TEST(SyncTables, CheckpointsAndPushRebase)
{
    // mkdtemp replaces the six X characters in place, so the template has to be a writable string.
    std::string pattern = (std::filesystem::temp_directory_path() / "vh-sync-XXXXXX").string();
    ASSERT_TRUE(::mkdtemp(pattern.data()));
    std::filesystem::path dir = pattern;
    Uuid vault = *Uuid::parse("0194f1c0-0000-7000-8000-00000000aaaa");
    auto device = LocalDevice::open(dir, vault);
    ASSERT_TRUE(device.has_value()) << device.error().to_string();
    auto& context = *(*device)->context;
    {
        auto db = context.lock_database();
        // -1 means that no checkpoint is stored; the reset below brings the same value back.
        EXPECT_EQ(*load_sync_checkpoint(*db, vault), -1);
        ASSERT_TRUE(save_sync_checkpoint(*db, vault, 4));
        ASSERT_TRUE(save_sync_checkpoint(*db, vault, 7));
        EXPECT_EQ(*load_sync_checkpoint(*db, vault), 7);
        ASSERT_TRUE(reset_sync_checkpoint(*db, vault));
        EXPECT_EQ(*load_sync_checkpoint(*db, vault), -1);
        EXPECT_FALSE(outbox_count(*db, vault));
        EXPECT_TRUE(load_outbox(*db, vault)->empty());
    }

    std::vector<VaultItemWrite> batch;
    auto content = json::parse(R"({"name":"n","hostname":"h","port":22,"auth":{"type":"Password","username":"u","password":"p"}})");
    batch.push_back(VaultItemWrite { VaultItemWrite::Upsert { VaultItemKind::SshHost, std::nullopt, *content } });
    ASSERT_TRUE(write_vault_item(context, batch));
    // The upsert went in without an id. write_vault_item fills in the new one in the batch, and
    // the push below has to name it.
    Uuid item = *std::get<VaultItemWrite::Upsert>(batch[0].change).id;

    auto db = context.lock_database();
    auto rows = load_outbox(*db, vault);
    ASSERT_TRUE(rows.has_value());
    ASSERT_EQ(rows->size(), 1u);
    EXPECT_EQ((*rows)[0].kind, "upsert");
    // The server has not accepted any version of this item yet, hence -1.
    EXPECT_EQ((*rows)[0].base_version, -1);
    std::vector<PushOp> submitted { PushOp { PushOp::Kind::Upsert, (*rows)[0].op_id, item, -1, {} } };

    PushResponse duplicate { { AppliedSyncOp { (*rows)[0].op_id, item, 3 }, AppliedSyncOp { (*rows)[0].op_id, item, 3 } } };
    auto dup = apply_push_response(*db, vault, submitted, duplicate);
    ASSERT_FALSE(dup.has_value());
    EXPECT_EQ(dup.error().message(), "server push response contained duplicate applied operations");

    // The item was written again while the push was out: the newer row stays, rebased on the accepted version.
    Uuid newer_op = Uuid::new_v7();
    // Gives the queued row an op id other than the submitted one, as a later write would. `rows`
    // was read before and still holds the submitted id, so the response below acknowledges an
    // operation that is no longer in the outbox: the row must survive, with its base version going
    // from -1 to 3.
    ASSERT_TRUE(db->execute_batch("UPDATE sync_outbox SET op_id = x'" + std::string(32, '0') + "'"));
    (void)newer_op;
    PushResponse response { { AppliedSyncOp { (*rows)[0].op_id, item, 3 } } };
    ASSERT_TRUE(apply_push_response(*db, vault, submitted, response));
    auto left = load_outbox(*db, vault);
    ASSERT_EQ(left->size(), 1u);
    EXPECT_EQ((*left)[0].base_version, 3);
    // No WHERE is needed, since the test wrote a single item. Its server version follows the
    // accepted push even though a newer change is still waiting.
    auto st = db->prepare("SELECT server_version FROM vault_items");
    ASSERT_TRUE(*st->step());
    EXPECT_EQ(st->column_int(0), 3);
    std::filesystem::remove_all(dir);
}

} // namespace
} // namespace vh::app::testing
