#pragma once

#include "library/Track.h"
#include "mediatools/Cancellation.h"
#include "mediatools/MediaStreams.h"
#include "mediatools/StreamProbe.h"
#include "mediatools/VideoPreparer.h"
#include "platform/media/Player.h"
#include "playback/PlaybackPresentation.h"
#include "playback/PlaybackQueue.h"
#include "video/SubtitleCue.h"
#include "video/VideoPictureFit.h"
#include "video/VideoPlayMode.h"
#include "video/VideoWindow.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace varnel {

class NowPlayingHub;
class UserDefaults;
class VideoEQState;

namespace video_keys {
inline constexpr const char* kPlayMode = "varnelVideoPlayMode";
inline constexpr const char* kAutoplay = "varnelVideoAutoplay";
inline constexpr const char* kSubtitlesOff = "varnelSubtitlesOff";
} // namespace video_keys

// The one model of video playback: the loaded file and the player that plays it, the state
// every video view shows, the folder queue and play mode, where the picture is shown, the
// subtitles, the picture adjustments and the volume.
//
// Main thread only. Emits changed() after every change of what it publishes. Work that can
// outlive a load (a preparation, the picture check) compares the loaded track's id with its
// own before it touches anything and otherwise drops its result; a new load or stop also
// cancels the preparation it overtakes, so skipped videos leave no conversion running.
//
// The implementation is split by concern: VideoSession.cpp (loading, playback, saving),
// VideoSessionPreparation.cpp, VideoSessionQueue.cpp, VideoSessionPresentation.cpp,
// VideoSessionSubtitles.cpp, VideoSessionPicture.cpp.
class VideoSession final : public QObject {
    Q_OBJECT
public:
    // What the session uses of the rest of the program. Empty functions are skipped.
    struct Services {
        UserDefaults* defaults = nullptr;
        VideoEQState* equalizer = nullptr;
        std::function<std::unique_ptr<media::Player>()> makePlayer;
        // The music player.
        std::function<bool()> musicIsPlaying;
        std::function<void()> pauseMusic;
        std::function<bool()> musicHasPausedTrack;
        std::function<NowPlayingHub*()> hub;
        // The play history (video kind).
        std::function<void(const QString& trackID)> recordPlay;
        std::function<void(const QString& trackID, double seconds)> updateHistoryPosition;
        // Secure Mode.
        std::function<bool()> secureModeActive;
        std::function<QList<Track>()> secureTracks;
        std::function<QList<Track>()> libraryTracks;
        // Media tools.
        // Looks for the prepared copy off the main thread; the answer comes on the main thread.
        std::function<void(const QString& path, VideoPreparer::LookupDone done)> cachedPrepared;
        std::function<void(const VideoPreparer::Request&, VideoPreparer::Completion)> prepare;
        std::function<void(const QString& path, StreamProbe::DecodeCompletion)> videoTrackDecodes;
        std::function<bool()> hasFFmpeg;
        // The shell: show the Now Playing page; open (or raise) the "video-player" window and
        // find it when the session holds none.
        std::function<void()> showNowPlaying;
        std::function<void()> openVideoWindow;
        std::function<VideoWindow*()> findVideoWindow;
        // Runs `call` after `ms` on the main thread (tests run it by hand).
        std::function<void(int ms, std::function<void()> call)> schedule;
        std::function<QDateTime()> now = [] { return QDateTime::currentDateTimeUtc(); };
    };

    explicit VideoSession(Services services, QObject* parent = nullptr);
    ~VideoSession() override;

