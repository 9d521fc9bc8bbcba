/*
 * Brings a database up to the program's schema and keeps a history of what was applied.
 * embedded_migrations pairs SQL scripts with versions and names; the runner sorts them, compares
 * them with the history table and applies the missing ones, lowest version first. A history row
 * that is unknown or differs in name or checksum stops the run before any script is executed. Each
 * script commits together with its history row, so a run that broke off continues at the first
 * script not committed.
 */
#include "app/storage/migrations.h"

#include "base/log.h"
#include "sqlite/digest.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <fmt/chrono.h>
#include <fmt/format.h>

namespace vh::app {
namespace {

// The text of a script is part of its checksum, down to the line break after the opening bracket.
// Once a database has applied it, any edit, even to white space, makes run() refuse that database;
// change the schema with a new migration instead.
constexpr std::string_view v1_init = R"sql(
CREATE TABLE kv_store (
    key TEXT PRIMARY KEY,
    value TEXT
);
CREATE TABLE accounts (
    id BLOB PRIMARY KEY,
    username TEXT NOT NULL,
    avatar_color TEXT NOT NULL,
    created_at INTEGER NOT NULL,
    kdf_salt BLOB NOT NULL,
    kdf_memory INTEGER NOT NULL,
    kdf_iterations INTEGER NOT NULL,
    kdf_parallelism INTEGER NOT NULL,
    verification_blob BLOB NOT NULL,
    remembered_access_state TEXT NOT NULL,
    last_used_at INTEGER NOT NULL
);
)sql";

// Deletes cascade from an account to its vaults, and from a vault to its items, outbox, checkpoint
// and conflicts. The item id alone is the key here, so an id can stand in only one vault until
// version 6 widens the key.
constexpr std::string_view v2_add_vault_schema = R"sql(
CREATE TABLE IF NOT EXISTS vaults (
    id BLOB PRIMARY KEY,
    account_id BLOB NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
    name BLOB NOT NULL,
    key BLOB NOT NULL
);
CREATE TABLE IF NOT EXISTS vault_items (
    id BLOB PRIMARY KEY,
    vault_id BLOB NOT NULL REFERENCES vaults(id) ON DELETE CASCADE,
    blob BLOB NOT NULL,
    is_deleted INTEGER NOT NULL DEFAULT 0,
    server_version INTEGER NOT NULL DEFAULT -1,
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS sync_outbox (
    item_id BLOB PRIMARY KEY,
    vault_id BLOB NOT NULL REFERENCES vaults(id) ON DELETE CASCADE,
    op_id BLOB NOT NULL,
    base_version INTEGER NOT NULL,
    kind TEXT NOT NULL,
    payload BLOB NULL,
    created_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS sync_checkpoints (
    vault_id BLOB PRIMARY KEY REFERENCES vaults(id) ON DELETE CASCADE,
    last_pulled_version INTEGER NOT NULL DEFAULT -1
);
CREATE TABLE IF NOT EXISTS sync_conflicts (
    item_id BLOB PRIMARY KEY,
    vault_id BLOB NOT NULL REFERENCES vaults(id) ON DELETE CASCADE,
    local_payload BLOB NULL,
    remote_blob BLOB NULL,
    remote_is_deleted INTEGER NOT NULL DEFAULT 0,
    remote_version INTEGER NOT NULL DEFAULT -1,
    detected_at TEXT NOT NULL
);
)sql";

// The key is paired with the account, so each account has its own value under the same name, and
// deleting the account removes its values.
constexpr std::string_view v3_add_scoped_kv = R"sql(
CREATE TABLE scoped_kv_store (
    key TEXT NOT NULL,
    account_id BLOB NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
    value TEXT,
    PRIMARY KEY (key, account_id)
);
)sql";

// Accounts that exist already get NULL here, so readers of the column must accept it.
constexpr std::string_view v4_add_avatar_url = R"sql(
ALTER TABLE accounts ADD COLUMN avatar_url TEXT;
)sql";

// Item ids are unique per vault, not globally: the same item (user preferences, for one) exists in every vault.
constexpr std::string_view v6_composite_vault_item_keys = R"sql(
CREATE TABLE vault_items_new (
    id BLOB NOT NULL,
    vault_id BLOB NOT NULL REFERENCES vaults(id) ON DELETE CASCADE,
    blob BLOB NOT NULL,
    is_deleted INTEGER NOT NULL DEFAULT 0,
    server_version INTEGER NOT NULL DEFAULT -1,
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL,
    PRIMARY KEY (vault_id, id)
);
INSERT INTO vault_items_new (id, vault_id, blob, is_deleted, server_version, created_at, updated_at)
    SELECT id, vault_id, blob, is_deleted, server_version, created_at, updated_at FROM vault_items;
