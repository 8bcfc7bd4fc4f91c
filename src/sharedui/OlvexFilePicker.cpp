#include "sharedui/OlvexFilePicker.h"

#include <QAbstractItemView>
#include <QDir>
#include <QFileInfo>

namespace olvex {

OlvexFilePicker::OlvexFilePicker(const QString& title, const QString& folder, Choice choice, QWidget* parent)
    : OlvexFileDialog(parent, title, folder)
    , m_choice(choice)
{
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
