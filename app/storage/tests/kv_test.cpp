/*
 * Checks the key-value helpers of the application database, for the device-wide table and for the
 * one divided by account. The Kv fixture opens a new database in a temporary folder for each test
 * and adds two account rows, because values kept per account need a row in accounts. Sample is a
 * small record that gets its JSON form from the JsonRecord specialisation below. The tests write
 * through the helpers, then check the values read back and, where the stored form matters, the
 * text, row count or column type.
 */
#include "app/storage/kv.h"
#include "app/storage/tests/temp_dir.h"

#include <gtest/gtest.h>

using namespace vh;
using namespace vh::app;
using vh::app::testing::TempDir;

namespace {

// The defaults are part of the tests: the stored text {} must read back as flag true and minutes
// 15.
struct Sample {
    bool flag = true;
    uint32_t minutes = 15;
    friend bool operator==(const Sample&, const Sample&) = default;
};

} // namespace

// A specialisation cannot be declared inside the unnamed namespace, so that is closed here and
// opened again below. It has to come before the first use of kv_get_json with Sample.
template<>
struct vh::json::JsonRecord<Sample> {
    // Read errors quote this name, as in "expected struct Sample".
    static constexpr std::string_view name = "Sample";
    // Missing::Default lets a field be absent on reading. It does not shorten what is written: {
    // true, 30 } is stored with its flag although true is the default.
    static constexpr auto fields = std::make_tuple(json::field("flag", &Sample::flag, json::Missing::Default),
                                                   json::field("minutes", &Sample::minutes, json::Missing::Default));
};

namespace {

class Kv : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto conn = open_app_database_at(tmp.path() / "app.sqlite");
        ASSERT_TRUE(conn.has_value()) << conn.error().to_string();
        database.emplace(std::move(*conn));
        for (const auto& id : { account_a, account_b }) {
            // Only the id matters to these tests; the other values just fill the columns.
            auto stmt = db()->prepare("INSERT INTO accounts (id, username, avatar_color, created_at, kdf_salt, "
                                      "kdf_memory, kdf_iterations, kdf_parallelism, verification_blob, "
                                      "remembered_access_state, last_used_at) "
                                      "VALUES (?1, 'u', 'c', 0, x'00', 1, 1, 1, x'00', 's', 0)");
            ASSERT_TRUE(stmt->bind_blob(1, id.bytes()).has_value());
            ASSERT_TRUE(stmt->run().has_value());
        }
    }
    // The lock lasts as long as the returned object. In a call such as kv_delete(*db(), "k") that
    // is until the end of the full expression, so the helper runs under it.
    DatabaseLock db() { return database->lock(); }

    // A table name cannot be a bound parameter, so it is joined into the SQL, while the key is
    // bound. The count runs over the accounts together: a key that two accounts hold gives 2.
    // count(*) yields a row even when nothing matches, so one step is enough.
    int64_t rows(std::string_view table, std::string_view key)
    {
        auto stmt = db()->prepare(std::string("SELECT count(*) FROM ") + std::string(table) + " WHERE key = ?");
        (void)stmt->bind_text(1, key);
        (void)stmt->step();
        return stmt->column_int(0);
    }

    // Declared before database, so the database is closed before its folder is removed.
    TempDir tmp;
    std::optional<AppDatabase> database;
    Uuid account_a = Uuid::new_v7();
    Uuid account_b = Uuid::new_v7();
};

} // namespace

TEST_F(Kv, DeviceRoundTripReplacesInPlace)
{
    // There are two layers here: the outer result tells whether the read worked, the inner
    // optional whether there was a value. The star takes off the outer one, so nullopt means an
    // absent key and not an error.
    EXPECT_EQ(*kv_get_json<Sample>(*db(), "k"), std::nullopt);
    ASSERT_TRUE(kv_set_json(*db(), "k", Sample { false, 5 }).has_value());
    ASSERT_TRUE(kv_set_json(*database, "k", Sample { true, 30 }).has_value()); // locking overload
    EXPECT_EQ(rows("kv_store", "k"), 1);
    EXPECT_EQ(*kv_get_text(*db(), "k"), R"({"flag":true,"minutes":30})");
    EXPECT_EQ(*kv_get_json<Sample>(*db(), "k"), (Sample { true, 30 }));
    ASSERT_TRUE(kv_delete(*db(), "k").has_value());
    ASSERT_TRUE(kv_delete(*db(), "k").has_value()); // no row: still fine
    EXPECT_EQ(rows("kv_store", "k"), 0);
}