DROP TABLE vault_items;
ALTER TABLE vault_items_new RENAME TO vault_items;
CREATE INDEX vault_items_vault_id_idx ON vault_items (vault_id);

CREATE TABLE sync_outbox_new (
    item_id BLOB NOT NULL,
    vault_id BLOB NOT NULL REFERENCES vaults(id) ON DELETE CASCADE,
    op_id BLOB NOT NULL,
    base_version INTEGER NOT NULL,
    kind TEXT NOT NULL,
    payload BLOB NULL,
    created_at TEXT NOT NULL,
    PRIMARY KEY (vault_id, item_id)
);
INSERT INTO sync_outbox_new (item_id, vault_id, op_id, base_version, kind, payload, created_at)
    SELECT item_id, vault_id, op_id, base_version, kind, payload, created_at FROM sync_outbox;
DROP TABLE sync_outbox;
ALTER TABLE sync_outbox_new RENAME TO sync_outbox;
CREATE INDEX sync_outbox_vault_id_idx ON sync_outbox (vault_id);

CREATE TABLE sync_conflicts_new (
    item_id BLOB NOT NULL,
    vault_id BLOB NOT NULL REFERENCES vaults(id) ON DELETE CASCADE,
    local_payload BLOB NULL,
    remote_blob BLOB NULL,
    remote_is_deleted INTEGER NOT NULL DEFAULT 0,
    remote_version INTEGER NOT NULL DEFAULT -1,
    detected_at TEXT NOT NULL,
    PRIMARY KEY (vault_id, item_id)
);
INSERT INTO sync_conflicts_new (item_id, vault_id, local_payload, remote_blob, remote_is_deleted, remote_version,
                                detected_at)
    SELECT item_id, vault_id, local_payload, remote_blob, remote_is_deleted, remote_version, detected_at
    FROM sync_conflicts;
DROP TABLE sync_conflicts;
ALTER TABLE sync_conflicts_new RENAME TO sync_conflicts;
CREATE INDEX sync_conflicts_vault_id_idx ON sync_conflicts (vault_id);
)sql";

// Cut to whole seconds, as %S would otherwise print the clock's fraction too. system_clock counts
// in UTC, which the Z states.
std::string now_rfc3339()
{
    auto now = std::chrono::time_point_cast<std::chrono::seconds>(std::chrono::system_clock::now());
    return fmt::format("{:%Y-%m-%dT%H:%M:%SZ}", now);
}

std::string identifier(int32_t version, std::string_view name)
{
    return fmt::format("V{}__{}", version, name);
}

} // namespace

// The order and the line breaks of this layout matter as much as the parts: with another layout,
// the checksums stored in existing databases would no longer match.
std::string Migration::checksum() const
{
    std::string text = fmt::format("{}\n{}\n{}", version, name, sql);
    return to_hex(sha256(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size())));
}

Migration make_migration(std::string_view id, std::string_view sql)
{
    // For "V6__composite_vault_item_keys" sep is 2, the digits are the one character at 1 and the
    // name starts at 4. The first "__" splits, so a name may hold another.
    auto sep = id.find("__");
    check(id.size() > 1 && id[0] == 'V' && sep != std::string_view::npos && sep + 2 < id.size(),
          "migration identifier is not V<n>__<name>");
    int32_t version = 0;
    // The number must end exactly at the separator: "V6a__x" stops early and "V__x" has no digits,
    // so both fail the check.
    auto [end, ec] = std::from_chars(id.data() + 1, id.data() + sep, version);
    check(ec == std::errc() && end == id.data() + sep, "migration version is not a number");
    return Migration { version, std::string(id.substr(sep + 2)), std::string(sql) };
}

MigrationRunner::MigrationRunner(std::vector<Migration> migrations) : m_migrations(std::move(migrations))
{
    // Sorting lets run() apply in version order and puts equal versions side by side, where
    // comparing neighbours finds them.
    std::sort(m_migrations.begin(), m_migrations.end(),
              [](const Migration& a, const Migration& b) { return a.version < b.version; });
    for (size_t i = 1; i < m_migrations.size(); ++i)
        check(m_migrations[i - 1].version != m_migrations[i].version, "two embedded migrations share a version");
}

// The history table must exist, so run() creates it before calling this.
Result<std::vector<AppliedMigration>> applied_migrations(Connection& db)
{
    // A table name cannot be a bound parameter, so it is formatted into the SQL.
    auto stmt = db.prepare(fmt::format("SELECT version, name, applied_on, checksum FROM {} ORDER BY version ASC",
                                       migration_history_table));
    if (!stmt)
        return std::move(stmt).error();
    std::vector<AppliedMigration> rows;
    for (;;) {
        auto row = stmt->step();
        if (!row)
            return std::move(row).error();
        if (!*row)
            break;
        rows.push_back({ static_cast<int32_t>(stmt->column_int(0)), stmt->column_text(1), stmt->column_text(2),
                         stmt->column_text(3) });
    }
    return rows;
}

