// Shows a main window sized as the application sizes it on whatever screen the platform gives
// (the tests give the offscreen platform a screen of a chosen size), then hides it, makes it
// larger than the screen and brings it back through the keeper. Prints, one per line:
//   available <x> <y> <width> <height>      the screen's usable area
//   first <x> <y> <width> <height> <content width> <content height>
//   restored <x> <y> <width> <height> <content width> <content height>
// where x to height are the window's frame.

#include "shell/MainWindowKeeper.h"
#include "shell/MainWindowSize.h"

#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QScreen>
#include <QTest>

#include <cstdio>

namespace {

void print(const char* what, const QWidget& window)
{
    const QRect frame = window.frameGeometry();
    std::printf("%s %d %d %d %d %d %d\n", what, frame.x(), frame.y(), frame.width(), frame.height(), window.width(),
                window.height());
}

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QMainWindow window;
    window.menuBar()->addMenu(QStringLiteral("File"));
    auto* page = new QWidget;
    // As the shell: only the width; the window holds the height with its menu bar.
    page->setMinimumWidth(varnel::MainWindowSize::kMinimumSize.width());
    window.setCentralWidget(page);
    varnel::MainWindowSize::applyFirst(window);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 2;
    QCoreApplication::processEvents();
    const QRect available = window.screen()->availableGeometry();
    std::printf("available %d %d %d %d\n", available.x(), available.y(), available.width(), available.height());
    print("first", window);

    varnel::MainWindowKeeper& keeper = varnel::MainWindowKeeper::shared();
    keeper.adopt(&window);
    window.hide();
    window.setGeometry(available.x() + 40, available.y() + 30, available.width() + 200, available.height() + 150);
    keeper.showMainWindow();
    if (!QTest::qWaitForWindowExposed(&window))
        return 2;
    QCoreApplication::processEvents();
    print("restored", window);
    return 0;
}
