/*
 * Checks what accepting a host key does to the vault and how the prompt's answer reaches the
 * waiting side. The vault cases seed known hosts through `add`, call `save_known_host` and read
 * the outcome back through `known()`, so they cover the stored records and not just return values.
 * The prompt cases need no vault: they cover the cut of long host names and the one answer sent
 * when the dialog is dismissed.
 */
#include "app/components/tests/component_fixture.h"
#include "app/context/app_hosts.h"
#include "app/ssh/host_auth.h"
#include "app/vault/tests/vault_fixture.h"
#include "app/vault/vault_store.h"
#include "app/vault_lists/host_key_prompt_dialog.h"

namespace vh::app {
namespace {

class KnownHostSave : public testing::VaultTest {
protected:
    Uuid add(SshKnownHost k)
    {
        std::vector<VaultItemWrite> batch { { VaultItemWrite::Upsert { VaultItemKind::SshKnownHost, std::nullopt,
                                                                       json::to_value(k) } } };
        EXPECT_TRUE(write_vault_item(*context, batch).has_value());
        // The upsert goes in without an id, and the write fills the new id into `batch` itself.
        // The id can therefore be read only after this call.
        return *std::get<VaultItemWrite::Upsert>(batch[0].change).id;
    }
    const std::vector<VaultEntry<SshKnownHost>>& known() { return context->items().known_hosts(); }
};

TEST_F(KnownHostSave, NewKeyIsAddedOnce)
{
    ASSERT_TRUE(save_known_host(*context, "db.example", 22, "ssh-ed25519", "SHA256:new").has_value());
    ASSERT_EQ(known().size(), 1u);
    EXPECT_EQ(known()[0].record, (SshKnownHost { "db.example", 22, "ssh-ed25519", "SHA256:new" }));
}

TEST_F(KnownHostSave, ReplaceKeepsTheFirstItemAndDropsOtherKeysOfThatType)
{
    // Five items go in and four remain: `first` takes the new fingerprint, old2 has the same host,
    // port and type and is dropped, and the other three each differ in one of those and stay.
    Uuid first = add({ "db.example", 22, "ssh-ed25519", "SHA256:old1" });
    add({ "db.example", 22, "ssh-ed25519", "SHA256:old2" });
    Uuid other_type = add({ "db.example", 22, "ecdsa-sha2-nistp256", "SHA256:ec" });
    Uuid other_port = add({ "db.example", 2222, "ssh-ed25519", "SHA256:p" });
    Uuid other_case = add({ "DB.example", 22, "ssh-ed25519", "SHA256:c" });
    ASSERT_TRUE(save_known_host(*context, "db.example", 22, "ssh-ed25519", "SHA256:new").has_value());
    ASSERT_EQ(known().size(), 4u);
    std::map<Uuid, std::string> by_id;
    for (const auto& e : known())
        by_id[e.id] = e.record.fingerprint;
    EXPECT_EQ(by_id[first], "SHA256:new");
    EXPECT_EQ(by_id[other_type], "SHA256:ec");
    EXPECT_EQ(by_id[other_port], "SHA256:p");
    EXPECT_EQ(by_id[other_case], "SHA256:c");
}

TEST_F(KnownHostSave, RsaNamesAreOneKeyType)
{
    // The imported item is stored under another RSA name, yet the save must overwrite it, keep its
    // id and take over the new name.
    Uuid imported = add({ "10.0.0.5", 22, "ssh-rsa", "SHA256:old" });
    ASSERT_TRUE(save_known_host(*context, "10.0.0.5", 22, "rsa-sha2-512", "SHA256:new").has_value());
    ASSERT_EQ(known().size(), 1u);
    EXPECT_EQ(known()[0].id, imported);
    EXPECT_EQ(known()[0].record.key_type, "rsa-sha2-512");
    EXPECT_TRUE(host_key_types_match("ssh-rsa", "rsa-sha2-256"));
    EXPECT_FALSE(host_key_types_match("ssh-rsa", "ssh-ed25519"));
    // What the engine compares: the stored RSA name is the one it presents.
    auto entries = known_host_entries(std::vector<VaultEntry<SshKnownHost>> { { imported, { "h", 22, "ssh-rsa", "f" } } }, "h", 22);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].key_type, "rsa-sha2-512");
}

TEST(HostKeyPrompt, HostLabelCut)
{
    EXPECT_EQ(host_key_host_label(std::string(48, 'a')), std::string(48, 'a'));
    EXPECT_EQ(host_key_host_label(std::string(49, 'a')), std::string(48, 'a') + "...");
    std::string wide;
    for (int i = 0; i < 49; ++i)
        wide += "\xc3\xa9"; // é: characters, not bytes
    // Each é is two bytes, so 48 characters are 96 bytes. Counting bytes would cut after 24
    // characters.
    EXPECT_EQ(host_key_host_label(wide), wide.substr(0, 96) + "...");
}

TEST(HostKeyPrompt, DismissRejectsOnceAndResets)
{
    auto [tx, rx] = channel<uint8_t>();
    std::optional<Sender<uint8_t>> sender = tx;
    auto answered = std::make_shared<bool>(false);
    host_key_dialog_dismissed(answered, sender);
    EXPECT_EQ(rx.try_recv(), uint8_t(2));
    *answered = true; // a button answered first: the close sends nothing more
    host_key_dialog_dismissed(answered, sender);
    EXPECT_FALSE(rx.try_recv());
    // The flag is cleared on dismissal, so the next prompt that shares it starts unanswered.
    EXPECT_FALSE(*answered);
}

} // namespace
} // namespace vh::app
