#include "app/LaunchSwitches.h"
#include "mediatools/ToolSelfTest.h"
#include "platform/QuitSignals.h"
#include "sharedui/OlvexBackdrop.h"
#include "sharedui/OlvexTheme.h"

#include <QApplication>
#include <QFile>
#include <QMainWindow>
#include <QTimer>

using namespace varnel;

namespace {

// Tests learn that the window is up through this file; nothing else uses it.
void reportReadyForTests()
{
    const QByteArray path = qgetenv("VARNEL_TEST_READY_FILE");
    if (path.isEmpty())
        return;
    QFile file(QString::fromLocal8Bit(path));
    if (file.open(QIODevice::WriteOnly))
        file.write("ready\n");
}

} // namespace

int main(int argc, char** argv)
{
    const LaunchSwitches switches(argc, argv);

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Olvex Varnel Media Player"));
    QApplication::setOrganizationName(QStringLiteral("Olvex Works"));
    QApplication::setDesktopFileName(QStringLiteral("olvex-varnel"));
    olvex::OlvexAppearance::setPolicy(olvex::OlvexAppearancePolicy::darkOnly);
    olvex::OlvexTheme::setSignature(olvex::OlvexSignature::gold);
    olvex::OlvexTheme::apply(app);

    QuitSignals quitSignals;
    QObject::connect(&quitSignals, &QuitSignals::quitRequested, &app, [] { QApplication::quit(); });

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Olvex Varnel Media Player"));
    window.setMinimumSize(980, 640);
    window.resize(1200, 780);
    olvex::OlvexWindowBackground::install(&window);
    window.show();
    QTimer::singleShot(0, &window, reportReadyForTests);

    // The tool self-test runs with the window on screen and decides the exit status.
    if (switches.has(QStringLiteral("-toolsetup-test")))
        return runToolSelfTest();

    return app.exec();
}
