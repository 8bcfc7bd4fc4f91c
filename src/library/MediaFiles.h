#pragma once

#include <QString>
#include <QStringList>

namespace varnel {

// The one folder walk of the player: the media files under a set of folders.
//
// Every regular file whose extension has a media decode tier, each once, sorted in the plain
// order. Names starting with a dot (files and whole folders) are skipped; symbolic links are
// neither listed nor followed; folders that can't be read are passed over and reported, so a
// rescan keeps what it knew of them. Blocking: call it from a worker thread, never the main
// thread.
struct MediaWalk {
    QStringList files;             // absolute, standardised paths
    QStringList unreadableFolders; // given folders that were missing, and folders at any depth
                                   // that could not be opened or listed to the end
};

MediaWalk walkMediaFolders(const QStringList& folders);
inline QStringList collectMediaFiles(const QStringList& folders)
{
    return walkMediaFolders(folders).files;
}

// The order of the editor's file list and of folders dropped on a playlist: by parent folder,
// then file name, both in the Files order, then by the full path in the plain order. Pure.
bool mediaFileOrder(const QString& a, const QString& b);

} // namespace varnel
