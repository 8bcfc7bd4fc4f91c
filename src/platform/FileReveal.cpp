/*
 * Picks one of three ways to show a path: the test hook if one is set, else a D-Bus call to a
 * registered file manager service, else xdg-open on the folder. The first that applies ends the
 * call.
 */
#include "platform/FileReveal.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

namespace varnel::FileReveal {

namespace {

// A function-local static is built at first use, so it doesn't depend on the order of static
// initialisation.
std::function<void(const QString&)>& hook()
{
    static std::function<void(const QString&)> current;
    return current;
}

const QString kService = QStringLiteral("org.freedesktop.FileManager1");

} // namespace

void setHookForTesting(std::function<void(const QString& path)> replacement)
{
    hook() = std::move(replacement);
}

void reveal(const QString& path)
{
    if (hook()) {
        hook()(path);
        return;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected() && bus.interface() && bus.interface()->isServiceRegistered(kService)) {
        QDBusMessage call = QDBusMessage::createMethodCall(kService, QStringLiteral("/org/freedesktop/FileManager1"),
                                                           kService, QStringLiteral("ShowItems"));
        call << QStringList{QUrl::fromLocalFile(path).toString()} << QString();
        // The reply is not awaited, so a slow file manager can't block the caller.
        bus.asyncCall(call);
        return;
    }
    // Argument list, never a shell: the folder name is passed as it is.
    QProcess::startDetached(QStringLiteral("xdg-open"), {QFileInfo(path).absolutePath()});
}

} // namespace varnel::FileReveal
