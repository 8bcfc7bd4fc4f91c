#pragma once

#include "collections/Playlist.h"
#include "collections/PlaylistDetail.h"
#include "library/Track.h"

#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QListWidget;
class QStackedWidget;

namespace varnel {

class PlaylistsModel;
class SecureModeState;

// The Playlists workspace: the playlists on the left (create, rename, delete, play), the chosen
// one's detail on the right, and files and folders dropped from the file manager made into new
// playlists (all loose files into one, named after the first one's folder; each folder into
// its own, read off the main thread one after another while the "Reading folder…" pill shows).
// Which dropped paths are folders is asked on a worker too, as the disk they lie on may not
// answer; drops are handled in drop order as those answers come. While Secure Mode is on only
// its notice shows and drops are refused. Every change goes through the playlists model. Main
// thread only.
class PlaylistsPage : public QWidget {
    Q_OBJECT
public:
    struct Hooks {
        // The library's track of a path as loaded now (audio or video).
        PlaylistsModel::LibraryLookup libraryTrack;
        // Plays tracks of one kind from `index` (music player, or the video session with the
        // list as its queue).
        std::function<void(const QList<Track>& tracks, qsizetype index, bool isVideo)> play;
        // Asks for a name in an alert titled `title` with the accepting button `accept`,
        // starting from `text`; nothing when cancelled. The application shows a dialog.
        std::function<std::optional<QString>(const QString& title, const QString& accept, const QString& text)> askName;
        // The time stand-alone tracks of dropped files are stamped with.
        std::function<QDateTime()> now = [] { return QDateTime::currentDateTimeUtc(); };
    };

    PlaylistsPage(PlaylistsModel& playlists, SecureModeState& secure, Hooks hooks, QWidget* parent = nullptr);

    // The playlist picked last, else the first one, else none.
    std::optional<Playlist> selectedPlaylist() const;
    void select(const QUuid& id);
    void startNewPlaylist();
    void startRename(const QUuid& id);
    void deletePlaylist(const QUuid& id);
    void playPlaylist(const Playlist& playlist);
    // Refused (false) while Secure Mode is on or without URLs; otherwise the drop is taken and
    // handled after this returns, once a worker has told its folders from its loose files.
    bool acceptDrop(const QList<QUrl>& urls);
    // Builds the tracks of `paths` (library tracks, else stand-alone ones) in media-file order
    // and makes a playlist of the playable ones, selecting it.
    void makePlaylist(const QString& name, const QStringList& paths);

    // Redraws from the model and the library (the application calls it when the library
    // changes).
    void refresh();

    bool isReadingDrop() const { return m_foldersBeingRead > 0; }
    QLabel* statusLine() const { return m_status; }
    QLabel* readingPill() const { return m_pill; }
    PlaylistDetail* detail() const { return m_detail; }
    // 0: the Secure Mode notice, 1: the playlists, 2: the empty page.
    int shownContent() const;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // A taken drop: its local paths, and which of them are folders once a worker has answered.
    struct PendingDrop {
        quint64 serial = 0;
        QStringList paths;
        std::optional<QStringList> folders;
    };

    void handleAnsweredDrops();
    void handleDrop(const QStringList& paths, const QStringList& folders);
    void readNextFolder();
    void placePill();

    PlaylistsModel& m_playlists;
    SecureModeState& m_secure;
    Hooks m_hooks;
    std::optional<QUuid> m_selectedID;
    QList<PendingDrop> m_drops; // in drop order
    quint64 m_nextDropSerial = 0;
    QStringList m_foldersToRead;
    int m_foldersBeingRead = 0;
    bool m_readerRunning = false;
    QStackedWidget* m_content;
    QListWidget* m_list;
    QLabel* m_status;
    PlaylistDetail* m_detail;
    QLabel* m_pill;
};

} // namespace varnel
