#pragma once

#include "collections/RadioRowLook.h"

#include <QPointer>
#include <QWidget>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QStackedWidget;

namespace olvex {
class OlvexButton;
class OlvexWrappedText;
}

namespace varnel {

class PlayerModel;
class PlayingBars;
class RadioPlayer;

// The Radio segment of the Now Playing workspace: adds a station from a typed stream address,
// imports .m3u/.m3u8/.pls lists, lists the stations with the current one marked, and starts,
// pauses and resumes a station with a click; a row's menu stars, copies and removes it. Shows
// a banner while Secure Mode is on and a tip while the equaliser is off. A station list the
// radio couldn't save is said under the add row, with the radio's reason, until a later change
// saves it. The stations and their state are the radio's; the page keeps only its fields and
// the note line.
// Main thread only.
class RadioPage : public QWidget {
    Q_OBJECT
public:
    struct Hooks {
        // Whether Secure Mode is on (the banner).
        std::function<bool()> secureActive;
        // The list files the user picks, none when cancelled; the application shows a file dialog.
        std::function<QStringList(QWidget* parent)> chooseListFiles;
    };

    RadioPage(RadioPlayer& radio, PlayerModel& player, Hooks hooks, QWidget* parent = nullptr);

    // "Add" and Return in the address field: appends the typed station unless it is listed,
    // then clears the fields and the note. Nothing when the address fails the check.
    void addStation();
    // Reads each regular file of at most 16 MiB, parses it and appends its new stations; the
    // note says how many were added. The files are read on a worker (their disk may not
    // answer); the stations come in and the note shows once that answers, imports in order.
    void importLists(const QStringList& paths);
    // Whether an import's files are still being read.
    bool isImporting() const { return !m_imports.empty(); }
    // A click on row `index`: the current row pauses or resumes (or starts again when its
    // stream has been stopped); another row starts its station.
    void activateRow(int index);
    // The row's context menu (the caller owns it).
    QMenu* rowMenu(int index, QWidget* parent);

    // For tests and the delegate.
    QLineEdit* nameField() const { return m_name; }
    QLineEdit* urlField() const { return m_url; }
    olvex::OlvexButton* addButton() const { return m_add; }
    QLabel* noteLine() const { return m_noteLine; }
    // The radio's failed save while it shows, else empty.
    QString saveProblemText() const;
    QLabel* banner() const { return m_banner; }
    bool showsEmptyState() const;
    const std::vector<RadioRowLook>& rowLooks() const { return m_looks; }
    QListWidget* list() const { return m_list; }
    // The current row's icon (its item widget, the one animated widget of the list), or null
    // when no row is current.
    PlayingBars* playingBars() const;

    static constexpr qint64 kLargestListBytes = 16 * 1024 * 1024;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // One chosen file's stations, read and parsed off the main thread.
    using ReadList = QList<RadioStation>;
    static QList<ReadList> readLists(const QStringList& paths);
    void addImported(const QList<ReadList>& lists);
    // An import asked for, and its lists once read.
    struct PendingImport {
        bool answered = false;
        QList<ReadList> lists;
    };
    void addAnsweredImports();
    void refresh();
    void refreshNote();
    void placePlayingBars();

    RadioPlayer& m_radio;
    PlayerModel& m_player;
    Hooks m_hooks;
    std::optional<QString> m_note;
    std::deque<std::shared_ptr<PendingImport>> m_imports; // in the order asked
    std::vector<RadioRowLook> m_looks;
    QLabel* m_banner;
    QLineEdit* m_name;
    QLineEdit* m_url;
    olvex::OlvexButton* m_add;
    olvex::OlvexWrappedText* m_saveProblem;
    QLabel* m_noteLine;
    QStackedWidget* m_body;
    QListWidget* m_list;
    QPointer<PlayingBars> m_bars;
    int m_barsRow = -1;
};

} // namespace varnel
