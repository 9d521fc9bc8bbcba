/*
 * Tests how the app's SQLite database is created, migrated, reopened and shared between threads.
 * The fixture points the data directory variable at a folder inside a temporary one for tests that
 * call open_app_database; others pass a file of their own to open_app_database_at. Several tests
 * prepare an earlier or damaged state through one connection, close it, and then open the same
 * file the way the app does. Results are compared with fixed values or with a reference database
 * that the embedded migrations built directly.
 */
#include "app/storage/database.h"
#include "app/storage/migrations.h"
#include "app/storage/tests/temp_dir.h"
#include "sqlite/tests/sql_helpers.h"

#include <csignal>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace vh;
using namespace vh::app;
using vh::app::testing::TempDir;
using vh::app::sql_testing::count;
using vh::app::sql_testing::exec;

namespace {

// Lists the names of one object type in sorted order, so callers can compare with a literal list.
// Names beginning with sqlite_ are SQLite's own, such as the automatic indexes behind primary
// keys, and are left out.
std::vector<std::string> names_of(Connection& db, std::string_view type)
{
    auto stmt = db.prepare("SELECT name FROM sqlite_master WHERE type = ? AND name NOT LIKE 'sqlite_%' ORDER BY name");
    EXPECT_TRUE(stmt.has_value());
    EXPECT_TRUE(stmt->bind_text(1, type).has_value());
    std::vector<std::string> out;
    while (*stmt->step())
        out.push_back(stmt->column_text(0));
    return out;
}

// Each id is one byte repeated sixteen times, which lets the SQL below spell vault_1 as
// x'0101...01' and account_a as x'aaaa...aa'.
const std::vector<uint8_t> account_a(16, 0xaa);
const std::vector<uint8_t> vault_1(16, 0x01);
const std::vector<uint8_t> vault_2(16, 0x02);

// A failed ASSERT in a void helper leaves only the helper; the calling test records the failure
// and carries on.
void insert_account(Connection& db, std::span<const uint8_t> id)
{
    auto stmt = db.prepare("INSERT INTO accounts (id, username, avatar_color, created_at, kdf_salt, kdf_memory, "
                           "kdf_iterations, kdf_parallelism, verification_blob, remembered_access_state, last_used_at) "
                           "VALUES (?1, 'u', '#fff', 1, x'00', 1, 1, 1, x'00', 'remembered', 2)");
    ASSERT_TRUE(stmt.has_value());
    ASSERT_TRUE(stmt->bind_blob(1, id).has_value());
    auto r = stmt->run();
    ASSERT_TRUE(r.has_value()) << r.error().to_string();
}

// The account has to be inserted first: with foreign keys on, SQLite refuses a vault whose account
// does not exist.
void insert_vault(Connection& db, std::span<const uint8_t> id, std::span<const uint8_t> account)
{
    auto stmt = db.prepare("INSERT INTO vaults (id, account_id, name, key) VALUES (?1, ?2, x'6e', x'6b')");
    ASSERT_TRUE(stmt.has_value());
    ASSERT_TRUE(stmt->bind_blob(1, id).has_value());
    ASSERT_TRUE(stmt->bind_blob(2, account).has_value());
    auto r = stmt->run();
    ASSERT_TRUE(r.has_value()) << r.error().to_string();
}

// Returns the result instead of asserting, because some callers expect the insert to be refused.
// The item byte is repeated to a sixteen-byte id, and the fixed values (blob beef, version 7,
// times c and u) are what the upgrade test looks for afterwards.
Result<void> insert_item(Connection& db, std::span<const uint8_t> vault, uint8_t item)
{
    auto stmt = db.prepare("INSERT INTO vault_items (id, vault_id, blob, server_version, created_at, updated_at) "
                           "VALUES (?1, ?2, x'beef', 7, 'c', 'u')");
    if (!stmt)
        return std::move(stmt).error();
    std::vector<uint8_t> id(16, item);
    (void)stmt->bind_blob(1, id);
    (void)stmt->bind_blob(2, vault);
    return stmt->run();
}

// The embedded scripts up to (and including) a version, as an older program would have applied them.
MigrationRunner runner_up_to(int32_t version)
{
    std::vector<Migration> list;
    MigrationRunner all = embedded_migrations();
    for (const auto& m : all.migrations()) {
        // The embedded versions are 1, 2, 3, 4 and 6, so a limit of 4 keeps four scripts and a
        // limit of 3 keeps three.
        if (m.version <= version)
            list.push_back(m);
    }
    return MigrationRunner(std::move(list));
}

// Every schema object with its SQL, and the history without its times: what two ways of migrating must agree on.
std::vector<std::string> schema_of(Connection& db)
{
    std::vector<std::string> out;
    // Sorting by type and name makes the result independent of the order in which the objects were
    // created.
    auto objects = db.prepare("SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY type, name");
    EXPECT_TRUE(objects.has_value());
    while (*objects->step())
        out.push_back(objects->column_text(0) + "|" + objects->column_text(1) + "|" + objects->column_text(2) + "|"
                      + objects->column_text(3));
    auto history = applied_migrations(db);
    EXPECT_TRUE(history.has_value());
    for (const auto& row : *history)
        out.push_back(std::to_string(row.version) + "|" + row.name + "|" + row.checksum);
    return out;
}

// SQLite keeps this setting per connection and not in the file, so it has to be asked of the very
// connection under test.
int64_t synchronous_level(Connection& db)
{
    return count(db, "PRAGMA synchronous");
}

// The migrations applied the plain way: default settings, each commit flushed.
Connection reference_database(const std::filesystem::path& file)
{
    auto db = Connection::open(file);
    EXPECT_TRUE(db.has_value());
    exec(*db, "PRAGMA foreign_keys = ON;PRAGMA journal_mode = WAL;");
    auto run = embedded_migrations().run(*db);
    EXPECT_TRUE(run.has_value()) << run.error().to_string();
    // The connection is moved out of the Result that holds it; the caller then owns it and keeps
    // the file open for as long as it needs the reference.
    return std::move(*db);
}

// GoogleTest builds a new fixture for each test, so each one gets its own temporary folder. The
// environment variable belongs to the whole process, which is why SetUp points it at the new
// folder every time.
class Database : public ::testing::Test {
protected:
    void SetUp() override
    {
        // None of these nested folders is created here, so opening the database has to create the
        // parents as well.
        data = tmp.path() / "a" / "b" / "data";
        ::setenv("VORNHALE_DATA_DIR", data.c_str(), 1);
    }
    TempDir tmp;
    std::filesystem::path data;
};

} // namespace

