// The application database: one SQLite file, "app.sqlite" in the per-user data folder, with foreign keys on and a
// write-ahead log, migrated at start-up. AppDatabase is the shared handle to its one connection; every reader and
// writer locks it for one operation and lets go before doing other work.
#pragma once

#include "sqlite/sqlite.h"

#include <filesystem>
#include <memory>
#include <mutex>

namespace vh::app {

class MigrationRunner;

inline constexpr std::string_view app_database_file_name = "app.sqlite";

// The locked connection; hold it for one read or write, never across other work.
class [[nodiscard]] DatabaseLock {
public:
    Connection& operator*() const { return *m_connection; }
    Connection* operator->() const { return m_connection; }
    Connection& connection() const { return *m_connection; }

private:
    friend class AppDatabase;
    DatabaseLock(std::unique_lock<std::mutex> lock, Connection& connection)
        : m_lock(std::move(lock)), m_connection(&connection) {}

    std::unique_lock<std::mutex> m_lock;
    Connection* m_connection;
};

class AppDatabase {
public:
    explicit AppDatabase(Connection connection);

    // Blocks until no other thread holds the connection. Not re-entrant: a thread that already holds the lock
    // must not call it again.
    DatabaseLock lock() const;

private:
    struct Shared {
        explicit Shared(Connection c) : connection(std::move(c)) {}
        std::mutex mutex;
        Connection connection;
    };
    // Shared because copies of the handle are the application global and the background tasks that write the
    // database; the connection lives until the last of them is gone.
    std::shared_ptr<Shared> m_shared;
};

// Opens "<data dir>/app.sqlite" (creating the folders and the file), sets the pragmas and runs the migrations.
Result<Connection> open_app_database();

// The same on a given file; used by open_app_database and by tests.
Result<Connection> open_app_database_at(const std::filesystem::path& file);
// The same with other migrations than the program's; for tests.
Result<Connection> open_app_database_at(const std::filesystem::path& file, const MigrationRunner& migrations);

// Moves what the write-ahead log holds into the database file and flushes both, when no reader is in the way. The
// first start creates the file without flushing it; the start-up runs this once the first frame is on screen.
Result<void> checkpoint_app_database(Connection& db);
// The same, then the write-ahead log is cut to nothing, so what was just deleted lives on in neither file (deleted
// content is overwritten in the database file as it is freed). Busy when a reader is in the way.
Result<void> truncate_app_database_log(Connection& db);

} // namespace vh::app
