#pragma once

#include "library/MediaFiles.h"
#include "library/Track.h"
#include "mediatools/ConvertedCopyStore.h"
#include "mediatools/VideoPreparer.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace varnel {

// Prepares batches of videos for instant playback: every file of the videoPending tier (a
// container or codec the player can't open directly) gets a converted MP4 copy through the
// video preparer, one file at a time; on request the copy then takes the original's place and
// the original moves into the volume's hidden originals folder. The folder pages queue folders
// and files (enqueue, confirmReplace), the status bar shows summary() while there is work, and
// "-prepare FOLDER" runs one folder without the user (PrepareLaunchReport).
//
// Main thread only. What enqueue asks of the disks (folder listings, whether a path exists,
// links resolved, an existing copy beside the source) runs on a worker thread, and the calls
// join the queue in the order they came in; the preparer's children run off the main thread and
// report back on it.
// Jobs are never removed. Emits changed() after every change of jobs() or isRunning().
class PrepareQueue final : public QObject {
    Q_OBJECT
public:
    struct JobState {
        enum class Kind { Waiting, Running, Done, Skipped, Failed };
        Kind kind = Kind::Waiting;
        double progress = -1; // Running: −1 until the preparer reports, then 0…1
        QString text;         // Skipped: the reason; Failed: the message

        static JobState waiting() { return {}; }
        static JobState running(double progress) { return {Kind::Running, progress, {}}; }
        static JobState done() { return {Kind::Done, -1, {}}; }
        static JobState skipped(const QString& reason) { return {Kind::Skipped, -1, reason}; }
        static JobState failed(const QString& message) { return {Kind::Failed, -1, message}; }
        bool isActive() const { return kind == Kind::Waiting || kind == Kind::Running; }
        friend bool operator==(const JobState&, const JobState&) = default;
    };

    // What the paths given to enqueue held that couldn't be looked at, over every call.
    struct ListingProblems {
        QStringList missing;          // given paths that don't exist (and don't name a video file)
        QStringList unreadable;       // given folders that couldn't be opened or listed to the end
        qsizetype skippedEntries = 0; // left out below the given folders: unreadable folders and
                                      // files with names that can't be read
        bool isEmpty() const { return missing.isEmpty() && unreadable.isEmpty() && skippedEntries == 0; }
    };

    struct Job {
        QUuid id;
        QString url; // the file's path as it was listed
        Track track; // the library's track, or a stand-alone one
        bool replacesOriginal = false;
        JobState state;
        friend bool operator==(const Job&, const Job&) = default;
    };

    // What the queue uses of the rest of the program; the application fills in the real ones.
    struct Services {
        // The library's track of a path (LibraryModel::track).
        std::function<std::optional<Track>(const QString& id)> libraryTrack;
        // The videoPending files at any depth below `folders` (hidden ones left out), in no
        // particular order, with what couldn't be read; blocking, run off the main thread.
        // Default: walkMediaFolders.
        std::function<MediaWalk(const QStringList& folders)> listFolders;
        // The converted copy of a file, when there is one; blocking, run off the main thread.
        std::function<std::optional<QString>(const QString& path)> existingCopy;
        std::function<void(const VideoPreparer::Request&, VideoPreparer::Completion)> prepare;
        // The path now in the original's place, or the error's description.
        std::function<ConvertedCopyStore::ReplaceResult(const QString& original, const QString& copy)> replaceOriginal;
        // Carries what is keyed by a replaced file's path over to its new path (bookmarks and
        // resume positions, the library row, playlist entries).
        std::function<void(const QString& fromPath, const QString& toPath)> rekey;
        std::function<void()> rescanLibrary;
        // Shows the warning and answers whether "Convert & Replace" was chosen.
        std::function<bool(const QString& message, const QString& informativeText)> confirm;
        std::function<QDateTime()> now = [] { return QDateTime::currentDateTimeUtc(); };
    };

    explicit PrepareQueue(Services services, QObject* parent = nullptr);
    ~PrepareQueue() override;

    // The application's queue (setShared); the status bar and the folder pages use it.
    static PrepareQueue* shared();
    static void setShared(PrepareQueue* queue);

    const QList<Job>& jobs() const { return m_jobs; }
    bool isRunning() const { return m_isRunning; }
    // Whether a folder listing has yet to join the queue.
    bool hasPendingListings() const { return !m_listings.empty(); }
    const ListingProblems& listingProblems() const { return m_listingProblems; }

    // Queues the videoPending files of `paths` (folders in Files order of their names, files as
    // given, in the order of `paths`) and starts working. A file is queued once while its job
    // waits or runs, or after it was prepared (or found prepared) in the same mode; a failed
    // job is retried. In plain mode a file with a converted copy is skipped "Already prepared".
    void enqueue(const QStringList& paths, bool replacesOriginal);
    // Asks (a warning with "Convert & Replace" and "Cancel") and queues in replace mode.
    void confirmReplace(const QStringList& paths);

    // "Preparing 3 videos — 42% · replacing originals", or none when nothing waits or runs.
    std::optional<QString> summary() const;
    int activeCount() const;
    bool isReplacingOriginals() const;

    // The confirmation's texts for `paths`.
    static QString confirmationMessage(const QStringList& paths);
    static QString confirmationInformativeText();
    // "done", "skipped(\"Already prepared\")", "failed(\"…\")", "running(0.5)", "waiting".
    static QString describe(const JobState& state);

signals:
    void changed();
    // The run loop found no more waiting jobs (after the rescan was asked for, if any).
    void idle();

private:
    // A videoPending file as the worker found it.
    struct ListedFile {
        QString url;          // as listed
        QString canonical;    // links resolved (canonicalPath)
        QString standardized; // the cleaned absolute path: the track's id
        bool hasCopy = false; // a converted copy exists
    };
    struct Listed {
        QList<ListedFile> files;
        ListingProblems problems; // of the folders, and the paths that name nothing
    };
    struct Listing {
        bool replacesOriginal = false;
        std::optional<Listed> listed; // set once the worker is done
    };

    // The worker's part of enqueue: every question for the disks.
    static Listed list(const QStringList& paths, const std::function<MediaWalk(const QStringList&)>& listFolders,
                       const std::function<std::optional<QString>(const QString&)>& existingCopy);
    void listingFinished();
    void append(const QList<ListedFile>& files, bool replacesOriginal);
    void runIfIdle();
    void runNext();
    void finishJob(const QUuid& id, const std::optional<VideoPreparer::Prepared>& prepared,
                   const std::optional<VideoPreparer::PrepareError>& error);
    void setState(const QUuid& id, const JobState& state);
    Job* find(const QUuid& id);

    Services m_services;
    QList<Job> m_jobs;
    // Every job's index in m_jobs by the canonical path of its file when it was queued (jobs
    // are never removed), so a new file is checked against its own earlier jobs only.
    QMultiHash<QString, qsizetype> m_jobsByCanonicalPath;
    bool m_isRunning = false;
    bool m_replacedAny = false;
    std::deque<std::shared_ptr<Listing>> m_listings;
    ListingProblems m_listingProblems;
};

} // namespace varnel