TEST_F(Database, FreshStartCreatesEverything)
{
    auto db = open_app_database();
    ASSERT_TRUE(db.has_value()) << db.error().to_string();
    EXPECT_TRUE(std::filesystem::exists(data / "app.sqlite"));

    auto history = applied_migrations(*db);
    ASSERT_TRUE(history.has_value());
    std::vector<std::pair<int32_t, std::string>> got;
    for (const auto& row : *history) {
        got.emplace_back(row.version, row.name);
        EXPECT_EQ(row.applied_on.size(), 20u) << row.applied_on; // 2026-01-01T00:00:00Z
        EXPECT_EQ(row.checksum.size(), 64u);
    }
    // There is no version 5: the runner has to accept a gap in the numbering, and the history must
    // not invent a row for it.
    std::vector<std::pair<int32_t, std::string>> want { { 1, "init" },
                                                        { 2, "add_vault_schema" },
                                                        { 3, "add_scoped_kv" },
                                                        { 4, "add_avatar_url" },
                                                        { 6, "composite_vault_item_keys" } };
    EXPECT_EQ(got, want);

    EXPECT_EQ(names_of(*db, "table"),
              (std::vector<std::string> { "accounts", "kv_store", "scoped_kv_store", "sync_checkpoints",
                                          "sync_conflicts", "sync_outbox", "vault_items", "vaults",
                                          "vornhale_schema_history" }));
    EXPECT_EQ(names_of(*db, "index"), (std::vector<std::string> { "sync_conflicts_vault_id_idx",
                                                                   "sync_outbox_vault_id_idx",
                                                                   "vault_items_vault_id_idx" }));
    // SQLite enforces foreign keys per connection, so this shows that opening the database
    // switched them on for the connection it returned.
    EXPECT_EQ(count(*db, "SELECT foreign_keys FROM pragma_foreign_keys"), 1);
    auto mode = db->prepare("PRAGMA journal_mode");
    ASSERT_TRUE(*mode->step());
    EXPECT_EQ(mode->column_text(0), "wal");
    // avatar_url is the last column of accounts.
    EXPECT_EQ(count(*db, "SELECT cid FROM pragma_table_info('accounts') WHERE name = 'avatar_url'"), 11);
}

