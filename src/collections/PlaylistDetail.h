#pragma once

#include "collections/Playlist.h"
#include "collections/PlaylistsModel.h"
#include "library/Track.h"

#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QListWidget;
class QStackedWidget;

namespace olvex {
class OlvexButton;
}

namespace varnel {

// The right side of the playlists page: one playlist's header (name, summary, Play) and its
// entries in order, which play on a double click, are removed from their menu and reordered by
// dragging. Entries are identified by position (a path may be listed twice); an entry outside
// the library is dimmed and reads "Not in library". Holds no state of its own: show() is handed
// the playlist afresh at every change. Main thread only.
class PlaylistDetail : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        // Plays tracks of one kind from `index`: the music player for songs, the video session
        // (with the list as its queue) for videos.
        std::function<void(const QList<Track>& tracks, qsizetype index, bool isVideo)> play;
    };

    PlaylistDetail(PlaylistsModel& playlists, Actions actions, QWidget* parent = nullptr);

    // Shows `playlist`, resolving its entries through `library` (path → library track).
    void show(const Playlist& playlist, const PlaylistsModel::LibraryLookup& library);

    void playAll();
    // Plays from entry `position`: its kind's tracks of the playlist, from the first entry of
    // that path. Nothing for an entry outside the library.
    void playEntry(qsizetype position);
    void removeEntry(qsizetype position);
    void moveEntries(const QSet<qsizetype>& positions, qsizetype destination);

    QLabel* summaryLine() const { return m_summary; }
    olvex::OlvexButton* playButton() const { return m_play; }
    QListWidget* entryList() const { return m_entries; }
    bool showsEmptyNotice() const;

private:
    PlaylistsModel& m_playlists;
    Actions m_actions;
    Playlist m_playlist;
    QList<Track> m_libraryTracks;               // the playlist's playable library tracks
    QList<std::optional<Track>> m_entryTracks;  // per entry, its library track
    QLabel* m_name;
    QLabel* m_summary;
    olvex::OlvexButton* m_play;
    QStackedWidget* m_body;
    QListWidget* m_entries;
    bool m_filling = false;
};

} // namespace varnel
