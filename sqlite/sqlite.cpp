/*
 * Wraps SQLite handles in move-only owners and turns its return codes into Result values. A
 * Connection opens the database and produces Statements and Transactions; a Statement is bound,
 * stepped and read, then finalized by its destructor, while a Transaction sends its BEGIN, COMMIT
 * and ROLLBACK through execute_batch on the Connection it points to. Most failures pass through
 * sqlite_error, which reads the connection's last error and so has to run before another call
 * replaces it.
 */
#include "sqlite/sqlite.h"

#include <cerrno>
#include <fcntl.h>
#include <fmt/format.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vh::app {

Error sqlite_error(sqlite3* db, int rc)
{
    std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    int code = db ? sqlite3_extended_errcode(db) : rc;
    // The low byte of an extended code is its primary code: SQLITE_IOERR_READ is 266 (0x10a) and
    // its low byte is 10, SQLITE_IOERR. Comparing low bytes lets a primary rc match its extended
    // form.
    if ((code & 0xff) != (rc & 0xff)) // the connection may hold an older error than this call's
    {
        message = sqlite3_errstr(rc);
        code = rc;
    }
    return Error(std::move(message), ErrorKind::Database, code);
}

// ---- Statement -------------------------------------------------------------------------------------------------

Statement::Statement(Statement&& other) noexcept : m_db(other.m_db), m_stmt(other.m_stmt)
{
    // Leaves the source with null, which sqlite3_finalize ignores, so the handle is finalized
    // once.
    other.m_stmt = nullptr;
}

Statement& Statement::operator=(Statement&& other) noexcept
{
    // Without this test a self-move would finalize the very statement it keeps.
    if (this != &other) {
        sqlite3_finalize(m_stmt);
        m_db = other.m_db;
        m_stmt = other.m_stmt;
        other.m_stmt = nullptr;
    }
    return *this;
}

Statement::~Statement()
{
    sqlite3_finalize(m_stmt);
}

// Shared end of the bind methods; the index goes into the error context. SQLite refuses to bind a
// statement that has been stepped and not reset, so call reset() before binding new values.
Result<void> Statement::check_bind(int rc, int index)
{
    if (rc != SQLITE_OK)
        return std::move(sqlite_error(m_db, rc)).with_context(fmt::format("bind parameter {}", index));
    return ok();
}

Result<void> Statement::bind_text(int index, std::string_view text)
{
    return check_bind(sqlite3_bind_text64(m_stmt, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8),
                      index);
}

Result<void> Statement::bind_blob(int index, std::span<const uint8_t> bytes)
{
    // A zero-length blob must still be a blob, not NULL: SQLite takes a null pointer as NULL.
    static const uint8_t empty = 0;
    const void* data = bytes.empty() ? &empty : bytes.data();
    return check_bind(sqlite3_bind_blob64(m_stmt, index, data, bytes.size(), SQLITE_TRANSIENT), index);
}

Result<void> Statement::bind_int(int index, int64_t value)
{
    return check_bind(sqlite3_bind_int64(m_stmt, index, value), index);
}

Result<void> Statement::bind_null(int index)
{
    return check_bind(sqlite3_bind_null(m_stmt, index), index);
}

Result<bool> Statement::step()
{
    int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // Taken before the reset, while the connection still describes this failure. The reset then
    // makes the statement ready to be bound and run again.
    Error error = sqlite_error(m_db, rc);
    sqlite3_reset(m_stmt);
    return error;
}

Result<void> Statement::run()
{
    for (;;) {
        // Rows, if there are any, are stepped over unread.
        auto row = step();
        if (!row)
            return std::move(row).error();
        if (!*row)
            return ok();
    }
}

void Statement::reset()
{
    // The return code is dropped because it only repeats a failure that step() has already
    // reported.
    sqlite3_reset(m_stmt);
}

int Statement::column_count() const
{
    return sqlite3_column_count(m_stmt);
}

