#include "platform/UserDefaults.h"

#include "platform/AppPaths.h"
#include "platform/AtomicFile.h"
#include "platform/ReferenceDate.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

namespace varnel {

UserDefaults::UserDefaults(QString filePath, QObject* parent)
    : QObject(parent)
    , m_filePath(std::move(filePath))
{
    QMutexLocker lock(&m_mutex);
    loadLocked();
}

UserDefaults& UserDefaults::shared()
{
    static UserDefaults* instance = new UserDefaults(AppPaths::config() + QLatin1Char('/') + QLatin1String(kFileName));
    return *instance;
}

void UserDefaults::loadLocked()
{
    m_values = {};
    m_fileUnreadable = false;
    QFile file(m_filePath);
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly)) {
        m_fileUnreadable = true;
        return;
    }
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        m_fileUnreadable = true;
        return;
    }
    m_values = document.object();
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
    {
        QMutexLocker lock(&m_mutex);
        if (!m_values.contains(key))
            return;
        m_values.remove(key);
        persistLocked();
    }
    emit valueChanged(key);
}

void UserDefaults::store(const QString& key, const QJsonValue& value)
{
    if (value.isUndefined()) {
        remove(key);
        return;
    }
    {
        QMutexLocker lock(&m_mutex);
        if (m_values.value(key) == value && m_values.contains(key))
            return;
        m_values.insert(key, value);
        persistLocked();
    }
    emit valueChanged(key);
}

bool UserDefaults::persistLocked()
{
    if (m_fileUnreadable) {
        // Keep what we could not read: it may be a newer format or a half-restored backup.
        const QString aside = m_filePath + QStringLiteral(".unreadable.") + QString::number(QDateTime::currentSecsSinceEpoch());
        if (QFile::exists(m_filePath) && !QFile::copy(m_filePath, aside)) {
            m_lastError = QStringLiteral("Couldn't keep the unreadable settings file aside; settings are not saved.");
            return false;
        }
        m_fileUnreadable = false;
    }
    const QByteArray bytes = QJsonDocument(m_values).toJson(QJsonDocument::Indented);
    QString error;
    if (!AtomicFile::write(m_filePath, bytes, &error)) {
        m_lastError = error;
        return false;
    }
    m_lastError.clear();
    return true;
}

} // namespace varnel
