/*
 * Turns lists of paths into jobs and runs the jobs one after another. enqueue() sends the disk
 * questions to a worker, listingFinished() joins the answers, append() drops duplicates and adds
 * jobs, and runIfIdle() starts the loop in which runNext() hands the first waiting job to the
 * preparer and finishJob() records the outcome and schedules runNext() again. m_isRunning keeps a
 * second loop from starting beside the first. The preparer's callbacks carry a job's id and a
 * guarded pointer to the queue, so a late one finds the job by id or does nothing.
 */
#include "video/PrepareQueue.h"

#include "library/AudioDecodeTier.h"
#include "library/MediaFiles.h"
#include "library/PathOrder.h"
#include "platform/UnjoinedPool.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QHash>
#include <QPointer>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cmath>

namespace varnel {
namespace {

PrepareQueue* g_shared = nullptr;

bool isPendingVideo(const QString& path)
{
    return decode_tier::forPath(path) == AudioDecodeTier::videoPending;
}

// The path a file is known by for deduplication: links resolved, or the cleaned absolute path
// of a file that isn't there (yet). One realpath(), nothing else touches the disk.
QString canonicalPath(const QString& path)
{
    char resolved[PATH_MAX];
    if (::realpath(QFile::encodeName(path).constData(), resolved))
        return QFile::decodeName(resolved);
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

MediaWalk walkPendingVideos(const QStringList& folders)
{
    MediaWalk walk = walkMediaFolders(folders);
    // list() tests the tier again for each file; dropping the others here keeps them out of its
    // sort and its existence check.
    walk.files.removeIf([](const QString& file) { return !isPendingVideo(file); });
    return walk;
}

// A quoted text with backslash escapes for quotes, backslashes and control characters.
QString quoted(const QString& text)
{
    QString out = QStringLiteral("\"");
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '"': out += QStringLiteral("\\\""); break;
        case '\\': out += QStringLiteral("\\\\"); break;
        case '\n': out += QStringLiteral("\\n"); break;
        case '\r': out += QStringLiteral("\\r"); break;
        case '\t': out += QStringLiteral("\\t"); break;
        default:
            if (c.unicode() < 0x20 || c.unicode() == 0x7f)
                out += QStringLiteral("\\u{%1}").arg(c.unicode(), 0, 16);
            else
                out += c;
        }
    }
    return out + u'"';
}

} // namespace

