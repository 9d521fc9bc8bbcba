// The workspace's set-up for the example programs that open it in a real window: a fresh database with one account
// and one open vault, settings kept in memory, the widgets' actions, focus and theme, and the toast layer.
#pragma once

#include "app/context/app_hosts.h"
#include "app/context/shell_theme.h"
#include "app/keybindings/tests/quiet_settings_host.h"
#include "app/storage/database.h"
#include "app/storage/settings_state.h"
#include "app/testing/shot_setup.h"
#include "app/vault/vault_context.h"
#include "app/vault/vault_store.h"
#include "app/workspace/main_shell.h"
#include "primitives/actions/register_actions.h"
#include "primitives/focus/focus_trap_manager.h"
#include "primitives/icon/icon_root.h"
#include "primitives/overlay/toast_layer.h"

#include <cstdio>
#include <optional>
#include <string>

namespace vh::app::testing {

// One account with one vault in the database.
inline bool add_shot_vault(const AppDatabase& database, const Uuid& vault_id)
{
    auto db = database.lock();
    if (!db->execute_batch("INSERT INTO accounts (id, username, avatar_color, created_at, kdf_salt, kdf_memory, "
                           "kdf_iterations, kdf_parallelism, verification_blob, remembered_access_state, last_used_at) "
                           "VALUES (x'01', 'alice', 'blue', 0, x'00', 1, 1, 1, x'00', 'password', 0)"))
        return false;
    auto insert = db->prepare("INSERT INTO vaults (id, account_id, name, key) VALUES (?1, x'01', x'00', x'00')");
    return insert && insert->bind_blob(1, vault_id.bytes()).has_value() && insert->run().has_value();
}

// A database file in `folder` holding one account and its vault; none (with the reason on stderr) on failure.
inline std::optional<AppDatabase> open_shot_database(const std::filesystem::path& folder, const Uuid& vault_id)
{
    auto connection = open_app_database_at(folder / "app.sqlite");
    if (!connection) {
        std::fprintf(stderr, "%s\n", connection.error().to_string().c_str());
        return std::nullopt;
    }
    AppDatabase database(std::move(*connection));
    if (!add_shot_vault(database, vault_id)) {
        std::fprintf(stderr, "could not add the vault\n");
        return std::nullopt;
    }
    return database;
}

// One record written through the vault as the program writes it; its new id.
inline Uuid put_shot_item(VaultContext& vault, VaultItemKind kind, json::Value content)
{
    std::vector<VaultItemWrite> batch { { VaultItemWrite::Upsert { kind, std::nullopt, std::move(content) } } };
    if (auto written = write_vault_item(vault, batch); !written)
        std::fprintf(stderr, "write: %s\n", written.error().to_string().c_str());
    return std::get<VaultItemWrite::Upsert>(batch[0].change).id.value_or(Uuid {});
}

// The workspace's globals over `database` with its vault open (a fixed key), settings in memory (the theme stays the
// one asked for); the vault to fill.
inline VaultContext& install_shot_workspace(ui::App& app, const AppDatabase& database,
                                            test::QuietSettingsHost& settings_host, const Uuid& vault_id,
                                            WindowAppearance appearance)
{
    load_shot_assets(app);
    primitives::set_icon_root("icons");
    primitives::register_widget_actions();
    primitives::install_tab_focus(app);
    init_theme(app, ThemeChoice {}, appearance);
    install_widget_theme(app);
    app.set_global(database);
    init_app_settings(app, settings_host);
    install_vault_globals(app);
    VaultContext& vault = app_vault_context(app);
    core::Key32 key;
    key.fill(0x42);
    vault.vault = Vault { "Personal", vault_id, key };
    vault.sync_status = SyncStatus {};
    vault.conflicts.emplace();
    (void)primitives::ToastLayer::install(app, std::nullopt);
    return vault;
}

// The workspace in a window of `size` at the screen's corner; none when it cannot open (the program then quits).
inline std::optional<ui::WindowHandle<MainShell>> open_shot_workspace(ui::App& app, ui::Size size, std::string title,
                                                                      std::string app_id)
{
    ui::WindowOptions options;
    options.bounds = ui::Bounds { { 0, 0 }, size };
    options.title = std::move(title);
    options.app_id = std::move(app_id);
    auto handle = ui::open_window<MainShell>(app, options, [](ui::Window& w, ui::App& a) { return MainShell::create(w, a); });
    if (!handle) {
        std::fprintf(stderr, "no window\n");
        app.quit();
        return std::nullopt;
    }
    return *handle;
}

} // namespace vh::app::testing