TEST_F(Database, DataFolderAndFilesArePrivate)
{
    auto mode_of = [](const std::filesystem::path& path) {
        struct stat st {};
        EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
        // The mask drops the file type bits and keeps the permissions.
        return st.st_mode & 0777;
    };
    // A fresh start, and a start over a folder and files an older version left open to others.
    for (bool existing : { false, true }) {
        SCOPED_TRACE(existing ? "existing" : "fresh");
        // Clears what the previous pass left. On the first pass there is nothing to remove, which
        // is not an error.
        std::filesystem::remove_all(data);
        if (existing) {
            // The modes are set by chmod afterwards, since those given at creation would depend on
            // the umask of the test process.
            std::filesystem::create_directories(data);
            ::chmod(data.c_str(), 0755);
            for (const char* name : { "app.sqlite", "app.sqlite-wal", "app.sqlite-shm" }) {
                // SQLite takes a zero-length file for a new database, so these stand in for
                // existing files without stopping the start.
                std::ofstream(data / name).close();
                ::chmod((data / name).c_str(), 0644);
            }
        }
        auto db = open_app_database();
        ASSERT_TRUE(db.has_value()) << db.error().to_string();
        // A write makes sure that the log and its shared-memory file exist. The modes are checked
        // while the connection is open, because SQLite normally removes both files when the last
        // connection closes.
        exec(*db, "INSERT INTO kv_store (key, value) VALUES ('k', 'v')");
        EXPECT_EQ(mode_of(data), 0700u);
        for (const char* name : { "app.sqlite", "app.sqlite-wal", "app.sqlite-shm" }) {
            SCOPED_TRACE(name);
            EXPECT_EQ(mode_of(data / name), 0600u);
        }
    }
}

TEST_F(Database, SecondStartAppliesNothing)
{
    std::vector<AppliedMigration> first;
    {
        // The inner scope closes the first connection, so the second open is a real restart on the
        // same files.
        auto db = open_app_database();
        ASSERT_TRUE(db.has_value());
        first = *applied_migrations(*db);
    }
    auto db = open_app_database();
    ASSERT_TRUE(db.has_value()) << db.error().to_string();
    // run returns the migrations it applied, so an empty list means there was nothing left to do.
    // This matters beside the comparison of times below: those are whole seconds, and a repeat
    // within the same second would look unchanged.
    auto again = embedded_migrations().run(*db);
    ASSERT_TRUE(again.has_value());
    EXPECT_TRUE(again->empty());
    auto second = *applied_migrations(*db);
    ASSERT_EQ(second.size(), first.size());
    for (size_t i = 0; i < first.size(); ++i)
        EXPECT_EQ(second[i].applied_on, first[i].applied_on);
}

