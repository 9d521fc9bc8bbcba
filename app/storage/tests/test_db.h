// A migrated application database in a temporary folder, with helpers to add accounts.
#pragma once

#include "app/storage/database.h"
#include "app/storage/tests/temp_dir.h"
#include "base/uuid.h"

#include <gtest/gtest.h>
#include <optional>

namespace vh::app::testing {

// Owns one application database for the life of a test. `database()` and `lock()` may be used only
// once the constructor has opened it.
class TestDatabase {
public:
    TestDatabase()
    {
        // gtest's ASSERT macros cannot be used in a constructor, so a failed open is recorded as a
        // test failure and `m_database` stays empty.
        auto conn = open_app_database_at(m_dir.path() / "app.sqlite");
        if (!conn)
            ADD_FAILURE() << conn.error().to_string();
        else
            m_database.emplace(std::move(*conn));
    }

    const AppDatabase& database() const { return *m_database; }
    DatabaseLock lock() const { return m_database->lock(); }
    const TempDir& dir() const { return m_dir; }

    // Each call adds a row under a new id with the same filler values, so two test accounts differ
    // only by id.
    Uuid add_account()
    {
        Uuid id = Uuid::new_v7();
        auto db = lock();
        auto stmt = db->prepare("INSERT INTO accounts (id, username, avatar_color, created_at, kdf_salt, kdf_memory, "
                                "kdf_iterations, kdf_parallelism, verification_blob, remembered_access_state, "
                                "last_used_at) VALUES (?1, 'u', 'c', 0, x'00', 1, 1, 1, x'00', 's', 0)");
        EXPECT_TRUE(stmt->bind_blob(1, id.bytes()).has_value());
        EXPECT_TRUE(stmt->run().has_value());
        return id;
    }

    std::optional<std::string> kv(std::string_view key) const;
    std::optional<std::string> scoped_kv(const Uuid& account, std::string_view key) const;

private:
    // Declared before the database so that it is destroyed after it: the connection goes first,
    // then the folder that holds its file.
    TempDir m_dir;
    std::optional<AppDatabase> m_database;
};

} // namespace vh::app::testing

#include "app/storage/kv.h"

// Empty means the key has no value; a failed read goes to `value_or_abort`, so a test cannot
// mistake one for the other.
inline std::optional<std::string> vh::app::testing::TestDatabase::kv(std::string_view key) const
{
    auto db = lock();
    return kv_get_text(*db, key).value_or_abort("test read");
}

inline std::optional<std::string> vh::app::testing::TestDatabase::scoped_kv(const Uuid& account,
                                                                           std::string_view key) const
{
    auto db = lock();
    return scoped_kv_get_text(*db, account, key).value_or_abort("test read");
}
