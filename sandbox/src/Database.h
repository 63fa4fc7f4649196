#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <stdexcept>

struct sqlite3;
struct sqlite3_stmt;

namespace sandbox {

/// Failure of the store; the services answer it as a 500 without leaking SQL.
class DatabaseError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

/// One prepared, parameterised statement. Values are only ever bound, never spliced into SQL.
class Statement
{
public:
    Statement(sqlite3* db, const char* sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& bind(int index, const QString& value);
    Statement& bind(int index, std::int64_t value);
    Statement& bind(int index, int value) { return bind(index, std::int64_t(value)); }
    Statement& bind(int index, double value);
    Statement& bindNull(int index);
    Statement& bind(int index, std::optional<double> value)
    {
        return value ? bind(index, *value) : bindNull(index);
    }

    /// Advances to the next row; false when done. Throws on error.
    bool step();
    /// Runs a statement that returns no rows.
    void exec();

    QString text(int column) const;
    std::int64_t integer(int column) const;
    double real(int column) const;
    bool isNull(int column) const;

private:
    sqlite3* m_db;
    sqlite3_stmt* m_stmt = nullptr;
};

/// An open SQLite database (file or ":memory:"), in WAL mode for files.
class Database
{
public:
    explicit Database(const QString& path);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    /// Runs literal SQL without parameters (schema, pragmas).
    void execScript(const char* sql);
    Statement prepare(const char* sql) { return Statement(m_db, sql); }
    std::int64_t lastInsertId() const;
    int changes() const;

    /// Runs @p fn inside one transaction; rolls back when it throws.
    template <typename Fn> void transaction(Fn&& fn)
    {
        execScript("BEGIN IMMEDIATE");
        try {
            fn();
            execScript("COMMIT");
        } catch (...) {
            // A transaction left open (a COMMIT that met a busy store) would make every later
            // BEGIN fail.
            if (inTransaction())
                execScript("ROLLBACK");
            throw;
        }
    }
    /// Whether a transaction is open on this connection.
    bool inTransaction() const;

private:
    sqlite3* m_db = nullptr;
};

} // namespace sandbox
