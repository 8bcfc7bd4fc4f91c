#pragma once

#include "pages/RecentlyPlayedList.h"
#include "pages/VideoCards.h"

#include <QWidget>

#include <functional>

class QStackedWidget;

namespace varnel {

class HistoryModel;
class LibraryModel;
class NowPlayingHub;
class NowPlayingVideoSource;
class PlayerModel;
class SecureModeLink;
class VarnelTransport;
class VideoUpNextPane;

// The picture card: the session's surface at 16:9 on the background colour, outlined, with
// the "In app" chip at its top leading corner. Until the video controls and their hover
// overlay are part of the build, the card shows the surface alone. Main thread.
class VideoPictureCard : public AspectCard {
    Q_OBJECT
public:
    VideoPictureCard(NowPlayingVideoSource& video, QWidget* parent = nullptr);
    void refresh();
    VideoPresentationChip* chip() const { return m_chip; }
    QWidget* surface() const { return content(); }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    NowPlayingVideoSource& m_video;
    VideoPresentationChip* m_chip;
};

// The Now Playing page's layout while the video is the hub's source: a card by the session's
// state (the picture, preparing, failed, the recently played list when there is nothing, or
// the away card while the picture is elsewhere), the page-size transport without markers
// under it, and the folder queue beside it. Reads the session at every change; owns no
// playback state. Main thread only.
class NowPlayingVideoLayout : public QWidget {
    Q_OBJECT
public:
    enum class Card { Picture, Preparing, Failure, RecentlyPlayed, Away };

    NowPlayingVideoLayout(NowPlayingVideoSource& video, NowPlayingHub& hub, PlayerModel& player, LibraryModel& library,
                          HistoryModel& history, SecureModeLink& secure, std::function<void()> openHistory,
                          RecentlyPlayedList::Actions recentActions, QWidget* parent = nullptr);

    static Card chooseCard(const PlaybackPresentation& presentation, bool hasPlayer, bool isPreparing, bool hasProblem);
    Card card() const { return m_card; }
    void refresh();

    VideoPictureCard* pictureCard() const { return m_picture; }
    VideoPreparingCard* preparingCard() const { return m_preparing; }
    VideoFailureCard* failureCard() const { return m_failure; }
    VideoAwayCard* awayCard() const { return m_away; }
    VideoUpNextPane* upNext() const { return m_upNext; }
    VarnelTransport* transport() const { return m_transport; }

private:
    NowPlayingVideoSource& m_video;
    Card m_card = Card::RecentlyPlayed;
    QStackedWidget* m_cards;
    VideoPictureCard* m_picture;
    VideoPreparingCard* m_preparing;
    VideoFailureCard* m_failure;
    RecentlyPlayedList* m_recent;
    QWidget* m_awayHolder;
    VideoAwayCard* m_away;
    VarnelTransport* m_transport;
    VideoUpNextPane* m_upNext;
};

} // namespace varnel
