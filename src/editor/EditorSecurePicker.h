#pragma once

#include "library/Track.h"
#include "sharedui/OlvexFilePicker.h"

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace olvex {
class OlvexButton;
}

namespace varnel {

class EditorSecurePickerRow;

// The sheet that adds Secure Mode's files to the editor: Secure Mode's tracks of a known media
// kind, narrowed by a search, ticked one by one, or browsed in the mounted vault. It writes
// nothing; it hands the chosen paths to `onAdd` once and closes. It also closes (and hands
// over nothing more) when Secure Mode announces its close. Main thread.
class EditorSecurePicker : public QDialog {
    Q_OBJECT
public:
    using AddHandler = std::function<void(const QStringList& paths)>;

    static constexpr int kWidth = 520;

    EditorSecurePicker(QList<Track> tracks, std::optional<QString> vault, AddHandler onAdd, QWidget* parent = nullptr);

    // The tracks of a known media kind, in order, whose file name holds `search` (any case).
    static QList<Track> listedTracks(const QList<Track>& tracks, const QString& search);
    // "Secure Vault" for a file inside the vault, else "Special Folder · " and its folder's name.
    // By the paths as spelled: nothing is read.
    static QString locationText(const QString& path, const std::optional<QString>& vault);
    // "Add", "Add 1 File", "Add 3 Files".
    static QString addTitle(qsizetype picked);

    const QSet<QString>& picked() const { return m_picked; }
    QLineEdit* searchField() const { return m_search; }
    QList<EditorSecurePickerRow*> rows() const { return m_rows; }
    QLabel* emptyLabel() const { return m_empty; }
    olvex::OlvexButton* addButton() const { return m_add; }
    olvex::OlvexButton* cancelButton() const { return m_cancel; }
    // Absent without a vault.
    olvex::OlvexButton* browseButton() const { return m_browse; }
    // The vault's open panel while it is open.
    olvex::OlvexFilePicker* vaultBrowser() const { return m_browser; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void rebuildRows();
    void toggle(const QString& id);
    void refreshAddButton();
    void addPicked();
    void browseVault();
    // Hands `paths` over once, then closes.
    void finish(const QStringList& paths);
    void closeForSecureMode();

    QList<Track> m_tracks;
    std::optional<QString> m_vault;
    AddHandler m_onAdd;
    QSet<QString> m_picked;
    bool m_finished = false;

    QLineEdit* m_search;
    QWidget* m_rowsHost;
    QVBoxLayout* m_rowsLayout;
    QList<EditorSecurePickerRow*> m_rows;
    QLabel* m_empty;
    olvex::OlvexButton* m_browse = nullptr;
    olvex::OlvexButton* m_cancel;
    olvex::OlvexButton* m_add;
    QPointer<olvex::OlvexFilePicker> m_browser;
};

} // namespace varnel
