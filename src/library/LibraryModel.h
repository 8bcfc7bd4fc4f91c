#pragma once

#include "library/LibraryDatabase.h"
#include "library/LibraryRows.h"
#include "library/Track.h"

#include <QDateTime>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPromise>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

class QThreadPool;

namespace varnel {

struct MediaWalk;
class UserDefaults;

// True when the library should be rescanned at start-up: no tracks, no last scan, a last scan
// in the future, or one a day (86400 s) old or more. Pure.
bool isLibraryStale(bool hasTracks, const std::optional<QDateTime>& lastScan, const QDateTime& now);

// The one model of the music and video library. Owns the library database (the only writer),
// publishes all tracks and the audio subset, keeps the watched folders and the last scan time
// in the user defaults, and rescans the watched folders.
//
// Threads: main thread only. Database calls wait on the database's own serial queue, except
// the writes of a rating and a play: those are queued without waiting (the held row changes at
// once) and a failure comes back as a queued call; every later database call runs after them.
// At quit (QCoreApplication::aboutToQuit) the queue runs what is queued and closes. The
// folder walk and the tag reads run on the library's utility pool and hand plain lists back to
// the main thread with queued continuations; nothing of the model changes until a scan ends.
// Operations that "suspend" return a future that finishes on the main thread once they are
// done (spin the event loop to wait for it).
class LibraryModel : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kDatabaseRelativePath = "library.sqlite"; // inside AppPaths::appSupport()
    static constexpr int kStaleRescanDelayMs = 3000;

    // Created on first use from databasePath() and UserDefaults::shared().
    static LibraryModel& shared();
    static QString databasePath();

    // Opens the database (a failure leaves no database and sets statusMessage), reads the
    // watched folders and the last scan, and loads all tracks. Starts no scan.
    LibraryModel(const QString& databasePath, UserDefaults& defaults, QObject* parent = nullptr);
    ~LibraryModel() override;

    // ---- Observable state ------------------------------------------------------------------
    const QList<Track>& tracks() const { return m_tracks; }
    // The tracks of the two audio tiers, in the order of tracks(); follows every change.
    const QList<Track>& audioTracks() const { return m_audioTracks; }
    const QStringList& watchedFolders() const { return m_watchedFolders; }
    bool isScanning() const { return m_isScanning; }
    std::optional<QDateTime> lastScan() const { return m_lastScan; }
    // The last failure text; cleared only by a successful scan. A load or scan that left
    // something out says so here: stored rows that couldn't be read, and files whose names
    // can't be read ("N files with names this system can't read were skipped").
    std::optional<QString> statusMessage() const { return m_statusMessage; }
    QString filterQuery() const { return m_filterQuery; }
    void setFilterQuery(const QString& query);

    bool hasDatabase() const { return m_database != nullptr; }
    // Tracks that are not audio: the videos.
    qsizetype nonAudioCount() const { return m_tracks.size() - m_audioTracks.size(); }
    // The track stored for a path, if any.
    std::optional<Track> track(const QString& id) const;

    // ---- Operations --------------------------------------------------------------------------
    // Appends the folders not watched yet (a folder given twice in one call is appended twice),
    // saves them and starts a rescan; nothing when none is new.
    void addFolders(const QStringList& folders);
    // Removes every watched folder with that path, saves and starts a rescan, even when none
    // matched.
    void removeFolder(const QString& folder);
    // Stores the rating clamped to 0...5: the held row takes it at once (trackChanged) and the
    // write is queued. When the write fails, statusMessage says "Could not save rating: …" and
    // the row is read back from the table.
    void setRating(qint64 rating, const Track& track);
    // Adds one completed play: the held row counts it at once (trackChanged) and the write is
    // queued. When the write fails, statusMessage says "Could not record play: …" and the row is
    // read back from the table. Nothing while Secure Mode is on.
    void recordPlay(const Track& track);
    // A file that took another's place (a video replaced by its converted copy): the row of
    // `toID` takes the row of `fromID` with its rating, play count and date added, and joins
    // the end of tracks(), where the table's order puts a new row. Nothing when `fromID` has no
    // row or `toID` has one already. The next scan prunes the old row with its file.
    void renameTrack(const QString& fromID, const QString& toID);
    // Reads the file's tags again (off the main thread) and stores them, keeping rating, play
    // count and date added.
    QFuture<void> refreshTags(const Track& track);

