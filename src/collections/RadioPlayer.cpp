/*
 * Plays one internet stream at a time and keeps the station list it is chosen from. Starting a
 * station drops the previous stream, makes a new player, connects its signals to the radio and
 * claims the hub; the handlers turn what the player reports into status, title and flags, then
 * publish them. Edits to the list end in saveStations(), which picks the private store or
 * stations.json. What the last read of that file found stays in m_fileState and decides whether it
 * may be written again.
 */
#include "collections/RadioPlayer.h"

#include "collections/PrivateStationStore.h"
#include "platform/AtomicFile.h"
#include "platform/UserDefaults.h"
#include "platform/media/StreamPlayer.h"
#include "playback/NowPlayingHub.h"
#include "playback/PlayerModel.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace varnel {
namespace {

RadioPlayer* g_shared = nullptr;

} // namespace

RadioPlayer::RadioPlayer(Services services, QObject* parent)
    : TransportSource(parent)
    , m_services(std::move(services))
{
    double stored = 1.0;
    if (m_services.defaults) {
        const QJsonValue value = m_services.defaults->json(QString::fromLatin1(kVolumeKey));
        if (value.isDouble())
            stored = value.toDouble();
    }
    // Goes through the setter so that a stored value out of range is clamped and written back: 1.7
    // becomes 1.0.
    setVolume(stored);
    // Must come before the read, which looks only in the Radio folder.
    migrateStationsFile();
    m_stations = readStationsFile();
}

RadioPlayer::~RadioPlayer()
{
    // Clears the pointer only when it names this instance, so destroying another radio leaves the
    // shared one in place.
    if (g_shared == this)
        g_shared = nullptr;
}

RadioPlayer* RadioPlayer::shared()
{
    return g_shared;
}

void RadioPlayer::setShared(RadioPlayer* radio)
{
    g_shared = radio;
}

QString RadioPlayer::radioFolder() const
{
    const QString folder = m_services.appSupportFolder + QStringLiteral("/Radio");
    QDir().mkpath(folder); // a failure shows when the list is written, and is ignored there
    return folder;
}

QString RadioPlayer::stationsFile() const
{
    return radioFolder() + QStringLiteral("/stations.json");
}

void RadioPlayer::migrateStationsFile() const
{
    // stationsFile() also creates the Radio folder, so the move below has somewhere to go.
    const QString target = stationsFile();
    if (QFileInfo::exists(target))
        return;
    const QString older = m_services.appSupportFolder + QStringLiteral("/Online/stations.json");
    if (QFileInfo::exists(older))
        FileMove::moveNoReplace(older, target); // a failed move is ignored; the old file stays
}

QList<RadioStation> RadioPlayer::readStationsFile()
{
    // A missing file counts as Sound: there is nothing to protect, and the first save may create
    // it.
    m_fileState = FileState::Sound;
    const QString path = stationsFile();
    if (!QFileInfo::exists(path))
        return {};
    QFile file(path);
    QByteArray bytes;
    // readAll() doesn't report a failure itself, so the file's error is looked at after it.
    // Without that, a read broken off halfway would pass for a shorter file.
    if (!file.open(QIODevice::ReadOnly) || (bytes = file.readAll(), file.error() != QFile::NoError)) {
        m_fileState = FileState::Unreadable;
        return {};
    }
    QString error;
    std::optional<QList<RadioStation>> stations = decodeStations(bytes, &error);
    if (!stations) {
        m_fileState = FileState::Undecodable;
        return {};
    }
    return *stations;
}

bool RadioPlayer::writeStationsFile(QString* error)
{
    const QString path = stationsFile();
    // Writing now would replace stations that may still be intact on disk with a list that never
    // included them. The refusal holds until readStationsFile() runs again and succeeds.
    if (m_fileState == FileState::Unreadable) {
        *error = QStringLiteral("the existing file could not be read, so it is left as it is.");
        return false;
    }
    if (m_fileState == FileState::Undecodable) {
        // Keep what could not be read: the user (or a later version) may still recover it.
        const QString aside = path + QStringLiteral(".unreadable.") + QString::number(QDateTime::currentSecsSinceEpoch());
        if (QFileInfo::exists(path) && !QFileInfo::exists(aside) && !QFile::copy(path, aside)) {
            *error = QStringLiteral("the unreadable file could not be kept aside.");
            return false;
        }
        // The old content has its copy, so later saves write straight away and make no further
        // copies.
        m_fileState = FileState::Sound;
    }
    return AtomicFile::write(path, encodeStations(m_stations), error);
}

