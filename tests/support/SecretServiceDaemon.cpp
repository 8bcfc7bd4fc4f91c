#include "support/SecretServiceDaemon.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <csignal>
#include <cstdlib>

#include <sys/prctl.h>

namespace {

// The Secret Service's secret: (session, parameters, value, content type).
struct DBusSecret {
    QDBusObjectPath session;
    QByteArray parameters;
    QByteArray value;
    QString contentType;
};

} // namespace

Q_DECLARE_METATYPE(DBusSecret)

namespace {

QDBusArgument& operator<<(QDBusArgument& argument, const DBusSecret& secret)
{
    argument.beginStructure();
    argument << secret.session << secret.parameters << secret.value << secret.contentType;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, DBusSecret& secret)
{
    argument.beginStructure();
    argument >> secret.session >> secret.parameters >> secret.value >> secret.contentType;
    argument.endStructure();
    return argument;
}

const QString kBusName = QStringLiteral("org.freedesktop.secrets");
const QString kServicePath = QStringLiteral("/org/freedesktop/secrets");
const QString kConnectionName = QStringLiteral("varnel-test-keyring");

// The private bus's connection, made at first use.
QDBusConnection privateBus(const QString& address)
{
    QDBusConnection bus(kConnectionName);
    return bus.isConnected() ? bus : QDBusConnection::connectToBus(address, kConnectionName);
}

// A call on the Secret Service, made as a plain message: an interface object would read the
// service's introspection into a meta-object that QtDBus never frees.
QDBusMessage callService(const QDBusConnection& bus, const QString& path, const QString& interface,
                         const QString& method, const QVariantList& arguments)
{
    QDBusMessage message = QDBusMessage::createMethodCall(kBusName, path, interface, method);
    message.setArguments(arguments);
    return bus.call(message);
}

// The object path of the collection behind the alias "default".
QDBusObjectPath defaultCollection(const QDBusConnection& bus)
{
    const QDBusReply<QDBusObjectPath> reply = callService(bus, kServicePath, QStringLiteral("org.freedesktop.Secret.Service"),
                                                         QStringLiteral("ReadAlias"), {QStringLiteral("default")});
    return reply.isValid() ? reply.value() : QDBusObjectPath();
}

bool isLocked(const QDBusConnection& bus, const QDBusObjectPath& collection)
{
    const QDBusReply<QDBusVariant> reply =
        callService(bus, collection.path(), QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                    {QStringLiteral("org.freedesktop.Secret.Collection"), QStringLiteral("Locked")});
    return reply.isValid() && reply.value().variant().toBool();
}

// Children that end with this process (a signal from the kernel when it dies, however it dies).
void endWithParent(QProcess& process)
{
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
}

} // namespace

