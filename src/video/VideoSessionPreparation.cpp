// Making videos playable for the session: preparing containers the player can't open, and
// converting a file whose picture doesn't decode.
#include "video/VideoSession.h"

#include "library/AudioDecodeTier.h"

#include <QPointer>

#include <utility>

namespace varnel {

// Gets a playable copy of a track and starts the player on it. A copy found by the lookup goes
// straight to startPlayer(); otherwise beginPreparing() asks for one and starts the player when it
// arrives. If the picture then turns out not to decode, checkPictureDecodes() passes the track to
// handleUndecodableVideo(), which returns to beginPreparing() for a full transcode unless
// m_transcodedThisLoad is already set. Answers arrive in callbacks that can outlive the load, so
// they compare a generation number before touching the session.
void VideoSession::lookUpPrepared(const Track& track, std::optional<double> resumeAt)
{
    if (!m_services.cachedPrepared) {
        beginPreparing(track, std::nullopt, resumeAt);
        return;
    }
    // The copy lies beside the source, whose disk may not answer: it is looked for off the main
    // thread, and the answer is dropped when another load (or a stop) came meanwhile.
    const QPointer<VideoSession> self(this);
    const quint64 generation = m_loadGeneration;
    auto answered = [self, generation, track, resumeAt](const std::optional<VideoPreparer::Prepared>& prepared) {
        if (!self || self->m_loadGeneration != generation || !self->isLoaded(track.id))
            return;
        if (prepared) {
            self->startPlayer(prepared->media, track, resumeAt, prepared->extractedSubtitles);
            emit self->changed();
        } else {
            self->beginPreparing(track, std::nullopt, resumeAt);
        }
    };
    m_services.cachedPrepared(track.id, std::move(answered));
}

void VideoSession::beginPreparing(const Track& track, std::optional<VideoPrepareStage> stage,
                                  std::optional<double> resumeAt)
{
    m_isPreparing = true;
    // -1 stands until the first progress report replaces it.
    m_prepareProgress = -1;
    // Without a stage, Remux is only what the session shows: forcedStage below stays empty.
    m_prepareStage = stage.value_or(VideoPrepareStage::Remux);
    emit changed();
    if (!m_services.prepare)
        return;

    // The new token is in place before prepare is called, so cancelPreparation() can reach the new
    // request from the start. The old token is held in a local and cancelled only after the new
    // request has been handed over.
    const CancellationPtr overtaken = std::exchange(m_preparation, Cancellation::make());
    VideoPreparer::Request request = VideoPreparer::Request::forTrack(track);
    request.forcedStage = stage;
    request.cancellation = m_preparation;
    const QPointer<VideoSession> self(this);
    const quint64 generation = m_loadGeneration;
    request.progress = [self, generation](double progress) {
        // Reports of a superseded preparation are ignored.
        if (self && self->m_loadGeneration == generation && self->m_isPreparing) {
            self->m_prepareProgress = progress;
            emit self->changed();
        }
    };
    m_services.prepare(request, [self, generation, track, resumeAt](const std::optional<VideoPreparer::Prepared>& prepared,
                                                                   const std::optional<VideoPreparer::PrepareError>& error) {
        if (!self || self->m_loadGeneration != generation || !self->isLoaded(track.id))
            return; // the copy stays in the store for the next load
        // Cleared before anything else, so a progress report that comes late fails the
        // m_isPreparing check above.
        self->m_isPreparing = false;
        if (prepared) {
            self->startPlayer(prepared->media, track, resumeAt, prepared->extractedSubtitles);
        } else {
            self->m_problem = error ? error->description() : QStringLiteral("Couldn't prepare this video.");
            emit self->changed();
        }
    });
    if (overtaken)
        overtaken->cancel();
}

void VideoSession::cancelPreparation()
{
    // The exchange leaves null behind, so a second call does nothing.
    if (const CancellationPtr preparation = std::exchange(m_preparation, nullptr))
        preparation->cancel();
}

void VideoSession::checkPictureDecodes(const Track& track, const QString& url, std::optional<double> resumeAt)
{
    if (!m_services.videoTrackDecodes)
        return;
    const QPointer<VideoSession> self(this);
    // The answer is about one player's URL, so it is tied to the player generation, not the load
    // generation.
    const quint64 generation = m_playerGeneration;
    m_services.videoTrackDecodes(url, [self, generation, track, resumeAt](std::optional<bool> decodes) {
        if (!self || self->m_playerGeneration != generation)
            return;
        const bool pending = decode_tier::forPath(track.id) == AudioDecodeTier::videoPending;
        // An empty answer does not equal false. A definite false converts the file; no answer does
        // so only while the track's tier is videoPending; true leaves the player alone.
        if (decodes == false || (!decodes && pending))
            self->handleUndecodableVideo(track, resumeAt);
    });
}

void VideoSession::handleUndecodableVideo(const Track& track, std::optional<double> resumeAt)
{
    if (!isLoaded(track.id))
        return;
    if (!m_services.hasFFmpeg || !m_services.hasFFmpeg()) {
        m_problem = QStringLiteral(
            "This computer can't decode this file's video (the sound plays, the picture doesn't). Install the "
            "ffmpeg engine from Tools in the status bar and Varnel will convert it automatically.");
        if (m_player)
            m_player->pause();
        emit changed();
        return;
    }
    // Ends the cycle: a converted copy that fails the same check stops here with a message and is
    // not converted again.
    if (m_transcodedThisLoad) {
        m_problem = QStringLiteral("Couldn't prepare this video: the converted copy's picture doesn't decode either.");
        if (m_player)
            m_player->pause();
        emit changed();
        return;
    }
    // Read while the player still exists. The requested position wins over it: with resumeAt 90
    // and the player at 3, the copy starts at 90; without resumeAt, at 3.
    const std::optional<double> reached = m_player ? std::optional(m_player->currentTime()) : std::nullopt;
    tearDownPlayer();
    m_transcodedThisLoad = true;
    beginPreparing(track, VideoPrepareStage::FullTranscode, resumeAt ? resumeAt : reached);
}

} // namespace varnel
