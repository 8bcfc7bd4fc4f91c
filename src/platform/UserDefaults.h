#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace varnel {

// The player's settings: typed values under `varnel…` keys, kept in one JSON file
// ("defaults.json" in the config folder) that is rewritten atomically on every change.
//
// Several processes share the file (the window and a `-prepare` or `-editor-run` beside it).
// A change re-reads the file under an flock on "defaults.json.lock" beside it, which every
// writer takes, and writes the file as it is now with only the keys this process set or
// removed put in; the other keys keep what another process wrote, and this process reads
// them from then on. A set is compared with the file as it is under the lock, so a value another
// process changed in between is written again even when it equals this process's copy. A key
// whose write failed is put in again at the next change.
//
// Dates are stored as seconds since 1 January 2001, data as base64 text, JSON values as
// they are. A file that can't be read or parsed reads as empty and is copied aside
// ("defaults.json.unreadable.<time>") before the first write replaces it.
//
// Reads and writes are safe from any thread; valueChanged is emitted on the writing thread,
// so views connect from the main thread and write from it too.
class UserDefaults : public QObject {
    Q_OBJECT
public:
    explicit UserDefaults(QString filePath, QObject* parent = nullptr);

    // The application's instance, on AppPaths::config()/defaults.json. Main thread creates it.
    static UserDefaults& shared();
    static constexpr const char* kFileName = "defaults.json";

    QString filePath() const { return m_filePath; }
    // The message of the last failed write (empty when the last write worked).
    QString lastError() const;

    bool contains(const QString& key) const;
    void remove(const QString& key);

    bool boolValue(const QString& key, bool fallback = false) const;
    qint64 integer(const QString& key, qint64 fallback = 0) const;
    double doubleValue(const QString& key, double fallback = 0.0) const;
    QString string(const QString& key, const QString& fallback = {}) const;
    std::optional<QDateTime> date(const QString& key) const;
    QByteArray data(const QString& key) const;
    QStringList stringList(const QString& key) const;
    QJsonValue json(const QString& key) const; // Undefined when absent

    void setBool(const QString& key, bool value);
    void setInteger(const QString& key, qint64 value);
    void setDouble(const QString& key, double value);
    void setString(const QString& key, const QString& value);
    void setDate(const QString& key, const QDateTime& value);
    void setData(const QString& key, const QByteArray& value);
    void setStringList(const QString& key, const QStringList& value);
    void setJson(const QString& key, const QJsonValue& value);

    // Replaces `key` by `change` of its value in the file as it is now (Undefined when absent;
    // an Undefined result removes the key), under the file lock: a read-modify-write that
    // keeps what another process wrote to the same key in between. `change` must not call
    // back into this object.
    void update(const QString& key, const std::function<QJsonValue(const QJsonValue& current)>& change);

    // Re-reads the file (another process may have changed it). Emits nothing.
    void reload();

signals:
    void valueChanged(const QString& key);

private:
    void store(const QString& key, const QJsonValue& value);
    bool persistLocked(const QJsonObject& values, bool fileUnreadable);
    void loadLocked();

    const QString m_filePath;
    mutable QMutex m_mutex;
    QJsonObject m_values;
    // Keys changed here whose last write failed: put into the file at the next write.
    QSet<QString> m_unsavedKeys;
    QString m_lastError;
};

} // namespace varnel
