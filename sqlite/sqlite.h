// The program's one SQLite layer: a connection, prepared statements with positional binding, and transactions that
// roll back unless committed. Errors carry SQLite's extended result code as their native code. A Connection is not
// thread-safe; the application's connection lives behind AppDatabase's mutex.
#pragma once

#include "base/result.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace vh::app {

enum class ColumnType : uint8_t { Integer, Float, Text, Blob, Null };

class Statement {
public:
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement();

    // Parameters are 1-based, as in SQL's "?1". Text and blobs are copied, so the arguments need not outlive the call.
    Result<void> bind_text(int index, std::string_view text);
    Result<void> bind_blob(int index, std::span<const uint8_t> bytes);
    Result<void> bind_int(int index, int64_t value);
    Result<void> bind_null(int index);

    // One step: true when a row is ready to read, false when the statement has finished.
    Result<bool> step();
    // Steps until the statement finishes (for statements that return no rows).
    Result<void> run();
    // Makes the statement ready to run again; bindings stay.
    void reset();

    // Columns of the current row, 0-based. A NULL reads as empty text / no bytes / 0.
    int column_count() const;
    ColumnType column_type(int index) const;
    bool column_is_null(int index) const { return column_type(index) == ColumnType::Null; }
    int64_t column_int(int index) const;
    double column_double(int index) const;
    std::string column_text(int index) const;
    std::optional<std::string> column_optional_text(int index) const;
    std::vector<uint8_t> column_blob(int index) const;

private:
    friend class Connection;
    Statement(sqlite3* db, sqlite3_stmt* stmt) : m_db(db), m_stmt(stmt) {}

    Result<void> check_bind(int rc, int index);

    sqlite3* m_db { nullptr };
    sqlite3_stmt* m_stmt { nullptr };
};

class Connection;

// Begun with Connection::transaction(); rolls back in its destructor unless commit() succeeded.
class [[nodiscard]] Transaction {
public:
    Transaction(Transaction&& other) noexcept;
    Transaction& operator=(Transaction&&) = delete;
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    ~Transaction();

    Result<void> commit();
    Result<void> rollback();

private:
    friend class Connection;
    explicit Transaction(Connection& connection) : m_connection(&connection) {}

    Connection* m_connection;
    bool m_open { true };
};

struct OpenOptions {
    bool create { true };        // create the file when missing
    bool read_only { false };    // open read-only (create is ignored)
    // Owner-only (0600) file, also when it already existed wider; SQLite gives the -wal and -shm files the mode of
    // the database file, and any left from before are tightened too. Off: SQLite's default (0644 less the umask).
    bool private_file { false };
};

class Connection {
public:
    // Opens with SQLite's own mutex off (the program serialises access) and URI file names allowed. Errors read
    // "open <path>: <sqlite message>".
    static Result<Connection> open(const std::filesystem::path& path, OpenOptions options = {});
    // A private in-memory database, for tests.
    static Result<Connection> open_in_memory();

    Connection(Connection&& other) noexcept;
    Connection& operator=(Connection&& other) noexcept;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection();

    // Runs one or more statements separated by semicolons; for schema scripts and pragmas. Never pass outside
    // input here: values go through prepare() and bind_*.
    Result<void> execute_batch(std::string_view sql);
    // One statement; text after it (other than white space and semicolons) is an error.
    Result<Statement> prepare(std::string_view sql);
    Result<Transaction> transaction(); // BEGIN IMMEDIATE

    // Rows changed by the last INSERT, UPDATE or DELETE.
    int64_t changes() const;
    int64_t last_insert_rowid() const;
    bool in_transaction() const;

    sqlite3* handle() const { return m_db; }

private:
    explicit Connection(sqlite3* db) : m_db(db) {}

    sqlite3* m_db { nullptr };
};

// An error of a failed SQLite call: the connection's message, kind Database, the extended result code.
Error sqlite_error(sqlite3* db, int rc);

} // namespace vh::app
