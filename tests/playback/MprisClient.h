#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>
#include <QVariant>
#include <QVariantMap>

namespace varnel::test {

// A D-Bus client on a connection of its own, calling an MPRIS service in this process while
// the event loop runs (so the service can answer).
class MprisClient {
public:
    explicit MprisClient(QString serviceName);
    ~MprisClient();

    bool isConnected() const { return m_connection.isConnected(); }
    QDBusConnection& connection() { return m_connection; }

    QDBusMessage call(const QString& interface, const QString& method, const QVariantList& args = {});
    QVariant property(const QString& interface, const QString& name);
    QVariant playerProperty(const QString& name) { return property(kPlayer, name); }
    QVariantMap metadata();

    static constexpr const char* kPlayer = "org.mpris.MediaPlayer2.Player";

private:
    QString m_serviceName;
    QString m_connectionName;
    QDBusConnection m_connection;
};

} // namespace varnel::test
