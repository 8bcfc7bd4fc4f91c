#include "app/LaunchSwitches.h"
#include "app/VarnelApp.h"

#include <QApplication>

int main(int argc, char** argv)
{
    // Captured before QApplication removes the switches it knows.
    varnel::LaunchSwitches switches(argc, argv);

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Olvex Varnel Media Player"));
    QApplication::setOrganizationName(QStringLiteral("Olvex Works"));
    QApplication::setDesktopFileName(QStringLiteral("olvex-varnel"));

    varnel::VarnelApp varnelApp(std::move(switches));
    if (varnelApp.handOffToRunningInstance())
        return 0;
    varnelApp.start();
    return app.exec();
}