    // --- published state -----------------------------------------------------------
    media::Player* player() const { return m_player.get(); }
    const QString& title() const { return m_title; }
    std::optional<QSize> naturalSize() const { return m_naturalSize; }
    bool isPlaying() const { return m_isPlaying; }
    double position() const { return m_position; }
    double duration() const { return m_duration; }
    const PlaybackPresentation& presentation() const { return m_presentation; }
    VideoAspectMode aspectMode() const { return m_aspectMode; }
    bool isPinned() const { return m_isPinned; }
    int alphaPercent() const { return m_alphaPercent; }
    const QStringList& subtitleFiles() const { return m_subtitleFiles; }
    const std::optional<QString>& selectedSubtitle() const { return m_selectedSubtitle; }
    const std::optional<QString>& currentCueText() const { return m_currentCueText; }
    const SubtitleCues& cues() const { return m_cues; }
    bool isPreparing() const { return m_isPreparing; }
    double prepareProgress() const { return m_prepareProgress; }
    VideoPrepareStage prepareStage() const { return m_prepareStage; }
    const std::optional<QString>& problem() const { return m_problem; }
    double brightness() const { return m_brightness; }
    double contrast() const { return m_contrast; }
    double saturation() const { return m_saturation; }
    double videoVolume() const { return m_videoVolume; }
    const PlaybackQueue<Track>& queue() const { return m_queue; }
    VideoPlayMode playMode() const { return m_playMode; }
    const std::optional<Track>& currentTrack() const { return m_currentTrack; }
    bool isFullScreenTransitionInFlight() const { return m_isFullScreenTransitionInFlight; }
    bool pendingPopInAfterFullScreenExit() const { return m_pendingPopInAfterFullScreenExit; }
    bool isCompositionInstalled() const { return m_isCompositionInstalled; }
    // Whether the loaded video's folder is still being listed for the queue or the subtitles
    // (a disk may be slow to answer); until then the queue holds the video alone and no
    // subtitles are offered.
    bool isListingFolder() const { return m_isListingQueue || m_isListingSubtitles; }
    VideoWindow* window() const { return m_window; }

    // --- loading and playback (VideoSession.cpp) --------------------------------------
    void open(const Track& track, const QList<Track>& tracks, std::optional<double> resumeAt);
    void load(const Track& track, std::optional<double> resumeAt);
    void stop();
    void seek(double seconds);
    void togglePlayPause();
    void savePosition();
    // The last video played and its stored position; loads nothing.
    std::optional<std::pair<Track, double>> restoreLastVideo(const QList<Track>& tracks) const;

    // --- folder queue and play modes (VideoSessionQueue.cpp) --------------------------
    void setPlayMode(VideoPlayMode mode);
    void next();
    void previous();
    void playQueueItem(qint64 index);
    std::optional<QString> queuePositionText() const;
    bool hasNext() const;

    // --- presentation and windows (VideoSessionPresentation.cpp) ----------------------
    void popOut();
    void popIn();
    void toggleFullScreen();
    void attachWindow(VideoWindow* window);
    void closeVideoWindow();
    void setAspectMode(VideoAspectMode mode);
    void setPinned(bool pinned);
    void setAlphaPercent(int percent);
    void fitWindowToVideo();
    // The separate window went away by any means: the picture goes back inline and Now
    // Playing is shown; playback goes on.
    void videoWindowClosed();

    // --- subtitles (VideoSessionSubtitles.cpp) -----------------------------------------
    void selectSubtitle(const std::optional<QString>& path);
    void addSubtitleFile(const QString& path);

    // --- picture and volume (VideoSessionPicture.cpp) ----------------------------------
    void setBrightness(double value);
    void setContrast(double value);
    void setSaturation(double value);
    void resetPictureAdjustments();
    bool hasPictureAdjustments() const;
    // The player's balance for the three percentages.
    media::PictureBalance pictureBalance() const { return m_balance; }
    void setVideoVolume(double volume);

signals:
    void changed();

private:
    // VideoSession.cpp
    void startPlayer(const QString& url, const Track& track, std::optional<double> resumeAt,
                     const std::optional<QString>& extractedSubtitles);
    void tearDownPlayer();
    void handleTick(double seconds);
    void handleEndOfItem();
    void handlePlayerFailure(const QString& message);
    bool isLoaded(const QString& trackID) const { return m_currentTrack && m_currentTrack->id == trackID; }
    // VideoSessionPreparation.cpp
    // Plays the prepared copy of a video that needs one, once it is found, or prepares it.
    void lookUpPrepared(const Track& track, std::optional<double> resumeAt);
    void beginPreparing(const Track& track, std::optional<VideoPrepareStage> stage, std::optional<double> resumeAt);
    // Lets go of the running preparation: the preparer stops its conversion unless another
    // caller (the prepare queue, a later load of the same file) still waits for it.
    void cancelPreparation();
    void checkPictureDecodes(const Track& track, const QString& url, std::optional<double> resumeAt);
    void handleUndecodableVideo(const Track& track, std::optional<double> resumeAt);
    // VideoSessionQueue.cpp
    // Loads the track at once; the queue is filled when the folder (or the caller's list) has
    // been checked on a worker.
    void buildQueue(const Track& track, const QList<Track>& tracks, std::optional<double> resumeAt);
    void queueListed(quint64 generation, const Track& track, const QList<Track>& tracks, const QStringList& listed);
    // The listed video files of a folder, in Files order, as library (or placeholder) tracks.
    QList<Track> folderVideos(const QStringList& listed) const;
    void arrangeQueue();
    void stepQueue(std::optional<Track> (PlaybackQueue<Track>::*move)());
    // VideoSessionPresentation.cpp
    VideoWindow* findVideoWindow() const;
    void performFullScreenToggle();
    void fallbackCheck(QRect frameBeforeRequest);
    void fullScreenTransitionDidEnd(bool entered);
    void fullScreenDidFailToEnter();
    void finishFullScreenExit();
    void applyAspectMode();
    void applyKeepOnTop();
    void applyTransparency();
    void setPresentation(const PlaybackPresentation& presentation);
    void schedule(int ms, std::function<void()> call);
    // VideoSessionSubtitles.cpp
    // Lists the video's folder on a worker; the files and the choice follow its answer.
    void discoverSubtitles(const QString& videoPath, const std::optional<QString>& extractedSubtitles);
    void subtitlesListed(quint64 generation, const QString& videoPath, const QStringList& beside,
                         const std::optional<QString>& extractedSubtitles);
    void loadCues();
    // VideoSessionPicture.cpp
    void applyPictureAdjustments();
    void installCompositionIfNeeded();
    void applyVolume();

