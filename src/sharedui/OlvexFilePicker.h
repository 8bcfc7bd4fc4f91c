#pragma once

#include "sharedui/OlvexFileDialog.h"

#include <QStringList>

namespace olvex {

// The kit's open panel: Qt's own (non-native) file dialog taking several items at once, which
// returns folders instead of entering them. Opening a folder by double-click still enters it;
// the accept button takes whatever is selected, folders included (with `folders`, only folders
// are shown and taken, and choosing with nothing selected takes the folder on show).
//
// Like every OlvexFileDialog it leaves nothing behind: what the user browsed (a private folder
// too) lives only as long as the picker. Main thread; show it with open() or exec() and read
// chosenPaths() once accepted.
class OlvexFilePicker : public OlvexFileDialog {
    Q_OBJECT
public:
    enum class Choice { filesAndFolders, folders };

    // An empty `folder` opens where the last file dialog of the process was.
    OlvexFilePicker(const QString& title, const QString& folder, Choice choice = Choice::filesAndFolders,
                    QWidget* parent = nullptr);

    // Absolute paths of the chosen files and folders, in the dialog's order.
    const QStringList& chosenPaths() const { return m_chosen; }

public slots:
    void accept() override;

private:
    Choice m_choice;
    QStringList m_chosen;
};

} // namespace olvex
