#pragma once

#include <QStringList>
#include <QWidget>

#include <functional>

class QHBoxLayout;
class QLabel;
class QTimer;

namespace varnel {

class LibraryModel;
class SecureModeLink;

// The strip above every Library page. Outside Secure Mode: the watched folders as removable
// chips (or a hint when there are none), the last-scan line with "Rescan" (or "Scanning…"
// while a scan runs) and "Add Folders…". While Secure Mode is on the normal folders stay
// hidden: the private folders and the vault belong to Secure Mode's own bar.
//
// The last-scan line follows the library's changes and refreshes each minute. Rebuilds on
// every change of the library's folders or scan state. Main thread only.
class LibraryFolderBar : public QWidget {
    Q_OBJECT
public:
    // Asks the user for folders (several at once); empty when cancelled.
    using FolderPicker = std::function<QStringList(QWidget* parent)>;
    static FolderPicker defaultFolderPicker();

    LibraryFolderBar(LibraryModel& library, SecureModeLink& secure, FolderPicker picker = defaultFolderPicker(),
                     QWidget* parent = nullptr);

    // What the bar shows now, for tests: the chips' folder names, the status text.
    QStringList chipNames() const;
    QString statusText() const;
    bool showsRescan() const;
    QString hintText() const;

    // "Add Folders…" as pressed.
    void addFolders();

private:
    void rebuild();
    void refreshStatus();

    LibraryModel& m_library;
    SecureModeLink& m_secure;
    FolderPicker m_picker;
    QHBoxLayout* m_chips;
    QWidget* m_chipsHolder;
    QLabel* m_hint;
    QLabel* m_status;
    QWidget* m_rescan;
    QWidget* m_addFolders;
    QTimer* m_minuteTimer;
};

} // namespace varnel
