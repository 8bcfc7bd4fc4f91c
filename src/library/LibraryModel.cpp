/*
 * Keeps an in-memory copy of the track table and brings it in line with the disk and the database.
 * A scan goes from rescan() to a folder walk on the pool, back to readNewTags(), out again for the
 * tag reads, and ends in finishScan(), which stores, prunes and reloads. Ratings and plays take a
 * shorter path: the write is queued, then the held row is patched, and a failed write has the row
 * read back. m_tracks, m_audioTracks and m_indexById describe the same rows and must change
 * together, on the main thread; pool tasks work on copies.
 */
#include "library/LibraryModel.h"

#include "library/AudioDecodeTier.h"
#include "library/LibraryKeys.h"
#include "library/LibraryRows.h"
#include "library/MediaFiles.h"
#include "library/SecureModeState.h"
#include "platform/AppPaths.h"
#include "platform/ThreadHandOver.h"
#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QPromise>
#include <QSet>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <vector>

namespace varnel {
namespace {

// Gives a folder one spelling, so that comparing strings is enough to find it: "/music//rock/"
// becomes "/music/rock". The disk isn't consulted, so symbolic links stay as they are.
QString folderPath(const QString& folder)
{
    return QDir::cleanPath(folder);
}

QString failure(const char* prefix, const QString& description)
{
    return QString::fromLatin1(prefix) + description;
}

// What a scan or a load left out, as one status text; nothing when nothing was.
std::optional<QString> leftOutNotice(qsizetype unreadableNames, qsizetype unreadableRows)
{
    QStringList notices;
    if (unreadableNames > 0)
        notices.append(unreadableNamesNotice(unreadableNames));
    if (unreadableRows > 0)
        notices.append(QStringLiteral("%1 stored tracks couldn't be read and were left out").arg(unreadableRows));
    if (notices.isEmpty())
        return std::nullopt;
    return notices.join(QLatin1String("; "));
}

} // namespace

bool isLibraryStale(bool hasTracks, const std::optional<QDateTime>& lastScan, const QDateTime& now)
{
    if (!hasTracks || !lastScan)
        return true;
    if (*lastScan > now)
        return true;
    // The limit itself counts as stale: exactly 86'400'000 ms gives true, one millisecond less
    // gives false.
    return lastScan->msecsTo(now) >= 86'400'000LL;
}

LibraryModel& LibraryModel::shared()
{
    // Not deleted here, so the destructor doesn't run for this instance at exit; the aboutToQuit
    // connection made in the constructor stops the database queue instead.
    static LibraryModel* instance = new LibraryModel(databasePath(), UserDefaults::shared());
    return *instance;
}

QString LibraryModel::databasePath()
{
    return AppPaths::appSupportFile(QString::fromLatin1(kDatabaseRelativePath));
}

LibraryModel::LibraryModel(const QString& databasePath, UserDefaults& defaults, QObject* parent)
    : QObject(parent), m_defaults(defaults), m_now([] { return QDateTime::currentDateTimeUtc(); }),
      m_pool(new QThreadPool(this))
{
    m_pool->setObjectName(QStringLiteral("library-utility"));
    m_pool->setThreadPriority(QThread::LowPriority);

    // On failure m_database stays null and the model lives on without tracks. Whatever reaches the
    // database from outside has to test for that first, as setRating() and rescan() do.
    try {
        m_database = std::make_unique<LibraryDatabase>(databasePath);
    } catch (const DatabaseError& error) {
        m_statusMessage = failure("Library database unavailable: ", error.message());
    }

    const QJsonValue stored = defaults.json(QString::fromLatin1(library_keys::kWatchedFolders));
    if (stored.isArray()) {
        QStringList folders;
        bool allStrings = true;
        for (const QJsonValue& item : stored.toArray()) {
            allStrings = allStrings && item.isString();
            folders.append(item.toString());
        }
        // All or nothing: a single entry that isn't a string leaves the watched folders empty,
        // since toString() would have turned it into an empty path.
        if (allStrings)
            m_watchedFolders = folders;
    }

    if (m_database) {
        QString ignored;
        // A failed first load leaves the library empty, without a message; rows that can't be
        // read are left out and counted.
        if (reload(&ignored))
            m_statusMessage = leftOutNotice(0, m_unreadableRows);
    }
    m_lastScan = defaults.date(QString::fromLatin1(library_keys::kLastScan));

    // A rating or a play still queued when the application quits reaches the file first.
    if (QCoreApplication* app = QCoreApplication::instance(); app && m_database)
        connect(app, &QCoreApplication::aboutToQuit, this, [this] { m_database->dbQueue().stop(); });
}

LibraryModel::~LibraryModel()
{
    // A running scan stops after the file in hand; its results are never used.
    m_stop.request_stop();
    // Pool tasks use `this`, so they must end while the members still exist. The pool is a child
    // object and would be deleted only by ~QObject, after m_database and the lists are gone.
    m_pool->waitForDone();
}

void LibraryModel::setFilterQuery(const QString& query)
{
    if (query == m_filterQuery)
        return;
    m_filterQuery = query;
    emit filterQueryChanged();
}

std::optional<Track> LibraryModel::track(const QString& id) const
{
    const auto found = m_indexById.constFind(id);
    if (found == m_indexById.constEnd())
        return std::nullopt;
    return m_tracks.at(*found);
}

// Replaces the whole list and derives the index and the audio subset from it before tracksChanged
// goes out. By the first signal, audioTracksChanged, tracks() and track() already give the new
// rows.
void LibraryModel::setTracks(QList<Track> tracks)
{
    m_tracks = std::move(tracks);
    m_indexById.clear();
    m_indexById.reserve(m_tracks.size());
    for (qsizetype i = 0; i < m_tracks.size(); ++i)
        m_indexById.insert(m_tracks[i].id, i);
    refreshAudioTracks();
    emit tracksChanged();
}

void LibraryModel::refreshAudioTracks()
{
    QList<Track> audio;
    for (const Track& track : std::as_const(m_tracks)) {
        if (decode_tier::isAudioFile(track.id))
            audio.append(track);
    }
    m_audioTracks = std::move(audio);
    emit audioTracksChanged();
}

void LibraryModel::setStatusMessage(const std::optional<QString>& message)
{
    if (message == m_statusMessage)
        return;
    m_statusMessage = message;
    emit statusMessageChanged();
}

void LibraryModel::setScanning(bool scanning)
{
    if (scanning == m_isScanning)
        return;
    m_isScanning = scanning;
    emit isScanningChanged(scanning);
}

void LibraryModel::saveWatchedFolders()
{
    m_defaults.setStringList(QString::fromLatin1(library_keys::kWatchedFolders), m_watchedFolders);
}

bool LibraryModel::reload(QString* error)
{
    try {
        qsizetype unreadable = 0;
        // The fetch finishes before setTracks() is called, so an error thrown by it leaves the
        // held lists untouched.
        setTracks(m_database->dbQueue().read(
            [&](SqliteConnection& db) { return LibraryDatabase::fetchAllTracks(db, &unreadable); }));
        m_unreadableRows = unreadable;
        return true;
    } catch (const DatabaseError& failed) {
        *error = failed.message();
        return false;
    }
}

bool LibraryModel::reloadTrack(const QString& id, QString* error)
{
    std::optional<Track> stored;
    try {
        stored = m_database->dbQueue().read([&](SqliteConnection& db) { return LibraryDatabase::fetchTrack(db, id); });
    } catch (const DatabaseError& failed) {
        *error = failed.message();
        return false;
    }
    const auto held = m_indexById.constFind(id);
    if (held == m_indexById.constEnd() && !stored)
        return true; // no row before or after: the list stays as it is
    // One side has the row and the other doesn't, so positions in the list would shift. Only a
    // full reload rebuilds the index for that.
    if (held == m_indexById.constEnd() || !stored)
        return reload(error);
    replaceHeldRow(*held, *stored);
    return true;
}

void LibraryModel::changeHeldRow(const QString& id, const std::function<void(Track&)>& change)
{
    const auto held = m_indexById.constFind(id);
    if (held == m_indexById.constEnd())
        return;
    // Changed as a copy, so that replaceHeldRow() can compare old and new: rating 5 set to 5 again
    // emits nothing.
    Track changed = m_tracks.at(*held);
    change(changed);
    replaceHeldRow(*held, changed);
}

// Expects `row` to have the id already held at `index`. Neither list then changes in size or
// order, and m_indexById stays valid without a rebuild.
void LibraryModel::replaceHeldRow(qsizetype index, const Track& row)
{
    Track& held = m_tracks[index];
    if (held == row)
        return;
    held = row;
    if (decode_tier::isAudioFile(row.id)) {
        const auto audio = std::find_if(m_audioTracks.begin(), m_audioTracks.end(),
                                        [&](const Track& track) { return track.id == row.id; });
        if (audio != m_audioTracks.end())
            *audio = row;
    }
    emit trackChanged(row);
}

// `failurePrefix` is kept as a bare pointer until the write has run, so it must be a string
// literal or live as long. The caller changes the held row only after a true result; a refused
// write therefore leaves nothing to take back.
bool LibraryModel::submitRowWrite(const QString& id, const char* failurePrefix,
                                  std::function<void(SqliteConnection&)> write)
{
    try {
        m_database->dbQueue().submitWrite(std::move(write), this, [this, id, failurePrefix](const DatabaseError& failed) {
            setStatusMessage(failure(failurePrefix, failed.message()));
            // The held row took the change already: the table's row wins. The read queues behind
            // every write submitted so far, so the row keeps those of them that landed.
            QString unread;
            // An error of this read is dropped: the status message keeps the write's failure, and
            // the held row stays as it is.
            reloadTrack(id, &unread);
        });
        return true;
    } catch (const DatabaseError& refused) {
        setStatusMessage(failure(failurePrefix, refused.message()));
        return false;
    }
}

void LibraryModel::addFolders(const QStringList& folders)
{
    const QSet<QString> watched(m_watchedFolders.begin(), m_watchedFolders.end());
    QStringList added;
    for (const QString& folder : folders) {
        const QString path = folderPath(folder);
        if (!watched.contains(path))
            added.append(path);
    }
    if (added.isEmpty())
        return;
    m_watchedFolders.append(added);
    emit watchedFoldersChanged();
    saveWatchedFolders();
    // Deferred to the event loop, so the caller and the listeners of watchedFoldersChanged finish
    // before the scan starts.
    QTimer::singleShot(0, this, [this] { rescan(); });
}

void LibraryModel::removeFolder(const QString& folder)
{
    const QString path = folderPath(folder);
    if (m_watchedFolders.removeAll(path) > 0)
        emit watchedFoldersChanged();
    saveWatchedFolders();
    // The rows of the folder aren't touched here. The rescan walks without it, and finishScan()
    // prunes the files that no other watched folder holds.
    QTimer::singleShot(0, this, [this] { rescan(); });
}

void LibraryModel::setRating(qint64 rating, const Track& track)
{
    if (!m_database)
        return;
    const qint64 clamped = std::clamp<qint64>(rating, 0, 5);
    const QString id = track.id;
    const auto store = [id, clamped](SqliteConnection& db) { LibraryDatabase::setRating(db, clamped, id); };
    if (submitRowWrite(id, "Could not save rating: ", store))
        changeHeldRow(id, [clamped](Track& row) { row.rating = clamped; });
}

// Waits for the database, unlike a rating: the new row is written, then read back, so the list
// takes what the table really holds. The single row is appended without a full reload.
void LibraryModel::renameTrack(const QString& fromID, const QString& toID)
{
    if (!m_database)
        return;
    const auto from = m_indexById.constFind(fromID);
    if (from == m_indexById.constEnd() || m_indexById.contains(toID))
        return;
    Track renamed = m_tracks.at(*from);
    renamed.id = toID;
    QString error;
    std::optional<Track> stored;
    try {
        m_database->dbQueue().write([&](SqliteConnection& db) { LibraryDatabase::upsert(db, {renamed}); });
        stored = m_database->dbQueue().read([&](SqliteConnection& db) { return LibraryDatabase::fetchTrack(db, toID); });
    } catch (const DatabaseError& failed) {
        error = failed.message();
    }
    if (error.isEmpty() && stored) {
        // A new row takes the next rowid, so the table's natural order puts it last.
        m_indexById.insert(toID, m_tracks.size());
        m_tracks.append(*stored);
        if (decode_tier::isAudioFile(toID)) {
            m_audioTracks.append(*stored);
            emit audioTracksChanged();
        }
        emit tracksChanged();
        return;
    }
    // A row that reads back as unreadable: a reload leaves it out and counts it.
    if (error.isEmpty() && reload(&error))
        return;
    setStatusMessage(failure("Could not keep the replaced file's details: ", error));
}

void LibraryModel::recordPlay(const Track& track)
{
    if (SecureModeState::shared().isActive() || !m_database)
        return;
    const QString id = track.id;
    const auto store = [id](SqliteConnection& db) { LibraryDatabase::incrementPlayCount(db, id); };
    // Both sides add one instead of storing a total, so queued plays don't overwrite each other:
    // from 3, two quick plays show 5, and if only one write lands the row read back says 4.
    if (submitRowWrite(id, "Could not record play: ", store))
        changeHeldRow(id, [](Track& row) { ++row.playCount; });
}

QFuture<void> LibraryModel::refreshTags(const Track& track)
{
    if (!m_database)
        return QtFuture::makeReadyFuture();
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    const QString path = track.id;
    const QDateTime now = m_now();
    const void* channel = this;
    // The clock value and the probe are copied on the main thread, so a later setTagProbe() or
    // setClock() can't disturb a running task. The promise is shared because both lambdas need it;
    // it finishes after a failed store too.
    thread_hand_over::start(m_pool, channel, [this, channel, promise, path, now, probe = m_tagProbe] {
        const Track row = library_rows::buildRow(path, library_rows::readTags(path, probe), now);
        thread_hand_over::post(this, channel, [this, promise, row] {
            storeRefreshedRow(row);
            promise->finish();
        });
    });
    return promise->future();
}

void LibraryModel::storeRefreshedRow(const Track& row)
{
    QString error;
    try {
        m_database->dbQueue().write([&](SqliteConnection& db) { LibraryDatabase::upsert(db, {row}); });
    } catch (const DatabaseError& failed) {
        error = failed.message();
    }
    // The row was built from path, tags and time alone, without rating or play count. Reloading
    // brings in the values the table kept, which patching the held row with `row` would lose.
    if (error.isEmpty() && reload(&error))
        return;
    setStatusMessage(failure("Couldn't refresh tags: ", error));
}

QFuture<void> LibraryModel::rescanIfStale()
{
    // Judged once, before the delay. If another scan is running when the timer fires, rescan()
    // returns a finished future and this one finishes with it.
    if (!isLibraryStale(!m_tracks.isEmpty(), m_lastScan, m_now()))
        return QtFuture::makeReadyFuture();
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QTimer::singleShot(m_staleRescanDelayMs, this, [this, promise] {
        rescan().then(this, [promise] { promise->finish(); });
    });
    return promise->future();
}

QFuture<void> LibraryModel::rescan()
{
    if (!m_database || m_isScanning)
        return QtFuture::makeReadyFuture();
    // Set before any work starts: a second call sees the flag and returns at once, so two scans
    // never overlap. finishScan() clears it.
    setScanning(true);
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    const QStringList folders = m_watchedFolders;
    const std::stop_token stop = m_stop.get_token();
    const void* channel = this;
    thread_hand_over::start(m_pool, channel, [this, channel, promise, folders, stop] {
        MediaWalk walk = walkMediaFolders(folders, stop);
        thread_hand_over::post(this, channel, [this, promise, walk = std::move(walk)] { readNewTags(walk, promise); });
    });
    return promise->future();
}

namespace {

// One scan's tag reads: each pool task fills its own row; the last one to finish hands the
// whole set back.
struct TagReads {
    MediaWalk walk;
    QStringList paths;
    // Sized before the first task starts and never resized while tasks run, so each can write its
    // own element without a lock.
    std::vector<Track> rows;
    std::atomic<qsizetype> left = 0;
};

} // namespace

void LibraryModel::readNewTags(const MediaWalk& walk, const std::shared_ptr<QPromise<void>>& promise)
{
    auto reads = std::make_shared<TagReads>();
    reads->walk = walk;
    for (const QString& file : walk.files) {
        // Files already held aren't read again; changed tags of a known file come in through
        // refreshTags().
        if (!m_indexById.contains(file))
            reads->paths.append(file);
    }
    // With no new file the scan still has to finish, to prune rows of files gone and to record the
    // scan time.
    if (reads->paths.isEmpty()) {
        finishScan(walk, {});
        promise->finish();
        return;
    }
    reads->rows.resize(static_cast<size_t>(reads->paths.size()));
    // Must hold the full count before the first task starts, or an early task could take itself
    // for the last.
    reads->left = reads->paths.size();
    const QDateTime now = m_now();
    const std::stop_token stop = m_stop.get_token();
    const void* channel = this;
    // Tag reads run in parallel; the rows keep the walk's order.
    for (qsizetype i = 0; i < reads->paths.size(); ++i) {
        thread_hand_over::start(m_pool, channel, [this, channel, promise, reads, i, now, stop, probe = m_tagProbe] {
            const QString& path = reads->paths.at(i);
            if (!stop.stop_requested()) // else quitting: the rows are never stored
                reads->rows[static_cast<size_t>(i)] = library_rows::buildRow(path, library_rows::readTags(path, probe), now);
            // fetch_sub gives the value before the subtraction: with three files the tasks see 3,
            // 2 and 1, and the one that sees 1 hands over. The acquire-release order makes the
            // rows written by the other tasks visible to it. A stopped task must count down too.
            if (reads->left.fetch_sub(1, std::memory_order_acq_rel) != 1)
                return;
            thread_hand_over::post(this, channel, [this, promise, reads] {
                finishScan(reads->walk, QList<Track>(reads->rows.begin(), reads->rows.end()));
                promise->finish();
            });
        });
    }
}

void LibraryModel::finishScan(const MediaWalk& walk, const QList<Track>& newRows)
{
    QSet<QString> kept(walk.files.begin(), walk.files.end());
    // Rows under a folder that couldn't be read stay: the disk may only be unplugged.
    for (const QString& folder : walk.unreadableFolders) {
        // The closing slash keeps the match to whole folder names: "/media/usb/" doesn't match
        // "/media/usb2/a.mp3".
        const QString prefix = folder.endsWith(u'/') ? folder : folder + u'/';
        for (const Track& track : std::as_const(m_tracks)) {
            if (track.id.startsWith(prefix))
                kept.insert(track.id);
        }
    }

    QString error;
    try {
        m_database->dbQueue().write([&](SqliteConnection& db) { LibraryDatabase::upsert(db, newRows); });
        // Deletes the rows whose path isn't in `kept`, and their ratings and play counts with
        // them, so `kept` has to be complete by now. When the upsert throws, nothing is pruned.
        m_database->dbQueue().write([&](SqliteConnection& db) { LibraryDatabase::prune(db, kept); });
    } catch (const DatabaseError& failed) {
        error = failed.message();
    }
    if (error.isEmpty() && reload(&error)) {
        // Moved on only after a successful store and reload; after a failure the old time stays,
        // and the library can still count as stale at the next start.
        m_lastScan = m_now();
        m_defaults.setDate(QString::fromLatin1(library_keys::kLastScan), *m_lastScan);
        emit lastScanChanged();
        // Clears an earlier failure text when nothing was left out, because the notice is then
        // empty.
        setStatusMessage(leftOutNotice(walk.unreadableNames, m_unreadableRows));
    } else {
        setStatusMessage(failure("Library update failed: ", error));
    }
    // Runs after success and failure alike; otherwise rescan() would refuse every later scan.
    // Coming last, it lets listeners of isScanningChanged find the new tracks and scan time in
    // place.
    setScanning(false);
}

} // namespace varnel
