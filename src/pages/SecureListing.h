#pragma once

#include "library/FolderNode.h"
#include "library/Track.h"
#include "secure/SecureBrowser.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace varnel {

// What the Folders page's secure browser lists for one private folder: its subfolders, its
// media as tracks and its PDF documents, each sorted in Finder order by name.
struct SecureListing {
    QList<SecureFolderEntry> folders;
    QList<Track> tracks;
    QStringList documents;

    bool isEmpty() const { return folders.isEmpty() && tracks.isEmpty() && documents.isEmpty(); }
    friend bool operator==(const SecureListing&, const SecureListing&) = default;

    // Without `path`, or with one outside the roots (isWithinRoots): one entry per root of
    // Secure Mode's tree, counted, in the roots' order. Otherwise the folder's direct,
    // non-hidden contents read now (an unreadable folder lists nothing). A subfolder is counted
    // when the tree has its node; a media file is Secure Mode's track of that path, or a fresh
    // one named after the file; other files, and links that lead out of the roots, are left out.
    static SecureListing of(const QList<FolderNode>& roots, const std::optional<QString>& path, const QList<Track>& privateTracks);

    // Whether the browser may show or open `path`: it lies inside one of `roots`
    // (isPathInside, however either is spelled), and where it leads with every link followed
    // lies inside one of them too. A path that doesn't exist only needs the first (its listing
    // is empty). Reads the file system.
    static bool isWithinRoots(const QList<FolderNode>& roots, const QString& path);

    // The listing's music (native and ffmpeg tiers) or its videos, in listing order: the queue
    // a played track of that kind takes.
    QList<Track> audioTracks() const;
    QList<Track> videoTracks() const;
};

} // namespace varnel