    // Rescans after kStaleRescanDelayMs when isLibraryStale() says so.
    QFuture<void> rescanIfStale();
    // Walks the watched folders, adds rows for new files, prunes rows of files gone and
    // reloads once. Does nothing without a database or while a scan runs. A watched folder
    // that can't be read keeps its rows (an unplugged disk costs no ratings or play counts).
    QFuture<void> rescan();

    // How files of the ffmpeg and videoPending tiers (and files TagLib can't open) get their
    // tags: the media tools' ffprobe reader, handed in by the application. Without it only
    // TagLib reads tags. Takes effect from the next scan or tag refresh.
    void setTagProbe(library_rows::TagProbe probe) { m_tagProbe = std::move(probe); }

    // ---- For tests ---------------------------------------------------------------------------
    void setClock(std::function<QDateTime()> now) { m_now = std::move(now); }
    void setStaleRescanDelayMs(int delayMs) { m_staleRescanDelayMs = delayMs; }

signals:
    // The list changed as a whole (a load, a scan, a row added): recompute from tracks().
    void tracksChanged();
    // One row changed in place (a rating, a play count): `track` is the row now held, at the
    // same position in tracks() and audioTracks(); no other row changed. tracksChanged does
    // not follow.
    void trackChanged(const varnel::Track& track);
    void audioTracksChanged();
    void watchedFoldersChanged();
    void isScanningChanged(bool scanning);
    void lastScanChanged();
    void statusMessageChanged();
    void filterQueryChanged();

private:
    struct ScanResult;

    void setTracks(QList<Track> tracks);
    void refreshAudioTracks();
    void setStatusMessage(const std::optional<QString>& message);
    void setScanning(bool scanning);
    void saveWatchedFolders();
    // Reloads all rows; false (tracks unchanged) with *error set on failure.
    bool reload(QString* error);
    // Reads the stored row of `id` again and puts it in place of the one held, giving what a
    // reload would give at the cost of one row. Falls back to reload() when the model and the
    // table disagree on whether the row exists. False (tracks unchanged) with *error set on
    // failure.
    bool reloadTrack(const QString& id, QString* error);
    // Applies `change` to the held row of `id` and publishes it; nothing when no row is held.
    void changeHeldRow(const QString& id, const std::function<void(Track&)>& change);
    // Puts `row` at `index` of tracks() and in its place among audioTracks(); trackChanged
    // unless the row is the same.
    void replaceHeldRow(qsizetype index, const Track& row);
    // Queues a write of the row of `id` without waiting for it. A refused write sets the status
    // message (failurePrefix + the error) at once and gives false; a write that fails on the
    // queue sets it later and takes the row back from the table.
    bool submitRowWrite(const QString& id, const char* failurePrefix, std::function<void(SqliteConnection&)> write);
    // Reads the tags of the walk's files not yet held, on the pool, then finishes the scan.
    void readNewTags(const MediaWalk& walk, const std::shared_ptr<QPromise<void>>& promise);
    void finishScan(const MediaWalk& walk, const QList<Track>& newRows);
    // Stores a row whose tags were read again and reloads.
    void storeRefreshedRow(const Track& row);

    QList<Track> m_tracks;
    QList<Track> m_audioTracks;
    QHash<QString, qsizetype> m_indexById;
    QStringList m_watchedFolders;
    bool m_isScanning = false;
    std::optional<QDateTime> m_lastScan;
    std::optional<QString> m_statusMessage;
    QString m_filterQuery;
    std::unique_ptr<LibraryDatabase> m_database;
    UserDefaults& m_defaults;

    std::function<QDateTime()> m_now;
    library_rows::TagProbe m_tagProbe;
    int m_staleRescanDelayMs = kStaleRescanDelayMs;
    qsizetype m_unreadableRows = 0; // rows the last load left out
    QThreadPool* m_pool; // owned: the utility pool of walks and tag reads
    std::stop_source m_stop; // requested at destruction: a running walk or tag read ends early
};

} // namespace varnel
