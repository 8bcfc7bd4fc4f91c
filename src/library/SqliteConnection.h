#pragma once

#include <QString>

#include <exception>
#include <utility>

struct sqlite3;
struct sqlite3_stmt;

namespace varnel {

// A failure of the database layer: an SQLite error, or a row that can't be decoded.
class DatabaseError : public std::exception {
public:
    explicit DatabaseError(QString message) : m_message(std::move(message)), m_utf8(m_message.toUtf8()) {}
    const QString& message() const { return m_message; }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

class SqliteConnection;

// One prepared statement. Bind indexes count from 1, column indexes from 0. Used only on the
// thread that owns its connection.
class SqliteStatement {
public:
    SqliteStatement(SqliteConnection& connection, const char* sql);
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    void bind(int index, const QString& text);
    void bind(int index, double value);
    void bind(int index, qint64 value);
    // Runs one step: true while a row is ready, false when done. Throws on errors.
    bool step();
    // Clears the bindings' use so the statement can run again.
    void reset();

    bool isNull(int column) const;
    // Text of a column; throws DatabaseError when it is NULL (every column of ours is NOT NULL).
    QString text(int column) const;
    double real(int column) const;
    qint64 integer(int column) const;
    // The column's raw UTF-8 bytes (valid until the next step).
    std::pair<const char*, int> utf8(int column) const;

private:
    void requireValue(int column) const;

    SqliteConnection& m_connection;
    sqlite3_stmt* m_statement = nullptr;
};

// An open SQLite file. Not thread-safe: DatabaseQueue keeps it on its own thread.
class SqliteConnection {
public:
    // Opens or creates the file; throws DatabaseError.
    explicit SqliteConnection(const QString& path);
    ~SqliteConnection();
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;

    // Runs statements without results; throws DatabaseError.
    void execute(const char* sql);
    // Number of rows changed by the last statement.
    int changes() const;

    sqlite3* handle() const { return m_db; }
    [[noreturn]] void fail(const char* what) const;

private:
    sqlite3* m_db = nullptr;
};

} // namespace varnel
