#pragma once

#include "editor/EditorMode.h"
#include "editor/EditorSecurePicker.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace olvex {
class OlvexButton;
}

namespace varnel {

class EditorFileRow;
class EditorModel;
class SecureMode;

// The editor page's card of listed files: pick the file being edited, reorder (chevrons or
// drag), mute clips of a join, remove; and the shortcuts around the list: add, sort, clear,
// apply to all, open Join with the same files, add Secure Mode's files. Everything shown is
// read from the model and Secure Mode on each of their changes; every action is a model call.
// Main thread; the model and Secure Mode must outlive it.
class EditorFileList : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 58;
    static constexpr int kMinListHeight = 120;
    static constexpr int kMaxListHeight = 420;

    // The picture of a listed file, or none while there is none (a placeholder shows).
    using ThumbnailLookup = std::function<std::optional<QImage>(const QString& path)>;

    EditorFileList(EditorModel& model, SecureMode& secure, QWidget* parent = nullptr);

    void setThumbnailLookup(ThumbnailLookup lookup);

    // 58 per file, within 120 … 420.
    static int listHeight(qsizetype files);
    // The line over the list; none without files.
    static std::optional<QString> hintText(EditorMode mode, bool applyToAll, qsizetype files);
    // Files that are videos by their extension.
    static qsizetype videoCount(const QStringList& files);
    // Sorting does something: the list was ordered by hand or isn't in name order.
    static bool canSortByName(const QStringList& files, bool manuallyOrdered);

    QList<EditorFileRow*> rows() const { return m_rows; }
    QLabel* titleLabel() const { return m_title; }
    QLabel* countLabel() const { return m_count; }
    QLabel* hintLabel() const { return m_hint; }
    QScrollArea* listArea() const { return m_list; }
    QWidget* emptyState() const { return m_empty; }
    QWidget* readingRow() const { return m_reading; }
    QCheckBox* applyToAllBox() const { return m_applyToAll; }
    olvex::OlvexButton* joinButton() const { return m_join; }
    olvex::OlvexButton* secureButton() const { return m_secureFiles; }
    olvex::OlvexButton* addButton() const { return m_add; }
    olvex::OlvexButton* sortButton() const { return m_sort; }
    olvex::OlvexButton* clearButton() const { return m_clear; }
    // The Secure Mode picker while it is open.
    EditorSecurePicker* securePicker() const { return m_picker; }

public slots:
    // The thumbnails changed: ask the lookup again for every row.
    void thumbnailsChanged();

signals:
    // "Add Files…": the page opens its file importer.
    void importerRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void rebuildRows();
    void presentSecurePicker();
    // Drops a dragged row before the row at `destination` (a position before the move).
    void dropRow(int source, int destination);
    // Runs a row's action once its event handler has returned: the action rebuilds the rows.
    void later(std::function<void()> action);

    EditorModel& m_model;
    SecureMode& m_secure;
    ThumbnailLookup m_thumbnails;

    QLabel* m_title;
    QLabel* m_count;
    QLabel* m_hint;
    QScrollArea* m_list;
    QWidget* m_rowsHost;
    QVBoxLayout* m_rowsLayout;
    QList<EditorFileRow*> m_rows;
    QWidget* m_empty;
    QWidget* m_reading;
    QCheckBox* m_applyToAll;
    olvex::OlvexButton* m_join;
    olvex::OlvexButton* m_secureFiles;
    olvex::OlvexButton* m_add;
    olvex::OlvexButton* m_sort;
    olvex::OlvexButton* m_clear;
    QPointer<EditorSecurePicker> m_picker;

    // Which listed files lie under Secure Mode's roots `m_secureRoots` (a lock on their rows),
    // as answered off the main thread: a file's disk may not answer. One spelled below a root
    // shows the lock at once, one that only resolving can place once answered. Forgotten when
    // the roots change.
    QStringList m_secureRoots;
    QHash<QString, bool> m_secureAnswers;
    QSet<QString> m_secureAsked;
    quint64 m_secureQuestion = 0;
};

} // namespace varnel