TEST_F(Kv, StoredTextsAsRead)
{
    struct Case {
        const char* name;
        std::optional<const char*> stored; // nullopt = SQL NULL
        const char* result;                // "none", "ok" or the error message
    };
    // SQL NULL reads as no value, but the JSON text null is a value of the wrong type and fails.
    // White space around the object is accepted; any other text after it is not.
    const Case cases[] = {
        { "sql null", std::nullopt, "none" },
        { "json null", "null", "invalid type: null, expected struct Sample" },
        { "wrong shape", R"("text")", "invalid type: string, expected struct Sample" },
        { "empty object with white space", " \t\r\n{} \t\r\n", "ok" },
        { "trailing garbage", "{} x", "*" },
        { "wrong field type", R"({"minutes":"5"})", "invalid type: string, expected u32" },
        { "duplicate key", R"({"flag":true,"flag":false})", "duplicate field `flag`" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            // The block ends the lock before db() takes it again for the read.
            auto lock = db();
            auto stmt = lock->prepare("INSERT OR REPLACE INTO kv_store (key, value) VALUES ('s', ?1)");
            if (c.stored)
                (void)stmt->bind_text(1, *c.stored);
            else
                (void)stmt->bind_null(1);
            ASSERT_TRUE(stmt->run().has_value());
        }
        auto r = kv_get_json<Sample>(*db(), "s");
        std::string_view want = c.result;
        if (want == "none") {
            ASSERT_TRUE(r.has_value());
            EXPECT_EQ(*r, std::nullopt);
        } else if (want == "ok") {
            ASSERT_TRUE(r.has_value()) << r.error().to_string();
            EXPECT_EQ(*r, Sample {});
        } else {
            ASSERT_FALSE(r.has_value());
            // The star stands for some error whose text is not pinned down.
            if (want != "*") {
                EXPECT_EQ(r.error().message(), want);
            }
        }
        EXPECT_TRUE(kv_get_text(*db(), "s").has_value()); // the row is left as it was
    }
}

TEST_F(Kv, AccountsAreIndependentAndNeedAnAccountRow)
{
    ASSERT_TRUE(scoped_kv_set_json(*db(), account_a, "k", Sample { false, 1 }).has_value());
    ASSERT_TRUE(scoped_kv_set_json(*db(), account_b, "k", Sample { true, 60 }).has_value());
    ASSERT_TRUE(scoped_kv_set_json(*db(), account_a, "k", Sample { false, 5 }).has_value());
    // Three writes leave two rows: the second one for account_a replaced its first, since a row is
    // found by account and key together.
    EXPECT_EQ(rows("scoped_kv_store", "k"), 2);
    EXPECT_EQ(*scoped_kv_get_json<Sample>(*db(), account_a, "k"), (Sample { false, 5 }));
    EXPECT_EQ(*scoped_kv_get_json<Sample>(*db(), account_b, "k"), (Sample { true, 60 }));

    ASSERT_TRUE(scoped_kv_delete(*db(), account_a, "k").has_value());
    EXPECT_EQ(*scoped_kv_get_json<Sample>(*db(), account_a, "k"), std::nullopt);
    EXPECT_TRUE(scoped_kv_get_json<Sample>(*db(), account_b, "k")->has_value());

    auto orphan = scoped_kv_set_json(*db(), Uuid::new_v4(), "k", Sample {});
    ASSERT_FALSE(orphan.has_value());
    EXPECT_EQ(orphan.error().message(), "FOREIGN KEY constraint failed");
    EXPECT_EQ(orphan.error().kind(), ErrorKind::Database);
}

TEST_F(Kv, FixedKeyMembers)
{
    EXPECT_EQ(*kv_get_active_account(*db()), std::nullopt);
    ASSERT_TRUE(kv_set_active_account(*db(), account_a).has_value());
    // The id is stored as JSON text, quotes included, and not as a bare string.
    EXPECT_EQ(*kv_get_text(*db(), "active_account"), "\"" + account_a.to_string() + "\"");
    EXPECT_EQ(*kv_get_active_account(*db()), account_a);

    Uuid vault = Uuid::new_v7();
    ASSERT_TRUE(scoped_kv_set_active_vault_id(*db(), account_b, vault).has_value());
    EXPECT_EQ(*scoped_kv_get_active_vault_id(*db(), account_b), vault);
    EXPECT_EQ(*scoped_kv_get_active_vault_id(*db(), account_a), std::nullopt);
    // Account ids are bound as the 16 raw bytes.
    auto stmt = db()->prepare("SELECT length(account_id), typeof(account_id) FROM scoped_kv_store");
    // account_b's active vault is the only row in this table now, so the first row is the one
    // meant. An id kept as text would give 36 and "text" instead.
    ASSERT_TRUE(*stmt->step());
    EXPECT_EQ(stmt->column_int(0), 16);
    EXPECT_EQ(stmt->column_text(1), "blob");
}
