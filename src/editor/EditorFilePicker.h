#pragma once

#include <QFileDialog>
#include <QStringList>

namespace varnel {

// The editor's open panel: Qt's own (non-native) file dialog taking several files and folders
// at once. Opening a folder by double-click still enters it; the Open button takes whatever is
// selected, folders included. Main thread; show it with open() and read chosenPaths() on
// accepted().
class EditorFilePicker : public QFileDialog {
    Q_OBJECT
public:
    EditorFilePicker(const QString& title, const QString& folder, QWidget* parent = nullptr);

    // Absolute paths of the chosen files and folders, in the dialog's order.
    const QStringList& chosenPaths() const { return m_chosen; }

public slots:
    void accept() override;

private:
    QStringList m_chosen;
};

} // namespace varnel
