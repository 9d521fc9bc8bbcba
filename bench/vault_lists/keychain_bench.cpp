// The keychain view itself, offscreen at 1920×1080, over 10,000 SSH keys and 10,000 login profiles held in the
// vault's item lists: one search keystroke per frame and one card row of wheel scrolling per frame, as in the list
// page series. The application database is a real one in a temporary folder (the view's settings live there).
#include "bench/vault_lists/keychain_bench.h"

#include "app/keychain/keychain_view.h"
#include "app/shell/app_hosts.h"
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
using KeychainClock = std::chrono::steady_clock;

namespace {

// Settings without fonts or a vault to store them in: the bench only reads them.
class QuietSettingsHost final : public SettingsHost {
public:
    Result<void> load_font_family(std::string_view) override { return ok(); }
    Result<std::optional<PreferencesPayload>> read_user_preferences() override { return std::optional<PreferencesPayload>(); }
    Result<void> write_user_preferences(const json::Value&) override { return ok(); }
    WindowAppearance window_appearance() override { return WindowAppearance::Dark; }
    void apply_theme(const AppSettings&, WindowAppearance) override {}
    void refresh_windows() override {}
};

double elapsed_ms(KeychainClock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(KeychainClock::now() - t0).count();
}

std::pair<double, double> median_and_worst(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    return { times[times.size() / 2], times.back() };
}

} // namespace

bool run_keychain_bench(bool quick, double goal_ms)
{
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("vh-keychain-bench-" + Uuid::new_v4().to_string());
    fs::create_directories(dir);
    bool met = true;
    {
        auto connection = open_app_database_at(dir / "app.sqlite");
        if (!connection) {
            std::printf("keychain: no database: %s\n", connection.error().to_string().c_str());
            return false;
        }
        ui::test::TestApp t;
        primitives::register_widget_actions();
        primitives::single_line_input_bindings(t.app());
        t->set_global(AppDatabase(std::move(*connection)));
        QuietSettingsHost settings;
        init_app_settings(t.app(), settings);
        init_theme(t.app(), ThemeChoice {}, WindowAppearance::Dark);
        install_vault_globals(t.app());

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

        std::vector<double> typing;
        const std::string word = "prod 1";
        for (int round = 0; round < (quick ? 1 : 5); ++round) {
            std::vector<std::string> texts;
            for (size_t n = 1; n <= word.size(); ++n)
                texts.push_back(word.substr(0, n));
            for (size_t n = word.size(); n-- > 0;)
                texts.push_back(word.substr(0, n));
            for (const std::string& text : texts) {
                auto t0 = KeychainClock::now();
                search.update(t.app(), [&](primitives::SingleLineInput& input, ui::Context<primitives::SingleLineInput>& cx) {
                    input.set_text(text, cx);
                });
                w.refresh();
                t.draw_dirty();
                typing.push_back(elapsed_ms(t0));
            }
        }

        std::vector<double> scrolling;
        for (int i = 0; i < (quick ? 20 : 300); ++i) {
            auto t0 = KeychainClock::now();
            t.simulate_scroll(w, { 960, 700 }, { 0, -72 });
            t.draw_dirty();
            scrolling.push_back(elapsed_ms(t0));
        }

        auto [tm, tw] = median_and_worst(typing);
        auto [sm, sw] = median_and_worst(scrolling);
        std::printf("keychain keystroke: median %.3f ms, worst %.3f ms over %zu frames (goal <= %.0f ms)\n", tm, tw,
                    typing.size(), goal_ms);
        std::printf("keychain scroll:    median %.3f ms, worst %.3f ms over %zu frames (goal <= %.0f ms)\n", sm, sw,
                    scrolling.size(), goal_ms);
        met = tw <= goal_ms && sw <= goal_ms;
        if (!met)
            std::printf("keychain: goal missed\n");
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
    return met;
}

} // namespace vault_lists_bench
