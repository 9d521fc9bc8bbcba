// The schema migration runner: numbered SQL scripts compiled into the program, applied in version order and
// recorded in a history table (version, name, applied_on, checksum). A history that diverges from the embedded
// scripts, or names a version this program does not know (a newer program's database), stops the run.
#pragma once

#include "sqlite/sqlite.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vh::app {

struct Migration {
    int32_t version;
    std::string name;   // "init" for "V1__init"
    std::string sql;
    std::string checksum() const; // hex SHA-256 of the version, name and script
};

// "V<version>__<name>"; an identifier of another form is a bug in the embedded list.
Migration make_migration(std::string_view identifier, std::string_view sql);

struct AppliedMigration {
    int32_t version;
    std::string name;
    std::string applied_on;
    std::string checksum;
};

class MigrationRunner {
public:
    explicit MigrationRunner(std::vector<Migration> migrations); // sorted by version here

    // Creates the history table, checks it against the embedded scripts and applies the missing ones, each in its
    // own transaction with its history row; one that fails rolls back alone and ends the run.
    Result<std::vector<int32_t>> run(Connection& db) const;

    const std::vector<Migration>& migrations() const { return m_migrations; }

private:
    std::vector<Migration> m_migrations;
};

inline constexpr std::string_view migration_history_table = "vornhale_schema_history";

// The recorded rows, ascending by version.
Result<std::vector<AppliedMigration>> applied_migrations(Connection& db);

// The program's schema: V1 to V4 and V6 (there is no V5).
MigrationRunner embedded_migrations();

} // namespace vh::app
