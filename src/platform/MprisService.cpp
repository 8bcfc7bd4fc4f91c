/*
 * Serves the now-playing state to MPRIS clients on the session bus and turns their calls into the
 * centre's signals. The two adaptors keep no playback state of their own: what they report about
 * the track is read from the service at the moment of the request. In the other direction,
 * published() compares the previous state with the present one and sends only the differences,
 * plus Seeked for a jump within a track. An instance comes from createOnSessionBus(), which
 * registers the object first and a name after it.
 */
#include "platform/MprisService.h"

#include "platform/Crypto.h"

#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QStringList>
#include <QVariantMap>

#include <cmath>

namespace varnel {
namespace {

// Goes into PropertiesChanged as its first argument, which tells clients whose properties the
// changed values are.
constexpr const char* kPlayerInterface = "org.mpris.MediaPlayer2.Player";
// With 10 s published at rate 1 and 5 s gone by, 15 s is expected: publishing 15.4 stays silent,
// publishing 40 emits Seeked.
constexpr double kSeekedThresholdSeconds = 1.0;
// The track id MPRIS reserves for "no track"; trackObjectPath() gives it while nothing is
// published.
const QString kNoTrack = QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack");

// MPRIS counts time in whole microseconds: 1.5 s becomes 1500000. Negative and non-finite times
// become 0, so llround never gets a NaN or an infinity.
qint64 toMicroseconds(double seconds)
{
    if (!std::isfinite(seconds) || seconds < 0)
        return 0;
    return static_cast<qint64>(std::llround(seconds * 1e6));
}

QString statusText(NowPlayingCentre::PlaybackState state)
{
    switch (state) {
    case NowPlayingCentre::PlaybackState::Playing:
        return QStringLiteral("Playing");
    case NowPlayingCentre::PlaybackState::Paused:
        return QStringLiteral("Paused");
    case NowPlayingCentre::PlaybackState::Stopped:
        break;
    }
    return QStringLiteral("Stopped");
}

} // namespace

// org.mpris.MediaPlayer2: who we are. The player's window can be raised; it can't be quit
// from outside.
class MprisRootAdaptor final : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ canQuit)
    Q_PROPERTY(bool CanRaise READ canRaise)
    Q_PROPERTY(bool HasTrackList READ hasTrackList)
    Q_PROPERTY(QString Identity READ identity)
    Q_PROPERTY(QString DesktopEntry READ desktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ supportedUriSchemes)
    Q_PROPERTY(QStringList SupportedMimeTypes READ supportedMimeTypes)
public:
    // The service is the parent as well: Qt exports adaptors that are children of the registered
    // object, and the parent deletes them, so m_service stays valid for the adaptor's life.
    explicit MprisRootAdaptor(MprisService* service)
        : QDBusAbstractAdaptor(service)
        , m_service(service)
    {
    }
    bool canQuit() const { return false; }
    bool canRaise() const { return true; }
    bool hasTrackList() const { return false; }
    QString identity() const { return QString::fromLatin1(MprisService::kIdentity); }
    QString desktopEntry() const { return QString::fromLatin1(MprisService::kDesktopEntry); }
    // Both lists are empty to match OpenUri, which opens nothing.
    QStringList supportedUriSchemes() const { return {}; }
    QStringList supportedMimeTypes() const { return {}; }

public slots:
    void Raise() { emit m_service->raiseRequested(); }
    // Has to exist because the interface defines it; it does nothing, in keeping with CanQuit
    // being false.
    void Quit() {}

private:
    MprisService* m_service;
};

// org.mpris.MediaPlayer2.Player: the transport, reading the centre's published state.
class MprisPlayerAdaptor final : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
    Q_PROPERTY(double Rate READ rate WRITE setRate)
    Q_PROPERTY(QVariantMap Metadata READ metadata)
    Q_PROPERTY(double Volume READ volume WRITE setVolume)
    Q_PROPERTY(qlonglong Position READ position)
    Q_PROPERTY(double MinimumRate READ minimumRate)
    Q_PROPERTY(double MaximumRate READ maximumRate)
    Q_PROPERTY(bool CanGoNext READ canGoNext)
    Q_PROPERTY(bool CanGoPrevious READ canGoPrevious)
    Q_PROPERTY(bool CanPlay READ hasTrack)
    Q_PROPERTY(bool CanPause READ hasTrack)
    Q_PROPERTY(bool CanSeek READ hasTrack)
    Q_PROPERTY(bool CanControl READ canControl)
