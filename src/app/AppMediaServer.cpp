#include "app/AppMediaServer.h"

#include "app/LaunchSwitches.h"
#include "server/MediaServer.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

namespace varnel {

void wireMediaServer(const LaunchSwitches& switches)
{
    MediaServer& server = MediaServer::shared();
    if (switches.has(QStringLiteral("-serve"))) {
        server.setPrintsPairingCode(true);
        QTimer::singleShot(0, &server, [&server] {
            server.start();
            // Someone at a terminal waits for the pairing line: when none can come, they learn
            // why, in the words the settings would show.
            if (!server.isRunning() && server.lastError()) {
                std::fprintf(stderr, "%s\n", server.lastError()->toUtf8().constData());
                std::fflush(stderr);
            }
        });
    }
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, &server, [&server] { server.stop(); });
}

} // namespace varnel