    Services m_services;
    std::unique_ptr<media::Player> m_player;
    QString m_title;
    std::optional<QSize> m_naturalSize;
    bool m_isPlaying = false;
    double m_position = 0;
    double m_duration = 0;
    PlaybackPresentation m_presentation = PlaybackPresentation::inlinePresentation();
    bool m_pendingPopInAfterFullScreenExit = false;
    bool m_isFullScreenTransitionInFlight = false;
    VideoAspectMode m_aspectMode = VideoAspectMode::Fit;
    bool m_isPinned = false;
    int m_alphaPercent = 100;
    QStringList m_subtitleFiles;
    std::optional<QString> m_selectedSubtitle;
    std::optional<QString> m_currentCueText;
    bool m_isPreparing = false;
    double m_prepareProgress = -1;
    VideoPrepareStage m_prepareStage = VideoPrepareStage::Remux;
    std::optional<QString> m_problem;
    double m_brightness = 0;
    double m_contrast = 0;
    double m_saturation = 0;
    media::PictureBalance m_balance;
    bool m_isCompositionInstalled = false;
    double m_videoVolume = 1.0;
    SubtitleCues m_cues;
    // Bumped by every loadCues; a read of an earlier selection is dropped.
    quint64 m_cuesGeneration = 0;
    int m_ticksSinceSave = 0;
    std::optional<Track> m_currentTrack;
    // Whether the loaded file was loaded outside Secure Mode (only those save positions).
    bool m_loadedOutsideSecureMode = false;
    // One automatic full transcode per load.
    bool m_transcodedThisLoad = false;
    // The cancellation of the loaded file's running preparation; a new load or stop cancels it.
    CancellationPtr m_preparation;
    // Bumped by every load and every player start; late results of an earlier one are dropped.
    quint64 m_loadGeneration = 0;
    quint64 m_playerGeneration = 0;
    QPointer<VideoWindow> m_window;
    std::optional<QRect> m_frameBeforeManualMaximize;
    // Where the window stood when full screen was asked for; it goes back there on leaving,
    // whatever the window manager gives back.
    std::optional<QRect> m_frameBeforeFullScreen;
    bool m_didEnterFullScreenSinceToggle = false;
    // Bumped by every request to enter or leave full screen; a late check of an earlier
    // request does nothing.
    quint64 m_fullScreenRequest = 0;
    PlaybackQueue<Track> m_queue;
    VideoPlayMode m_playMode = VideoPlayMode::Continuous;
    // Bumped by every open and every player start; a folder listing of an earlier one is
    // dropped when it answers.
    quint64 m_queueListingGeneration = 0;
    quint64 m_subtitleListingGeneration = 0;
    bool m_isListingQueue = false;
    bool m_isListingSubtitles = false;
    // Whether the user chose subtitles while the folder was being listed: that choice stands.
    bool m_subtitleChosenWhileListing = false;
};

} // namespace varnel
