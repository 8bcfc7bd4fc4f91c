#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <stop_token>

namespace varnel {

// The one folder walk of the player: the media files under a set of folders.
//
// Every regular file whose extension has a media decode tier, each once, sorted in the plain
// order. Names starting with a dot (files and whole folders) are skipped, and a tag rewrite's
// temporary (".varnel-tag-<UUID>.<ext>") untouched for 10 minutes, left by a killed write, is
// deleted; symbolic links are
// neither listed nor followed; folders that can't be read are passed over and reported, so a
// rescan keeps what it knew of them. A media file whose name, or the name of a folder above
// it, doesn't survive the trip to text and back (isReadableFileName) is left out and counted:
// two such names can decode to one path, and the path would name no file. A stop request ends
// the walk after the entry in hand, with `stopped` set. Blocking: call it from a worker thread,
// never the main thread.
struct MediaWalk {
    QStringList files;             // absolute, standardised paths
    QStringList unreadableFolders; // given folders that were missing, and folders at any depth
                                   // that could not be opened or listed to the end
    qsizetype unreadableNames = 0; // media files left out for their names
    bool stopped = false;          // cut short by a stop request; the lists are partial
};

MediaWalk walkMediaFolders(const QStringList& folders, std::stop_token stop = {});

// True when a file name's bytes decode to text that encodes back to the same bytes
// (QFile::decodeName / encodeName), so the text names exactly this file. Pure.
bool isReadableFileName(const QByteArray& name);

// The library's notice for files left out for their names: "N files with names this system
// can't read were skipped". Pure.
QString unreadableNamesNotice(qsizetype count);
inline QStringList collectMediaFiles(const QStringList& folders)
{
    return walkMediaFolders(folders).files;
}

// The order of the editor's file list and of folders dropped on a playlist: by parent folder,
// then file name, both in the Files order, then by the full path in the plain order. Pure.
bool mediaFileOrder(const QString& a, const QString& b);

} // namespace varnel