namespace varnel::test {

SecretServiceDaemon& SecretServiceDaemon::shared()
{
    // Never deleted: the daemons must outlive every connection of the process.
    static SecretServiceDaemon* daemon = new SecretServiceDaemon();
    return *daemon;
}

SecretServiceDaemon::SecretServiceDaemon()
    : m_startError(start())
{
}

QString SecretServiceDaemon::start()
{
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon"));
    const QString busDaemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (daemon.isEmpty() || busDaemon.isEmpty())
        return QStringLiteral("gnome-keyring-daemon or dbus-daemon is not installed.");
    QTemporaryDir scratch(QDir::tempPath() + QStringLiteral("/varnel-keyring-XXXXXX"));
    scratch.setAutoRemove(false);
    if (!scratch.isValid())
        return QStringLiteral("No scratch folder for the keyring.");
    m_scratch = scratch.path();
    // The keyring's files go with the process, as the daemon does.
    static QString removedAtExit;
    removedAtExit = m_scratch;
    std::atexit([] { QDir(removedAtExit).removeRecursively(); });

    // Both live as long as the process, like the daemons they run; members, so they stay
    // reachable and the leak checker doesn't count them.
    m_bus = new QProcess();
    QProcess* bus = m_bus;
    endWithParent(*bus);
    // What the bus starts (the keyring's unlock prompter) finds no display: prompts end dismissed.
    QProcessEnvironment busEnvironment = QProcessEnvironment::systemEnvironment();
    busEnvironment.remove(QStringLiteral("DISPLAY"));
    busEnvironment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    bus->setProcessEnvironment(busEnvironment);
    bus->start(busDaemon, {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    if (!bus->waitForStarted(5000))
        return QStringLiteral("dbus-daemon could not start: ") + bus->errorString();
    const QDeadlineTimer busDeadline(15000);
    while (!bus->canReadLine()) {
        if (busDeadline.hasExpired() || bus->state() != QProcess::Running)
            return QStringLiteral("dbus-daemon gave no address.");
        bus->waitForReadyRead(50);
    }
    m_busAddress = QString::fromUtf8(bus->readLine()).trimmed();
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_busAddress.toUtf8());

    m_keyring = new QProcess();
    QProcess* keyring = m_keyring;
    endWithParent(*keyring);
    QProcessEnvironment environment = busEnvironment;
    environment.insert(QStringLiteral("XDG_DATA_HOME"), m_scratch);
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_busAddress);
    keyring->setProcessEnvironment(environment);
    keyring->start(daemon, {QStringLiteral("--foreground"), QStringLiteral("--unlock"), QStringLiteral("--components=secrets")});
    if (!keyring->waitForStarted(5000))
        return QStringLiteral("gnome-keyring-daemon could not start: ") + keyring->errorString();
    // The daemon reads the password up to the end of its input; it unlocks (and on first use
    // creates) the login keyring.
    keyring->write(kPassword);
    keyring->waitForBytesWritten(5000);
    keyring->closeWriteChannel();
    const QDeadlineTimer deadline(15000);
    while (!privateBus(m_busAddress).interface()->isServiceRegistered(kBusName).value()) {
        if (deadline.hasExpired() || keyring->state() != QProcess::Running)
            return QStringLiteral("gnome-keyring-daemon did not take the Secret Service name: ")
                + QString::fromLocal8Bit(keyring->readAllStandardError());
        keyring->waitForReadyRead(50);
    }
    return {};
}

bool SecretServiceDaemon::lockDefaultCollection()
{
    const QDBusConnection bus = privateBus(m_busAddress);
    const QDBusObjectPath collection = defaultCollection(bus);
    if (collection.path().isEmpty())
        return false;
    callService(bus, kServicePath, QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("Lock"),
                {QVariant::fromValue(QList<QDBusObjectPath>{collection})});
    return isLocked(bus, collection);
}

bool SecretServiceDaemon::unlockDefaultCollection()
{
    qDBusRegisterMetaType<DBusSecret>();
    const QDBusConnection bus = privateBus(m_busAddress);
    const QDBusObjectPath collection = defaultCollection(bus);
    if (collection.path().isEmpty())
        return false;
    // A "plain" session carries the password as it is; it belongs to this connection.
    const QDBusMessage opened = callService(bus, kServicePath, QStringLiteral("org.freedesktop.Secret.Service"),
                                            QStringLiteral("OpenSession"),
                                            {QStringLiteral("plain"), QVariant::fromValue(QDBusVariant(QString()))});
    if (opened.type() != QDBusMessage::ReplyMessage || opened.arguments().size() != 2)
        return false;
    const DBusSecret password{qvariant_cast<QDBusObjectPath>(opened.arguments().at(1)), {}, QByteArray(kPassword),
                              QStringLiteral("text/plain")};
    // gnome-keyring's own call for unlocking without a prompt, as its PAM module does at login.
    callService(bus, kServicePath, QStringLiteral("org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface"),
                QStringLiteral("UnlockWithMasterPassword"), {QVariant::fromValue(collection), QVariant::fromValue(password)});
    return !isLocked(bus, collection);
}

} // namespace varnel::test
