/*
 * Takes the SQLite wrapper through one in-memory database: binding and reading back edge values,
 * rollback and commit, then prepare's refusals. The steps share table t and depend on their order,
 * as the single row inserted first is what the later counts look for.
 */
#include "sqlite/sqlite.h"
#include "sqlite/tests/sql_helpers.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

using namespace vh;
using namespace vh::app;

using vh::app::sql_testing::count;
using vh::app::sql_testing::exec;

TEST(Sqlite, BindingColumnsAndTransactions)
{
    auto db = Connection::open_in_memory();
    ASSERT_TRUE(db.has_value());
    // Columns without a declared type store values as bound, so the type checks below see no
    // conversion.
    exec(*db, "CREATE TABLE t (a, b, c, d)");
    {
        auto stmt = db->prepare("INSERT INTO t VALUES (?1, ?2, ?3, ?4)");
        ASSERT_TRUE(stmt.has_value());
        // The explicit length is needed because a plain literal would stop at the NUL: 12
        // characters, the NUL, then 4 more make 17.
        std::string text("quote ' and \0 nul", 17);
        ASSERT_TRUE(stmt->bind_text(1, text).has_value());
        ASSERT_TRUE(stmt->bind_blob(2, std::vector<uint8_t> {}).has_value());
        ASSERT_TRUE(stmt->bind_int(3, INT64_MIN).has_value());
        ASSERT_TRUE(stmt->bind_null(4).has_value());
        ASSERT_TRUE(stmt->run().has_value());
        EXPECT_FALSE(stmt->bind_int(5, 1).has_value()); // out of range
    }
    auto row = db->prepare("SELECT a, b, c, d FROM t");
    ASSERT_TRUE(*row->step());
    EXPECT_EQ(row->column_text(0), std::string("quote ' and \0 nul", 17));
    EXPECT_EQ(row->column_type(1), ColumnType::Blob); // empty blob stays a blob, not NULL
    EXPECT_TRUE(row->column_blob(1).empty());
    EXPECT_EQ(row->column_int(2), INT64_MIN);
    EXPECT_EQ(row->column_optional_text(3), std::nullopt);
    EXPECT_FALSE(*row->step());

    {
        auto tx = db->transaction();
        ASSERT_TRUE(tx.has_value());
        exec(*db, "DELETE FROM t");
    } // dropped: rolled back
    // Still 1, so the destructor undid the DELETE.
    EXPECT_EQ(count(*db, "SELECT count(*) FROM t"), 1);
    {
        auto tx = db->transaction();
        exec(*db, "DELETE FROM t");
        ASSERT_TRUE(tx->commit().has_value());
    }
    EXPECT_EQ(count(*db, "SELECT count(*) FROM t"), 0);
    EXPECT_FALSE(db->prepare("SELEC nonsense").has_value());
    EXPECT_TRUE(db->prepare("SELECT 1; ").has_value());
    // Refused at the D of DELETE; the trailing space above is allowed.
    auto two = db->prepare("SELECT 1; DELETE FROM t");
    ASSERT_FALSE(two.has_value());
    EXPECT_EQ(two.error().message(), "prepare takes one SQL statement");
    auto bad = db->prepare("SELECT * FROM missing_table");
    ASSERT_FALSE(bad.has_value());
    EXPECT_EQ(bad.error().message(), "no such table: missing_table");
    EXPECT_EQ(bad.error().kind(), ErrorKind::Database);
}
