#include "app/LaunchSwitches.h"
#include "app/VarnelApp.h"
#include "shell/AppInfo.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char** argv)
{
    // Captured before QApplication removes the switches it knows.
    varnel::LaunchSwitches switches(argc, argv);

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Olvex Varnel Media Player"));
    QApplication::setOrganizationName(QStringLiteral("Olvex Works"));
    QApplication::setApplicationVersion(varnel::AppInfo::shortVersion());
    QApplication::setDesktopFileName(QStringLiteral("olvex-varnel"));
    // The installed theme icon when there is one, else the copy built in.
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("olvex-varnel"), QIcon(QStringLiteral(":/app/olvex-varnel.svg"))));

    varnel::VarnelApp varnelApp(std::move(switches));
    if (const std::optional<int> exitCode = varnelApp.handOffToRunningInstance())
        return *exitCode;
    varnelApp.start();
    return app.exec();
}
