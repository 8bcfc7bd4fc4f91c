#pragma once

#include "library/Track.h"
#include "playback/DecodeRequests.h"
#include "playback/EffectsSettings.h"
#include "playback/PlaybackQueue.h"
#include "playback/TransportSource.h"

#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace varnel {

namespace audio {
class AudioFile;
struct AudioError;
} // namespace audio

class AudioPlayerEngine;
class BookmarksModel;
class HistoryModel;
class NowPlayingCentre;
class NowPlayingHub;
class UserDefaults;

enum class PlaybackState { Stopped, Playing, Paused };

// The music player: plays library tracks through the audio engine from its queue, decides
// when one track gives way to the next (natural end, crossfade, skip), keeps its queue and
// position across launches, runs the sleep timer, and answers the desktop's media controls.
// It is the hub's "local" source.
//
// Main thread only: every member, the ticker and sleep timers, the engine's callbacks and the
// remote commands. Decodes run off the main thread (the decoder's business) and come back to
// it before they touch the player. emits transportChanged() after every change of what it
// publishes (queue, state, position, duration, problem, preparing, volume, crossfade,
// effects, sleep timer end).
//
// The implementation is split by concern: PlayerModel.cpp (starting and ending tracks),
// PlayerCommands.cpp (queue and transport commands), PlayerSavedState.cpp (saved state and
// settings), PlayerSleepTimer.cpp, PlayerNowPlaying.cpp (remote commands, now-playing info).
class PlayerModel final : public TransportSource {
    Q_OBJECT
public:
    // Timer lengths; tests shorten them.
    struct Timing {
        int tickIntervalMs = 500;
        int sleepFadeStepMs = 500;
        qint64 sleepMinuteMs = 60'000;
        // Quiet time before a volume or effects change is written (sliders change them at
        // every drag step; the settings file is rewritten and synced at every write).
        int settingsSaveDelayMs = 300;
    };

    // What the player uses of the rest of the program. Empty functions mean the service is not
    // part of the build (the radio, the video equaliser) and are skipped.
    struct Services {
        std::unique_ptr<AudioPlayerEngine> engine;
        UserDefaults* defaults = nullptr;
        BookmarksModel* bookmarks = nullptr;
        HistoryModel* history = nullptr;
        NowPlayingCentre* nowPlaying = nullptr;
        TrackDecoder* decoder = nullptr;
        // The hub to claim when a track starts (built after the player, so asked late).
        std::function<NowPlayingHub*()> hub;
        // The library's tracks as loaded now, and counting a completed play.
        std::function<QList<Track>()> libraryTracks;
        std::function<void(const Track& track)> recordPlay;
        // The radio player.
        std::function<bool()> radioIsPlaying;
        std::function<void()> stopRadio;
        // The radio's output level over its volume (0…1), which the sleep timer fades while
        // the radio is the hub's active source; its stored volume never changes.
        std::function<void(double level)> setRadioOutputLevel;
        // The video equaliser state, written under its own lock by the callee.
        std::function<void(const std::vector<double>& gainsDb, bool enabled)> mirrorVideoEqualizer;
        std::function<QDateTime()> now = [] { return QDateTime::currentDateTimeUtc(); };
        Timing timing;
    };

    // Reads the settings, applies them to the engine, registers the remote commands and
    // restores the last queue (playing nothing). Saves the resume state when the application
    // is about to quit.
    explicit PlayerModel(Services services, QObject* parent = nullptr);
    ~PlayerModel() override;

    // The process's player as the application built it (setShared); asking before that is a
    // wiring fault and ends the process with a message.
    static PlayerModel& shared();
    // The application's composition only; null takes it back.
    static void setShared(PlayerModel* player);

    // The radio player, handed in once it is built (it is built after the player): whether it
    // plays, stopping it when a track of the player's own starts, and its output level for the
    // sleep timer's fade.
    void setRadio(std::function<bool()> isPlaying, std::function<void()> stop,
                  std::function<void(double level)> setOutputLevel = {});
    // The video session's equaliser mirror, handed in once the session is built; called at
    // once with the current settings and after every change.
    void setVideoEqualizerMirror(std::function<void(const std::vector<double>& gainsDb, bool enabled)> mirror);