TEST_F(Database, ForeignOrDivergentHistoryFails)
{
    struct Case {
        const char* name;
        const char* tamper;
        const char* error;
    };
    // Each case alters the history of a good database and gives the exact refusal expected. In the
    // checksum case both names in the message are equal, because it shows only version and name
    // while the difference lies in the checksum. The V5 case shows that an unknown version is
    // refused even when it is lower than the newest known one.
    const Case cases[] = {
        { "renamed", "UPDATE vornhale_schema_history SET name = 'other' WHERE version = 3",
          "applied migration V3__other differs from this program's V3__add_scoped_kv" },
        { "checksum", "UPDATE vornhale_schema_history SET checksum = 'x' WHERE version = 2",
          "applied migration V2__add_vault_schema differs from this program's V2__add_vault_schema" },
        { "future version",
          "INSERT INTO vornhale_schema_history VALUES (7, 'from_the_future', '2030-01-01T00:00:00Z', 'c')",
          "migration V7__from_the_future was applied to this database but is not known to this program" },
        { "the missing V5", "INSERT INTO vornhale_schema_history VALUES (5, 'five', 'now', 'c')",
          "migration V5__five was applied to this database but is not known to this program" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto file = tmp.path() / (std::string(c.name) + ".sqlite");
        {
            // The first open creates a complete database, so the altered history row is the only
            // reason for the second open to fail.
            auto db = open_app_database_at(file);
            ASSERT_TRUE(db.has_value());
            exec(*db, c.tamper);
            exec(*db, "INSERT INTO kv_store VALUES ('keep', '1')");
        }
        auto db = open_app_database_at(file);
        ASSERT_FALSE(db.has_value());
        EXPECT_EQ(db.error().message(), c.error);
        // Nothing stored before is lost.
        auto raw = Connection::open(file);
        // A plain connection skips the migration check, which would refuse this file again, and so
        // can still read the row.
        ASSERT_TRUE(raw.has_value());
        EXPECT_EQ(count(*raw, "SELECT count(*) FROM kv_store WHERE key = 'keep'"), 1);
    }
}

TEST_F(Database, CorruptOrForeignFileIsRefusedAndKept)
{
    auto file = tmp.path() / "garbage.sqlite";
    // The content must not be empty, since an empty file would be accepted as a new database.
    // These bytes lack the SQLite header.
    std::string garbage(8192, 'x');
    std::ofstream(file, std::ios::binary) << garbage;
    auto db = open_app_database_at(file);
    ASSERT_FALSE(db.has_value());
    EXPECT_EQ(db.error().kind(), ErrorKind::Database);
    std::ifstream in(file, std::ios::binary);
    std::string after((std::istreambuf_iterator<char>(in)), {});
    // Compared byte for byte: the refused open must not have written to the file.
    EXPECT_EQ(after, garbage);

    // Another program's database that has a table of the same name: V1 fails and rolls back.
    auto foreign = tmp.path() / "foreign.sqlite";
    {
        auto raw = Connection::open(foreign);
        exec(*raw, "CREATE TABLE kv_store (k INTEGER); INSERT INTO kv_store VALUES (42);");
    }
    auto opened = open_app_database_at(foreign);
    ASSERT_FALSE(opened.has_value());
    // The step that failed is looked for in to_string, and only as a part of it, so the wording of
    // the cause may vary.
    EXPECT_NE(opened.error().to_string().find("apply migration V1__init"), std::string::npos);
    auto raw = Connection::open(foreign);
    // The other program's row is still there and no accounts table was added, so the refused start
    // left its database as it was.
    EXPECT_EQ(count(*raw, "SELECT k FROM kv_store"), 42);
    EXPECT_EQ(count(*raw, "SELECT count(*) FROM sqlite_master WHERE name = 'accounts'"), 0);
}

TEST_F(Database, FailingMigrationRollsBackAloneAndStopsTheRun)
{
    auto file = tmp.path() / "partial.sqlite";
    auto db = Connection::open(file);
    ASSERT_TRUE(db.has_value());
    // V2 first creates table two, which works, and then fails because V1 already created table
    // one. That separates the two effects to be checked: two must disappear again, while one, from
    // the finished V1, must stay. V3 would succeed alone, so the absence of its table shows that
    // the run stopped.
    MigrationRunner runner({ make_migration("V1__one", "CREATE TABLE one (x);"),
                             make_migration("V2__two", "CREATE TABLE two (x); CREATE TABLE one (y);"),
                             make_migration("V3__three", "CREATE TABLE three (x);") });
    auto r = runner.run(*db);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().to_string(), "apply migration V2__two: table one already exists");
    EXPECT_EQ(names_of(*db, "table"), (std::vector<std::string> { "one", "vornhale_schema_history" }));
    // Only V1 is in the history, so a later run would begin again at V2.
    EXPECT_EQ(applied_migrations(*db)->size(), 1u);
    // A transaction left open would swallow whatever the caller did next on this connection.
    EXPECT_FALSE(db->in_transaction());
}

