// Starting and ending tracks: construction, play, the start of the current item (with the
// decode of files the engine can't read and the resume rule), the ticker (position, periodic
// save, look-ahead decode, crossfade trigger), the end of a track, stop and failures.
#include "playback/PlayerModel.h"

#include "library/AudioDecodeTier.h"
#include "platform/NowPlayingCentre.h"
#include "platform/UserDefaults.h"
#include "platform/audio/AudioFile.h"
#include "platform/audio/AudioFormat.h"
#include "playback/AudioPlayerEngine.h"
#include "playback/BookmarksModel.h"
#include "playback/HistoryModel.h"
#include "playback/NowPlayingHub.h"

#include <QCoreApplication>
#include <QDebug>

#include <cmath>

namespace varnel {
namespace {
constexpr double kMinimumResumeDurationSeconds = 600;
constexpr double kMinimumResumePositionSeconds = 30;
constexpr double kResumeEndMarginSeconds = 20;
constexpr double kResumeLeadSeconds = 5;
constexpr int kTicksPerPersist = 20;
constexpr double kLookAheadSeconds = 30;
constexpr double kMinimumCrossfadeRemainingSeconds = 0.1;

// The output's own error names the sound server's reasons, which go to the log; the user is
// told what is missing and what to do.
QString noSoundOutputProblem(const QString& title, const QString& outputError)
{
    qWarning().noquote() << "No sound output:" << outputError;
    return QStringLiteral("Couldn't play “") + title
        + QStringLiteral("”: no sound output could be opened. Start the sound server (PipeWire or PulseAudio) and "
                         "press Play again.");
}
} // namespace

PlayerModel::PlayerModel(Services services, QObject* parent)
    : TransportSource(parent)
    , m_services(std::move(services))
    , m_engine(std::move(m_services.engine))
    , m_decodes(*m_services.decoder)
{
    m_ticker.setInterval(m_services.timing.tickIntervalMs);
    connect(&m_ticker, &QTimer::timeout, this, &PlayerModel::tick);
    m_sleepTimer.setSingleShot(true);
    connect(&m_sleepTimer, &QTimer::timeout, this, &PlayerModel::sleepTimerFired);
    m_sleepFadeTimer.setInterval(m_services.timing.sleepFadeStepMs);
    m_settingsSaveTimer.setSingleShot(true);
    m_settingsSaveTimer.setInterval(m_services.timing.settingsSaveDelayMs);
    connect(&m_settingsSaveTimer, &QTimer::timeout, this, &PlayerModel::saveSettingsNow);

    readSettings();
    m_engine->setVolume(static_cast<float>(m_volume));
    m_engine->applyEffects(m_effects);
    if (m_services.mirrorVideoEqualizer)
        m_services.mirrorVideoEqualizer(m_effects.eqGains, m_effects.eqEnabled);

    // The engine reports a file that ends at once (no frames, or a seek to its end) from inside
    // load() or seek(); handling it on the next turn lets that call finish first. The notice
    // is dropped when the engine has moved on to another schedule meanwhile. The engine lives
    // inside the player, so the callbacks can't outlive it.
    m_engine->setOnTrackFinished([this] {
        const std::int64_t generation = m_engine->generation();
        QMetaObject::invokeMethod(this, [this, generation] {
            if (m_engine->generation() == generation)
                trackDidFinish();
        }, Qt::QueuedConnection);
    });
    m_engine->setOnConfigurationChanged([this] { engineConfigurationDidChange(); });

    registerRemoteCommands();
    restoreLastQueue();

    // Quitting (the window, SIGTERM, SIGINT, SIGHUP all end in quit()) saves where we are.
    if (QCoreApplication* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, [this] {
            saveSettingsNow();
            rememberResumePosition();
        });
}

PlayerModel::~PlayerModel()
{
    saveSettingsNow();
    m_engine->setOnTrackFinished({});
    m_engine->setOnConfigurationChanged({});
}

void PlayerModel::play(const std::vector<Track>& tracks, qint64 startIndex)
{
    rememberResumePosition();
    m_queue.items = tracks;
    ++m_queueRevision;
    if (startIndex >= 0 && startIndex < m_queue.count())
        m_queue.currentIndex = startIndex;
    else
        m_queue.currentIndex.reset();
    emit transportChanged();
    startCurrent(std::nullopt);
}

void PlayerModel::claimHub()
{
    if (m_services.radioIsPlaying && m_services.stopRadio && m_services.radioIsPlaying())
        m_services.stopRadio();
    if (NowPlayingHub* hub = m_services.hub ? m_services.hub() : nullptr)
        hub->claim(NowPlayingHubCore::Source::Local);
}

std::optional<QString> PlayerModel::playableFile(const Track& track) const
{
    if (decode_tier::forPath(track.id) == AudioDecodeTier::native)
        return track.id;
    return m_decodes.knownCopy(track.id);
}

void PlayerModel::startCurrent(std::optional<double> startPosition)
{
    const std::optional<Track> track = m_queue.currentItem();
    if (!track)
        return;
    // The position restored at launch belongs to the restored start only: once any start has
    // taken over, a later play from stopped must not apply it to another track.
    m_pendingResumePosition.reset();
    m_isFading = false;
    ++m_openSerial;
    m_isOpeningFile = false;
    claimHub();
    // A copy this run doesn't know of yet is looked for by the decode, off the main thread.
    if (std::optional<QString> file = playableFile(*track)) {
        const OnLoadFailure onFailure = *file != track->id ? OnLoadFailure::DecodeAgain : OnLoadFailure::Report;
        m_pausedWhilePreparing = false;
        loadAndPlay(*file, *track, startPosition, onFailure);
        return;
    }
    startDecode(*track, startPosition);
}

void PlayerModel::startDecode(const Track& track, std::optional<double> startPosition)
{
    // The engine is not touched while the copy is prepared: what played goes on.
    m_isPreparing = true;
    m_problem.reset();
    m_pausedWhilePreparing = false;
    m_startDecodesPending[track.id] += 1;
    emit transportChanged();
    QPointer<PlayerModel> self(this);
    const std::int64_t stopCount = m_stopCount;
    m_decodes.request(track.id, [self, track, startPosition, stopCount](const DecodeOutcome& outcome) {
        if (self)
            self->decodeFinished(track, startPosition, stopCount, outcome);
    });
}

void PlayerModel::decodeFinished(const Track& track, std::optional<double> startPosition, std::int64_t stopCount,
                                 const DecodeOutcome& outcome)
{
    if (--m_startDecodesPending[track.id] <= 0)
        m_startDecodesPending.remove(track.id);
    if (stopCount != m_stopCount)
        return; // the player was stopped since (Secure Mode, a cleared queue): start nothing
    const std::optional<Track> current = m_queue.currentItem();
    const bool stillCurrent = current && current->id == track.id;
    // Preparing goes on while another decode for the current item is still running.
    m_isPreparing = current && m_startDecodesPending.contains(current->id);
    emit transportChanged();
    if (!stillCurrent || m_isPreparing)
        return; // a decoded copy stays in the cache; an error is dropped
    if (outcome.copyPath) {
        loadAndPlay(*outcome.copyPath, track, startPosition);
        return;
    }
    reportPlayFailure(track, PlayFailure{outcome.isDecodeFailure, outcome.errorDescription});
}

void PlayerModel::loadAndPlay(const QString& filePath, const Track& track, std::optional<double> startPosition,
                              OnLoadFailure onLoadFailure)
{
    const std::int64_t serial = ++m_openSerial;
    m_isOpeningFile = true;
    m_isPreparing = true;
    emit transportChanged();
    AudioPlayerEngine::openOffThread(filePath, this, [this, serial, track, startPosition, onLoadFailure](AudioPlayerEngine::OpenedFile opened) {
        if (!openStillWanted(serial)) {
            AudioPlayerEngine::releaseOffThread(std::move(opened.first));
            return;
        }
        m_isOpeningFile = false;
        const StartMode mode = m_pausedWhilePreparing ? StartMode::Paused : StartMode::Play;
        startOpened(std::move(opened.first), std::move(opened.second), track, startPosition, mode, onLoadFailure);
    });
}

void PlayerModel::startOpened(std::shared_ptr<audio::AudioFile> file, audio::AudioError error, const Track& track,
                              std::optional<double> startPosition, StartMode mode, OnLoadFailure onLoadFailure)
{
    const std::optional<double> length = m_engine->load(std::move(file), &error);
    if (!length) {
        const std::optional<Track> current = m_queue.currentItem();
        m_isPreparing = current && m_startDecodesPending.contains(current->id);
        if (onLoadFailure == OnLoadFailure::DecodeAgain) {
            // A remembered copy went away (the cache was trimmed, Secure Mode emptied its
            // folder): the decode looks again, and decodes when it must.
            m_decodes.forget([&](const QString& id) { return id == track.id; });
            startDecode(track, startPosition);
            return;
        }
        reportPlayFailure(track, engineFailure(error));
        return;
    }
    m_loadedTrackID = track.id;
    m_lookAheadAsked.clear();
    // A decode still running for an item that is no longer current prepares nothing we show.
    m_isPreparing = m_startDecodesPending.contains(track.id);
    m_duration = *length;
    double start = 0;
    if (!startPosition) {
        // The resume rule: long tracks continue a little before where they were left.
        const std::optional<double> saved = m_services.bookmarks->resumePosition(track.id);
        if (saved && std::isfinite(*saved) && *saved >= kMinimumResumePositionSeconds && std::isfinite(m_duration)
            && m_duration >= kMinimumResumeDurationSeconds && *saved <= m_duration - kResumeEndMarginSeconds) {
            start = *saved - kResumeLeadSeconds;
            m_engine->seek(start);
        }
    } else if (std::isfinite(*startPosition) && std::isfinite(m_duration) && m_duration > 0) {
        start = std::clamp(*startPosition, 0.0, m_duration);
        if (start > 0)
            m_engine->seek(start);
    }
    m_position = start;
    m_problem.reset();
    if (mode == StartMode::Paused) {
        // A pause made while the copy was prepared holds: the track waits, loaded, at its start.
        m_engine->pause();
        m_state = PlaybackState::Paused;
        stopTicker();
    } else {
        // The output may have gone since the load: a failed start is never taken for playing.
        if (!m_engine->start(&error)) {
            reportPlayFailure(track, engineFailure(error));
            return;
        }
        m_engine->play();
        m_state = PlaybackState::Playing;
        startTicker();
    }
    emit transportChanged();
    updateNowPlayingInfo();
    persistState();
    m_services.history->record(track.id, PlayHistoryEntry::Kind::Music);
}

void PlayerModel::startTicker()
{
    m_ticker.start();
}

void PlayerModel::stopTicker()
{
    m_ticker.stop();
}

bool PlayerModel::engineHoldsCurrent() const
{
    const Track* current = m_queue.current();
    return current && !m_loadedTrackID.isEmpty() && current->id == m_loadedTrackID;
}

bool PlayerModel::engineHoldsAnotherItem() const
{
    const Track* current = m_queue.current();
    return !m_loadedTrackID.isEmpty() && (!current || current->id != m_loadedTrackID);
}

void PlayerModel::tick()
{
    m_position = m_engine->currentTime();
    emit transportChanged();

    // The fade is complete: the track that came in may itself be crossfaded out. (A newer
    // load, crossfade or stop clears the flag itself, so the engine's fade is ours.)
    if (m_isFading && !m_engine->isFading())
        m_isFading = false;

    if (++m_ticksSincePersist >= kTicksPerPersist) {
        m_ticksSincePersist = 0;
        persistState();
    }
    // While a copy is prepared the engine still plays the previous file: its time says
    // nothing about the current item.
    if (!engineHoldsCurrent())
        return;
    lookAheadDecode();
    crossfadeIfDue();
}

void PlayerModel::lookAheadDecode()
{
    if (m_state != PlaybackState::Playing || m_duration - m_position > kLookAheadSeconds)
        return;
    const std::optional<Track> upcoming = m_queue.upcoming();
    if (!upcoming || decode_tier::forPath(upcoming->id) != AudioDecodeTier::ffmpeg)
        return;
    // Asked once per loaded track and upcoming item: the answer comes back later, since the
    // copy's name reads the source's modification time and its disk may not answer. It is
    // asked again even when a copy is known, so a changed source isn't crossfaded in stale.
    if (m_lookAheadAsked == upcoming->id || m_decodes.isPending(upcoming->id))
        return;
    m_lookAheadAsked = upcoming->id;
    QPointer<PlayerModel> self(this);
    m_decodes.lookUp(upcoming->id, [self, id = upcoming->id](const std::optional<QString>& copy) {
        if (!self || copy || self->m_decodes.isPending(id))
            return;
        const std::optional<Track> stillUpcoming = self->m_queue.upcoming();
        if (!stillUpcoming || stillUpcoming->id != id || !self->m_services.decoder->isToolUsable())
            return;
        self->m_decodes.request(id, {}); // the copy lands in the cache and is remembered
    });
}

void PlayerModel::crossfadeIfDue()
{
    if (m_state != PlaybackState::Playing || !(m_crossfadeSeconds > 0) || m_isFading)
        return;
    if (!(m_duration > 2 * m_crossfadeSeconds) || m_queue.repeatMode == RepeatMode::One)
        return;
    const std::optional<Track> upcoming = m_queue.upcoming();
    if (!upcoming)
        return;
    // Only a copy this run already found (the look-ahead's): nothing is asked of a disk here.
    const std::optional<QString> file = playableFile(*upcoming);
    if (!file)
        return;
    const double remaining = m_duration - m_position;
    if (!(remaining <= m_crossfadeSeconds) || !(remaining > kMinimumCrossfadeRemainingSeconds))
        return;

    if (const std::optional<Track> current = m_queue.currentItem()) {
        if (m_services.recordPlay)
            m_services.recordPlay(*current);
        m_services.bookmarks->clearResume(current->id);
    }
    m_isFading = true;
    m_queue.advanceAfterTrackEnd();
    crossfadeInto(*file, *upcoming, m_crossfadeSeconds);
}

void PlayerModel::crossfadeInto(const QString& filePath, const Track& track, double seconds)
{
    // What plays goes on until the file answers; meanwhile the queue already shows the track.
    const std::int64_t serial = ++m_openSerial;
    m_isOpeningFile = true;
    AudioPlayerEngine::openOffThread(filePath, this, [this, serial, track, seconds](AudioPlayerEngine::OpenedFile opened) {
        if (!openStillWanted(serial)) {
            AudioPlayerEngine::releaseOffThread(std::move(opened.first));
            return;
        }
        m_isOpeningFile = false;
        if (m_state != PlaybackState::Playing) {
            // Paused meanwhile: nothing fades in; the track waits, loaded, at its start.
            m_isFading = false;
            startOpened(std::move(opened.first), std::move(opened.second), track, std::nullopt, StartMode::Paused,
                        OnLoadFailure::Report);
            return;
        }
        const std::optional<double> length = m_engine->crossfade(std::move(opened.first), seconds, &opened.second);
        if (!length) {
            reportPlayFailure(track, engineFailure(opened.second));
            return;
        }
        m_loadedTrackID = track.id;
        m_lookAheadAsked.clear();
        m_duration = *length;
        m_position = 0;
        m_problem.reset();
        emit transportChanged();
        updateNowPlayingInfo();
    });
}

void PlayerModel::trackDidFinish()
{
    if (m_queue.current() && !engineHoldsCurrent()) {
        // The previous file ran out while the current item's copy is prepared: nothing of it
        // counts for the current item; the decode's end starts it.
        return;
    }
    // Without a current item (the queue was replaced with no index chosen) the file that went
    // on playing ends here too: the queue's first item follows, or the player stops.
    m_isFading = false;
    if (const std::optional<Track> current = m_queue.currentItem()) {
        if (m_services.recordPlay)
            m_services.recordPlay(*current);
        m_services.bookmarks->clearResume(current->id);
    }
    if (!m_queue.advanceAfterTrackEnd()) {
        emit transportChanged();
        rememberResumePosition();
        stop();
        updateNowPlayingInfo();
        return;
    }
    emit transportChanged();
    startCurrent(std::nullopt);
}

void PlayerModel::stop()
{
    // A copy being prepared, or a file being opened, no longer starts when it lands.
    ++m_stopCount;
    ++m_openSerial;
    m_isOpeningFile = false;
    m_isPreparing = false;
    m_engine->stop();
    m_loadedTrackID.clear();
    m_lookAheadAsked.clear();
    m_state = PlaybackState::Stopped;
    m_position = 0;
    m_duration = 0;
    m_isFading = false;
    stopTicker();
    emit transportChanged();
}

PlayerModel::PlayFailure PlayerModel::engineFailure(const audio::AudioError& error)
{
    return PlayFailure{false, error.message, error.source == audio::AudioError::Source::output};
}

void PlayerModel::reportPlayFailure(const Track& track, const PlayFailure& failure)
{
    const QString extension = decode_tier::pathExtension(track.id).toString();
    QString message;
    if (failure.isDecodeFailure) {
        message = QStringLiteral("“") + track.title + QStringLiteral("”: ") + failure.description;
    } else if (failure.isOutputFailure) {
        message = noSoundOutputProblem(track.title, failure.description);
    } else if (decode_tier::forPath(track.id) == AudioDecodeTier::ffmpeg) {
        message = QStringLiteral("“") + track.title + QStringLiteral("” (") + extension.toUpper()
            + QStringLiteral(") needs the ffmpeg engine — open Tools in the status bar to install it.");
    } else {
        message = QStringLiteral("Couldn't play “") + track.title + QStringLiteral("”: ") + failure.description;
    }
    m_problem = message;
    m_engine->stop();
    m_loadedTrackID.clear();
    m_state = PlaybackState::Stopped;
    stopTicker();
    emit transportChanged();
    updateNowPlayingInfo();
}

void PlayerModel::engineConfigurationDidChange()
{
    if (!m_queue.current() || m_state == PlaybackState::Stopped || !engineHoldsCurrent())
        return;
    m_engine->seek(m_position);
    if (m_state != PlaybackState::Playing)
        return;
    audio::AudioError error;
    if (!m_engine->start(&error)) {
        outputStartFailed(error.message);
        return;
    }
    m_engine->play();
}

void PlayerModel::outputStartFailed(const QString& message)
{
    // The sound output could not start: say so and hold, paused, rather than pretend to play.
    const std::optional<Track> current = m_queue.currentItem();
    m_problem = noSoundOutputProblem(current ? current->title : QString(), message);
    m_engine->pause();
    m_state = PlaybackState::Paused;
    stopTicker();
    emit transportChanged();
    updateNowPlayingInfo();
}

} // namespace varnel
