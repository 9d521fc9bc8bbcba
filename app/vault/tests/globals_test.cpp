// The vault state as the UI application's globals: a bound context keeps the current vault, the item lists, the
// conflicts and the sync status there, and each operation tells the observers of what it changed exactly once.
#include "app/vault/vault_store.h"
#include "app/vault/vault_sync.h"

#include "ui/test/test_app.h"
#include "vault_fixture.h"

#include <map>

using namespace vh;
using namespace vh::app;
using namespace vh::app::testing;

namespace {

class VaultGlobals : public VaultTest {
protected:
    void SetUp() override
    {
        VaultTest::SetUp();
        count<Vault>("Vault");
        count<VaultItems>("VaultItems");
        count<VaultConflicts>("VaultConflicts");
        count<SyncStatus>("SyncStatus");
    }

    template<typename G>
    void count(std::string name)
    {
        subscriptions.push_back(t->observe_global<G>([this, name](ui::App&) { ++notified[name]; }));
    }
    // The notifications since the last call, by global; settles the effects first.
    std::map<std::string, int> take()
    {
        t.run_until_parked();
        return std::exchange(notified, {});
    }

    Result<void> write(std::vector<VaultItemWrite> batch) { return write_vault_item(*bound, batch); }
    static VaultItemWrite upsert_host(const Uuid& id, std::string_view name)
    {
        return { VaultItemWrite::Upsert { VaultItemKind::SshHost, id, *json::parse(host_json(name)) } };
    }

    ui::test::TestApp t;
    std::vector<ui::Subscription> subscriptions;
    std::map<std::string, int> notified;
    std::unique_ptr<VaultContext> bound;
};

using Counts = std::map<std::string, int>;

} // namespace

TEST_F(VaultGlobals, StartUpAndActivationInstallThem)
{
    install_vault_globals(t.app());
    EXPECT_EQ(take(), (Counts { { "SyncStatus", 1 }, { "VaultConflicts", 1 }, { "VaultItems", 1 } }));
    EXPECT_FALSE(t->has_global<Vault>()); // only an active account has one
    EXPECT_EQ(t->global<SyncStatus>(), SyncStatus::synced());
    EXPECT_TRUE(t->global<VaultItems>().all_empty());
    EXPECT_TRUE(t->global<VaultConflicts>().entries.empty());
    install_vault_globals(t.app()); // what exists stays, and no one is told
    EXPECT_EQ(take(), Counts {});

    // Activation: the vault, a fresh status and no conflicts, each once, readable by views and by the context.
    bound = make_context(&t.app());
    EXPECT_EQ(take(), (Counts { { "SyncStatus", 1 }, { "Vault", 1 }, { "VaultConflicts", 1 } }));
    EXPECT_EQ(t->global<Vault>().id, vault_id);
    EXPECT_EQ(bound->vault->id, vault_id);
    EXPECT_EQ(t->global<SyncStatus>().state, SyncStatus::State::Syncing);
    EXPECT_TRUE(bound->is_bound());
}

