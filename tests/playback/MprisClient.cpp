/*
 * Sends D-Bus calls and waits for the answers by running the event loop, so that a service living
 * in the same thread can reply. Property reads go through call(), and metadata() unpacks the map
 * on top of that.
 */
#include "MprisClient.h"

#include "platform/MprisService.h"

#include <QDBusArgument>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QTest>
#include <QUuid>

namespace varnel::test {

// The random name keeps this connection apart from others in the process, as connections are
// looked up by name.
MprisClient::MprisClient(QString serviceName)
    : m_serviceName(std::move(serviceName))
    , m_connectionName(QStringLiteral("mpris-client-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
    , m_connection(QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_connectionName))
{
}

MprisClient::~MprisClient()
{
    QDBusConnection::disconnectFromBus(m_connectionName);
}

QDBusMessage MprisClient::call(const QString& interface, const QString& method, const QVariantList& args)
{
    QDBusMessage message = QDBusMessage::createMethodCall(m_serviceName, MprisService::kObjectPath, interface, method);
    message.setArguments(args);
    QDBusPendingCallWatcher watcher(m_connection.asyncCall(message));
    // A blocking call would stop the loop the service needs. After five seconds the caller gets an
    // error message.
    if (!QTest::qWaitFor([&] { return watcher.isFinished(); }, 5000))
        return QDBusMessage::createError(QStringLiteral("org.test.Timeout"), QStringLiteral("no answer"));
    return watcher.reply();
}

QVariant MprisClient::property(const QString& interface, const QString& name)
{
    const QDBusMessage reply = call(QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"), {interface, name});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return reply.arguments().first().value<QDBusVariant>().variant();
}

QVariantMap MprisClient::metadata()
{
    QVariantMap map;
    const QVariant value = playerProperty(QStringLiteral("Metadata"));
    // A nested map arrives still packed as a QDBusArgument; anything else leaves the result empty.
    if (value.canConvert<QDBusArgument>())
        value.value<QDBusArgument>() >> map;
    return map;
}

} // namespace varnel::test
