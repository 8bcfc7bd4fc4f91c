#include "editor/EditorFilePicker.h"

#include <QDir>
#include <QFileInfo>

namespace varnel {

EditorFilePicker::EditorFilePicker(const QString& title, const QString& folder, QWidget* parent)
    : QFileDialog(parent, title, folder)
{
    setOption(QFileDialog::DontUseNativeDialog);
    setFileMode(QFileDialog::ExistingFiles);
    setWindowModality(Qt::WindowModal);
}

void EditorFilePicker::accept()
{
    // QFileDialog would enter a selected folder instead of returning it.
    QStringList chosen;
    for (const QString& path : selectedFiles()) {
        const QFileInfo info(path);
        if (!info.exists())
            return QFileDialog::accept(); // a typed name: the dialog's own checks and message
        chosen << QDir::cleanPath(info.absoluteFilePath());
    }
    if (chosen.isEmpty())
        return;
    m_chosen = chosen;
    QDialog::accept();
}

} // namespace varnel
