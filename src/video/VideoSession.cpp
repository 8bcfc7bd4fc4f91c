// Loading, playback and saving of the video session.
#include "video/VideoSession.h"

#include "library/AudioDecodeTier.h"
#include "platform/UserDefaults.h"
#include "playback/NowPlayingHub.h"
#include "playback/PlaybackDefaultsKeys.h"

#include <QCoreApplication>
#include <QScopeGuard>
#include <QJsonValue>

#include <cmath>
#include <utility>

namespace varnel {
namespace {

// Plays one video at a time: a load pauses the music, stores where the old video stood, clears the
// per-load state, then starts a player on the file itself or looks for a prepared copy first. From
// then on the player's signals drive the published fields, and changed() tells the views. The
// position is read from the live player, so it has to be saved before the player is torn down or
// the current track replaced. Last id, position and media kind go to the user defaults, from which
// restoreLastVideo() finds the video again.
constexpr int kTicksPerSave = 20; // about every 5 s of playback at 4 ticks a second
// The comparison is strict: a resume point of 1.0 starts at the beginning, 1.5 seeks.
constexpr double kLeastResumeSeconds = 1.0;

VideoPlayMode storedPlayMode(const UserDefaults* defaults)
{
    if (!defaults)
        return VideoPlayMode::Continuous;
    // A stored mode that is recognized wins; otherwise the older switch below decides.
    if (const auto mode = videoPlayModeFromRaw(defaults->string(QString::fromLatin1(video_keys::kPlayMode))))
        return *mode;
    // The older switch: only a stored false means one video at a time.
    const QJsonValue autoplay = defaults->json(QString::fromLatin1(video_keys::kAutoplay));
    // toBool() is also false for a missing value, so without isBool() a user who never set the
    // switch would get Single.
    if (autoplay.isBool() && !autoplay.toBool())
        return VideoPlayMode::Single;
    return VideoPlayMode::Continuous;
}

} // namespace

// The play mode is read through m_services because the parameter has been moved from by then; this
// relies on m_services being declared before m_playMode.
VideoSession::VideoSession(Services services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_playMode(storedPlayMode(m_services.defaults))
{
    if (QCoreApplication* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &VideoSession::savePosition);
}

VideoSession::~VideoSession() = default;

// buildQueue() also loads the track, so the session already holds the new video when the page is
// shown.
void VideoSession::open(const Track& track, const QList<Track>& tracks, std::optional<double> resumeAt)
{
    buildQueue(track, tracks, resumeAt);
    if (m_services.showNowPlaying)
        m_services.showNowPlaying();
}

void VideoSession::load(const Track& track, std::optional<double> resumeAt)
{
    if (m_services.musicIsPlaying && m_services.musicIsPlaying() && m_services.pauseMusic)
        m_services.pauseMusic();
    if (NowPlayingHub* hub = m_services.hub ? m_services.hub() : nullptr)
        hub->claim(NowPlayingHubCore::Source::Video);
    // Has to come before the teardown and the new track: it needs the old player's time, the old
    // track's id and the old load's Secure Mode flag.
    savePosition();
    tearDownPlayer();

    m_currentTrack = track;
    ++m_loadGeneration;
    // The overtaken preparation is let go once this load has asked for its own, so loading
    // the file being prepared again joins the running conversion instead of restarting it.
    const auto cancelOvertaken = qScopeGuard([overtaken = std::exchange(m_preparation, nullptr)] {
        // m_preparation was emptied before this load could store its own there, so this cancels
        // the old preparation and not the new one. It runs on every way out, the early return
        // included.
        if (overtaken)
            overtaken->cancel();
    });
    // Fixed for the whole load, as savePosition() asks for it long afterwards. With no
    // secureModeActive function the load counts as outside the mode.
    m_loadedOutsideSecureMode = !(m_services.secureModeActive && m_services.secureModeActive());
    m_transcodedThisLoad = false;
    m_title = track.title;
    m_currentCueText.reset();
    m_problem.reset();
    m_position = 0;
    m_duration = 0;
    m_isPlaying = false;
    m_isPreparing = false;
    m_prepareProgress = -1;
    m_naturalSize.reset();

    const AudioDecodeTier tier = decode_tier::forPath(track.id);
    // A rejected file stays the current track with a problem to show, but the stored last video
    // and the history are left as they were.
    if (!decode_tier::isVideo(tier)) {
        m_problem = QStringLiteral("This file isn't a video Varnel recognizes.");
        emit changed();
        return;
    }
    if (m_loadedOutsideSecureMode) {
        if (UserDefaults* defaults = m_services.defaults) {
            defaults->setString(QString::fromLatin1(defaults_keys::kLastVideoID), track.id);
            // Written together with the id so the two always match: after a video left at 600 s, a
            // new one opened without a resume point stores 0, not 600.
            defaults->setDouble(QString::fromLatin1(defaults_keys::kLastVideoPosition), resumeAt.value_or(0.0));
            defaults->setString(QString::fromLatin1(defaults_keys::kLastMediaKind), QString::fromLatin1(defaults_keys::kLastMediaKindVideo));
        }
        if (m_services.recordPlay)
            m_services.recordPlay(track.id);
    }
    if (tier == AudioDecodeTier::videoPending) {
        lookUpPrepared(track, resumeAt);
    } else {
        startPlayer(track.id, track, resumeAt, std::nullopt);
    }
    emit changed();
}

// `url` is what gets played and may differ from `track.id`, which remains the identity used for
// subtitles and history.
void VideoSession::startPlayer(const QString& url, const Track& track, std::optional<double> resumeAt,
                               const std::optional<QString>& extractedSubtitles)
{
    tearDownPlayer();
    ++m_playerGeneration;
    if (!m_services.makePlayer)
        return;
    m_player = m_services.makePlayer();
    media::Player* player = m_player.get();
    player->setSource(url);
    // The session's volume may exceed 1, the player's may not: 1.5 is passed on as 1.0.
    player->setVolume(std::min(m_videoVolume, 1.0));
    m_isCompositionInstalled = false;
    installCompositionIfNeeded();
    discoverSubtitles(track.id, extractedSubtitles);

    connect(player, &media::Player::tick, this, &VideoSession::handleTick);
    connect(player, &media::Player::endOfItem, this, &VideoSession::handleEndOfItem);
    connect(player, &media::Player::failed, this, &VideoSession::handlePlayerFailure);
    connect(player, &media::Player::rateChanged, this, [this](double rate) {
        m_isPlaying = rate != 0;
        emit changed();
    });
    connect(player, &media::Player::naturalSizeChanged, this, [this](QSize size) {
        m_naturalSize = size;
        emit changed();
    });
    connect(player, &media::Player::durationChanged, this, [this](double seconds) {
        // An unknown length can arrive as infinity or NaN; the last finite duration is then kept.
        if (std::isfinite(seconds)) {
            m_duration = seconds;
            emit changed();
        }
    });
    // A rate change made before the connections above was not heard, so the flag is read from the
    // player once.
    m_isPlaying = player->rate() != 0;

    if (resumeAt && *resumeAt > kLeastResumeSeconds)
        player->seek(*resumeAt);
    player->play();
    checkPictureDecodes(track, url, resumeAt);
    emit changed();
}

// The member is empty before pause() runs, so code reached from it finds no player. Disconnecting
// first keeps that pause from reaching the rate handler. The player is destroyed on return.
void VideoSession::tearDownPlayer()
{
    if (!m_player)
        return;
    // The player goes with its connections; a late signal of it reaches nothing.
    std::unique_ptr<media::Player> player = std::move(m_player);
    player->disconnect(this);
    player->pause();
}

void VideoSession::stop()
{
    if (NowPlayingHub* hub = m_services.hub ? m_services.hub() : nullptr) {
        // The hub is handed on only if video still holds it; another source that has claimed it
        // since is left alone.
        if (hub->core().source() == NowPlayingHubCore::Source::Video) {
            const bool music = m_services.musicHasPausedTrack && m_services.musicHasPausedTrack();
            hub->claim(music ? NowPlayingHubCore::Source::Local : NowPlayingHubCore::Source::None);
        }
    }
    setPresentation(m_presentation.applying(PlaybackPresentation::Event::SessionClosed));
    closeVideoWindow();
    savePosition();
    tearDownPlayer();

    m_title.clear();
    m_cues = {};
    m_currentCueText.reset();
    m_subtitleFiles.clear();
    m_selectedSubtitle.reset();
    // With the selection cleared, this call also makes a cue read still under way stale, so it
    // can't bring old subtitles back.
    loadCues();
    m_naturalSize.reset();
    m_currentTrack.reset();
    cancelPreparation(); // after the track is gone: an answer to it is already stale
    m_queue = {};
    // Folder listings still under way belong to the video that went.
    ++m_queueListingGeneration;
    ++m_subtitleListingGeneration;
    m_isListingQueue = m_isListingSubtitles = false;
    m_isPreparing = false;
    m_problem.reset();
    m_position = 0;
    m_duration = 0;
    m_isPlaying = false;
    emit changed();
}

// `seconds` is an offset, not a place: at 90 s, -10 goes to 80; at 4 s, -10 stops at 0. The upper
// end is left to the player.
void VideoSession::seek(double seconds)
{
    if (!m_player)
        return;
    const double target = m_player->currentTime() + seconds;
    m_player->seek(target > 0 ? target : 0.0);
}

void VideoSession::togglePlayPause()
{
    if (!m_player)
        return;
    // Asks the player rather than m_isPlaying, which follows through rateChanged.
    if (m_player->rate() != 0)
        m_player->pause();
    else
        m_player->play();
}

void VideoSession::savePosition()
{
    // A file loaded in Secure Mode never saves, also after the mode closed; and nothing is
    // saved while the mode is on.
    if (!m_loadedOutsideSecureMode || (m_services.secureModeActive && m_services.secureModeActive()))
        return;
    if (!m_currentTrack || !m_player)
        return;
    const double time = m_player->currentTime();
    // A time of 0 is not stored, so a video resumed at 300 s and left while the player still
    // reports 0 keeps its 300.
    if (!std::isfinite(time) || time <= 0)
        return;
    if (m_services.defaults)
        m_services.defaults->setDouble(QString::fromLatin1(defaults_keys::kLastVideoPosition), time);
    if (m_services.updateHistoryPosition)
        m_services.updateHistoryPosition(m_currentTrack->id, time);
}

// Gives nothing unless the last media played was a video and its id is still among `tracks`; a
// missing position counts as 0.
std::optional<std::pair<Track, double>> VideoSession::restoreLastVideo(const QList<Track>& tracks) const
{
    const UserDefaults* defaults = m_services.defaults;
    if (!defaults || defaults->string(QString::fromLatin1(defaults_keys::kLastMediaKind)) != QLatin1String(defaults_keys::kLastMediaKindVideo))
        return std::nullopt;
    const QString id = defaults->string(QString::fromLatin1(defaults_keys::kLastVideoID));
    if (id.isEmpty())
        return std::nullopt;
    for (const Track& track : tracks) {
        if (track.id == id)
            return std::pair{track, defaults->doubleValue(QString::fromLatin1(defaults_keys::kLastVideoPosition), 0.0)};
    }
    return std::nullopt;
}

void VideoSession::handleTick(double seconds)
{
    m_position = seconds;
    if (m_player) {
        // Also picks up a length that becomes known without a durationChanged signal.
        if (const auto length = m_player->duration(); length && std::isfinite(*length))
            m_duration = *length;
    }
    m_currentCueText = SubtitleCue::lookup(m_cues, seconds);
    if (++m_ticksSinceSave >= kTicksPerSave) {
        m_ticksSinceSave = 0;
        savePosition();
    }
    emit changed();
}

void VideoSession::handleEndOfItem()
{
    // In Single mode the finished video stays loaded with its player.
    if (m_playMode == VideoPlayMode::Single)
        return;
    // Later: the end observer may be running inside the player that the next load replaces.
    schedule(0, [this] { stepQueue(&PlaybackQueue<Track>::advance); });
}

// The track stays current, so the problem is shown under its title. Without a player
// savePosition() does nothing, and the position last stored stands.
void VideoSession::handlePlayerFailure(const QString& message)
{
    m_problem = QStringLiteral("Couldn't play this video: ") + message;
    m_isPlaying = false;
    // The failure card takes the picture's place, and nothing is left to play or pause. The
    // player emits its failure last, so it can go at once.
    tearDownPlayer();
    emit changed();
}

} // namespace varnel
