/*
 * Wraps SQLite's C interface so that failed calls surface as DatabaseError and destructors release
 * the handles. A statement is prepared on a connection, bound, stepped until it answers false, and
 * reset before it runs again. It keeps a reference to its connection, whose last error supplies
 * the message, so the connection has to outlive it.
 */
#include "library/SqliteConnection.h"

#include <QFile>

#include <sqlite3.h>

namespace varnel {

SqliteConnection::SqliteConnection(const QString& path)
{
    // NOMUTEX turns off SQLite's own locking of the connection, so two threads must never use it
    // at the same time.
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    const int status = sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, flags, nullptr);
    if (status != SQLITE_OK) {
        // SQLite usually gives a handle even when opening fails. It holds the detailed message,
        // which is copied before the close, and it has to be closed here because a constructor
        // that throws gets no destructor call.
        const QString message = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString::fromUtf8(sqlite3_errstr(status));
        sqlite3_close(m_db);
        m_db = nullptr;
        throw DatabaseError(message);
    }
    sqlite3_extended_result_codes(m_db, 1);
    // A lock held by another connection is waited on for up to 5000 ms before the call fails as
    // busy.
    sqlite3_busy_timeout(m_db, 5000);
}

SqliteConnection::~SqliteConnection()
{
    // Statements have to be finalized before this: sqlite3_close leaves the connection open while
    // one remains.
    sqlite3_close(m_db);
}

void SqliteConnection::fail(const char* what) const
{
    throw DatabaseError(QStringLiteral("%1 (%2)").arg(QString::fromUtf8(sqlite3_errmsg(m_db)), QLatin1String(what)));
}

void SqliteConnection::execute(const char* sql)
{
    char* message = nullptr;
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        // The message was allocated by sqlite3_exec, so its text is copied before it is freed and
        // the exception leaves.
        const QString text = QString::fromUtf8(message ? message : sqlite3_errmsg(m_db));
        sqlite3_free(message);
        throw DatabaseError(text);
    }
}

int SqliteConnection::changes() const
{
    return sqlite3_changes(m_db);
}

SqliteStatement::SqliteStatement(SqliteConnection& connection, const char* sql) : m_connection(connection)
{
    if (sqlite3_prepare_v2(connection.handle(), sql, -1, &m_statement, nullptr) != SQLITE_OK)
        connection.fail("prepare");
}

SqliteStatement::~SqliteStatement()
{
    sqlite3_finalize(m_statement);
}

void SqliteStatement::bind(int index, const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    // SQLITE_TRANSIENT makes SQLite take its own copy, as `utf8` is gone once this method returns.
    if (sqlite3_bind_text(m_statement, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT) != SQLITE_OK)
        m_connection.fail("bind");
}

void SqliteStatement::bind(int index, double value)
{
    if (sqlite3_bind_double(m_statement, index, value) != SQLITE_OK)
        m_connection.fail("bind");
}

void SqliteStatement::bind(int index, qint64 value)
{
    if (sqlite3_bind_int64(m_statement, index, value) != SQLITE_OK)
        m_connection.fail("bind");
}

bool SqliteStatement::step()
{
    const int status = sqlite3_step(m_statement);
    if (status == SQLITE_ROW)
        return true;
    if (status == SQLITE_DONE)
        return false;
    m_connection.fail("step");
}

void SqliteStatement::reset()
{
    sqlite3_reset(m_statement);
    // sqlite3_reset keeps the bound values; clearing them makes a parameter that isn't bound again
    // NULL instead of the last run's value.
    sqlite3_clear_bindings(m_statement);
}

bool SqliteStatement::isNull(int column) const
{
    return sqlite3_column_type(m_statement, column) == SQLITE_NULL;
}

void SqliteStatement::requireValue(int column) const
{
    if (isNull(column)) {
        throw DatabaseError(QStringLiteral("The stored row can't be read: column %1 is NULL.")
                                .arg(QString::fromUtf8(sqlite3_column_name(m_statement, column))));
    }
}

QString SqliteStatement::text(int column) const
{
    const auto [data, size] = utf8(column);
    return QString::fromUtf8(data, size);
}

std::pair<const char*, int> SqliteStatement::utf8(int column) const
{
    // sqlite3_column_text gives a null pointer exactly for NULL (or out of memory).
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column));
    if (!data) {
        // Throws for a stored NULL; if it returns, the null pointer came from a failed allocation
        // and the connection's error is reported.
        requireValue(column);
        m_connection.fail("text");
    }
    return {data, sqlite3_column_bytes(m_statement, column)};
}

double SqliteStatement::real(int column) const
{
    // SQLite would convert NULL to 0.0, which couldn't be told from a stored zero.
    requireValue(column);
    return sqlite3_column_double(m_statement, column);
}

qint64 SqliteStatement::integer(int column) const
{
    requireValue(column);
    return sqlite3_column_int64(m_statement, column);
}

} // namespace varnel
