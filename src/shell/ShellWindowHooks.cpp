#include "shell/ShellWindowHooks.h"

#include "sharedui/OlvexFileDialog.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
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

QString documentsSaveFolder()
{
    // Qt names the documents folder whether or not it exists; a dialog opened on a missing
    // folder falls back to the working folder.
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QFileInfo(documents).isDir())
        return documents;
    return QDir::homePath();
}

ShellWindowHooks desktopWindowHooks(QWidget* parent)
{
    QPointer<QWidget> owner(parent);
    ShellWindowHooks hooks;
    hooks.openUrl = [](const QUrl& url) {
        if (url.isValid())
            QDesktopServices::openUrl(url);
    };
    hooks.chooseSavePath = [owner](const QString& proposedName) {
        return olvex::OlvexFileDialog::chooseSavePath(dialogParent(owner), QStringLiteral("Save Documents"),
                                                      QDir(documentsSaveFolder()).filePath(proposedName),
                                                      QStringLiteral("Plain text (*.txt)"));
    };
    hooks.showError = [owner](const QString& title, const QString& message) {
        QMessageBox::warning(dialogParent(owner), title, message);
    };
    return hooks;
}

} // namespace varnel