ColumnType Statement::column_type(int index) const
{
    switch (sqlite3_column_type(m_stmt, index)) {
    case SQLITE_INTEGER: return ColumnType::Integer;
    case SQLITE_FLOAT: return ColumnType::Float;
    case SQLITE_TEXT: return ColumnType::Text;
    case SQLITE_BLOB: return ColumnType::Blob;
    default: return ColumnType::Null;
    }
}

int64_t Statement::column_int(int index) const
{
    return sqlite3_column_int64(m_stmt, index);
}

double Statement::column_double(int index) const
{
    return sqlite3_column_double(m_stmt, index);
}

std::string Statement::column_text(int index) const
{
    const auto* text = sqlite3_column_text(m_stmt, index);
    // Asked for after the text, since sqlite3_column_text may convert the value and change its
    // length. Using the byte count keeps embedded NULs.
    int size = sqlite3_column_bytes(m_stmt, index);
    if (!text)
        return {};
    return std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(size));
}

std::optional<std::string> Statement::column_optional_text(int index) const
{
    // The type is tested before the text is read, because a conversion can make a later type query
    // meaningless.
    if (column_is_null(index))
        return std::nullopt;
    return column_text(index);
}

std::vector<uint8_t> Statement::column_blob(int index) const
{
    const auto* data = static_cast<const uint8_t*>(sqlite3_column_blob(m_stmt, index));
    int size = sqlite3_column_bytes(m_stmt, index);
    // SQLite returns a null pointer for a zero-length blob as well as for NULL; column_type()
    // tells the two apart.
    if (!data || size <= 0)
        return {};
    return std::vector<uint8_t>(data, data + size);
}

// ---- Transaction -----------------------------------------------------------------------------------------------

Transaction::Transaction(Transaction&& other) noexcept : m_connection(other.m_connection), m_open(other.m_open)
{
    // The moved-from object must not roll back the transaction its successor now holds.
    other.m_open = false;
}

Transaction::~Transaction()
{
    if (m_open)
        (void)rollback();
}

Result<void> Transaction::commit()
{
    check(m_open, "commit on a finished transaction");
    auto r = m_connection->execute_batch("COMMIT");
    if (!r) {
        // A failed COMMIT (e.g. SQLITE_BUSY) may leave the transaction open; roll it back so the connection is usable.
        (void)rollback();
        return std::move(r).error().with_context("commit transaction");
    }
    m_open = false;
    return ok();
}

Result<void> Transaction::rollback()
{
    if (!m_open)
        return ok();
    // Cleared before ROLLBACK is tried, so the destructor does not try again even if it fails.
    m_open = false;
    if (!m_connection->in_transaction()) // SQLite already rolled back after an error such as SQLITE_FULL
        return ok();
    return m_connection->execute_batch("ROLLBACK");
}

// ---- Connection ------------------------------------------------------------------------------------------------

namespace {

// Takes group and other access away from an existing file; a missing one is fine.
Result<void> tighten_file(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT)
            return ok();
        return errno_error("stat " + path, errno);
    }
    // Mask 077 covers the group and other bits; a file with none of them set, or anything but a
    // regular file, is left as it is.
    if (!S_ISREG(st.st_mode) || (st.st_mode & 077) == 0)
        return ok();
    // Keeps at most the owner's read and write bits: 0644 becomes 0600, and 0444 becomes 0400
    // rather than gaining write access.
    if (::chmod(path.c_str(), st.st_mode & 0600) != 0)
        return errno_error("make " + path + " private", errno);
    return ok();
}

// Creates the database file owner-only before SQLite opens it, or tightens it and its companions.
Result<void> make_private_database_file(const std::filesystem::path& path, bool create)
{
    if (create) {
        // The mode applies only if this call creates the file; one that already exists is narrowed
        // by the loop below.
        int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd >= 0)
            ::close(fd);
        // Anything else (a folder in the way, a read-only place) is for SQLite to report.
    }
    for (const char* suffix : { "", "-wal", "-shm" }) {
        auto tightened = tighten_file(path.string() + suffix);
        if (!tightened)
            return tightened;
    }
    return ok();
}

} // namespace

