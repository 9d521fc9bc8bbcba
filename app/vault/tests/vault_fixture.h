// A real application database in a fresh folder, one account with one vault, and a VaultContext over it whose
// sync and settings calls are recorded (kept in the context, or in the globals of a UI application).
#pragma once

#include "app/storage/database.h"
#include "app/storage/tests/temp_dir.h"
#include "app/vault/vault_context.h"
#include "app/vault/vault_sync.h"
#include "base/log.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace vh::app::testing {

struct LogCapture {
    std::vector<std::string> lines;
    LogCapture()
    {
        log::set_sink([this](log::Level, std::string_view target, std::string_view message) {
            lines.push_back(std::string(target) + " " + std::string(message));
        });
    }
    ~LogCapture() { log::set_sink(nullptr); }
    bool contains(std::string_view text) const
    {
        for (const auto& line : lines) {
            if (line.find(text) != std::string::npos)
                return true;
        }
        return false;
    }
};

class VaultTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SYNC_RUNNING = false;
        SYNC_RERUN_REQUESTED = false;
        auto connection = open_app_database_at(dir.path() / "app.sqlite");
        ASSERT_TRUE(connection.has_value()) << connection.error().to_string();
        database = std::make_unique<AppDatabase>(std::move(*connection));
        vault_id = *Uuid::parse("0194f1c0-0000-7000-8000-00000000aaaa");
        add_vault(vault_id);
        context = make_context();
    }

    void add_vault(const Uuid& id)
    {
        auto db = database->lock();
        ASSERT_TRUE(db->execute_batch("INSERT OR IGNORE INTO accounts (id, username, avatar_color, created_at, kdf_salt, "
                                      "kdf_memory, kdf_iterations, kdf_parallelism, verification_blob, "
                                      "remembered_access_state, last_used_at) VALUES (x'01', 'alice', 'blue', 0, x'00', "
                                      "19456, 2, 1, x'00', 'password', 0)"));
        auto insert = db->prepare("INSERT INTO vaults (id, account_id, name, key) VALUES (?1, x'01', x'00', x'00')");
        ASSERT_TRUE(insert.has_value());
        ASSERT_TRUE(bind_uuid(*insert, 1, id));
        ASSERT_TRUE(insert->run());
    }

    // Unbound, or bound to the application (whose `AppDatabase` and start-up vault globals it installs).
    std::unique_ptr<VaultContext> make_context(ui::App* app = nullptr)
    {
        std::unique_ptr<VaultContext> ctx;
        if (app) {
            app->set_global(*database);
            install_vault_globals(*app);
            ctx = std::make_unique<VaultContext>(*app);
        } else {
            ctx = std::make_unique<VaultContext>(*database);
        }
        core::Key32 key;
        key.fill(0x42);
        ctx->vault = Vault { "Personal", vault_id, key };
        ctx->sync_status = SyncStatus {};
        ctx->conflicts.emplace();
        ctx->hooks.load_sync_gate = [this] { return gate_open; };
        ctx->hooks.run_vault_sync = [this](const Uuid& id, uint64_t) {
            sync_runs.push_back(id);
            SYNC_RUNNING = false; // the run ends at once
        };
        ctx->hooks.reload_settings_from_vault = [this]() -> Result<void> {
            ++settings_reloads;
            return ok();
        };
        return ctx;
    }

    // Runs one statement and returns its first column of each row as text ("NULL" for null).
    std::vector<std::string> query(std::string_view sql)
    {
        auto db = database->lock();
        auto statement = db->prepare(sql);
        EXPECT_TRUE(statement.has_value()) << statement.error().to_string();
        std::vector<std::string> out;
        while (statement && *statement->step()) {
            std::string row;
            for (int i = 0; i < statement->column_count(); ++i) {
                if (i)
                    row += "|";
                row += statement->column_is_null(i) ? "NULL" : statement->column_text(i);
            }
            out.push_back(row);
        }
        return out;
    }

    void exec(std::string_view sql)
    {
        auto db = database->lock();
        auto done = db->execute_batch(sql);
        ASSERT_TRUE(done.has_value()) << done.error().to_string();
    }

    std::string hex_id(const Uuid& id)
    {
        static constexpr char digits[] = "0123456789ABCDEF";
        std::string out;
        for (auto b : id.bytes()) {
            out += digits[b >> 4];
            out += digits[b & 15];
        }
        return out;
    }

    std::vector<uint8_t> seal(const Uuid& item_id, VaultItemKind kind, std::string_view content_json)
    {
        auto content = json::parse(content_json);
        EXPECT_TRUE(content.has_value());
        return *seal_vault_item(context->vault->key, vault_id, item_id, kind, *content);
    }

    ServerVaultItem server_item(const Uuid& id, std::vector<uint8_t> blob, int64_t version, bool deleted = false)
    {
        auto t = *parse_rfc3339("2025-01-31T09:05:07Z");
        return ServerVaultItem { id, std::move(blob), deleted, version, t, t };
    }

    TempDir dir;
    std::unique_ptr<AppDatabase> database;
    Uuid vault_id;
    std::unique_ptr<VaultContext> context;
    bool gate_open = true;
    std::vector<Uuid> sync_runs;
    int settings_reloads = 0;
};

inline Uuid test_id(int n)
{
    std::array<uint8_t, 16> b {};
    b[0] = 0x01;
    b[6] = 0x70;
    b[8] = 0x80;
    b[15] = static_cast<uint8_t>(n);
    return Uuid(b);
}

inline std::string host_json(std::string_view name = "web")
{
    return std::string(R"({"name":")") + std::string(name) +
           R"(","hostname":"example.org","port":22,"auth":{"type":"Password","username":"u","password":"p"}})";
}

} // namespace vh::app::testing