Result<std::vector<int32_t>> MigrationRunner::run(Connection& db) const
{
    auto created = db.execute_batch(fmt::format("CREATE TABLE IF NOT EXISTS {} ("
                                                "version INT4 PRIMARY KEY, "
                                                "name VARCHAR(255), "
                                                "applied_on VARCHAR(255), "
                                                "checksum VARCHAR(255))",
                                                migration_history_table));
    if (!created)
        return std::move(created).error().with_context("create migration history table");

    auto applied = applied_migrations(db);
    if (!applied)
        return std::move(applied).error().with_context("read migration history");

    // All rows are checked before the first script runs, so a mismatch leaves the schema as it
    // was.
    for (const auto& row : *applied) {
        auto it = std::find_if(m_migrations.begin(), m_migrations.end(),
                               [&](const Migration& m) { return m.version == row.version; });
        // A database last used by a program with more migrations ends here, since its tables may
        // have a form this program does not know.
        if (it == m_migrations.end())
            return fail(fmt::format("migration {} was applied to this database but is not known to this program",
                                    identifier(row.version, row.name)),
                        ErrorKind::Database);
        if (it->name != row.name || it->checksum() != row.checksum)
            return fail(fmt::format("applied migration {} differs from this program's {}",
                                    identifier(row.version, row.name), identifier(it->version, it->name)),
                        ErrorKind::Database);
    }

    std::vector<int32_t> newly_applied;
    for (const auto& m : m_migrations) {
        // With versions 1 to 4 in the history, only 6 runs. The list read before the loop is
        // enough, because no two embedded migrations share a version.
        bool done = std::any_of(applied->begin(), applied->end(),
                                [&](const AppliedMigration& row) { return row.version == m.version; });
        if (done)
            continue;
        std::string id = identifier(m.version, m.name);
        // One transaction holds both the script and its history row, and SQLite rolls back schema
        // changes too. Kept apart, a crash between them would leave a script applied but
        // unrecorded, and the next start would run it again.
        auto tx = db.transaction();
        if (!tx)
            return std::move(tx).error().with_context("apply migration " + id);
        auto script = db.execute_batch(m.sql);
        if (!script)
            return std::move(script).error().with_context("apply migration " + id); // tx rolls back
        auto insert = db.prepare(fmt::format(
            "INSERT INTO {} (version, name, applied_on, checksum) VALUES (?1, ?2, ?3, ?4)", migration_history_table));
        if (!insert)
            return std::move(insert).error().with_context("record migration " + id);
        Result<void> bound = insert->bind_int(1, m.version);
        if (bound)
            bound = insert->bind_text(2, m.name);
        if (bound)
            bound = insert->bind_text(3, now_rfc3339());
        if (bound)
            bound = insert->bind_text(4, m.checksum());
        if (bound)
            bound = insert->run();
        // Leaving without a commit undoes the script as well; migrations committed earlier in the
        // loop stay.
        if (!bound)
            return std::move(bound).error().with_context("record migration " + id);
        auto committed = tx->commit();
        if (!committed)
            return std::move(committed).error().with_context("apply migration " + id);
        log::info("vornhale::storage", "applied migration {}", id);
        // Listed only after the commit. If a later migration fails, the caller gets the error
        // alone, without the versions gathered so far.
        newly_applied.push_back(m.version);
    }
    return newly_applied;
}

MigrationRunner embedded_migrations()
{
    std::vector<Migration> list;
    // Versions must be distinct but need not be consecutive: run() looks each one up in the
    // history by number.
    list.push_back(make_migration("V1__init", v1_init));
    list.push_back(make_migration("V2__add_vault_schema", v2_add_vault_schema));
    list.push_back(make_migration("V3__add_scoped_kv", v3_add_scoped_kv));
    list.push_back(make_migration("V4__add_avatar_url", v4_add_avatar_url));
    // SQLite cannot change a primary key in place, so this script copies three tables into new
    // ones and renames those. The old ids were unique alone, so copied rows cannot collide under
    // the wider key. With foreign keys on, DROP TABLE first deletes the rows, but nothing
    // cascades, because no table refers to these three.
    list.push_back(make_migration("V6__composite_vault_item_keys", v6_composite_vault_item_keys));
    return MigrationRunner(std::move(list));
}

} // namespace vh::app