Result<Connection> Connection::open(const std::filesystem::path& path, OpenOptions options)
{
    // Runs before SQLite opens the file, so the mode is already narrow when SQLite copies it to
    // the companion files. A read-only open neither creates nor changes files.
    if (options.private_file && !options.read_only) {
        auto made = make_private_database_file(path, options.create);
        if (!made)
            return std::move(made).error();
    }
    int flags = SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
    if (options.read_only)
        flags |= SQLITE_OPEN_READONLY;
    else
        flags |= SQLITE_OPEN_READWRITE | (options.create ? SQLITE_OPEN_CREATE : 0);
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        // A failed open can still return a handle that holds the message, so read the error first
        // and then close; closing null does nothing.
        Error error = sqlite_error(db, rc);
        sqlite3_close_v2(db);
        return std::move(error).with_context("open " + path.string());
    }
    sqlite3_extended_result_codes(db, 1);
    return Connection(db);
}

Result<Connection> Connection::open_in_memory()
{
    // Default options leave private_file off, so no file of this name is created on disk.
    return open(":memory:");
}

Connection::Connection(Connection&& other) noexcept : m_db(other.m_db)
{
    other.m_db = nullptr;
}

Connection& Connection::operator=(Connection&& other) noexcept
{
    if (this != &other) {
        sqlite3_close_v2(m_db);
        m_db = other.m_db;
        other.m_db = nullptr;
    }
    return *this;
}

Connection::~Connection()
{
    // With statements still unfinalized, sqlite3_close_v2 delays freeing the handle, so a
    // Statement destroyed after its Connection can still finalize.
    sqlite3_close_v2(m_db);
}

// Stops at the first statement that fails. Outside a transaction, the statements before it keep
// their effect.
Result<void> Connection::execute_batch(std::string_view sql)
{
    // sqlite3_exec needs a terminating NUL, which a string_view does not promise.
    std::string text(sql);
    char* message = nullptr;
    int rc = sqlite3_exec(m_db, text.c_str(), nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
        std::string what = message ? message : sqlite3_errstr(rc);
        sqlite3_free(message);
        return fail(std::move(what), ErrorKind::Database, sqlite3_extended_errcode(m_db));
    }
    return ok();
}

Result<Statement> Connection::prepare(std::string_view sql)
{
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    int rc = sqlite3_prepare_v2(m_db, sql.data(), static_cast<int>(sql.size()), &stmt, &tail);
    if (rc != SQLITE_OK)
        return sqlite_error(m_db, rc);
    // SQLite reports success with a null statement for text holding only white space or comments.
    if (!stmt)
        return fail("empty SQL statement", ErrorKind::InvalidInput);
    // A second statement after the first would be silently dropped; scripts go through execute_batch.
    for (const char* p = tail; p && p < sql.data() + sql.size(); ++p) {
        if (*p != ' ' && *p != '\t' && *p != '\n' && *p != '\r' && *p != ';') {
            // No Statement owns the handle yet, so it has to be finalized by hand.
            sqlite3_finalize(stmt);
            return fail("prepare takes one SQL statement", ErrorKind::InvalidInput);
        }
    }
    return Statement(m_db, stmt);
}

Result<Transaction> Connection::transaction()
{
    // IMMEDIATE takes the write lock now, so a busy database shows here and not at the first
    // write. SQLite does not nest BEGIN: a second call while one is open fails.
    auto r = execute_batch("BEGIN IMMEDIATE");
    if (!r)
        return std::move(r).error().with_context("begin transaction");
    // The Transaction keeps a pointer to this object, so the Connection must not be moved or
    // destroyed before it ends.
    return Transaction(*this);
}

int64_t Connection::changes() const
{
    return sqlite3_changes64(m_db);
}

int64_t Connection::last_insert_rowid() const
{
    return sqlite3_last_insert_rowid(m_db);
}

bool Connection::in_transaction() const
{
    // Autocommit is off between BEGIN and its end, so this also sees transactions started through
    // execute_batch.
    return sqlite3_get_autocommit(m_db) == 0;
}

} // namespace vh::app
