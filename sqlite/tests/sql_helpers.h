// Small statement helpers for tests of SQLite files: a query's single number, and a batch that must succeed.
#pragma once

#include "sqlite/sqlite.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace vh::app::sql_testing {

inline int64_t count(Connection& db, const std::string& sql)
{
    auto stmt = db.prepare(sql);
    EXPECT_TRUE(stmt.has_value()) << stmt.error().to_string();
    EXPECT_TRUE(*stmt->step());
    return stmt->column_int(0);
}

inline void exec(Connection& db, std::string_view sql)
{
    auto r = db.execute_batch(sql);
    ASSERT_TRUE(r.has_value()) << r.error().to_string();
}

} // namespace vh::app::sql_testing