public:
    explicit MprisPlayerAdaptor(MprisService* service)
        : QDBusAbstractAdaptor(service)
        , m_service(service)
    {
    }

    QString playbackStatus() const { return statusText(m_service->state()); }
    // The published rate is 0 while not playing; MPRIS wants the speed, so a paused player
    // reports 1 (a rate of 0 would mean "paused" to some clients, which PlaybackStatus says).
    double rate() const
    {
        const auto& info = m_service->info();
        return info && info->rate > 0 ? info->rate : 1.0;
    }
    void setRate(double) {} // speed is set in the player's effects, not from outside
    double volume() const { return 1.0; }
    // The property is writable in MPRIS, so a write is accepted and dropped; volume() goes on
    // reporting 1.
    void setVolume(double) {}
    double minimumRate() const { return 0.5; }
    double maximumRate() const { return 2.0; }
    bool canControl() const { return true; }
    // Play, pause and seek act on a track; with none loaded they have nothing to act on.
    bool hasTrack() const { return m_service->info().has_value(); }
    bool canGoNext() const { return hasTrack() && m_service->info()->canGoNext; }
    bool canGoPrevious() const { return hasTrack() && m_service->info()->canGoPrevious; }
    qlonglong position() const { return toMicroseconds(m_service->currentElapsedSeconds()); }

    QVariantMap metadata() const
    {
        const auto& info = m_service->info();
        QVariantMap map;
        // Set before the check for a track, so the map has an id even when nothing is published;
        // it is then kNoTrack and the only entry.
        map.insert(QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(m_service->trackObjectPath())));
        if (!info)
            return map;
        map.insert(QStringLiteral("xesam:title"), info->title);
        // MPRIS defines the artist as a list of strings, so the single text is wrapped in a list
        // of one.
        map.insert(QStringLiteral("xesam:artist"), QStringList{info->artist});
        map.insert(QStringLiteral("xesam:album"), info->album);
        // The explicit qlonglong makes this a signed 64-bit integer on the bus, the type MPRIS
        // gives to lengths.
        map.insert(QStringLiteral("mpris:length"), QVariant::fromValue<qlonglong>(toMicroseconds(info->durationSeconds)));
        return map;
    }

public slots:
    void Play() { emit m_service->playRequested(); }
    void Pause() { emit m_service->pauseRequested(); }
    void PlayPause() { emit m_service->togglePlayPauseRequested(); }
    void Next() { emit m_service->nextRequested(); }
    void Previous() { emit m_service->previousRequested(); }
    void Stop() { emit m_service->stopRequested(); }
    void OpenUri(const QString&) {}
    void Seek(qlonglong offsetMicroseconds)
    {
        if (!m_service->info())
            return;
        // The offset is relative to the extrapolated position, not to the last published one. At
        // 10 s, an offset of -15000000 gives -5, which is raised to 0.
        const double target = m_service->currentElapsedSeconds() + static_cast<double>(offsetMicroseconds) / 1e6;
        emit m_service->changePositionRequested(std::max(0.0, target));
    }
    // A position change for a track other than the published one is a stale request, and one
    // before the start or past the end of the track is out of range (MPRIS): both are ignored.
    void SetPosition(const QDBusObjectPath& trackId, qlonglong positionMicroseconds)
    {
        const auto& info = m_service->info();
        if (!info || trackId.path() != m_service->trackObjectPath())
            return;
        // Both sides are compared in microseconds, the unit in which clients were told the length:
        // for a 180 s track 180000000 is accepted and 180000001 ignored. A duration of 0 sets no
        // upper limit.
        if (positionMicroseconds < 0 || (info->durationSeconds > 0 && positionMicroseconds > toMicroseconds(info->durationSeconds)))
            return;
        emit m_service->changePositionRequested(static_cast<double>(positionMicroseconds) / 1e6);
    }

signals:
    // Qt relays a signal of an exported adaptor to the bus, so emitting it in published() is all
    // that is needed to reach clients.
    void Seeked(qlonglong positionMicroseconds);

private:
    MprisService* m_service;
};

// Both adaptors belong to the service, which deletes them. They are made here so that they exist
// when the object is registered with ExportAdaptors and when published() looks for the player one.
MprisService::MprisService()
{
    new MprisRootAdaptor(this);
    new MprisPlayerAdaptor(this);
}

