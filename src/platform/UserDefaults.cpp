/*
 * Keeps an in-memory copy of a JSON settings object and sends changes to the file through one
 * read-merge-write path. The typed getters go through json(), which copies one value out under the
 * mutex, so they see the last load or change and never touch the disk. The setters and remove()
 * convert their value and end in update(), which takes the mutex, then the file lock, re-reads the
 * file, overlays the keys still waiting to be saved and writes if needed. The private methods
 * ending in Locked expect the mutex to be held already.
 */
#include "platform/UserDefaults.h"

#include "platform/AppPaths.h"
#include "platform/AtomicFile.h"
#include "platform/ReferenceDate.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace varnel {
namespace {

constexpr QLatin1StringView kLockSuffix(".lock");

// The file's settings: empty when there is no file, nothing when it can't be read or parsed.
std::optional<QJsonObject> readSettings(const QString& path)
{
    // A missing file is a normal first run and must not look like a failure, since the nothing
    // result makes the next write copy the file aside. A file of zero bytes does fail to parse,
    // and so does valid JSON whose top level is an array.
    QFile file(path);
    if (!file.exists())
        return QJsonObject();
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

// Undefined removes the key.
void put(QJsonObject& values, const QString& key, const QJsonValue& value)
{
    if (value.isUndefined())
        values.remove(key);
    else
        values.insert(key, value);
}

// The exclusive flock that every writer of one settings file holds around its read, merge and
// write, on "<settings file>.lock". Each holder opens its own file description, so two
// instances in one process exclude each other too. When the lock file can't be made (a folder
// that can't be written), the write goes ahead and reports its own failure.
class SettingsFileLock {
public:
    explicit SettingsFileLock(const QString& settingsPath)
    {
        // O_CREAT makes the lock file but not its folder, so on a first run the folder has to
        // exist before the open.
        QDir().mkpath(QFileInfo(settingsPath).absolutePath());
        m_fd = ::open(QFile::encodeName(settingsPath + kLockSuffix).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW,
                      0600);
        // A signal can interrupt the wait for another holder, so only EINTR tries again; any other
        // error goes on without the lock.
        while (m_fd >= 0 && ::flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    // Closing the descriptor releases the flock. The lock file stays on disk: if it were removed,
    // one writer could hold the old file while another locks a new one of the same name.
    ~SettingsFileLock()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    SettingsFileLock(const SettingsFileLock&) = delete;
    SettingsFileLock& operator=(const SettingsFileLock&) = delete;

private:
    int m_fd = -1;
};

} // namespace

UserDefaults::UserDefaults(QString filePath, QObject* parent)
    : QObject(parent)
    , m_filePath(std::move(filePath))
{
    QMutexLocker lock(&m_mutex);
    loadLocked();
}

UserDefaults& UserDefaults::shared()
{
    // Never deleted, so code that runs while the process exits can still read settings.
    static UserDefaults* instance = new UserDefaults(AppPaths::config() + QLatin1Char('/') + QLatin1String(kFileName));
    return *instance;
}

void UserDefaults::loadLocked()
{
    // An unreadable file drops the values held so far, except the unsaved keys put back below. A
    // removal not yet saved is absent from m_values, so its value is Undefined and put() removes
    // the key again.
    QJsonObject values = readSettings(m_filePath).value_or(QJsonObject());
    for (const QString& key : std::as_const(m_unsavedKeys))
        put(values, key, m_values.value(key));
    m_values = values;
}

void UserDefaults::reload()
{
    QMutexLocker lock(&m_mutex);
    loadLocked();
}

QString UserDefaults::lastError() const
{
    QMutexLocker lock(&m_mutex);
    return m_lastError;
}

bool UserDefaults::contains(const QString& key) const
{
    QMutexLocker lock(&m_mutex);
    return m_values.contains(key);
}

bool UserDefaults::boolValue(const QString& key, bool fallback) const
{
    const QJsonValue value = json(key);
    if (value.isBool())
        return value.toBool();
    if (value.isDouble())
        return value.toDouble() != 0.0;
    return fallback;
}

qint64 UserDefaults::integer(const QString& key, qint64 fallback) const
{
    const QJsonValue value = json(key);
    // Whole numbers come back exactly, even beyond 2^53 where a double would round them. The
    // argument is used only when the number has a fraction: a stored 2.7 gives 2.
    if (value.isDouble())
        return value.toInteger(qint64(value.toDouble()));
    if (value.isBool())
        return value.toBool() ? 1 : 0;
    return fallback;
}

double UserDefaults::doubleValue(const QString& key, double fallback) const
{
    const QJsonValue value = json(key);
    if (value.isDouble())
        return value.toDouble();
    return fallback;
}

QString UserDefaults::string(const QString& key, const QString& fallback) const
{
    const QJsonValue value = json(key);
    return value.isString() ? value.toString() : fallback;
}

std::optional<QDateTime> UserDefaults::date(const QString& key) const
{
    const QJsonValue value = json(key);
    if (!value.isDouble())
        return std::nullopt;
    const QDateTime date = fromReferenceSeconds(value.toDouble());
    return date.isValid() ? std::optional<QDateTime>(date) : std::nullopt;
}

QByteArray UserDefaults::data(const QString& key) const
{
    const QJsonValue value = json(key);
    if (!value.isString())
        return {};
    return QByteArray::fromBase64(value.toString().toLatin1());
}

QStringList UserDefaults::stringList(const QString& key) const
{
    QStringList out;
    const QJsonValue value = json(key);
    if (!value.isArray())
        return out;
    for (const QJsonValue& item : value.toArray()) {
        // Items of another type are skipped, not turned into text: ["a", 1, "b"] gives "a" and
        // "b".
        if (item.isString())
            out.append(item.toString());
    }
    return out;
}

QJsonValue UserDefaults::json(const QString& key) const
{
    QMutexLocker lock(&m_mutex);
    return m_values.contains(key) ? m_values.value(key) : QJsonValue(QJsonValue::Undefined);
}

void UserDefaults::setBool(const QString& key, bool value) { store(key, value); }
void UserDefaults::setInteger(const QString& key, qint64 value) { store(key, value); }
void UserDefaults::setDouble(const QString& key, double value) { store(key, value); }
void UserDefaults::setString(const QString& key, const QString& value) { store(key, value); }
void UserDefaults::setDate(const QString& key, const QDateTime& value) { store(key, toReferenceSeconds(value)); }
void UserDefaults::setData(const QString& key, const QByteArray& value) { store(key, QString::fromLatin1(value.toBase64())); }
void UserDefaults::setStringList(const QString& key, const QStringList& value) { store(key, QJsonArray::fromStringList(value)); }
void UserDefaults::setJson(const QString& key, const QJsonValue& value) { store(key, value); }

void UserDefaults::remove(const QString& key)
{
    store(key, QJsonValue(QJsonValue::Undefined));
}

void UserDefaults::store(const QString& key, const QJsonValue& value)
{
    // Compared with the file under its lock, not with this process's copy: another process may
    // have changed the key since this one read it.
    update(key, [&value](const QJsonValue&) { return value; });
}

void UserDefaults::update(const QString& key, const std::function<QJsonValue(const QJsonValue& current)>& change)
{
    bool changedHere = false;
    {
        QMutexLocker lock(&m_mutex);
        const SettingsFileLock fileLock(m_filePath);
        const std::optional<QJsonObject> onDisk = readSettings(m_filePath);
        // A file that can't be read leaves this process's own view as the best there is.
        QJsonObject merged = onDisk.value_or(m_values);
        for (const QString& unsaved : std::as_const(m_unsavedKeys))
            put(merged, unsaved, m_values.value(unsaved));
        const QJsonValue next = change(merged.value(key));
        // Compares with this process's copy, while the write below compares with the file. With 1
        // held here and 2 in the file, setting 2 writes nothing but emits the signal; setting 1
        // writes the file and emits nothing.
        changedHere = m_values.value(key) != next;
        // Unsaved keys force a write even when the value matches, because they are already in
        // merged and would hide that the file lacks them.
        if (merged.value(key) != next || !m_unsavedKeys.isEmpty()) {
            put(merged, key, next);
            // Added before the write so that a failure leaves the key waiting. A success clears
            // the whole set, since merged held all of those keys.
            m_unsavedKeys.insert(key);
            if (persistLocked(merged, !onDisk))
                m_unsavedKeys.clear();
        }
        // Taken over even when the write failed, so this process goes on with the new value. Other
        // processes' changes to other keys arrive here too, without a signal.
        m_values = merged;
    }
    // Emitted after both locks are released: the mutex isn't recursive, so a directly connected
    // slot that reads a setting would otherwise deadlock.
    if (changedHere)
        emit valueChanged(key);
}

bool UserDefaults::persistLocked(const QJsonObject& values, bool fileUnreadable)
{
    if (fileUnreadable) {
        // Keep what we could not read: it may be a newer format or a half-restored backup.
        const QString aside = m_filePath + QStringLiteral(".unreadable.") + QString::number(QDateTime::currentSecsSinceEpoch());
        // If the copy fails, the write is given up and the original stays in place; the changed
        // key remains unsaved and is tried again at the next update.
        if (QFile::exists(m_filePath) && !QFile::copy(m_filePath, aside)) {
            m_lastError = QStringLiteral("Couldn't keep the unreadable settings file aside; settings are not saved.");
            return false;
        }
    }
    const QByteArray bytes = QJsonDocument(values).toJson(QJsonDocument::Indented);
    QString error;
    if (!AtomicFile::write(m_filePath, bytes, &error)) {
        m_lastError = error;
        return false;
    }
    m_lastError.clear();
    return true;
}

} // namespace varnel