TEST_F(VaultGlobals, EachItemOperationChangesTheListsOnce)
{
    bound = make_context(&t.app());
    take();

    ASSERT_TRUE(write({ upsert_host(test_id(1), "one"), upsert_host(test_id(2), "two") }));
    EXPECT_EQ(take(), (Counts { { "VaultItems", 1 } }));
    ASSERT_EQ(t->global<VaultItems>().hosts().size(), 2u);
    EXPECT_EQ(t->global<VaultItems>().hosts()[1].record.name, "two");

    // A batch whose content does not read fails before anything changes.
    std::vector<VaultItemWrite> bad { { VaultItemWrite::Upsert { VaultItemKind::SshHost, test_id(3),
                                                                 *json::parse(R"({"name":"no hostname"})") } } };
    EXPECT_FALSE(write_vault_item(*bound, bad).has_value());
    EXPECT_EQ(take(), Counts {});

    // Activation again: empty lists, then one load of the stored items.
    bound->reset_items();
    EXPECT_EQ(take(), (Counts { { "VaultItems", 1 } }));
    EXPECT_TRUE(t->global<VaultItems>().all_empty());
    load_vault_items(*bound);
    auto loaded = take();
    EXPECT_EQ(loaded["VaultItems"], 1);
    EXPECT_EQ(t->global<VaultItems>().hosts().size(), 2u);

    // A pulled page is one change however many items it carries; an empty page is none.
    auto blob = [&](const Uuid& id, std::string_view name) {
        return *seal_vault_item(bound->vault->key, vault_id, id, VaultItemKind::SshHost, *json::parse(host_json(name)));
    };
    auto at = *parse_rfc3339("2025-01-31T09:05:07Z");
    std::vector<ServerVaultItem> page { { test_id(10), blob(test_id(10), "ten"), false, 1, at, at },
                                        { test_id(11), blob(test_id(11), "eleven"), false, 2, at, at } };
    ASSERT_TRUE(apply_pull_items(*bound, page));
    EXPECT_EQ(take(), (Counts { { "VaultItems", 1 } }));
    EXPECT_EQ(t->global<VaultItems>().hosts().size(), 4u);
    ASSERT_TRUE(apply_pull_items(*bound, {}));
    EXPECT_EQ(take(), Counts {});
}

TEST_F(VaultGlobals, ConflictsAndStatusFollowTheConflictList)
{
    bound = make_context(&t.app());
    auto id = test_id(1);
    ASSERT_TRUE(write({ upsert_host(id, "local") }));
    take();

    auto at = *parse_rfc3339("2025-01-31T09:05:07Z");
    auto remote_blob = *seal_vault_item(bound->vault->key, vault_id, id, VaultItemKind::SshHost,
                                        *json::parse(host_json("remote")));
    ASSERT_TRUE(move_outbox_op_to_conflict(*bound, id, ServerVaultItem { id, remote_blob, false, 9, at, at }));
    EXPECT_EQ(take(), (Counts { { "SyncStatus", 1 }, { "VaultConflicts", 1 } }));
    ASSERT_EQ(t->global<VaultConflicts>().entries.size(), 1u);
    EXPECT_EQ(t->global<VaultConflicts>().entries[0].item_id, id);
    EXPECT_EQ(t->global<SyncStatus>().text(), "1 vault conflict needs review");

    // Keeping the remote copy changes the list of items once, empties the conflicts and settles the status.
    ASSERT_TRUE(resolve_sync_conflict(*bound, id, ConflictResolution::KeepRemote, false));
    EXPECT_EQ(take(), (Counts { { "SyncStatus", 1 }, { "VaultConflicts", 1 }, { "VaultItems", 1 } }));
    EXPECT_TRUE(t->global<VaultConflicts>().entries.empty());
    EXPECT_EQ(t->global<SyncStatus>(), SyncStatus::synced());
    EXPECT_EQ(t->global<VaultItems>().hosts()[0].record.name, "remote");
}

TEST_F(VaultGlobals, LockingRemovesTheVault)
{
    bound = make_context(&t.app());
    take();
    bool present_when_told = true;
    auto sub = t->observe_global<Vault>([&](ui::App& app) { present_when_told = app.has_global<Vault>(); });

    bound->vault.reset();
    EXPECT_EQ(take(), (Counts { { "Vault", 1 } }));
    EXPECT_FALSE(present_when_told); // the observers find it gone
    EXPECT_FALSE(bound->vault.has_value());
    bound->vault.reset(); // nothing left to remove, no one told
    EXPECT_EQ(take(), Counts {});

    // Without a vault the store refuses and changes nothing.
    auto refused = write({ upsert_host(test_id(1), "late") });
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().message(), "no vault is open");
    EXPECT_EQ(take(), Counts {});

    // A context kept apart from the application shares nothing with its globals.
    auto apart = make_context();
    EXPECT_FALSE(apart->is_bound());
    EXPECT_TRUE(apart->vault.has_value());
    EXPECT_FALSE(t->has_global<Vault>());
}
