#include "shell/ShellWindowHooks.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QStandardPaths>

namespace varnel {
namespace {

// The window a dialog belongs to: the given one while it lives, else the active window.
QWidget* dialogParent(const QPointer<QWidget>& owner)
{
    return owner ? owner.data() : QApplication::activeWindow();
}

} // namespace

ShellWindowHooks desktopWindowHooks(QWidget* parent)
{
    QPointer<QWidget> owner(parent);
    ShellWindowHooks hooks;
    hooks.openUrl = [](const QUrl& url) {
        if (url.isValid())
            QDesktopServices::openUrl(url);
    };
    hooks.chooseSavePath = [owner](const QString& proposedName) {
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        return QFileDialog::getSaveFileName(dialogParent(owner), QStringLiteral("Save Documents"), folder + QLatin1Char('/') + proposedName,
                                            QStringLiteral("Plain text (*.txt)"));
    };
    hooks.showError = [owner](const QString& title, const QString& message) {
        QMessageBox::warning(dialogParent(owner), title, message);
    };
    return hooks;
}

} // namespace varnel
