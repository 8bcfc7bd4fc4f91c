#include "sharedui/OlvexFileDialog.h"

#include <QSettings>

namespace olvex {

OlvexFileDialog::OlvexFileDialog(QWidget* parent, const QString& title, const QString& folder, const QString& filter)
    : QFileDialog(parent, title, folder, filter)
{
    setOption(QFileDialog::DontUseNativeDialog);
    m_sidebarOnOpen = sidebarUrls();
}

OlvexFileDialog::~OlvexFileDialog()
{
    // QFileDialog's destructor saves the state that this one puts back.
    putBackSavedState();
}

void OlvexFileDialog::putBackSavedState()
{
    QSettings saved(QSettings::UserScope, QStringLiteral("QtProject"));
    saved.beginGroup(QStringLiteral("FileDialog"));
    QStringList history;
    for (const QString& entry : saved.value(QStringLiteral("history")).toStringList())
        if (const QUrl url(entry); url.isLocalFile())
            history << url.toLocalFile();
    const QUrl lastVisited = saved.value(QStringLiteral("lastVisited")).toUrl();

    setSidebarUrls(m_sidebarOnOpen);
    // The folder shown joins the saved history, and the last folder set is saved as the last
    // one and is where the process's next dialog opens. The view leaves what was browsed
    // first: a saved last folder that is gone is still set as the last one, but the view can't
    // go there and would stay put.
    setDirectory(QString());
    if (lastVisited.isLocalFile())
        setDirectoryUrl(lastVisited);
    setHistory(history);
}

QStringList OlvexFileDialog::chooseOpenFiles(QWidget* parent, const QString& title, const QString& folder,
                                             const QString& filter)
{
    OlvexFileDialog dialog(parent, title, folder, filter);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles() : QStringList();
}

QString OlvexFileDialog::chooseSavePath(QWidget* parent, const QString& title, const QString& proposedPath,
                                        const QString& filter)
{
    OlvexFileDialog dialog(parent, title, proposedPath, filter);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
}

QString OlvexFileDialog::chooseFolder(QWidget* parent, const QString& title, const QString& folder)
{
    OlvexFileDialog dialog(parent, title, folder);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
}

} // namespace olvex