std::optional<QString> RadioPlayer::title() const
{
    if (!m_station)
        return std::nullopt;
    return m_station->name;
}

void RadioPlayer::publish()
{
    emit changed();
    emit transportChanged();
}

bool RadioPlayer::isLivePlaylist(const RadioStation& station)
{
    // Only the path is looked at, so a query doesn't hide the ending: "/live.m3u8?x=1" still
    // counts as live.
    const QString path = station.address().path().toLower();
    return path.endsWith(QStringLiteral(".m3u8")) || path.endsWith(QStringLiteral(".m3u"));
}

QString RadioPlayer::playingStatus(const std::optional<RadioStation>& station)
{
    return station && isLivePlaylist(*station) ? QStringLiteral("Live") : QStringLiteral("Streaming");
}

void RadioPlayer::pauseMusicIfPlaying()
{
    // The call is a toggle, so the state is checked first; without the check, paused music would
    // start.
    if (m_services.music && m_services.music->state() == PlaybackState::Playing)
        m_services.music->togglePlayPause();
}

void RadioPlayer::claimHub()
{
    if (NowPlayingHub* hub = m_services.hub ? m_services.hub() : nullptr)
        hub->claim(NowPlayingHubCore::Source::Radio);
}

void RadioPlayer::play(const RadioStation& station)
{
    pauseMusicIfPlaying();
    // Comes before m_station changes, so what stop() publishes still belongs to the old station,
    // and the old player's signals are cut before the new one exists.
    stop();
    m_station = station;
    m_streamTitle.reset();
    // Only web addresses reach the pipeline: a stored record of another kind plays nothing.
    if (!RadioStation::streamURL(station.url) || !m_services.makePlayer) {
        m_status = QStringLiteral("This station's address is not an http or https address.");
        publish();
        return;
    }
    m_status = QStringLiteral("Connecting…");
    m_player = m_services.makePlayer();
    // The fade applies from the first sound: volume 0.8 at level 0.5 plays at 0.4.
    m_player->setVolume(m_volume * m_outputLevel);
    media::StreamPlayer* player = m_player.get();
    connect(player, &media::StreamPlayer::ready, this, &RadioPlayer::handleReady);
    connect(player, &media::StreamPlayer::failed, this, &RadioPlayer::handleFailed);
    connect(player, &media::StreamPlayer::ended, this, &RadioPlayer::handleEnded);
    connect(player, &media::StreamPlayer::titleChanged, this, [this](const QString& title) {
        m_streamTitle = title;
        publish();
    });
    connect(player, &media::StreamPlayer::equalizerActiveChanged, this, [this](bool active) {
        m_isEQActive = active;
        publish();
    });
    // Set before the stream starts, because handleReady() ignores a stream that isn't playing, and
    // a failure reported from inside play() must not have its false overwritten afterwards.
    m_isPlaying = true;
    player->play(station.address());
    publish();
    claimHub();
}

void RadioPlayer::handleReady()
{
    if (!m_isPlaying)
        return; // paused before it opened: "Paused" stays
    m_status = playingStatus(m_station);
    publish();
}

void RadioPlayer::handleFailed(const QString& message)
{
    // The player is kept, so hasStream() stays true after a failure and a later toggle still
    // reaches it.
    m_status = message.isEmpty() ? QStringLiteral("The station didn't answer.") : message;
    m_isPlaying = false;
    m_isEQActive = false;
    publish();
}

void RadioPlayer::handleEnded()
{
    // The player is still emitting: it is let go once that returns.
    m_player->disconnect(this);
    // Ownership leaves m_player before stop() runs. stop() then finds no player and only resets
    // the flags and title, instead of destroying the object whose signal is being handled.
    m_player.release()->deleteLater();
    stop();
}

void RadioPlayer::togglePlayPause()
{
    if (!m_player)
        return;
    if (m_isPlaying) {
        m_player->pause();
        m_isPlaying = false;
        m_status = QStringLiteral("Paused");
        publish();
        return;
    }
    // A paused stream outlives a track started meanwhile. Resumed then, it pauses the music and
    // takes the hub back: two sources would otherwise play at once, and the shared controls
    // would reach only the other one.
    NowPlayingHub* hub = m_services.hub ? m_services.hub() : nullptr;
    // Without a hub no other source can be holding it, so neither the music nor the claim is
    // touched.
    const bool otherSourceHeld = hub && hub->core().source() != NowPlayingHubCore::Source::Radio;
    if (otherSourceHeld)
        pauseMusicIfPlaying();
    // A live playlist moves on while paused; seeking first keeps resume() from continuing at the
    // old position.
    if (m_station && isLivePlaylist(*m_station))
        m_player->seekToLiveEdge();
    m_player->resume();
    m_isPlaying = true;
    m_status = playingStatus(m_station);
    publish();
    if (otherSourceHeld)
        claimHub();
}

