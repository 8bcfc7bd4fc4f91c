/*
 * Plays one file at a time for the editor and publishes its position, play state and phase. A load
 * resets the player, then, by the file's decode tier, attaches it, reports it as unavailable, or
 * looks for a prepared copy and has one made if none is found. The path asked for and the path
 * attached are held apart, because they differ for a prepared copy. Late answers are checked
 * against the current path and a cancellation token, so a newer load silences an older one.
 * Position and rate flow back from the player through republish().
 */
#include "editor/EditorPreview.h"

#include "editor/EditorTimeText.h"
#include "library/AudioDecodeTier.h"
#include "platform/media/GstPlayer.h"

#include <QDateTime>
#include <QPointer>

#include <cmath>

namespace varnel {
namespace {

constexpr int kRepublishMs = 50;

const QString kSoundFormatText =
    QStringLiteral("This sound format can't be previewed here. Converting it still works.");
const QString kUnknownFileText = QStringLiteral("Varnel doesn't recognise this file.");
const QString kItemFailedText = QStringLiteral("This file wouldn't open for a preview. Converting it still works.");

} // namespace

EditorPreview::Services EditorPreview::Services::system()
{
    Services services;
    services.makePlayer = [] { return std::make_unique<media::GstPlayer>(); };
    services.cachedPrepared = [](const Track& track, VideoPreparer::LookupDone done) {
        VideoPreparer::cachedPrepared(track.id, std::move(done));
    };
    services.prepare = [](const VideoPreparer::Request& request, VideoPreparer::Completion done) {
        VideoPreparer::prepare(request, std::move(done));
    };
    return services;
}

// The player is made from m_services, not from the parameter, which has been moved from by then.
// This relies on m_services being declared before m_player.
EditorPreview::EditorPreview(Services services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_player(m_services.makePlayer())
{
    m_ticker.setInterval(kRepublishMs);
    connect(&m_ticker, &QTimer::timeout, this, &EditorPreview::republish);
    connect(m_player.get(), &media::Player::rateChanged, this, [this](double rate) {
        if (rate != 0)
            m_ticker.start();
        else
            m_ticker.stop();
        // Publishes the new state at once; after a stop the ticker no longer does it.
        republish();
    });
    // The player's own ticks include the one after each seek lands and the one at the end.
    connect(m_player.get(), &media::Player::tick, this, &EditorPreview::republish);
    connect(m_player.get(), &media::Player::failed, this, [this] {
        // A failure counts only while an attached item is shown as ready, so one that arrives
        // after load() has cleared m_media is ignored.
        if (m_media && m_phase.kind == Phase::Kind::ready)
            setPhase(Phase::unavailable(kItemFailedText));
    });
}

// Members are destroyed before QObject's destructor drops the connections, so without the
// disconnect a signal from the dying player could reach a half-destroyed preview.
EditorPreview::~EditorPreview()
{
    // A preparation under way goes on; its answer finds the preview gone.
    m_player->disconnect(this);
}

void EditorPreview::setElapsed(double seconds)
{
    m_elapsed = seconds;
    emit elapsedChanged(m_elapsed);
}

void EditorPreview::republish()
{
    const double time = m_player->currentTime();
    // A NaN or infinite position is published as 0.
    m_elapsed = std::isfinite(time) ? time : 0;
    const bool playing = m_player->rate() != 0;
    const bool playingChanged = playing != m_isPlaying;
    // Both fields are stored before either signal goes out, so a slot on elapsedChanged that asks
    // isPlaying() gets the value from the same read.
    m_isPlaying = playing;
    emit elapsedChanged(m_elapsed);
    if (playingChanged)
        emit changed();
}

void EditorPreview::setPhase(const Phase& phase)
{
    if (m_phase == phase)
        return;
    m_phase = phase;
    emit changed();
}

void EditorPreview::load(const std::optional<QString>& path, double duration)
{
    // A new duration for the same path is ignored too, so the length has to be right on the first
    // load.
    if (path == m_url)
        return;
    m_url = path;
    if (m_preparation)
        m_preparation->cancel();
    m_player->pause();
    m_player->setSource(QString());
    m_media.reset();
    // Zeroed after the pause, which can republish the old position through rateChanged.
    setElapsed(0);

    if (!path) {
        m_phase = Phase::empty();
        emit changed();
        return;
    }
    switch (decode_tier::forPath(*path)) {
    case AudioDecodeTier::native:
    case AudioDecodeTier::videoNative:
        attach(*path);
        return;
    case AudioDecodeTier::ffmpeg:
        // Assigned directly, since setPhase() stays silent when the phase is equal: going from one
        // such file to another changes only the path, and the emit at the end still reports it.
        m_phase = Phase::unavailable(kSoundFormatText);
        break;
    case AudioDecodeTier::unsupported:
        m_phase = Phase::unavailable(kUnknownFileText);
        break;
    case AudioDecodeTier::videoPending: {
        Track track = standaloneTrack(*path, QDateTime::currentDateTimeUtc());
        track.durationSeconds = duration;
        // Set before the lookup, so that an answer given at once isn't overwritten by this phase.
        m_phase = Phase::preparing(-1);
        lookUpPrepared(track, *path);
        break;
    }
    }
    emit changed();
}

void EditorPreview::lookUpPrepared(const Track& track, const QString& forUrl)
{
    // The copy lies beside the source, whose disk may not answer: it is looked for off the main
    // thread. A later load (or none) drops the answer; so does a preview that is gone.
    const CancellationPtr lookup = Cancellation::make();
    m_preparation = lookup;
    QPointer<EditorPreview> self(this);
    m_services.cachedPrepared(track, [self, track, forUrl, lookup](const std::optional<VideoPreparer::Prepared>& copy) {
        // Loading A, then B, then A again makes the path match once more; only the cancelled token
        // marks the first lookup as stale.
        if (!self || self->m_url != forUrl || lookup->isCancelled())
            return;
        if (copy)
            self->attach(copy->media);
        else
            self->startPreparation(track, forUrl);
    });
}

void EditorPreview::startPreparation(const Track& track, const QString& forUrl)
{
    const CancellationPtr cancellation = Cancellation::make();
    // Takes the place of the finished lookup's token, so the next load() cancels this preparation.
    m_preparation = cancellation;
    QPointer<EditorPreview> self(this);
    // Work for an earlier load (or one cancelled by a later load of the same file) is stale.
    const auto current = [self, forUrl, cancellation] {
        return self && self->m_url == forUrl && !cancellation->isCancelled();
    };
    VideoPreparer::Request request = VideoPreparer::Request::forTrack(track);
    // The preparer and the check above share one token: a single cancel stops the request and
    // marks its answers stale.
    request.cancellation = cancellation;
    request.progress = [self, current](double fraction) {
        if (current())
            self->setPhase(Phase::preparing(fraction));
    };
    m_services.prepare(request, [self, current](const std::optional<VideoPreparer::Prepared>& prepared,
                                                const std::optional<VideoPreparer::PrepareError>& error) {
        if (!current())
            return;
        if (prepared)
            self->attach(prepared->media);
        else
            self->setPhase(Phase::unavailable(error ? error->description() : QString()));
    });
}

void EditorPreview::attach(const QString& path)
{
    m_media = path;
    // Ready as soon as the item is attached; a failure to open it comes later.
    m_phase = Phase::ready();
    // Media and phase are set first because the failure handler ignores failures without them,
    // including one raised inside this call.
    m_player->setSource(path);
    emit changed();
}

void EditorPreview::stopAtTrimEnd(const std::optional<std::pair<double, double>>& trim)
{
    if (!trim || !m_isPlaying || m_elapsed < trim->second)
        return;
    // Ticks come about 50 ms apart, so playback can overshoot: with an end of 5 and a position of
    // 5.03, the player pauses, the clock shows 5 and the seek goes to 5. The clock is set after
    // the pause, which may republish 5.03.
    const double end = trim->second;
    m_player->pause();
    setElapsed(end);
    m_player->seek(end > 0 ? end : 0);
}

} // namespace varnel
