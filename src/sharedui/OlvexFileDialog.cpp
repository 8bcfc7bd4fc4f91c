#include "sharedui/OlvexFileDialog.h"

#include <QGridLayout>
#include <QLabel>
#include <QSettings>

#include <vector>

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

void OlvexFileDialog::setMessage(const QString& message)
{
    if (!m_message) {
        // Qt's own dialog lays itself out on one grid: its rows move down one to make room
        // for the message above them.
        auto* grid = qobject_cast<QGridLayout*>(layout());
        if (!grid)
            return;
        struct Placed {
            QLayoutItem* item;
            int row, column, rowSpan, columnSpan;
        };
        std::vector<Placed> placed;
        for (int index = grid->count() - 1; index >= 0; --index) {
            Placed entry{};
            grid->getItemPosition(index, &entry.row, &entry.column, &entry.rowSpan, &entry.columnSpan);
            entry.item = grid->takeAt(index);
            placed.push_back(entry);
        }
        for (const Placed& entry : placed)
            grid->addItem(entry.item, entry.row + 1, entry.column, entry.rowSpan, entry.columnSpan);
        m_message = new QLabel(this);
        m_message->setObjectName(QStringLiteral("olvex-file-dialog-message"));
        m_message->setTextFormat(Qt::PlainText);
        m_message->setWordWrap(true);
        grid->addWidget(m_message, 0, 0, 1, grid->columnCount());
    }
    m_message->setText(message);
    m_message->setVisible(!message.isEmpty());
}

QString OlvexFileDialog::message() const
{
    return m_message ? m_message->text() : QString();
}

QString OlvexFileDialog::chooseFolder(QWidget* parent, const QString& title, const QString& folder,
                                      const QString& message)
{
    OlvexFileDialog dialog(parent, title, folder);
    if (!message.isEmpty())
        dialog.setMessage(message);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
}

} // namespace olvex