void RadioPlayer::stop()
{
    if (m_player) {
        m_player->pause();
        // Disconnecting removes the lambdas as well, since they were connected with this object as
        // their context. Nothing sent while the player is being destroyed can then change the
        // state.
        m_player->disconnect(this);
        m_player.reset();
    }
    m_isPlaying = false;
    m_streamTitle.reset();
    m_isEQActive = false;
    publish();
}

void RadioPlayer::setVolume(double volume)
{
    // A NaN never equals itself: it is replaced first, so the clamp below settles.
    const double finite = std::isfinite(volume) ? volume : 1.0;
    const double clamped = std::clamp(finite, 0.0, 1.0);
    m_volume = clamped;
    if (m_player)
        m_player->setVolume(clamped * m_outputLevel);
    if (m_services.defaults)
        m_services.defaults->setDouble(QString::fromLatin1(kVolumeKey), clamped);
    publish();
}

void RadioPlayer::setOutputLevel(double level)
{
    // Neither stored nor published: volume() stays the user's own setting while the fade runs.
    m_outputLevel = std::isfinite(level) ? std::clamp(level, 0.0, 1.0) : 1.0;
    if (m_player)
        m_player->setVolume(m_volume * m_outputLevel);
}

void RadioPlayer::addStations(const QList<RadioStation>& stations)
{
    // Holds the ids listed before the call. Stations of the batch aren't compared with each other,
    // so it should arrive without repeats, as a parseList() result does.
    QSet<QString> known;
    for (const RadioStation& station : std::as_const(m_stations))
        known.insert(station.id);
    for (const RadioStation& station : stations) {
        if (!known.contains(station.id))
            m_stations.append(station);
    }
    saveStations();
    publish();
}

void RadioPlayer::toggleFavourite(const QString& id)
{
    for (RadioStation& station : m_stations) {
        if (station.id != id)
            continue;
        station.isFavourite = !station.isFavourite;
        saveStations();
        publish();
        return;
    }
}

void RadioPlayer::removeStation(const QString& id)
{
    m_stations.removeIf([&id](const RadioStation& station) { return station.id == id; });
    // m_station is a copy, so it outlives the removal from the list and has to be cleared
    // separately.
    if (m_station && m_station->id == id) {
        stop();
        m_station.reset();
    }
    saveStations();
    publish();
}

void RadioPlayer::saveStations()
{
    // The private branch returns early, so m_saveProblem speaks for stations.json alone.
    if (m_services.secureActive && m_services.secureActive()) {
        if (m_services.privateStations)
            m_services.privateStations->save(m_stations);
        return;
    }
    QString error;
    if (writeStationsFile(&error))
        m_saveProblem.reset();
    else
        m_saveProblem = QStringLiteral("Couldn't save stations: ") + error;
}

void RadioPlayer::reloadStations(bool secure)
{
    // Playback ends before the lists are swapped, so no station of one list goes on playing under
    // the other. saveStations() asks secureActive() itself, so `secure` has to agree with it, or
    // one list would be stored in the other's place.
    stop();
    m_station.reset();
    if (secure) {
        std::optional<QList<RadioStation>> sealed;
        if (m_services.privateStations)
            sealed = m_services.privateStations->load();
        m_stations = sealed.value_or(QList<RadioStation>());
    } else {
        migrateStationsFile();
        m_stations = readStationsFile();
    }
    publish();
}

std::optional<qsizetype> RadioPlayer::adjacentIndex(int offset) const
{
    qsizetype current = -1;
    if (m_station) {
        for (qsizetype i = 0; i < m_stations.size(); ++i) {
            if (m_stations.at(i).id == m_station->id) {
                current = i;
                break;
            }
        }
    }
    // Also reached when the current station isn't in the list; either direction then leads to the
    // first station.
    if (current < 0) {
        if (m_stations.isEmpty())
            return std::nullopt;
        return 0;
    }
    const qsizetype target = current + offset;
    // There is no wrapping: with three stations and the last one current, +1 gives 3, which is
    // past the end, so nothing is returned.
    if (target < 0 || target >= m_stations.size())
        return std::nullopt;
    return target;
}

void RadioPlayer::playAdjacent(int offset)
{
    if (const std::optional<qsizetype> index = adjacentIndex(offset))
        play(m_stations.at(*index));
}

} // namespace varnel
