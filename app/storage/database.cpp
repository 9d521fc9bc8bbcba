#include "app/storage/database.h"

#include "app/storage/migrations.h"
#include "platform/paths/paths.h"

#include <fmt/format.h>

#include <optional>
#include <system_error>

namespace vh::app {

namespace {

// True when the file is missing or empty: this open creates the database, so nothing in it is the user's yet.
bool holds_no_database(const std::filesystem::path& file)
{
    std::error_code ec;
    auto size = std::filesystem::file_size(file, ec);
    if (ec)
        return ec == std::errc::no_such_file_or_directory;
    return size == 0;
}

Result<int64_t> synchronous_level(Connection& db)
{
    auto stmt = db.prepare("PRAGMA synchronous");
    if (!stmt)
        return std::move(stmt).error();
    auto row = stmt->step();
    if (!row)
        return std::move(row).error();
    if (!*row)
        return fail("PRAGMA synchronous gave no row", ErrorKind::Database);
    return stmt->column_int(0);
}

// A data folder that became read-only opens without a word and the first save fails much later: a write that is
// rolled back finds it at once. It rewrites the schema's version number with its own value.
Result<void> check_writable(Connection& db)
{
    int64_t version = 0;
    {
        auto stmt = db.prepare("PRAGMA user_version");
        if (!stmt)
            return std::move(stmt).error();
        auto row = stmt->step();
        if (!row)
            return std::move(row).error();
        if (*row)
            version = stmt->column_int(0);
    }
    auto begun = db.execute_batch("BEGIN IMMEDIATE;");
    if (!begun)
        return std::move(begun).error();
    auto written = db.execute_batch(fmt::format("PRAGMA user_version = {};", version));
    auto rolled_back = db.execute_batch("ROLLBACK;");
    if (!written)
        return std::move(written).error();
    if (!rolled_back)
        return std::move(rolled_back).error();
    return ok();
}

} // namespace

AppDatabase::AppDatabase(Connection connection)
    : m_shared(std::make_shared<Shared>(std::move(connection)))
{
}

DatabaseLock AppDatabase::lock() const
{
    return DatabaseLock(std::unique_lock(m_shared->mutex), m_shared->connection);
}

Result<Connection> open_app_database_at(const std::filesystem::path& file, const MigrationRunner& migrations)
{
    const bool creating = holds_no_database(file);
    auto db = Connection::open(file, OpenOptions { .private_file = true });
    if (!db)
        return std::move(db).error();
    // Creating the file is a dozen commits (the switch to the log, each migration), each flushed to the disk by
    // default: most of a first start. With nothing of the user's in the file yet, they are not flushed; the OS
    // keeps the writes of a process that dies meanwhile, and the next start applies what is missing. The usual
    // level comes back before anything else writes, and checkpoint_app_database puts the new file on the disk.
    std::optional<int64_t> usual_level;
    if (creating) {
        auto level = synchronous_level(*db);
        if (!level)
            return std::move(level).error().with_context("read the synchronous level");
        usual_level = *level;
        if (auto off = db->execute_batch("PRAGMA synchronous = OFF;"); !off)
            return std::move(off).error();
    }
    auto pragmas = db->execute_batch("PRAGMA foreign_keys = ON;PRAGMA journal_mode = WAL;");
    if (!pragmas)
        return std::move(pragmas).error();
    auto migrated = migrations.run(*db);
    if (!migrated)
        return std::move(migrated).error();
    if (auto writable = check_writable(*db); !writable)
        return std::move(writable).error().with_context("write to the database");
    if (usual_level) {
        auto restored = db->execute_batch(fmt::format("PRAGMA synchronous = {};", *usual_level));
        if (!restored)
            return std::move(restored).error();
    }
    return std::move(*db);
}

Result<Connection> open_app_database_at(const std::filesystem::path& file)
{
    return open_app_database_at(file, embedded_migrations());
}

Result<Connection> open_app_database()
{
    auto dir = platform::data_dir();
    if (!dir)
        return fail("could not resolve application data directory (missing APPDATA / HOME)", ErrorKind::NotFound);
    auto created = platform::create_private_dir(*dir);
    if (!created)
        return std::move(created).error();
    return open_app_database_at(*dir / app_database_file_name);
}

namespace {

// `must_finish`: a checkpoint that a reader kept from completing is an error.
Result<void> run_checkpoint(Connection& db, std::string_view mode, bool must_finish)
{
    auto stmt = db.prepare(fmt::format("PRAGMA wal_checkpoint({})", mode));
    if (!stmt)
        return std::move(stmt).error().with_context("checkpoint the database");
    bool busy = false;
    for (;;) {
        auto row = stmt->step();
        if (!row)
            return std::move(row).error().with_context("checkpoint the database");
        if (!*row)
            break;
        busy = busy || stmt->column_int(0) != 0;
    }
    if (busy && must_finish)
        return fail("checkpoint the database: a reader is in the way", ErrorKind::Database);
    return ok();
}

} // namespace

Result<void> checkpoint_app_database(Connection& db)
{
    return run_checkpoint(db, "PASSIVE", false);
}

Result<void> truncate_app_database_log(Connection& db)
{
    return run_checkpoint(db, "TRUNCATE", true);
}

} // namespace vh::app
