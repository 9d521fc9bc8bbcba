// The keychain view itself, offscreen at 1920×1080, over 10,000 SSH keys and 10,000 login profiles held in the
// vault's item lists: one search keystroke per frame and one card row of wheel scrolling per frame, as in the list
// page series. The application database is a real one in a temporary folder (the view's settings live there).
#include "bench/vault_lists/keychain_bench.h"
#include "bench/vault_lists/view_series.h"

#include "app/context/app_hosts.h"
#include "app/keychain/keychain_view.h"
#include "app/storage/database.h"
#include "app/storage/settings_state.h"
#include "app/theme/app_theme.h"
#include "app/vault/vault_context.h"
#include "primitives/actions/register_actions.h"
#include "primitives/text/text_bindings.h"
#include "ui/test/test_app.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>

namespace vault_lists_bench {

using namespace vh;
using namespace vh::app;

bool run_keychain_bench(bool quick, double goal_ms)
{
    return run_with_vault_app("keychain", [&](ui::test::TestApp& t) {
        size_t count = quick ? 500 : 10000;
        const char* words[] = { "deploy", "build", "laptop", "prod", "staging", "backup", "ci", "admin" };
        t->update_global<VaultItems>([&](VaultItems& items, ui::App&) {
            for (size_t i = 0; i < count; ++i) {
                SshKey key;
                key.name = std::string(words[i % 8]) + " key " + std::to_string(i);
                key.key_type = i % 3 == 0 ? SshKeyType::Rsa4096 : SshKeyType::Ed25519;
                key.fingerprint = "SHA256:" + std::to_string(1000000007ull * (i + 1));
                key.public_key = "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAI" + std::to_string(i);
                Uuid key_id = Uuid::new_v7_at(200000 + i);
                items.put_record(key_id, key);
                SshIdentity identity;
                identity.name = std::string(words[(i + 3) % 8]) + " profile " + std::to_string(i);
                identity.username = "user" + std::to_string(i % 97);
                if (i % 2 == 0)
                    identity.password = SecretString("x");
                if (i % 4 == 0)
                    identity.key_id = key_id;
                items.put_record(Uuid::new_v7_at(400000 + i), identity);
            }
        });

        std::optional<ui::Entity<KeychainView>> view;
        auto h = t.open_window<KeychainView>({ 1920, 1080 }, [&](ui::Window& w, ui::App& app) {
            view = app.new_entity<KeychainView>([&](ui::Context<KeychainView>& cx) { return KeychainView(w, cx); });
            return *view;
        });
        ui::Window& w = *h.window(t.app());
        w.set_active(true);
        t.draw(w);
        auto search = view->read(t.app()).search_input();

        return run_series("keychain", t, w, search, "prod 1", 72, quick, goal_ms);
    });
}

} // namespace vault_lists_bench
