#pragma once

#include <QString>
#include <QUrl>

#include <functional>

class QWidget;

namespace varnel {

// The outside actions the About, Help, Legal and Settings windows call, so tests can see them
// without a browser, a mail program or a file dialog. Main thread.
struct ShellWindowHooks {
    // Opens a web or mail link with the desktop's handler (QDesktopServices by default).
    std::function<void(const QUrl& url)> openUrl;
    // Opens one of the single windows by its identifier ("legal").
    std::function<void(const QString& windowID)> openWindow;
    // Asks where to save a file, proposing `proposedName`; empty when cancelled.
    std::function<QString(const QString& proposedName)> chooseSavePath;
    // Shows an error that needs the user's attention.
    std::function<void(const QString& title, const QString& message)> showError;
};

// Where "Save Documents…" starts: the user's XDG documents folder when it exists, else home.
QString documentsSaveFolder();

// Hooks over the desktop: QDesktopServices, a save dialog and a warning box over `parent`
// (the active window when null or gone); openWindow is left empty for the caller to set.
ShellWindowHooks desktopWindowHooks(QWidget* parent);

} // namespace varnel