TEST_F(Database, UpgradeFromVersionFourKeepsRowsAndAllowsOneItemInTwoVaults)
{
    auto file = tmp.path() / "old.sqlite";
    {
        auto db = Connection::open(file);
        exec(*db, "PRAGMA foreign_keys = ON;");
        // Stops at the schema before V6, the migration whose effect on existing rows is tested
        // here.
        ASSERT_TRUE(runner_up_to(4).run(*db).has_value());
        insert_account(*db, account_a);
        insert_vault(*db, vault_1, account_a);
        insert_vault(*db, vault_2, account_a);
        ASSERT_TRUE(insert_item(*db, vault_1, 0x11).has_value());
        // Before the rebuild an item id is unique across vaults.
        EXPECT_FALSE(insert_item(*db, vault_2, 0x11).has_value());
        // One row goes into each of the two sync tables, with values that can be told apart and a
        // NULL in each, so that a column swapped or dropped while rows are carried over would show
        // up below.
        exec(*db, "INSERT INTO sync_outbox VALUES (x'11', x'01010101010101010101010101010101', x'0f', 3, 'upsert', "
                  "NULL, 't1');"
                  "INSERT INTO sync_conflicts VALUES (x'11', x'01010101010101010101010101010101', x'aa', NULL, 1, 9, "
                  "'t2');");
    }
    // This open goes through the app's own path and applies the remaining migration, V6, to the
    // rows stored above.
    auto db = open_app_database_at(file);
    ASSERT_TRUE(db.has_value()) << db.error().to_string();
    EXPECT_EQ(applied_migrations(*db)->back().version, 6);

    auto item = db->prepare("SELECT blob, is_deleted, server_version, created_at, updated_at FROM vault_items");
    ASSERT_TRUE(*item->step());
    EXPECT_EQ(item->column_blob(0), (std::vector<uint8_t> { 0xbe, 0xef }));
    // The insert did not name is_deleted, so this 0 is the column's default, kept through the
    // upgrade.
    EXPECT_EQ(item->column_int(1), 0);
    EXPECT_EQ(item->column_int(2), 7);
    EXPECT_EQ(item->column_text(3), "c");
    EXPECT_EQ(item->column_text(4), "u");
    auto outbox = db->prepare("SELECT op_id, base_version, kind, payload, created_at FROM sync_outbox");
    ASSERT_TRUE(*outbox->step());
    EXPECT_EQ(outbox->column_blob(0), (std::vector<uint8_t> { 0x0f }));
    EXPECT_EQ(outbox->column_int(1), 3);
    EXPECT_EQ(outbox->column_text(2), "upsert");
    // A NULL has to stay NULL and not turn into an empty value.
    EXPECT_TRUE(outbox->column_is_null(3));
    EXPECT_EQ(outbox->column_text(4), "t1");
    auto conflict = db->prepare("SELECT local_payload, remote_blob, remote_is_deleted, remote_version, detected_at "
                                "FROM sync_conflicts");
    ASSERT_TRUE(*conflict->step());
    EXPECT_EQ(conflict->column_blob(0), (std::vector<uint8_t> { 0xaa }));
    EXPECT_TRUE(conflict->column_is_null(1));
    EXPECT_EQ(conflict->column_int(2), 1);
    EXPECT_EQ(conflict->column_int(3), 9);
    EXPECT_EQ(conflict->column_text(4), "t2");

    // Now one item may live in two vaults, but only once per vault.
    EXPECT_TRUE(insert_item(*db, vault_2, 0x11).has_value());
    // The same item and vault pair a second time must be refused, or the new key would have lost
    // uniqueness altogether.
    EXPECT_FALSE(insert_item(*db, vault_2, 0x11).has_value());
    // This repeats the outbox row that was carried over, so it must collide with it: the upgraded
    // table still has to reject duplicates.
    EXPECT_FALSE(
        db->execute_batch("INSERT INTO sync_outbox VALUES (x'11', x'01010101010101010101010101010101', x'0f', 3, "
                          "'upsert', NULL, 't1')")
            .has_value());
}