PrepareQueue::PrepareQueue(Services services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
{
    // Filled in once, so list() can call listFolders without testing it. The other services may
    // stay empty and are tested where they are used.
    if (!m_services.listFolders)
        m_services.listFolders = walkPendingVideos;
}

PrepareQueue::~PrepareQueue()
{
    // Cleared only when it names this queue: destroying another instance leaves the registered one
    // in place.
    if (g_shared == this)
        g_shared = nullptr;
}

PrepareQueue* PrepareQueue::shared()
{
    return g_shared;
}

void PrepareQueue::setShared(PrepareQueue* queue)
{
    g_shared = queue;
}

void PrepareQueue::enqueue(const QStringList& paths, bool replacesOriginal)
{
    auto listing = std::make_shared<Listing>();
    listing->replacesOriginal = replacesOriginal;
    // Entered before the worker starts, so hasPendingListings() is true from this call on and the
    // deque records the order of the calls.
    m_listings.push_back(listing);

    QPointer<PrepareQueue> self(this);
    // On a worker nobody waits for at quit: a path on a disk that stopped answering holds only
    // that worker, and the window goes on.
    static unjoined_pool::Pool* const listers = unjoined_pool::make(QStringLiteral("prepare-listing"), 2);
    // The worker gets copies of the paths and of the two services, and list() is static, so it
    // never touches the queue, which may be destroyed in the meantime.
    listers->run([paths, listFolders = m_services.listFolders, existingCopy = m_services.existingCopy] {
        return list(paths, listFolders, existingCopy);
    })
        .then(this, [self, listing](const Listed& listed) {
            // Runs in the queue's thread, because `this` is the continuation's context; the worker
            // itself never writes to the shared listing.
            listing->listed = listed;
            if (self)
                self->listingFinished();
        });
}

PrepareQueue::Listed PrepareQueue::list(const QStringList& paths,
                                        const std::function<MediaWalk(const QStringList&)>& listFolders,
                                        const std::function<std::optional<QString>(const QString&)>& existingCopy)
{
    Listed listed;
    // Each folder's files in Files order of their names, the folders in the order given.
    QStringList files;
    for (const QString& path : paths) {
        if (!QFileInfo(path).isDir()) {
            files.append(path);
            continue;
        }
        MediaWalk walk = listFolders({path});
        // Compares file names without their folders, so the files of different subfolders mix:
        // b/1.mkv comes before a/2.mkv. Being stable, the sort leaves equal names in the order of
        // the walk.
        std::stable_sort(walk.files.begin(), walk.files.end(), [](const QString& a, const QString& b) {
            return path_order::finderLess(QFileInfo(a).fileName(), QFileInfo(b).fileName());
        });
        files += walk.files;
        // Brought to cleaned absolute form for the comparison below: the given folder itself is
        // reported by its path, while an unreadable one beneath it only adds to the count.
        const QString root = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
        for (const QString& unreadable : walk.unreadableFolders) {
            if (unreadable == root)
                listed.problems.unreadable.append(root);
            else
                ++listed.problems.skippedEntries;
        }
        listed.problems.skippedEntries += walk.unreadableNames;
    }
    // Folders were replaced by their files: what is left is files, or paths that name nothing.
    for (const QString& file : files) {
        const QFileInfo info(file);
        const QString standardized = QDir::cleanPath(info.absoluteFilePath());
        if (isPendingVideo(file)) {
            // A missing one too: it fails when its turn comes.
            const bool hasCopy = existingCopy && existingCopy(standardized).has_value();
            listed.files.append(ListedFile{file, canonicalPath(file), standardized, hasCopy});
        } else if (!info.exists()) {
            // An existing file of another tier matches neither branch and is left out without a
            // note.
            listed.problems.missing.append(standardized);
        }
    }
    return listed;
}

void PrepareQueue::listingFinished()
{
    // Calls join in the order they were made, whichever listing ends first.
    while (!m_listings.empty() && m_listings.front()->listed) {
        // If the second of two calls is listed first, the loop stops at once on the first call's
        // empty result and joins both when that one arrives. The copied pointer keeps the listing
        // alive after the pop.
        const auto listing = m_listings.front();
        m_listings.pop_front();
        m_listingProblems.missing += listing->listed->problems.missing;
        m_listingProblems.unreadable += listing->listed->problems.unreadable;
        m_listingProblems.skippedEntries += listing->listed->problems.skippedEntries;
        append(listing->listed->files, listing->replacesOriginal);
    }
    runIfIdle();
}

void PrepareQueue::append(const QList<ListedFile>& files, bool replacesOriginal)
{
    // One notice for the whole batch: an observer recounting the jobs at each of thousands of
    // appends would make queueing a large folder quadratic.
    const qsizetype before = m_jobs.size();
    for (const ListedFile& file : files) {
        // An earlier job that waits or runs blocks the file in either mode. Once done or skipped
        // it blocks only its own mode, so a file already prepared as a copy can still be queued to
        // replace its original; a failed job blocks nothing.
        const auto sameFile = m_jobsByCanonicalPath.equal_range(file.canonical);
        const bool blocked = std::any_of(sameFile.first, sameFile.second, [&](qsizetype index) {
            const Job& job = m_jobs.at(index);
            if (job.state.isActive())
                return true;
            const bool finishedWell = job.state.kind == JobState::Kind::Done || job.state.kind == JobState::Kind::Skipped;
            return finishedWell && job.replacesOriginal == replacesOriginal;
        });
        if (blocked)
            continue;
        const std::optional<Track> known =
            m_services.libraryTrack ? m_services.libraryTrack(file.standardized) : std::nullopt;
        const Track track = known
            ? *known
            : standaloneTrack(file.standardized, m_services.now ? m_services.now() : QDateTime::currentDateTimeUtc());
        Job job{QUuid::createUuid(), file.url, track, replacesOriginal, JobState::waiting()};
        // This job is finished from the start, and runNext() passes over it. In replace mode an
        // existing copy doesn't end the job, because the original still has to give way.
        if (file.hasCopy && !replacesOriginal) {
            job.replacesOriginal = false;
            job.state = JobState::skipped(QStringLiteral("Already prepared"));
        }
        // The size before the append is the new job's index. Entering it now means that a file
        // reached twice in one batch, say directly and through a link, meets its own first job at
        // the check above.
        m_jobsByCanonicalPath.insert(file.canonical, m_jobs.size());
        m_jobs.append(job);
    }
    if (m_jobs.size() != before)
        emit changed();
}

void PrepareQueue::confirmReplace(const QStringList& paths)
{
    // Without a confirm service nothing is queued, so this route never replaces an original
    // unasked.
    if (m_services.confirm && m_services.confirm(confirmationMessage(paths), confirmationInformativeText()))
        enqueue(paths, true);
}

void PrepareQueue::runIfIdle()
{
    if (m_isRunning) // the loop picks new waiting jobs up by itself
        return;
    const bool anyWaiting = std::any_of(m_jobs.cbegin(), m_jobs.cend(),
                                        [](const Job& job) { return job.state.kind == JobState::Kind::Waiting; });
    if (!anyWaiting)
        return;
    // Set before changed() goes out, so observers see the run as started and a listing that joins
    // during it returns at the guard above.
    m_isRunning = true;
    m_replacedAny = false;
    emit changed();
    runNext();
}

void PrepareQueue::runNext()
{
    // Searches from the front each time, so jobs run in queue order and those appended during the
    // run get their turn without a restart.
    const auto waiting = std::find_if(m_jobs.cbegin(), m_jobs.cend(),
                                      [](const Job& job) { return job.state.kind == JobState::Kind::Waiting; });
    if (waiting == m_jobs.cend()) {
        // Lowered before changed(), so observers see the run as over. The library rescan follows
        // once per run, not once per replaced file.
        m_isRunning = false;
        emit changed();
        if (m_replacedAny && m_services.rescanLibrary)
            m_services.rescanLibrary();
        m_replacedAny = false;
        emit idle();
        return;
    }
    // Taken out before setState(), whose changed() runs slots and whose access may detach the
    // list. The iterator isn't used after that; the id stands for the job from here on.
    const QUuid id = waiting->id;
    VideoPreparer::Request request = VideoPreparer::Request::forTrack(waiting->track);
    setState(id, JobState::running(-1));
    QPointer<PrepareQueue> self(this);
    request.progress = [self, id](double progress) {
        if (self)
            self->setState(id, JobState::running(progress));
    };
    // Goes through finishJob() like any other outcome, so the job ends as failed and the loop
    // still moves on to the next one.
    if (!m_services.prepare) {
        finishJob(id, std::nullopt, VideoPreparer::PrepareError{VideoPreparer::PrepareError::Kind::failed,
                                                                QStringLiteral("No video preparer")});
        return;
    }
    m_services.prepare(request, [self, id](const std::optional<VideoPreparer::Prepared>& prepared,
                                           const std::optional<VideoPreparer::PrepareError>& error) {
        if (self)
            self->finishJob(id, prepared, error);
    });
}

void PrepareQueue::finishJob(const QUuid& id, const std::optional<VideoPreparer::Prepared>& prepared,
                             const std::optional<VideoPreparer::PrepareError>& error)
{
    const Job* job = find(id);
    if (!job)
        return;
    if (!prepared) {
        setState(id, JobState::failed(error ? error->description() : QStringLiteral("The video could not be prepared.")));
    } else if (job->replacesOriginal) {
        // Copied because the services called below run outside code, while `job` points into
        // m_jobs, whose storage moves when the list grows.
        const QString original = job->url;
        const QString trackPath = job->track.id;
        // Without the service a default result stands in. Whatever the source, a result with no
        // new path fails the job, although the copy itself was made.
        const auto replaced = m_services.replaceOriginal ? m_services.replaceOriginal(original, prepared->media)
                                                         : ConvertedCopyStore::ReplaceResult{};
        if (replaced.newPath) {
            // Comes before the job is marked done, so whoever reacts to that state change finds
            // the rekeying already asked for.
            if (m_services.rekey)
                m_services.rekey(trackPath, *replaced.newPath);
            m_replacedAny = true;
            setState(id, JobState::done());
        } else {
            setState(id, JobState::failed(replaced.error.isEmpty() ? QStringLiteral("The original could not be replaced.")
                                                                   : replaced.error));
        }
    } else {
        setState(id, JobState::done());
    }
    // The next job starts from the event loop, so a preparer that answers at once can't
    // recurse through a long queue.
    QMetaObject::invokeMethod(this, &PrepareQueue::runNext, Qt::QueuedConnection);
}

PrepareQueue::Job* PrepareQueue::find(const QUuid& id)
{
    // The pointer holds only until m_jobs next grows or detaches, which is why callbacks keep the
    // id and look the job up again.
    const auto it = std::find_if(m_jobs.begin(), m_jobs.end(), [&](const Job& job) { return job.id == id; });
    return it == m_jobs.end() ? nullptr : &*it;
}

void PrepareQueue::setState(const QUuid& id, const JobState& state)
{
    if (Job* job = find(id)) {
        // Nothing compares the old state with the new one, so every progress report emits
        // changed() too.
        job->state = state;
        emit changed();
    }
}

int PrepareQueue::activeCount() const
{
    return int(std::count_if(m_jobs.cbegin(), m_jobs.cend(), [](const Job& job) { return job.state.isActive(); }));
}

bool PrepareQueue::isReplacingOriginals() const
{
    // Waiting jobs count as well: the answer is already true while a plain job runs ahead of a
    // replacing one.
    return std::any_of(m_jobs.cbegin(), m_jobs.cend(),
                       [](const Job& job) { return job.replacesOriginal && job.state.isActive(); });
}

std::optional<QString> PrepareQueue::summary() const
{
    const int active = activeCount();
    if (active == 0)
        return std::nullopt;
    QString percent;
    const auto running = std::find_if(m_jobs.cbegin(), m_jobs.cend(),
                                      [](const Job& job) { return job.state.kind == JobState::Kind::Running; });
    // With one plain job running at 0.426 and two more waiting, the text is "Preparing 3 videos —
    // 42%". The percentage belongs to the running job, not to the batch, and truncation keeps
    // 0.999 at 99% instead of announcing 100% early. A progress of −1 shows no percentage.
    if (running != m_jobs.cend() && running->state.progress >= 0)
        percent = QStringLiteral(" \u2014 ") + QString::number(static_cast<long long>(std::trunc(running->state.progress * 100)))
            + u'%';
    return QStringLiteral("Preparing ") + QString::number(active) + QStringLiteral(" video")
        + (active == 1 ? QString() : QStringLiteral("s")) + percent
        + (isReplacingOriginals() ? QStringLiteral(" \u00B7 replacing originals") : QString());
}

QString PrepareQueue::confirmationMessage(const QStringList& paths)
{
    // Cleaning removes a trailing slash: fileName() of "/films/" is empty, that of "/films" is
    // "films".
    if (paths.size() == 1)
        return QStringLiteral("Convert and replace \u201C") + QFileInfo(QDir::cleanPath(paths.first())).fileName()
            + QStringLiteral("\u201D?");
    return QStringLiteral("Convert and replace ") + QString::number(paths.size()) + QStringLiteral(" videos?");
}

QString PrepareQueue::confirmationInformativeText()
{
    return QStringLiteral("Varnel converts each file to MP4 in place, so it plays instantly from now on \u2014 in the "
                          "app, on your phone, and in other players.\n\nThe original is NOT deleted: it moves to a "
                          "hidden \u201C")
        + QString::fromLatin1(ConvertedCopyStore::kOriginalsFolderName)
        + QStringLiteral("\u201D folder on the same disk, so you can put it back by dragging it out. Delete that "
                         "folder yourself when you're satisfied.");
}

QString PrepareQueue::describe(const JobState& state)
{
    switch (state.kind) {
    case JobState::Kind::Waiting: return QStringLiteral("waiting");
    // Prints the fewest digits that read back as the same double, so 0.1 gives running(0.1); a job
    // that has no progress yet reads running(-1).
    case JobState::Kind::Running: return QStringLiteral("running(") + QString::number(state.progress, 'g', QLocale::FloatingPointShortest) + u')';
    case JobState::Kind::Done: return QStringLiteral("done");
    case JobState::Kind::Skipped: return QStringLiteral("skipped(") + quoted(state.text) + u')';
    case JobState::Kind::Failed: return QStringLiteral("failed(") + quoted(state.text) + u')';
    }
    // Reached only by a value outside the enum. With no default case, a compiler can warn when a
    // new kind lacks its text.
    return {};
}

} // namespace varnel
