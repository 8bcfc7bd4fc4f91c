#pragma once

#include <QFileDialog>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

class QLabel;

namespace olvex {

// The kit's file dialog: Qt's own (non-native) QFileDialog that leaves nothing behind. Every
// file dialog of the program is one of these, or derives from it.
//
// Qt's dialog writes its history, last folder and side bar to QtProject.conf under the config
// folder when it is destroyed, and hands its last folder to the process's next dialog. This
// one puts back, as it is destroyed, what was saved before, so what the user browsed (a private
// folder too) lives only as long as the dialog. A desktop's own dialog keeps its state where
// the program cannot put it back, so this one never uses it.
//
// The three choose functions are modal and take and return what QFileDialog's static
// getOpenFileNames, getSaveFileName and getExistingDirectory do (an empty answer when
// cancelled); an empty `folder` opens where the last file dialog of the process was.
// Main thread.
class OlvexFileDialog : public QFileDialog {
    Q_OBJECT
public:
    explicit OlvexFileDialog(QWidget* parent = nullptr, const QString& title = QString(),
                             const QString& folder = QString(), const QString& filter = QString());
    ~OlvexFileDialog() override;

    // Existing files, several at once.
    static QStringList chooseOpenFiles(QWidget* parent, const QString& title, const QString& folder,
                                       const QString& filter);
    // A file to write; `proposedPath` is the folder to start in with the proposed file name.
    static QString chooseSavePath(QWidget* parent, const QString& title, const QString& proposedPath,
                                  const QString& filter = QString());
    // One existing folder; only folders are shown. A `message` shows above the folder view.
    static QString chooseFolder(QWidget* parent, const QString& title, const QString& folder,
                                const QString& message = QString());

    // A line of explanation above the folder view, wrapped to the dialog's width; an empty one
    // takes the line away.
    void setMessage(const QString& message);
    QString message() const;

private:
    void putBackSavedState();

    QList<QUrl> m_sidebarOnOpen;
    QLabel* m_message = nullptr;
};

} // namespace olvex
