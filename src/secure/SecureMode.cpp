#include "secure/SecureMode.h"

#include "library/MediaFiles.h"
#include "platform/Authenticator.h"
#include "library/SecureModeState.h"
#include "library/VaultWorkFolder.h"
#include "mediatools/TagReader.h"
#include "platform/AppPaths.h"
#include "platform/PathIdentity.h"
#include "platform/ProcessLock.h"
#include "platform/UnjoinedPool.h"
#include "playback/PrivatePlayHistory.h"
#include "secure/PrivateFolder.h"
#include "secure/SealedStore.h"
#include "secure/SecureEntryAction.h"
#include "secure/SecureProfile.h"
#include "secure/SecureVault.h"
#include "secure/VaultHeldPaths.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QThreadPool>

#include <algorithm>
#include <memory>

namespace varnel {

namespace {

const QString kSessionLockName = QStringLiteral("/secure-session.lock");

// The folders of a session's lock files: the data folder, which holds the sealed list of its
// files, and the folder its vault mounts in. Two processes may share the one and not the other
// (a different data or runtime folder in their environment), so each guards what it holds.
QString sessionFilesFolder()
{
    return AppPaths::appSupport();
}

QString sessionMountsFolder()
{
    return QFileInfo(SecureVault::mountPoint()).absolutePath();
}

// The work on the vault's files that Secure Mode asks: the vault may not answer, and nothing
// may wait for these threads.
unjoined_pool::Pool* vaultWorkers()
{
    static unjoined_pool::Pool* const pool = unjoined_pool::make(QStringLiteral("secure-vault-work"), 1);
    return pool;
}

} // namespace

SecureMode& SecureMode::shared()
{
    static SecureMode* instance = new SecureMode();
    return *instance;
}

SecureMode::SecureMode()
    : m_profileEntry(QString::fromLatin1(kSealedProfileEntry))
{
    SecureModeState& state = SecureModeState::shared();
    connect(&state, &SecureModeState::isActiveChanged, this, &SecureMode::isActiveChanged);
    connect(&state, &SecureModeState::sessionArtifactsChanged, this, &SecureMode::sealSessionArtifacts);
    PrivatePlayHistory& history = PrivatePlayHistory::shared();
    connect(&history, &PrivatePlayHistory::changed, this, &SecureMode::historyChanged);
    connect(&history, &PrivatePlayHistory::saveRequested, this, &SecureMode::saveProfile);
    // The lower floors (the conversion queue among them) read the private places from the seam.
    connect(this, &SecureMode::changed, &state, [this] { SecureModeState::shared().setPlaces(m_folders, m_vaultPath); });
}

SecureMode::~SecureMode() = default;

bool SecureMode::isActive() const
{
    return SecureModeState::shared().isActive();
}

void SecureMode::setActive(bool active)
{
    SecureModeState::shared().setActive(active);
}

void SecureMode::setTracks(QList<Track> tracks)
{
    m_tracks = std::move(tracks);
    emit changed();
}

void SecureMode::setVaultPath(std::optional<QString> path)
{
    m_vaultPath = std::move(path);
    emit changed();
}

void SecureMode::setLastError(std::optional<QString> error)
{
    if (m_lastError == error)
        return;
    m_lastError = std::move(error);
    emit changed();
}

QStringList SecureMode::roots() const
{
    QStringList roots = m_folders;
    if (m_vaultPath)
        roots.append(*m_vaultPath);
    return roots;
}

// Entering --------------------------------------------------------------------------------

void SecureMode::enter()
{
    if (isActive() || m_entering)
        return;
    m_entering = true;
    const std::uint64_t entry = ++m_session;
    const QPointer<SecureMode> self(this);
    auto answered = [self, entry](bool succeeded, QString error) {
        if (self)
            self->finishEntry(entry, succeeded, error);
    };
    if (m_wiring.authenticate)
        m_wiring.authenticate(QString::fromLatin1(kEnterReason), std::move(answered));
    else
        answered(false, Authenticator::message(Authenticator::Outcome::Unavailable));
}

void SecureMode::finishEntry(std::uint64_t entry, bool succeeded, const QString& error)
{
    if (entry != m_session)
        return;
    if (!succeeded) {
        m_entering = false;
        if (!error.isEmpty())
            setLastError(error);
        return;
    }

    const bool videoLoaded = m_wiring.isVideoLoaded && m_wiring.isVideoLoaded();
    const bool musicItem = m_wiring.hasMusicQueueItem && m_wiring.hasMusicQueueItem();
    for (SecureEntryAction action : secureEntryPlan(videoLoaded, musicItem)) {
        const auto& step = action == SecureEntryAction::stopVideo ? m_wiring.stopVideo
            : action == SecureEntryAction::stopMusic              ? m_wiring.stopMusic
                                                                  : m_wiring.claimHubNone;
        if (step)
            step();
    }
    holdSessionLocks();
    setActive(true);
    setLastError(std::nullopt);
    loadProfile();
    if (m_wiring.reloadStations)
        m_wiring.reloadStations(true);

    auto unlocked = [self = QPointer<SecureMode>(this), entry](std::optional<QString> mountPath, std::optional<QString> notice) {
        if (!self)
            return;
        if (entry != self->m_session || !self->isActive()) {
            // Left (or entered anew) while the vault unlocked: the leave's lock may have run
            // before the mount appeared.
            if (mountPath && self->m_wiring.lockVault) {
                self->m_wiring.lockVault([self] {
                    if (self)
                        self->releaseSessionLocks();
                });
            }
            return;
        }
        const auto publish = [self, entry, mountPath, notice] {
            if (!self || entry != self->m_session || !self->isActive())
                return; // left meanwhile: the leave locks what it mounted
            self->m_entering = false;
            self->setVaultPath(mountPath);
            if (notice)
                self->setLastError(notice);
            self->rescan();
        };
        if (!mountPath)
            return publish();
        // What a session that ended without leaving (a crash, a quit) made from vault files goes
        // before anything new is made there; off this thread, as the vault may not answer. The
        // vault is published once that is done.
        vaultWorkers()->start([mount = *mountPath, publish] {
            VaultWorkFolder::empty(mount);
            if (QCoreApplication* app = QCoreApplication::instance())
                QMetaObject::invokeMethod(app, publish, Qt::QueuedConnection);
        });
    };
    if (m_wiring.unlockVault)
        m_wiring.unlockVault(std::move(unlocked));
    else
        unlocked(std::nullopt, std::nullopt);
}

// Leaving ---------------------------------------------------------------------------------

void SecureMode::exit()
{
    SecureModeState& state = SecureModeState::shared();
    if (!state.isActive() || m_leaving)
        return;
    ++m_session;
    ++m_scanGeneration; // a rescan still running publishes nothing, and stops
    m_entering = false;
    stopRescans();

    const QStringList closingRoots = roots();
    const std::optional<QString> closingVault = m_vaultPath;
    state.announceWillClose(closingRoots);
    saveProfile();
    if (!closingVault) {
        finishLeaving(closingRoots, closingVault, {});
        return;
    }
    // Which of what plays and what is queued the vault holds, however its path is spelled (a
    // doubled slash, a private folder linked to the vault), is asked off this thread: an item on
    // a disk that doesn't answer must not hold the window. The mode stays on until the answer,
    // so the player saves nothing of the vault meanwhile.
    QStringList asked;
    for (const auto* playing : {&m_wiring.musicPath, &m_wiring.videoPath}) {
        if (*playing) {
            if (const std::optional<QString> path = (*playing)())
                asked << *path;
        }
    }
    if (m_wiring.musicQueuePaths)
        asked << m_wiring.musicQueuePaths();
    asked.removeDuplicates();
    m_leaving = true;
    vault_held_paths::ask(*closingVault, asked, kLeaveLookupBoundMs, this,
                          [this, session = m_session, closingRoots, closingVault](QSet<QString> held) {
                              // A quit overtook the leave: the program ends as the quit leaves it.
                              if (session != m_session)
                                  return;
                              finishLeaving(closingRoots, closingVault, held);
                          });
}

void SecureMode::finishLeaving(const QStringList& closingRoots, const std::optional<QString>& closingVault,
                               const QSet<QString>& held)
{
    SecureModeState& state = SecureModeState::shared();
    m_leaving = false;
    // What the answer didn't cover (queued since) is judged by its spelling alone.
    const auto inVault = [&](const QString& path) {
        return closingVault && (held.contains(path) || vault_held_paths::spelledInside(path, *closingVault));
    };
    stopVaultPlayback(inVault);
    // Nothing of the vault is kept in the clear: what the player would save next names none of it.
    if (closingVault && m_wiring.forgetMusic)
        m_wiring.forgetMusic(inVault);
    state.setActive(false);
    PrivatePlayHistory::shared().replace({});
    m_folders.clear();
    m_tracks.clear();
    m_vaultPath.reset();
    emit changed();
    if (m_wiring.reloadStations)
        m_wiring.reloadStations(false);
    // What was made from vault files lies in the vault's work folder: the vault's lock empties
    // it off this thread before it detaches (the vault may not answer).
    deleteSessionArtifacts(closingVault);
    if (m_wiring.clearThumbnails)
        m_wiring.clearThumbnails();
    if (m_wiring.closePrivateDocument)
        m_wiring.closePrivateDocument();

    // Conversions under the roots stop first, so none is writing into the vault as it detaches.
    // The session's locks are let go once the vault is detached.
    QMetaObject::invokeMethod(
        this,
        [this, closingRoots] {
            auto lock = [self = QPointer<SecureMode>(this), lockVault = m_wiring.lockVault] {
                const auto release = [self] {
                    if (self)
                        self->releaseSessionLocks();
                };
                if (lockVault)
                    lockVault(release);
                else
                    release();
            };
            if (m_wiring.stopConversions)
                m_wiring.stopConversions(closingRoots, std::move(lock));
            else
                lock();
        },
        Qt::QueuedConnection);
}

void SecureMode::prepareForQuit()
{
    if (!isActive())
        return;
    ++m_session; // a leave waiting for its answer stops there
    ++m_scanGeneration;
    m_leaving = false;
    stopRescans();
    saveProfile();
    // What holds a file of the vault open lets go first, so the detach needn't wait for it. By
    // its spelling: quit has a bound, and a link into the vault only makes the detach lazy.
    if (m_vaultPath) {
        stopVaultPlayback([vault = *m_vaultPath](const QString& path) { return vault_held_paths::spelledInside(path, vault); });
    }
    if (m_wiring.closePrivateDocument)
        m_wiring.closePrivateDocument();
    deleteSessionArtifacts(m_vaultPath);
    if (m_wiring.stopConversions)
        m_wiring.stopConversions(roots(), [] {});
    if (m_wiring.lockVaultNow)
        m_wiring.lockVaultNow();
    m_sessionLocks.clear();
}

void SecureMode::stopVaultPlayback(const std::function<bool(const QString&)>& inVault)
{
    const auto playsVault = [&](const std::function<std::optional<QString>()>& path) {
        if (!path)
            return false;
        const std::optional<QString> playing = path();
        return playing && inVault(*playing);
    };
    if (playsVault(m_wiring.musicPath) && m_wiring.stopMusic)
        m_wiring.stopMusic();
    if (playsVault(m_wiring.videoPath) && m_wiring.stopVideo)
        m_wiring.stopVideo();
}

void SecureMode::stopRescans()
{
    m_scanStop.request_stop();
    m_scanStop = std::stop_source();
}

void SecureMode::holdSessionLocks()
{
    if (!m_sessionLocks.empty())
        return; // still held by a leave whose vault isn't detached yet
    // A lock file that can't be made doesn't keep the mode from opening: a recovery can't take
    // that lock either, so it leaves the session alone all the same.
    AppPaths::ensureFolder(sessionFilesFolder());
    makePrivateFolder(sessionMountsFolder());
    for (const QString& folder : {sessionFilesFolder(), sessionMountsFolder()}) {
        m_sessionLocks.push_back(ProcessLock::shared(folder + kSessionLockName));
    }
}

void SecureMode::releaseSessionLocks()
{
    if (!isActive() && !m_entering)
        m_sessionLocks.clear();
}

void SecureMode::recoverAfterCrash()
{
    // What a live session holds stays: its listed files, and the vault mounted for it. A lock
    // that can't be taken (held, or its folder can't be written) leaves everything as it is.
    // A session that ended cleanly left no list, so an ordinary start never asks the keyring.
    const QString listPath = sealedEntryPath(QString::fromLatin1(kSealedSessionArtifactsEntry));
    const ProcessLock filesLock = ProcessLock::tryExclusive(sessionFilesFolder() + kSessionLockName);
    if (QFile::exists(listPath) && filesLock.isHeld()) {
        if (const std::optional<QByteArray> listed = loadSealed(QString::fromLatin1(kSealedSessionArtifactsEntry))) {
            for (const QJsonValue& file : QJsonDocument::fromJson(*listed).array()) {
                if (file.isString())
                    QFile::remove(file.toString());
            }
            QFile::remove(listPath);
        }
    }
    // No folder, no mount left in it.
    if (!QFileInfo::exists(sessionMountsFolder()))
        return;
    const ProcessLock mountsLock = ProcessLock::tryExclusive(sessionMountsFolder() + kSessionLockName);
    if (mountsLock.isHeld() && m_wiring.lockVaultNow)
        m_wiring.lockVaultNow();
}

void SecureMode::sealSessionArtifacts()
{
    QStringList files = SecureModeState::shared().sessionArtifacts().values();
    files.sort();
    saveSealed(QJsonDocument(QJsonArray::fromStringList(files)).toJson(QJsonDocument::Compact),
               QString::fromLatin1(kSealedSessionArtifactsEntry));
}

void SecureMode::deleteSessionArtifacts(const std::optional<QString>& vault)
{
    // Told apart by their spelling alone: nothing of the vault is looked at here.
    const QString vaultPrefix = vault ? cleanAbsolutePath(*vault) + QLatin1Char('/') : QString();
    for (const QString& path : SecureModeState::shared().takeSessionArtifacts()) {
        if (!vault || !cleanAbsolutePath(path).startsWith(vaultPrefix))
            QFile::remove(path);
    }
    QFile::remove(sealedEntryPath(QString::fromLatin1(kSealedSessionArtifactsEntry)));
}

// The private library ---------------------------------------------------------------------

const PlayHistory& SecureMode::history() const
{
    return PrivatePlayHistory::shared().history();
}

void SecureMode::recordPlay(const QString& trackID, PlayHistoryEntry::Kind kind)
{
    PrivatePlayHistory::shared().record(trackID, kind);
}

void SecureMode::loadProfile()
{
    m_toldUnopened = false;
    const SealedLoadResult loaded = m_profileEntry.open();
    if (loaded.status == SealedLoadResult::Status::KeyUnavailable)
        reportUnopenedPrivateData(loaded.error);
    if (loaded.status != SealedLoadResult::Status::Opened)
        return;
    std::optional<SecureProfile> profile = SecureProfile::decode(loaded.plaintext);
    if (!profile)
        return;
    m_folders = std::move(profile->folderPaths);
    PrivatePlayHistory::shared().replace(std::move(profile->history));
    emit changed();
}

void SecureMode::saveProfile()
{
    // A held profile was reported when it didn't open; every save of the session skips it.
    if (m_profileEntry.isHeld())
        return;
    const SecureProfile profile{history(), m_folders};
    const SealedSaveResult result = m_profileEntry.save(profile.encode());
    if (!result.saved)
        setLastError(result.error);
}

void SecureMode::reportUnopenedPrivateData(const QString& reason)
{
    if (m_toldUnopened)
        return;
    m_toldUnopened = true;
    setLastError(QStringLiteral("Secure Mode's private data couldn't be opened: %1 It is left untouched; changes "
                                "made in this session aren't saved.")
                     .arg(reason));
}

void SecureMode::addFolders(const QStringList& paths)
{
    if (!isActive())
        return;
    const QStringList before = m_folders;
    for (const QString& path : paths) {
        if (!before.contains(path))
            m_folders.append(path);
    }
    emit changed();
    saveProfile();
    QMetaObject::invokeMethod(this, &SecureMode::rescan, Qt::QueuedConnection);
}

void SecureMode::removeFolder(const QString& path)
{
    if (!isActive())
        return;
    m_folders.removeAll(path);
    // The folder's own tracks, as the walk listed them below its path; a rescan finds the rest.
    const QString prefix = path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
    m_tracks.removeIf([&](const Track& track) { return track.id.startsWith(prefix) && track.id != path; });
    emit changed();
    saveProfile();
}

namespace {

// ffprobe reads the formats TagLib doesn't know; TagLib the rest, and whatever ffprobe can't.
TrackMetadata readTags(const QString& path, AudioDecodeTier tier)
{
    if (tier == AudioDecodeTier::ffmpeg || tier == AudioDecodeTier::videoPending) {
        if (std::optional<TrackMetadata> probed = TagReader::readBlocking(path))
            return *probed;
    }
    return TrackMetadata::read(path);
}

Track privateTrack(const QString& path, const TrackMetadata& tags, const QDateTime& now)
{
    Track track;
    track.id = path;
    const QString fileName = path.section(QLatin1Char('/'), -1);
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    track.title = nonEmptyTrimmed(tags.title).value_or(dot > 0 ? fileName.left(dot) : fileName);
    track.artist = nonEmptyTrimmed(tags.artist).value_or(QStringLiteral("Unknown Artist"));
    track.album = nonEmptyTrimmed(tags.album).value_or(QStringLiteral("Unknown Album"));
    track.genre = nonEmptyTrimmed(tags.genre).value_or(QString());
    track.durationSeconds = tags.durationSeconds;
    track.addedAt = now;
    return track;
}

} // namespace

void SecureMode::rescan()
{
    const QStringList scanned = roots();
    if (!isActive() || scanned.isEmpty())
        return;
    const std::uint64_t generation = ++m_scanGeneration;
    ++m_runningScans;
    emit changed();

    // The walk and the tag reads run on the pool; the tracks come back to the main thread.
    const QPointer<SecureMode> self(this);
    // Not Qt's global pool: the application's end waits for that one, and a walk of a folder on
    // a disk that stopped answering would hold quitting.
    static unjoined_pool::Pool* const walkers = unjoined_pool::make(QStringLiteral("secure-rescan"), 2);
    walkers->start([self, scanned, generation, customTags = m_wiring.readTags, stop = m_scanStop.get_token()] {
        QList<Track> found;
        const QDateTime now = QDateTime::currentDateTimeUtc();
        for (const QString& path : walkMediaFolders(scanned, stop).files) {
            if (stop.stop_requested())
                break; // left or quitting: no more private files are read
            const AudioDecodeTier tier = decode_tier::forPath(path);
            found.append(privateTrack(path, customTags ? customTags(path, tier) : readTags(path, tier), now));
        }
        if (!self)
            return;
        QMetaObject::invokeMethod(
            self.data(),
            [self, generation, found = std::move(found)]() mutable {
                if (!self)
                    return;
                --self->m_runningScans;
                if (generation == self->m_scanGeneration && self->isActive())
                    self->m_tracks = std::move(found);
                emit self->changed();
                emit self->rescanFinished();
            },
            Qt::QueuedConnection);
    });
}

std::vector<PlayHistoryItem<Track>> SecureMode::historyItems(const QList<Track>& libraryTracks) const
{
    // The library's track wins: the first track of an id is the one shown.
    return PrivatePlayHistory::shared().items(libraryTracks + m_tracks);
}

} // namespace varnel
