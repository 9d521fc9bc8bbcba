#include "app/storage/database.h"

#include "app/storage/migrations.h"
#include "platform/paths/paths.h"

namespace vh::app {

AppDatabase::AppDatabase(Connection connection)
    : m_shared(std::make_shared<Shared>(std::move(connection)))
{
}

DatabaseLock AppDatabase::lock() const
{
    return DatabaseLock(std::unique_lock(m_shared->mutex), m_shared->connection);
}

Result<Connection> open_app_database_at(const std::filesystem::path& file)
{
    auto db = Connection::open(file, OpenOptions { .private_file = true });
    if (!db)
        return std::move(db).error();
    auto pragmas = db->execute_batch("PRAGMA foreign_keys = ON;PRAGMA journal_mode = WAL;");
    if (!pragmas)
        return std::move(pragmas).error();
    auto migrated = embedded_migrations().run(*db);
    if (!migrated)
        return std::move(migrated).error();
    return std::move(*db);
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

} // namespace vh::app