TEST_F(Database, DeletesCascade)
{
    auto db = open_app_database();
    ASSERT_TRUE(db.has_value());
    insert_account(*db, account_a);
    insert_vault(*db, vault_1, account_a);
    ASSERT_TRUE(insert_item(*db, vault_1, 0x21).has_value());
    // Gives each table that hangs on the vault a row, and adds one scoped value that belongs to
    // the account instead.
    exec(*db, "INSERT INTO sync_outbox VALUES (x'21', x'01010101010101010101010101010101', x'0f', 1, 'k', NULL, 't');"
              "INSERT INTO sync_checkpoints (vault_id) VALUES (x'01010101010101010101010101010101');"
              "INSERT INTO sync_conflicts (item_id, vault_id, detected_at) "
              "VALUES (x'21', x'01010101010101010101010101010101', 't');"
              "INSERT INTO scoped_kv_store VALUES ('k', x'aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa', '1');");
    // The row was inserted with its vault id alone, so -1 is the default for a vault that has not
    // been pulled yet.
    EXPECT_EQ(count(*db, "SELECT last_pulled_version FROM sync_checkpoints"), -1);

    exec(*db, "DELETE FROM vaults");
    for (const char* table : { "vault_items", "sync_outbox", "sync_checkpoints", "sync_conflicts" }) {
        SCOPED_TRACE(table);
        EXPECT_EQ(count(*db, std::string("SELECT count(*) FROM ") + table), 0);
    }
    // The scoped value belongs to the account and not to the vault, so it outlives the vault and
    // goes only with the account below.
    EXPECT_EQ(count(*db, "SELECT count(*) FROM scoped_kv_store"), 1);
    // The first vault is gone by now; without a new one, the count of vaults after deleting the
    // account would be 0 whether or not the delete cascades.
    insert_vault(*db, vault_2, account_a);
    exec(*db, "DELETE FROM accounts");
    EXPECT_EQ(count(*db, "SELECT count(*) FROM vaults"), 0);
    EXPECT_EQ(count(*db, "SELECT count(*) FROM scoped_kv_store"), 0);
}

TEST_F(Database, UnresolvableDataDirectory)
{
    ::unsetenv("VORNHALE_DATA_DIR");
    ::unsetenv("XDG_DATA_HOME");
    ::setenv("HOME", "relative/not/allowed", 1);
    // With no usable $HOME the passwd entry is used; only check the error text when that fails too.
    auto db = open_app_database();
    // Whether a folder is found depends on the user account running the test, so success and
    // errors of other kinds pass without further checks.
    if (!db.has_value() && db.error().kind() == ErrorKind::NotFound) {
        EXPECT_EQ(db.error().message(), "could not resolve application data directory (missing APPDATA / HOME)");
    }
}

