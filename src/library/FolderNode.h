#pragma once

#include "library/Track.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace varnel {

// One folder of the Folders page's tree under the watched folders. A plain value, built by
// pure functions from the library's tracks (any thread; the pages call them on the main
// thread whenever the tracks or the watched folders change).
struct FolderNode {
    QString id;   // absolute path, no trailing "/"
    QString name; // last path component
    QList<FolderNode> subfolders; // folders with tracks somewhere below, in Files order
    QList<Track> tracks;          // tracks directly here, by file name in Files order
    qsizetype totalTrackCount = 0; // tracks here and in every folder below

    friend bool operator==(const FolderNode&, const FolderNode&) = default;

    // One root per watched folder that holds tracks, the roots in Files order of their paths.
    // Overlapping watched folders each get a root. A large library's folders are built on two
    // threads, the caller's and one started for the call.
    static QList<FolderNode> roots(const QStringList& watchedFolders, const QList<Track>& tracks);
    // The node's own tracks, then those of each subfolder, depth first.
    static QList<Track> allTracks(const FolderNode& node);
    // The folders from the first watched folder holding `filePath` down to the file's own
    // folder; empty when no watched folder holds it.
    static QStringList ancestorPaths(const QString& filePath, const QStringList& watchedFolders);
};

} // namespace varnel
