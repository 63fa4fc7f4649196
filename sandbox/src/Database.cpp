/*
 * Wraps a SQLite connection and its prepared statements in objects that release them on
 * destruction and turn SQLite errors into DatabaseError. A statement is prepared on construction,
 * bound, stepped, and read column by column while it is on a row. Parameters count from 1, columns
 * from 0.
 */
#include "Database.h"

#include <sqlite3.h>

namespace sandbox {

namespace {

// Must run right after the failing call, because the next call on the connection may replace the
// message.
[[noreturn]] void fail(sqlite3* db, const char* what)
{
    throw DatabaseError(std::string(what) + ": " + (db ? sqlite3_errmsg(db) : "no database"));
}

} // namespace

Statement::Statement(sqlite3* db, const char* sql)
    : m_db(db)
{
    if (sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr) != SQLITE_OK)
        fail(db, "prepare");
}

Statement::~Statement() { sqlite3_finalize(m_stmt); }

Statement& Statement::bind(int index, const QString& value)
{
    // The UTF-8 copy dies when this method returns, so SQLITE_TRANSIENT is needed to make SQLite
    // take its own.
    const QByteArray utf8 = value.toUtf8();
    if (sqlite3_bind_text(m_stmt, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT)
        != SQLITE_OK)
        fail(m_db, "bind");
    return *this;
}

Statement& Statement::bind(int index, std::int64_t value)
{
    if (sqlite3_bind_int64(m_stmt, index, sqlite3_int64(value)) != SQLITE_OK)
        fail(m_db, "bind");
    return *this;
}

Statement& Statement::bind(int index, double value)
{
    if (sqlite3_bind_double(m_stmt, index, value) != SQLITE_OK)
        fail(m_db, "bind");
    return *this;
}

Statement& Statement::bindNull(int index)
{
    if (sqlite3_bind_null(m_stmt, index) != SQLITE_OK)
        fail(m_db, "bind");
    return *this;
}

bool Statement::step()
{
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    fail(m_db, "step");
}

void Statement::exec()
{
    // Runs to the end and discards any rows.
    while (step()) { }
}

QString Statement::text(int column) const
{
    // Text is fetched before its length, because fetching may convert the value and change the
    // byte count.
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
    const int n = sqlite3_column_bytes(m_stmt, column);
    return p ? QString::fromUtf8(p, n) : QString();
}

std::int64_t Statement::integer(int column) const { return sqlite3_column_int64(m_stmt, column); }

double Statement::real(int column) const { return sqlite3_column_double(m_stmt, column); }

bool Statement::isNull(int column) const
{
    // Ask before reading the column: a type conversion leaves the reported type undefined.
    return sqlite3_column_type(m_stmt, column) == SQLITE_NULL;
}

Database::Database(const QString& path)
{
    const QByteArray p = path.toUtf8();
    if (sqlite3_open_v2(p.constData(), &m_db,
            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr)
        != SQLITE_OK) {
        std::string msg = m_db ? sqlite3_errmsg(m_db) : "out of memory";
        // SQLite usually hands back a handle even when opening fails, so it must be closed, after
        // its message is copied.
        sqlite3_close(m_db);
        m_db = nullptr;
        throw DatabaseError("open " + path.toStdString() + ": " + msg);
    }
    sqlite3_busy_timeout(m_db, 2000);
    execScript("PRAGMA foreign_keys = ON");
    if (path != QLatin1String(":memory:"))
        execScript("PRAGMA journal_mode = WAL");
}

// Statements must be destroyed first, or SQLite refuses to close.
Database::~Database() { sqlite3_close(m_db); }

void Database::execScript(const char* sql)
{
    char* err = nullptr;
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        std::string msg = err ? err : "unknown";
        sqlite3_free(err);
        throw DatabaseError("exec: " + msg);
    }
}

std::int64_t Database::lastInsertId() const { return sqlite3_last_insert_rowid(m_db); }

int Database::changes() const { return sqlite3_changes(m_db); }

// Autocommit is off between BEGIN and COMMIT or ROLLBACK.
bool Database::inTransaction() const { return sqlite3_get_autocommit(m_db) == 0; }

} // namespace sandbox