    // --- published state -------------------------------------------------------------
    const PlaybackQueue<Track>& queue() const { return m_queue; }
    // Grows at every change of the queue's items (not of its current index or repeat mode):
    // views that mirror the items compare it at each change instead of the items themselves.
    std::uint64_t queueRevision() const { return m_queueRevision; }
    PlaybackState state() const { return m_state; }
    double position() const { return m_position; }
    double duration() const { return m_duration; }
    const std::optional<QString>& problem() const { return m_problem; }
    bool isPreparing() const { return m_isPreparing; }
    // A file to start or crossfade into is being opened off the window; it starts when it answers.
    bool isOpeningFile() const { return m_isOpeningFile; }
    double volumeSetting() const { return m_volume; }
    double crossfadeSeconds() const { return m_crossfadeSeconds; }
    const EffectsSettings& effects() const { return m_effects; }
    const std::optional<QDateTime>& sleepTimerEnd() const { return m_sleepTimerEnd; }
    std::optional<Track> currentTrack() const { return m_queue.currentItem(); }
    std::optional<double> pendingResumePosition() const { return m_pendingResumePosition; }
    AudioPlayerEngine& engine() { return *m_engine; }

    // --- starting and ending tracks (PlayerModel.cpp) ----------------------------------
    // Replaces the queue with `tracks` and starts the item at `startIndex` (none when out of
    // range: then nothing starts and whatever played goes on).
    void play(const std::vector<Track>& tracks, qint64 startIndex);
    // Stops the engine and resets state, position and duration; a copy being prepared will not
    // start when it lands. Leaves the now-playing information to the caller.
    void stop();

    // --- queue and transport commands (PlayerCommands.cpp) -----------------------------
    void playNext(const Track& track);
    void addToQueue(const Track& track);
    void playQueueItem(qint64 index);
    void removeFromQueue(qint64 index);
    void togglePlayPause() override;
    void next() override;
    void previous() override;
    void seek(double seconds) override;

    // --- saved state and settings (PlayerSavedState.cpp) -------------------------------
    // Clamped to 0…1 (non-finite → 1) and applied to the mixer at once; stored after the quiet time.
    void setVolumeSetting(double volume);
    // Clamped to 0…12 (non-finite → 0) and stored.
    void setCrossfadeSeconds(double seconds);
    // Sanitised, applied to the engine and mirrored to the video equaliser at once; stored after
    // the quiet time.
    void setEffects(const EffectsSettings& effects);
    // Writes a volume or effects change still waiting for its quiet time; also run at quit
    // and when the player goes.
    void saveSettingsNow();
    void persistState();
    void rememberResumePosition();
    void clearQueue();
    // Takes the items whose id `matches` out of the queue (the current one stopped first, the
    // item after it becoming current) and out of the saved queue and current track; the saved
    // position goes with a saved current track taken out. Also while Secure Mode is on.
    void forgetTracks(const std::function<bool(const QString& id)>& matches);
    void cycleRepeatMode();
    void shuffleQueue();
    void bookmarkCurrentPosition();

    // --- sleep timer (PlayerSleepTimer.cpp) --------------------------------------------
    void startSleepTimer(int minutes);
    void cancelSleepTimer();

    // --- now-playing information (PlayerNowPlaying.cpp) --------------------------------
    void updateNowPlayingInfo();

    // --- TransportSource ---------------------------------------------------------------
    std::optional<QString> title() const override;
    std::optional<QString> subtitle() const override;
    bool isPlaying() const override { return m_state == PlaybackState::Playing; }
    bool canSeek() const override { return true; }
    bool canPrevious() const override { return true; }
    bool canNext() const override { return true; }
    double positionSeconds() const override { return m_position; }
    double durationSeconds() const override { return m_duration; }
    double volume() const override { return m_volume; }
    void setVolume(double volume) override { setVolumeSetting(volume); }