TEST(Sqlite, AppDatabaseSerialisesThreads)
{
    // Each separate in-memory connection would have a database of its own, so the total at the end
    // also depends on the copies really sharing this one.
    auto conn = Connection::open_in_memory();
    ASSERT_TRUE(conn.has_value());
    AppDatabase database(std::move(*conn));
    // The temporary lock lasts until the end of this statement, so it is free again before the
    // threads start.
    exec(*database.lock(), "CREATE TABLE n (v INTEGER); INSERT INTO n VALUES (0);");
    std::vector<std::thread> threads;
    AppDatabase copy = database; // copies share the one connection
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([copy] {
            for (int i = 0; i < 200; ++i) {
                // The lock is taken and released in every round, which lets the threads alternate.
                // The outcome of a single update is ignored, as a lost one shows in the sum: 4
                // threads times 200 rounds is 800.
                auto db = copy.lock();
                (void)db->execute_batch("UPDATE n SET v = v + 1");
            }
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(count(*database.lock(), "SELECT v FROM n"), 800);
}

TEST_F(Database, CreationMatchesThePlainMigrationAndEndsWithTheUsualSettings)
{
    auto reference = reference_database(tmp.path() / "reference.sqlite");
    // The expected level is read from a plain connection instead of being written as a number,
    // since the default depends on how SQLite was built.
    const int64_t usual = synchronous_level(reference);
    auto file = tmp.path() / "app.sqlite";
    {
        auto created = open_app_database_at(file);
        ASSERT_TRUE(created.has_value()) << created.error().to_string();
        EXPECT_EQ(schema_of(*created), schema_of(reference));
        // Writes after creation are flushed as on any other start.
        EXPECT_EQ(synchronous_level(*created), usual);
        EXPECT_EQ(count(*created, "SELECT foreign_keys FROM pragma_foreign_keys"), 1);
        exec(*created, "INSERT INTO kv_store VALUES ('k', 'v')");
    }
    auto reopened = open_app_database_at(file);
    ASSERT_TRUE(reopened.has_value()) << reopened.error().to_string();
    // This open finds a finished schema and has nothing to create, yet must end with the same
    // level as the one that created the file.
    EXPECT_EQ(synchronous_level(*reopened), usual);
    EXPECT_EQ(count(*reopened, "SELECT count(*) FROM kv_store"), 1);
}

TEST_F(Database, CheckpointPutsTheNewSchemaInTheDatabaseFile)
{
    auto file = tmp.path() / "app.sqlite";
    auto db = open_app_database_at(file);
    ASSERT_TRUE(db.has_value()) << db.error().to_string();
    // The database file alone, as a power cut would leave it if the log had not reached the disk.
    auto file_alone = [&](const char* name) {
        auto copy = tmp.path() / name;
        // Copies only the main file and leaves the write-ahead log behind. The original connection
        // stays open meanwhile, because closing it would normally move the log into the file.
        std::filesystem::copy_file(file, copy);
        auto opened = Connection::open(copy);
        EXPECT_TRUE(opened.has_value());
        return names_of(*opened, "table");
    };
    // The migrations are committed at this point but exist only in the log, so the copy shows no
    // tables.
    EXPECT_TRUE(file_alone("before.sqlite").empty());
    auto flushed = checkpoint_app_database(*db);
    ASSERT_TRUE(flushed.has_value()) << flushed.error().to_string();
    auto after = file_alone("after.sqlite");
    EXPECT_EQ(after, names_of(*db, "table"));
    // The nine tables are the eight of the app plus the migration history. The fixed number keeps
    // the comparison above from passing on two equally incomplete lists.
    EXPECT_EQ(after.size(), 9u);
}

TEST_F(Database, CreationCutShortIsFinishedByTheNextStart)
{
    auto reference = reference_database(tmp.path() / "reference.sqlite");
    // Each leaves the file as a start killed at that point does: the connection never closed, the log not copied.
    auto killed_after = [](std::function<MigrationRunner()> runner) {
        return [runner](const std::filesystem::path& file) {
            // The opening runs in a child process so that it can be killed without ending the
            // test.
            pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                auto db = open_app_database_at(file, runner());
                // If opening fails, the child leaves by _exit, which skips the exit handlers and
                // stream flushing inherited from the parent. The parent then sees a normal exit
                // and no signal, and the check below reports it.
                if (!db)
                    ::_exit(1);
                ::kill(::getpid(), SIGKILL);
            }
            int status = 0;
            ::waitpid(child, &status, 0);
            // SIGKILL cannot be caught and runs no destructors, so SQLite gets no chance to close
            // the database. Ending by a signal therefore means that the child got past the open.
            ASSERT_TRUE(WIFSIGNALED(status)) << "the child failed to create the database";
        };
    };
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path&)> leave;
    };
    // The states go from least to most progress: no content at all, settings but no migration, and
    // V1 to V3 applied with V4 and V6 still to come.
    const Case cases[] = {
        { "empty file made before SQLite wrote", [](const std::filesystem::path& f) { std::ofstream(f).close(); } },
        { "killed after the pragmas", killed_after([] { return MigrationRunner({}); }) },
        { "killed after three migrations", killed_after([] { return runner_up_to(3); }) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto file = tmp.path() / (std::string(c.name) + ".sqlite");
        c.leave(file);
        auto db = open_app_database_at(file);
        ASSERT_TRUE(db.has_value()) << db.error().to_string();
        // SQLite answers with the single row "ok" when it finds no damage.
        auto integrity = db->prepare("PRAGMA integrity_check");
        ASSERT_TRUE(*integrity->step());
        EXPECT_EQ(integrity->column_text(0), "ok");
        // The comparison includes the history, so a migration that was skipped or recorded twice
        // after the interruption would fail here.
        EXPECT_EQ(schema_of(*db), schema_of(reference));
    }
}
