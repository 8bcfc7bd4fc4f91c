#include "app/AppMediaServer.h"

#include "app/LaunchSwitches.h"
#include "server/MediaServer.h"

#include <QCoreApplication>
#include <QTimer>

namespace varnel {

void wireMediaServer(const LaunchSwitches& switches)
{
    MediaServer& server = MediaServer::shared();
    if (switches.has(QStringLiteral("-serve"))) {
        server.setPrintsPairingCode(true);
        QTimer::singleShot(0, &server, [&server] { server.start(); });
    }
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, &server, [&server] { server.stop(); });
}

} // namespace varnel