    // The ticker's body; public so tests can drive it without waiting.
    void tick();

private:
    // PlayerModel.cpp
    void startCurrent(std::optional<double> startPosition);
    void startDecode(const Track& track, std::optional<double> startPosition);
    void decodeFinished(const Track& track, std::optional<double> startPosition, std::int64_t stopCount,
                        const DecodeOutcome& outcome);
    enum class StartMode { Play, Paused };
    // What a file the engine can't load leads to: the failure is reported, or (for a copy
    // remembered from earlier in the run, which may have gone since) the track is decoded again.
    enum class OnLoadFailure { Report, DecodeAgain };
    // Opens `filePath` off the window (its disk may not answer; what played goes on meanwhile,
    // and the player shows it prepares) and starts it with startOpened() when it answers. It
    // starts paused when a pause was made meanwhile or while its copy was prepared.
    void loadAndPlay(const QString& filePath, const Track& track, std::optional<double> startPosition,
                     OnLoadFailure onLoadFailure = OnLoadFailure::Report);
    void startOpened(std::shared_ptr<audio::AudioFile> file, audio::AudioError error, const Track& track,
                     std::optional<double> startPosition, StartMode mode, OnLoadFailure onLoadFailure);
    // Opens `filePath` off the window and crossfades into it over `seconds` when it answers
    // (loads it paused when the player no longer plays by then).
    void crossfadeInto(const QString& filePath, const Track& track, double seconds);
    // Whether an open's answer is still wanted: no other start, crossfade or stop came since.
    bool openStillWanted(std::int64_t serial) const { return serial == m_openSerial; }
    void trackDidFinish();
    void startTicker();
    void stopTicker();
    struct PlayFailure {
        bool isDecodeFailure = false;
        QString description;
        bool isOutputFailure = false; // no sound output, whatever the file
    };
    static PlayFailure engineFailure(const audio::AudioError& error);
    void reportPlayFailure(const Track& track, const PlayFailure& failure);
    void engineConfigurationDidChange();
    void outputStartFailed(const QString& message);
    void lookAheadDecode();
    void crossfadeIfDue();
    // The file the engine plays (or holds) is the current item's: not during a decode.
    bool engineHoldsCurrent() const;
    // The engine holds the file of an item that is no longer current (while the current item's
    // copy is prepared): its time says nothing about the current item.
    bool engineHoldsAnotherItem() const;
    // The readable file of a track: itself for the native tier, else the cached copy a decode or
    // lookup of this run found. Asks no disk.
    std::optional<QString> playableFile(const Track& track) const;
    void claimHub();

    // PlayerCommands.cpp
    void switchToCurrent();

    // PlayerSavedState.cpp
    void readSettings();
    void restoreLastQueue();

    // PlayerSleepTimer.cpp
    void sleepTimerFired();
    void sleepFadeStep(float startVolume);
    // The radio holds the hub and plays: the sleep timer fades and pauses it instead.
    bool sleepTimerActsOnRadio() const;
    void radioSleepFadeStep();

    // PlayerNowPlaying.cpp
    void registerRemoteCommands();

    Services m_services;
    std::unique_ptr<AudioPlayerEngine> m_engine;
    DecodeRequests m_decodes;

    PlaybackQueue<Track> m_queue;
    std::uint64_t m_queueRevision = 0;
    PlaybackState m_state = PlaybackState::Stopped;
    double m_position = 0;
    double m_duration = 0;
    std::optional<QString> m_problem;
    bool m_isPreparing = false;
    double m_volume = 0.8;
    double m_crossfadeSeconds = 0;
    EffectsSettings m_effects;
    std::optional<QDateTime> m_sleepTimerEnd;

    QTimer m_ticker;
    bool m_isFading = false;
    std::optional<double> m_pendingResumePosition;
    int m_ticksSincePersist = 0;
    // Track id of the file loaded into the engine; empty when none.
    QString m_loadedTrackID;
    // The upcoming item the look-ahead asked about for the file loaded now; empty when none.
    QString m_lookAheadAsked;
    // Decodes started to play a track, by track id, still running.
    QHash<QString, int> m_startDecodesPending;
    // Counts stop() calls; a decode started before the last stop starts nothing when it lands.
    std::int64_t m_stopCount = 0;
    // Counts starts, crossfades and stops: a file whose open answers after a newer one of them
    // loads nothing (and is closed off the window).
    std::int64_t m_openSerial = 0;
    bool m_isOpeningFile = false;
    // A pause (or resume) made while a copy was prepared: what the start does when it lands.
    bool m_pausedWhilePreparing = false;

    QTimer m_settingsSaveTimer;
    bool m_volumeUnsaved = false;
    bool m_effectsUnsaved = false;

    QTimer m_sleepTimer;
    QTimer m_sleepFadeTimer;
    int m_sleepFadeStep = 0;
};

} // namespace varnel
