// Saved state and settings of the music player: volume, crossfade and effects in the user
// defaults, the resume keys, the restored queue, and the small queue commands that go with
// them.
#include "playback/PlayerModel.h"

#include "library/SecureModeState.h"
#include "platform/NumberText.h"
#include "platform/UserDefaults.h"
#include "playback/AudioPlayerEngine.h"
#include "playback/BookmarksModel.h"
#include "playback/PlaybackDefaultsKeys.h"

#include <QHash>

#include <cmath>

namespace varnel {
namespace {
constexpr double kDefaultVolume = 0.8;
constexpr double kMaxCrossfadeSeconds = 12;
// The comparison is strict: a restored position of exactly 1 second or less leaves no pending
// resume.
constexpr double kMinimumPendingResumeSeconds = 1;

QString key(const char* name)
{
    return QString::fromLatin1(name);
}

double clampedVolume(double volume)
{
    // Finiteness is tested first because std::clamp would let NaN through. Either infinity also
    // gives 1.0, while 1.7 becomes 1.0 and -0.2 becomes 0.0.
    return std::isfinite(volume) ? std::clamp(volume, 0.0, 1.0) : 1.0;
}

double clampedCrossfade(double seconds)
{
    // 20 becomes 12 and -3 becomes 0; NaN and the infinities mean no crossfade.
    return std::isfinite(seconds) ? std::clamp(seconds, 0.0, kMaxCrossfadeSeconds) : 0.0;
}
} // namespace

void PlayerModel::readSettings()
{
    UserDefaults& defaults = *m_services.defaults;
    const QJsonValue volume = defaults.json(key(defaults_keys::kVolume));
    // JSON can't hold infinities; a stored null stands for a value that was not finite.
    m_volume = volume.isDouble() ? clampedVolume(volume.toDouble()) : kDefaultVolume;
    m_crossfadeSeconds = clampedCrossfade(defaults.doubleValue(key(defaults_keys::kCrossfadeSeconds), 0));
    // Starts from the defaults, so a missing key or data that fromJson() rejects leaves a
    // complete, usable set of effects.
    m_effects = EffectsSettings();
    if (defaults.contains(key(defaults_keys::kEffectsSettings))) {
        if (std::optional<EffectsSettings> stored = EffectsSettings::fromJson(defaults.data(key(defaults_keys::kEffectsSettings))))
            m_effects = stored->sanitized();
    }
}

void PlayerModel::setVolumeSetting(double volume)
{
    m_volume = clampedVolume(volume);
    m_engine->setVolume(static_cast<float>(m_volume));
    m_volumeUnsaved = true;
    // Starting a running QTimer restarts its wait, so a slider drag puts the write off until the
    // changes pause. The unsaved flag lets saveSettingsNow() write the value earlier.
    m_settingsSaveTimer.start();
    emit transportChanged();
}

void PlayerModel::saveSettingsNow()
{
    // A flush makes the pending timeout needless. The flags limit the write to what changed, so a
    // call with nothing waiting writes nothing.
    m_settingsSaveTimer.stop();
    if (m_volumeUnsaved)
        m_services.defaults->setDouble(key(defaults_keys::kVolume), m_volume);
    if (m_effectsUnsaved)
        m_services.defaults->setData(key(defaults_keys::kEffectsSettings), m_effects.toJson());
    m_volumeUnsaved = false;
    m_effectsUnsaved = false;
}

void PlayerModel::setCrossfadeSeconds(double seconds)
{
    m_crossfadeSeconds = clampedCrossfade(seconds);
    m_services.defaults->setDouble(key(defaults_keys::kCrossfadeSeconds), m_crossfadeSeconds);
    emit transportChanged();
}

void PlayerModel::setEffects(const EffectsSettings& effects)
{
    // Kept before the overwrite, to be compared with the sanitised speed: a request that sanitises
    // to the same speed publishes nothing new.
    const double previousSpeed = m_effects.speed;
    m_effects = effects.sanitized();
    m_engine->applyEffects(m_effects);
    if (m_services.mirrorVideoEqualizer)
        m_services.mirrorVideoEqualizer(m_effects.eqGains, m_effects.eqEnabled);
    m_effectsUnsaved = true;
    m_settingsSaveTimer.start();
    emit transportChanged();
    // The desktop advances the elapsed time by the published rate: a new speed is told at once.
    if (m_effects.speed != previousSpeed && m_state == PlaybackState::Playing) {
        // The desktop counts on from the published position at the new rate, so the position is
        // refreshed first. While the engine holds another item's file its clock is not used, and
        // m_position stays as it was.
        if (engineHoldsCurrent())
            m_position = m_engine->currentTime();
        updateNowPlayingInfo();
    }
}

void PlayerModel::persistState()
{
    // An empty queue leaves the earlier saved keys alone; clearQueue() and forgetTracks() are what
    // remove them.
    if (SecureModeState::shared().isActive() || m_queue.isEmpty())
        return;
    UserDefaults& defaults = *m_services.defaults;
    QStringList ids;
    ids.reserve(m_queue.count());
    for (const Track& track : m_queue.items)
        ids.append(track.id);
    defaults.setStringList(key(defaults_keys::kLastQueueIDs), ids);
    if (const Track* current = m_queue.current())
        defaults.setString(key(defaults_keys::kLastTrackID), current->id);
    else
        defaults.remove(key(defaults_keys::kLastTrackID));
    // While the current item's copy is prepared the engine's time belongs to another file.
    const bool otherFile = engineHoldsAnotherItem();
    // The saved track id is already the new item's, so zeros are stored with it; otherwise the
    // next launch would resume that track at the previous file's time.
    defaults.setDouble(key(defaults_keys::kLastPosition), otherFile ? 0.0 : m_position);
    defaults.setDouble(key(defaults_keys::kLastDuration), otherFile ? 0.0 : m_duration);
    if (m_state == PlaybackState::Playing)
        defaults.setString(key(defaults_keys::kLastMediaKind), QString::fromLatin1(defaults_keys::kLastMediaKindMusic));
}

void PlayerModel::rememberResumePosition()
{
    persistState();
    const Track* current = m_queue.current();
    // The saved state above is written in any case, but a resume point needs a time that belongs
    // to this track, so a stopped player or an engine still holding another item sets none.
    if (current && m_state != PlaybackState::Stopped && !engineHoldsAnotherItem())
        m_services.bookmarks->setResume(current->id, m_position, m_duration);
}

void PlayerModel::restoreLastQueue()
{
    UserDefaults& defaults = *m_services.defaults;
    const QStringList ids = defaults.stringList(key(defaults_keys::kLastQueueIDs));
    if (ids.isEmpty() || !m_services.libraryTracks)
        return;
    // One pass over the library (shared, not copied) looking each id up among the saved ones.
    const QList<Track> library = m_services.libraryTracks();
    // A null value marks an id that is wanted but not yet found. The pointers lead into the local
    // library list, which must outlive the copying below.
    QHash<QString, const Track*> byID;
    byID.reserve(ids.size());
    for (const QString& id : ids)
        byID.insert(id, nullptr);
    for (const Track& track : library) {
        const auto found = byID.find(track.id);
        // The first library track with a given id wins; later duplicates are ignored.
        if (found != byID.end() && !*found)
            *found = &track;
    }
    std::vector<Track> tracks;
    // Walking the saved ids keeps the queue's order and repeated entries, and drops tracks no
    // longer in the library: saved A, B, A with B gone gives A, A.
    for (const QString& id : ids) {
        if (const Track* track = byID.value(id, nullptr))
            tracks.push_back(*track);
    }
    if (tracks.empty())
        return;
    // The first item stands in when no current id was saved or its track is gone.
    qint64 index = 0;
    if (defaults.contains(key(defaults_keys::kLastTrackID))) {
        const QString currentID = defaults.string(key(defaults_keys::kLastTrackID));
        for (size_t i = 0; i < tracks.size(); ++i) {
            if (tracks[i].id == currentID) {
                index = static_cast<qint64>(i);
                break;
            }
        }
    }
    m_queue.items = std::move(tracks);
    ++m_queueRevision;
    m_queue.currentIndex = index;
    const double duration = defaults.doubleValue(key(defaults_keys::kLastDuration), 0);
    // NaN fails the comparison and becomes 0; infinity passes here and is caught by the finiteness
    // test below.
    m_duration = duration > 0 ? duration : 0;
    const double position = defaults.doubleValue(key(defaults_keys::kLastPosition), 0);
    // The upper bound is at least 1, so with an unknown duration of 0 a saved 95 becomes 1, which
    // is not above the resume minimum. With a duration of 240 it stays 95 and becomes the pending
    // resume.
    m_position = std::isfinite(position) && std::isfinite(m_duration) ? std::clamp(position, 0.0, std::max(m_duration, 1.0)) : 0.0;
    if (m_position > kMinimumPendingResumeSeconds)
        m_pendingResumePosition = m_position;
    emit transportChanged();
    updateNowPlayingInfo();
}

void PlayerModel::clearQueue()
{
    // stop() leaves the now-playing information to its caller, so it is published at the end, once
    // the queue is empty.
    stop();
    m_pendingResumePosition.reset();
    m_queue.items.clear();
    ++m_queueRevision;
    m_queue.currentIndex.reset();
    UserDefaults& defaults = *m_services.defaults;
    for (const char* name : {defaults_keys::kLastQueueIDs, defaults_keys::kLastTrackID, defaults_keys::kLastPosition, defaults_keys::kLastDuration})
        defaults.remove(key(name));
    // Removed only when it names music, so an entry left by another kind of media survives.
    if (defaults.string(key(defaults_keys::kLastMediaKind)) == QLatin1String(defaults_keys::kLastMediaKindMusic))
        defaults.remove(key(defaults_keys::kLastMediaKind));
    emit transportChanged();
    updateNowPlayingInfo();
}

void PlayerModel::forgetTracks(const std::function<bool(const QString& id)>& matches)
{
    const Track* current = m_queue.current();
    // Decided before any removal, because current points into the queue's items and must not be
    // used once they shift.
    const bool currentGoes = current && matches(current->id);
    if (currentGoes) {
        stop();
        m_pendingResumePosition.reset();
    }
    m_decodes.forget(matches);
    bool removed = false;
    // Runs from the back so that a removal shifts only items already checked: taking out index 3
    // moves the old 4 to 3, and the loop goes on with 2.
    for (qint64 index = m_queue.count() - 1; index >= 0; --index) {
        if (matches(m_queue.items[static_cast<size_t>(index)].id)) {
            m_queue.remove(index);
            removed = true;
        }
    }
    if (removed) {
        ++m_queueRevision;
        emit transportChanged();
        updateNowPlayingInfo();
    }

    // The saved keys are edited directly, since persistState() writes nothing in Secure Mode or
    // with an empty queue and would leave the forgotten ids stored.
    UserDefaults& defaults = *m_services.defaults;
    const QStringList savedIDs = defaults.stringList(key(defaults_keys::kLastQueueIDs));
    QStringList keptIDs = savedIDs;
    keptIDs.removeIf(matches);
    // An unchanged list is not written again.
    if (keptIDs.isEmpty())
        defaults.remove(key(defaults_keys::kLastQueueIDs));
    else if (keptIDs.size() != savedIDs.size())
        defaults.setStringList(key(defaults_keys::kLastQueueIDs), keptIDs);
    const QString trackKey = key(defaults_keys::kLastTrackID);
    // The current track's keys go too when no saved id is left, even if that track does not match,
    // so no position remains without a queue.
    if (defaults.contains(trackKey) && (keptIDs.isEmpty() || matches(defaults.string(trackKey)))) {
        for (const char* name : {defaults_keys::kLastTrackID, defaults_keys::kLastPosition, defaults_keys::kLastDuration})
            defaults.remove(key(name));
    }
}

void PlayerModel::cycleRepeatMode()
{
    m_queue.repeatMode = nextRepeatMode(m_queue.repeatMode);
    emit transportChanged();
}

void PlayerModel::shuffleQueue()
{
    m_queue.shuffleKeepingCurrent();
    // Shuffling reorders the items, so mirroring views must be told; cycleRepeatMode() leaves them
    // alone and does not count.
    ++m_queueRevision;
    emit transportChanged();
}

void PlayerModel::bookmarkCurrentPosition()
{
    const Track* current = m_queue.current();
    if (!current)
        return;
    // Works while stopped too: after a launch m_position holds the restored position, and that is
    // what gets bookmarked.
    m_services.bookmarks->add(current->id, QStringLiteral("At ") + formatDuration(m_position), m_position);
}

} // namespace varnel
