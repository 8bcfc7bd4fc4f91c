/*
 * Lists one folder of the private tree, or the roots themselves, and decides which paths count as
 * inside those roots. The blocking work, of() and isWithinRoots(), is plain synchronous code;
 * read() and withinRoots() run it on a separate pool and post the result back to the main thread.
 * Paths are judged twice, by their spelling and by where their links lead. Requests share no
 * state: the work captures its roots, paths and tracks by value.
 */
#include "pages/SecureListing.h"

#include "library/AudioDecodeTier.h"
#include "library/PathOrder.h"
#include "platform/PathIdentity.h"
#include "platform/UnjoinedPool.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QPointer>
#include <QThreadPool>

#include <algorithm>

namespace varnel {
namespace {

// The node of `path` in the tree, descending only into the node whose folder holds it.
const FolderNode* findNode(const QList<FolderNode>& nodes, const QString& path)
{
    // The added slash keeps siblings with a common prefix apart: "/m/Rockabilly/x" starts with
    // "/m/Rock" but not with "/m/Rock/". Once a node holds the path, its siblings are not tried,
    // so a path missing from that branch gives null.
    for (const FolderNode& node : nodes) {
        if (node.id == path)
            return &node;
        if (path.startsWith(node.id + QLatin1Char('/')))
            return findNode(node.subfolders, path);
    }
    return nullptr;
}

QString lastComponent(const QString& path)
{
    return path.section(QLatin1Char('/'), -1);
}

// Where `item` leads lies under a root. A dangling link leads nowhere.
bool leadsInside(const QFileInfo& item, const QList<FolderNode>& roots)
{
    // canonicalFilePath() follows every link and is empty when the target doesn't exist, which
    // makes a dangling link count as outside.
    const QString target = item.canonicalFilePath();
    return !target.isEmpty()
           && std::any_of(roots.cbegin(), roots.cend(), [&](const FolderNode& root) { return isPathInside(target, root.id); });
}

// A listing or a check may wait on a disk that doesn't answer: nothing may wait for these.
unjoined_pool::Pool* readers()
{
    static unjoined_pool::Pool* const pool = unjoined_pool::make(QStringLiteral("secure-listing"), 4);
    return pool;
}

// Runs `work` on the readers and hands what it returns to `answered` on the main thread while
// `context` lives. The work posts to the application, which outlives every context.
template <typename Result>
void offMainThread(QObject* context, std::function<Result()> work, std::function<void(Result)> answered)
{
    // The guard is tested only in the queued call, on the main thread, and not on the worker. A
    // context deleted while the work runs therefore just drops the result. With the application
    // object already gone there is nothing to post to, and the result is dropped as well.
    readers()->start([guard = QPointer<QObject>(context), work = std::move(work), answered = std::move(answered)]() mutable {
        Result result = work();
        QCoreApplication* app = QCoreApplication::instance();
        if (!app)
            return;
        QMetaObject::invokeMethod(
            app,
            [guard, result = std::move(result), answered = std::move(answered)]() mutable {
                if (guard)
                    answered(std::move(result));
            },
            Qt::QueuedConnection);
    });
}

} // namespace

void SecureListing::read(const QList<FolderNode>& roots, const std::optional<QString>& path, const QList<Track>& privateTracks,
                         QObject* context, std::function<void(SecureListingRead)> answered)
{
    // Answered directly, without the pool: of() only copies the roots' names and counts here.
    if (!path) {
        answered({std::nullopt, of(roots, std::nullopt, privateTracks)});
        return;
    }
    offMainThread<SecureListingRead>(
        context,
        [roots, path, privateTracks] {
            // A folder whose root was removed, or that leads out of the roots, goes back to the roots.
            const std::optional<QString> shown = isWithinRoots(roots, *path) ? path : std::nullopt;
            // Passing the checked path on keeps the two halves of the answer in step: when it is
            // none, the listing is that of the roots.
            return SecureListingRead{shown, of(roots, shown, privateTracks)};
        },
        std::move(answered));
}

void SecureListing::withinRoots(const QList<FolderNode>& roots, const QStringList& paths, QObject* context,
                                std::function<void(QSet<QString>)> answered)
{
    offMainThread<QSet<QString>>(
        context,
        [roots, paths] {
            QSet<QString> within;
            for (const QString& path : paths) {
                if (isWithinRoots(roots, path))
                    within.insert(path);
            }
            return within;
        },
        std::move(answered));
}

SecureListing SecureListing::of(const QList<FolderNode>& roots, const std::optional<QString>& path,
                                const QList<Track>& privateTracks)
{
    SecureListing listing;
    // Returns before the sorting below, which is what keeps the roots in their given order.
    if (!path || !isWithinRoots(roots, *path)) {
        for (const FolderNode& root : roots)
            listing.folders.append({root.id, root.name, root.totalTrackCount});
        return listing;
    }

    // The first track of an id wins.
    QHash<QString, const Track*> byID;
    // The map holds pointers into privateTracks, which stay valid because the list is not changed
    // during this call.
    for (const Track& track : privateTracks)
        if (!byID.contains(track.id))
            byID.insert(track.id, &track);

    // The folder itself resolves inside the roots, so only its links can lead out.
    const QFileInfoList items = QDir(*path).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
    for (const QFileInfo& item : items) {
        if (item.isSymLink() && !leadsInside(item, roots))
            continue;
        // This is the link's own path, not its target's, so a linked item is looked up in the tree
        // and among the private tracks under the name it has in this folder.
        const QString itemPath = QDir::cleanPath(item.absoluteFilePath());
        // Folders are tested first, so a directory named "scans.pdf" is listed as a folder and not
        // as a document.
        if (item.isDir()) {
            const FolderNode* node = findNode(roots, itemPath);
            listing.folders.append({itemPath, item.fileName(),
                                    node ? std::optional<qsizetype>(node->totalTrackCount) : std::nullopt});
        } else if (item.suffix().compare(QLatin1String("pdf"), Qt::CaseInsensitive) == 0) {
            listing.documents.append(itemPath);
            // Only regular files, or links to them, get a size; another kind of item with a
            // matching name is listed without one.
            if (item.isFile())
                listing.sizes.insert(itemPath, item.size());
        } else if (decode_tier::isMediaFile(itemPath)) {
            if (item.isFile())
                listing.sizes.insert(itemPath, item.size());
            // A known track keeps the data Secure Mode holds for it; otherwise one is made from
            // the path with the current UTC time.
            const auto known = byID.constFind(itemPath);
            listing.tracks.append(known != byID.cend() ? **known : standaloneTrack(itemPath, QDateTime::currentDateTimeUtc()));
        }
    }

    // Folders sort by their shown name, tracks and documents by the last part of their path.
    // Stable sorting leaves names that compare equal in the order the directory gave them.
    std::stable_sort(listing.folders.begin(), listing.folders.end(),
                     [](const SecureFolderEntry& a, const SecureFolderEntry& b) { return path_order::finderLess(a.name, b.name); });
    std::stable_sort(listing.tracks.begin(), listing.tracks.end(), [](const Track& a, const Track& b) {
        return path_order::finderLess(lastComponent(a.id), lastComponent(b.id));
    });
    std::stable_sort(listing.documents.begin(), listing.documents.end(),
                     [](const QString& a, const QString& b) { return path_order::finderLess(lastComponent(a), lastComponent(b)); });
    return listing;
}

bool SecureListing::isWithinRoots(const QList<FolderNode>& roots, const QString& path)
{
    // Cleaning folds "..", so with the root "/m/private" the path "/m/private/../x" is compared as
    // "/m/x".
    const QString clean = QDir::cleanPath(path);
    const bool underRoot = std::any_of(roots.cbegin(), roots.cend(), [&](const FolderNode& root) { return isPathInside(clean, root.id); });
    if (!underRoot)
        return false;
    const QFileInfo info(clean);
    // exists() follows links and is false for a dangling one, so isSymLink() tells it from a path
    // that simply isn't there. The missing path passes on its spelling alone; the dangling link
    // goes on to leadsInside(), which refuses it.
    if (!info.exists() && !info.isSymLink())
        return true;
    return leadsInside(info, roots);
}

QList<Track> SecureListing::audioTracks() const
{
    // Classified by id, which is the file's path; appending in turn keeps the listing's sorted
    // order.
    QList<Track> audio;
    for (const Track& track : tracks)
        if (decode_tier::isAudioFile(track.id))
            audio.append(track);
    return audio;
}

QList<Track> SecureListing::videoTracks() const
{
    QList<Track> videos;
    for (const Track& track : tracks)
        if (decode_tier::isVideoFile(track.id))
            videos.append(track);
    return videos;
}

} // namespace varnel
