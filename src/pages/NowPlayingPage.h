#pragma once

#include "pages/RecentlyPlayedList.h"
#include "pages/UpNextPane.h"
#include "playback/NowPlayingHubCore.h"

#include <QWidget>

#include <functional>

class QScrollArea;
class QStackedLayout;
class QToolButton;

namespace olvex {
class OlvexWrappedText;
}

namespace varnel {

class ArtworkCache;
class ArtworkView;
class BookmarksModel;
class HistoryModel;
class LibraryModel;
class NowPlayingHub;
class NowPlayingVideoLayout;
class NowPlayingVideoSource;
class OneLineLabel;
class PlayerModel;
class QueuePlaylistCreator;
class SecureMode;
class SecureModeLink;
class VarnelTransport;

// The Now Playing workspace's page. It picks one of three layouts at every refresh: the video
// layout while the video is the hub's source; the recently played list while the music player
// has no current track; otherwise the music layout — artwork, title and artist, the player's
// problem, the page-size transport with the track's bookmarks as markers, the crossfade menu
// and the bookmark button with the bookmarks' failed save under it, beside the Up Next pane.
// Both problems are shown whole, wrapped over the lines they need; where the page is too short
// for the column it scrolls, and a title or artist line too long for its line ends in "…" with
// the whole text in its tooltip. While the radio plays, the
// page shows the music player's track (or the recently played list) and the transport drives
// the radio.
//
// Keeps no state of its own: it follows the hub (which re-publishes every source's change)
// and the bookmarks. A position tick only moves the transport. Main thread only; the models
// must outlive the page.
class NowPlayingPage : public QWidget {
    Q_OBJECT
public:
    enum class Layout { Music, RecentlyPlayed, Video };

    struct Models {
        PlayerModel* player = nullptr;
        BookmarksModel* bookmarks = nullptr;
        LibraryModel* library = nullptr;
        HistoryModel* history = nullptr;
        NowPlayingHub* hub = nullptr;
        SecureMode* secure = nullptr;
        SecureModeLink* secureLink = nullptr;
        ArtworkCache* artwork = nullptr;
        NowPlayingVideoSource* video = nullptr;
        // None until the playlists model is part of the build: the queue save is then not offered.
        QueuePlaylistCreator* playlists = nullptr;
        // Opens the Now Playing workspace on its history segment ("See all").
        std::function<void()> openHistory;
        // What the recently-played rows do (the video rows open through the application).
        RecentlyPlayedList::Actions recentActions;
        UpNextHooks upNextHooks;
    };

    static constexpr double kCrossfadeChoices[] = {0, 3, 6, 9, 12};
    static constexpr int kTransportMaxWidth = 460;
    static constexpr int kRecentLimit = 5;

    explicit NowPlayingPage(Models models, QWidget* parent = nullptr);

    // Video while the hub's source is the video; else recently played without a current track.
    static Layout chooseLayout(NowPlayingHubCore::Source source, bool hasCurrentTrack);
    Layout layout() const { return m_layout; }
    void refresh();

    // "Crossfade off" or "Crossfade 6s" (whole seconds, cut).
    static QString crossfadeLabel(double seconds);
    // "Off" or "3 seconds".
    static QString crossfadeItemText(double seconds);

    VarnelTransport* transport() const { return m_transport; }
    UpNextPane* upNext() const { return m_upNext; }
    ArtworkView* artwork() const { return m_artwork; }
    RecentlyPlayedList* recentlyPlayed() const { return m_recent; }
    NowPlayingVideoLayout* videoLayout() const { return m_video; }
    QToolButton* crossfadeMenu() const { return m_crossfade; }
    QToolButton* bookmarkButton() const { return m_bookmark; }
    OneLineLabel* titleLine() const { return m_title; }
    OneLineLabel* artistLine() const { return m_artist; }
    // The music layout's column, which scrolls where the page is too short for it.
    QScrollArea* musicColumn() const { return m_column; }
    QString titleText() const;
    QString artistText() const;
    // The problem text while one shows, else empty.
    QString problemText() const;
    olvex::OlvexWrappedText* problemLine() const { return m_problem; }
    // The bookmarks' status message (a failed save) while it shows, else empty.
    QString bookmarksProblemText() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* buildMusicLayout();
    QWidget* buildRecentLayout();
    void refreshMusic();
    void refreshCrossfade();

    Models m_models;
    Layout m_layout = Layout::RecentlyPlayed;
    QStackedLayout* m_stack;
    QWidget* m_music = nullptr;
    QWidget* m_recentPage = nullptr;
    ArtworkView* m_artwork = nullptr;
    QScrollArea* m_column = nullptr;
    OneLineLabel* m_title = nullptr;
    OneLineLabel* m_artist = nullptr;
    olvex::OlvexWrappedText* m_problem = nullptr;
    olvex::OlvexWrappedText* m_bookmarksProblem = nullptr;
    VarnelTransport* m_transport = nullptr;
    QToolButton* m_crossfade = nullptr;
    QToolButton* m_bookmark = nullptr;
    UpNextPane* m_upNext = nullptr;
    RecentlyPlayedList* m_recent = nullptr;
    NowPlayingVideoLayout* m_video = nullptr;
    QString m_markersTrackID;
};

} // namespace varnel