MprisService::~MprisService()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    // The name is empty when createOnSessionBus() gave up before owning one.
    if (!m_serviceName.isEmpty())
        bus.unregisterService(m_serviceName);
    bus.unregisterObject(QString::fromLatin1(kObjectPath));
}

std::unique_ptr<MprisService> MprisService::createOnSessionBus()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return nullptr;
    std::unique_ptr<MprisService> service(new MprisService());
    // The object goes up before the name: clients watch for names, and one that reacts at once
    // must already find the object there.
    if (!bus.registerObject(QString::fromLatin1(kObjectPath), service.get(), QDBusConnection::ExportAdaptors))
        return nullptr;
    // A second running instance takes the name MPRIS reserves for instances.
    const QString base = QString::fromLatin1(kServiceName);
    // Tries the plain name first, then one made unique by the process id: process 4321 would ask
    // for the plain name followed by ".instance4321". The first name obtained is kept for the
    // destructor to give back.
    for (const QString& name : {base, base + QStringLiteral(".instance") + QString::number(QCoreApplication::applicationPid())}) {
        if (bus.registerService(name)) {
            service->m_serviceName = name;
            return service;
        }
    }
    bus.unregisterObject(QString::fromLatin1(kObjectPath));
    return nullptr;
}

QString MprisService::trackObjectPath() const
{
    // The same track path gives the same object path each time, which lets SetPosition compare a
    // client's id with the present one. Only the first 32 hex digits of the digest are used.
    if (!info())
        return kNoTrack;
    // Object paths allow only [A-Za-z0-9_]; a digest of the path names the track.
    return QStringLiteral("/org/olvexvarnel/track/t") + crypto::sha256Hex(info()->trackID.toUtf8()).left(32);
}

// Runs after the new state is in place, so the adaptor's getters give the new values and only the
// old ones come in as arguments.
void MprisService::published(const std::optional<Info>& previous, PlaybackState previousState, double expectedElapsedSeconds)
{
    // Not null, since the constructor made this child.
    auto* player = findChild<MprisPlayerAdaptor*>();
    QVariantMap changed;
    if (previousState != state())
        changed.insert(QStringLiteral("PlaybackStatus"), player->playbackStatus());
    // Same when both are empty or when every field that metadata() shows is equal. Elapsed time,
    // rate and the skip flags are left out, so a pause or a seek doesn't send the metadata again.
    const bool sameTrack = previous.has_value() == info().has_value()
        && (!previous || (previous->trackID == info()->trackID && previous->title == info()->title
                          && previous->artist == info()->artist && previous->album == info()->album
                          && previous->durationSeconds == info()->durationSeconds));
    if (!sameTrack)
        changed.insert(QStringLiteral("Metadata"), player->metadata());
    // Compares the published rates but sends what rate() reports: a pause takes the published rate
    // from 1 to 0, and the value sent is 1.
    if (!previous || !info() || previous->rate != info()->rate)
        changed.insert(QStringLiteral("Rate"), player->rate());
    // These three depend only on whether a track is published, so a change from one track to
    // another leaves them out.
    if (previous.has_value() != info().has_value()) {
        for (const char* name : {"CanPlay", "CanPause", "CanSeek"})
            changed.insert(QString::fromLatin1(name), player->hasTrack());
    }
    // No previous information counts as false, just as canGoNext() is false without a track; a
    // first track that has no next one therefore announces nothing here.
    if ((previous && previous->canGoNext) != player->canGoNext())
        changed.insert(QStringLiteral("CanGoNext"), player->canGoNext());
    if ((previous && previous->canGoPrevious) != player->canGoPrevious())
        changed.insert(QStringLiteral("CanGoPrevious"), player->canGoPrevious());
    if (!changed.isEmpty()) {
        // Built by hand because Qt's adaptors don't announce property changes themselves.
        QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(kObjectPath), QStringLiteral("org.freedesktop.DBus.Properties"),
                                                         QStringLiteral("PropertiesChanged"));
        // The empty list is for properties named as changed without a value; here each one comes
        // with its value.
        signal << QString::fromLatin1(kPlayerInterface) << changed << QStringList();
        QDBusConnection::sessionBus().send(signal);
    }
    // Position is not announced by PropertiesChanged (MPRIS); a jump away from where the
    // clients' extrapolation would be is told with Seeked.
    if (info() && sameTrack && std::abs(info()->elapsedSeconds - expectedElapsedSeconds) > kSeekedThresholdSeconds)
        emit player->Seeked(toMicroseconds(info()->elapsedSeconds));
}

} // namespace varnel

#include "MprisService.moc"
