#pragma once

#include "playback/StatusBarContent.h"

#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;
class QLabel;
class QTimer;

namespace olvex {
class OlvexStatusChip;
}

namespace varnel {

class GoldShimmer;
class LibraryModel;
class MediaServer;
class NowPlayingHub;
class PlayerModel;
class PrepareQueueLink;
class SecureModeLink;
class ToolSetupSource;
class UserDefaults;
class VarnelTransport;
class VideoSessionLink;
class VideoThumbnail;

// What the status bar's chips open; the shell binds them to its router and its Tools sheet.
struct StatusBarActions {
    std::function<void()> openNowPlaying;
    std::function<void()> openLibrary;
    std::function<void()> openRadio;
    std::function<void()> openTools;
    std::function<void()> openSettings;
};

// The bar along the bottom of the shell's right-hand column. Leading: the "Olvex" brand chip,
// what plays (preparing, resume offer, transport with its controls and now-playing chip, or
// "Nothing playing"), the music player's problem, the library problem chip and the settings
// file's failed save (settings, play history, queue and last track are saved there whatever
// page changed them). Trailing: the library summary, the video preparation, the phone server,
// the Secure Mode badge and the ffmpeg tools chip. Every chip but the brand and the failed
// save opens what deals with it; a problem too long for its chip shows whole in the tooltip.
// Texts come from StatusBarText.
//
// It keeps nothing between updates: any change any observed model announces schedules one
// refresh on the next turn of the event loop, which recomputes every chip from the models.
// Main thread only; the models must outlive the view.
class StatusBarView : public QWidget {
    Q_OBJECT
public:
    StatusBarView(LibraryModel& library, PlayerModel& player, ToolSetupSource& tools, StatusBarActions actions,
                  SecureModeLink& secure, NowPlayingHub& hub, VideoSessionLink& video, MediaServer& server,
                  PrepareQueueLink& prepare, UserDefaults& defaults, QWidget* parent = nullptr);

    // The widest a problem chip grows; a longer text is cut with "…".
    static constexpr int kProblemChipMaxWidth = 420;

    // Recomputes every chip now.
    void refresh();
    StatusBarContent playbackContent() const { return m_content; }
    // The visible chips' texts, leading group then trailing group, left to right.
    QStringList visibleChipTexts() const;
    // The visible chip whose text is exactly `text`, else null.
    olvex::OlvexStatusChip* chipWithText(const QString& text) const;
    QAbstractButton* secureBadge() const { return m_secureBadge; }
    // The SECURE pill's shimmer while Secure Mode is on, else null.
    GoldShimmer* secureShimmer() const;
    // The transport's strip size while it shows.
    VarnelTransport* transportStrip() const { return m_strip; }

private:
    void scheduleRefresh();
    void refreshPlayback();
    void refreshTrailing();
    void refreshSecureBadge();
    // Shows `chip` with `problem`, or hides it when there is none.
    static void showProblem(olvex::OlvexStatusChip* chip, const std::optional<QString>& problem);
    void openVideoWindow();

    LibraryModel& m_library;
    PlayerModel& m_player;
    ToolSetupSource& m_tools;
    StatusBarActions m_actions;
    SecureModeLink& m_secure;
    NowPlayingHub& m_hub;
    VideoSessionLink& m_video;
    MediaServer& m_server;
    PrepareQueueLink& m_prepare;
    UserDefaults& m_defaults;

    StatusBarContent m_content = StatusBarContent::Idle;
    QTimer* m_refreshTimer;

    QList<olvex::OlvexStatusChip*> m_chipsInOrder;
    olvex::OlvexStatusChip* m_brand;
    olvex::OlvexStatusChip* m_preparing;
    olvex::OlvexStatusChip* m_resume;
    olvex::OlvexStatusChip* m_idle;
    VideoThumbnail* m_thumbnail;
    VarnelTransport* m_strip;
    olvex::OlvexStatusChip* m_nowPlaying;
    olvex::OlvexStatusChip* m_playbackProblem;
    olvex::OlvexStatusChip* m_problem;
    olvex::OlvexStatusChip* m_saveProblem;
    olvex::OlvexStatusChip* m_librarySummary;
    olvex::OlvexStatusChip* m_prepareChip;
    olvex::OlvexStatusChip* m_serverChip;
    QAbstractButton* m_secureBadge;
    olvex::OlvexStatusChip* m_toolsChip;
};

} // namespace varnel
