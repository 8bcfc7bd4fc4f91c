#pragma once

#include "library/FolderNode.h"
#include "library/Track.h"
#include "secure/SecureBrowser.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QObject;

namespace varnel {

struct SecureListingRead;

// What the Folders page's secure browser lists for one private folder: its subfolders, its
// media as tracks and its PDF documents, each sorted in Finder order by name.
struct SecureListing {
    QList<SecureFolderEntry> folders;
    QList<Track> tracks;
    QStringList documents;
    // The listed files' sizes, read with the listing.
    SecureFileSizes sizes;

    bool isEmpty() const { return folders.isEmpty() && tracks.isEmpty() && documents.isEmpty(); }
    friend bool operator==(const SecureListing&, const SecureListing&) = default;

    // Without `path`, or with one outside the roots (isWithinRoots): one entry per root of
    // Secure Mode's tree, counted, in the roots' order. Otherwise the folder's direct,
    // non-hidden contents read now (an unreadable folder lists nothing). A subfolder is counted
    // when the tree has its node; a media file is Secure Mode's track of that path, or a fresh
    // one named after the file; other files, and links that lead out of the roots, are left out.
    // The files' sizes come from the same reads. Blocking: the page asks through read().
    static SecureListing of(const QList<FolderNode>& roots, const std::optional<QString>& path, const QList<Track>& privateTracks);

    // Whether the browser may show or open `path`: it lies inside one of `roots`
    // (isPathInside, however either is spelled), and where it leads with every link followed
    // lies inside one of them too. A path that doesn't exist only needs the first (its listing
    // is empty). Reads the file system.
    static bool isWithinRoots(const QList<FolderNode>& roots, const QString& path);

    // What the browser shows for `path`, read off the main thread (a private folder may lie on
    // a disk that doesn't answer) on a pool nobody waits for: `answered` gets on `context`'s
    // thread the path shown (none when `path` was none or isn't within the roots, which then
    // shows the top level) and its listing. The top level reads nothing and answers
    // at once, before returning. A read that never ends never answers. Main thread.
    static void read(const QList<FolderNode>& roots, const std::optional<QString>& path, const QList<Track>& privateTracks,
                     QObject* context, std::function<void(SecureListingRead)> answered);
    // Which of `paths` isWithinRoots, asked off the main thread as read() asks: `answered`
    // gets those that are, on `context`'s thread.
    static void withinRoots(const QList<FolderNode>& roots, const QStringList& paths, QObject* context,
                            std::function<void(QSet<QString> within)> answered);

    // The listing's music (native and ffmpeg tiers) or its videos, in listing order: the queue
    // a played track of that kind takes.
    QList<Track> audioTracks() const;
    QList<Track> videoTracks() const;
};

// What SecureListing::read answers.
struct SecureListingRead {
    std::optional<QString> path;
    SecureListing listing;
};

} // namespace varnel
