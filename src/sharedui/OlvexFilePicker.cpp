#include "sharedui/OlvexFilePicker.h"

#include <QAbstractItemView>
#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace olvex {

OlvexFilePicker::OlvexFilePicker(const QString& title, const QString& folder, Choice choice, QWidget* parent)
    : QFileDialog(parent, title, folder)
    , m_choice(choice)
{
    setOption(QFileDialog::DontUseNativeDialog);
    if (m_choice == Choice::folders) {
        setFileMode(QFileDialog::Directory);
        setOption(QFileDialog::ShowDirsOnly);
        // The folder mode's views take one item; several folders may be added at once.
        for (QAbstractItemView* view : findChildren<QAbstractItemView*>())
            view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    } else {
        setFileMode(QFileDialog::ExistingFiles);
    }
    setWindowModality(Qt::WindowModal);
    m_sidebarOnOpen = sidebarUrls();
}

OlvexFilePicker::~OlvexFilePicker()
{
    // QFileDialog's destructor saves the state that this one puts back.
    putBackSavedState();
}

void OlvexFilePicker::putBackSavedState()
{
    QSettings saved(QSettings::UserScope, QStringLiteral("QtProject"));
    saved.beginGroup(QStringLiteral("FileDialog"));
    QStringList history;
    for (const QString& entry : saved.value(QStringLiteral("history")).toStringList())
        if (const QUrl url(entry); url.isLocalFile())
            history << url.toLocalFile();
    const QUrl lastVisited = saved.value(QStringLiteral("lastVisited")).toUrl();

    setSidebarUrls(m_sidebarOnOpen);
    // The folder shown is saved as the last one, joins the history and is where the process's
    // next dialog opens: the saved last folder, or none.
    if (lastVisited.isLocalFile())
        setDirectoryUrl(lastVisited);
    else
        setDirectory(QString());
    setHistory(history);
}

void OlvexFilePicker::accept()
{
    // QFileDialog would enter a selected folder instead of returning it.
    QStringList chosen;
    for (const QString& path : selectedFiles()) {
        const QFileInfo info(path);
        if (!info.exists())
            return QFileDialog::accept(); // a typed name: the dialog's own checks and message
        if (m_choice == Choice::folders && !info.isDir())
            continue;
        chosen << QDir::cleanPath(info.absoluteFilePath());
    }
    if (chosen.isEmpty())
        return;
    m_chosen = chosen;
    QDialog::accept();
}

} // namespace olvex
