#pragma once

#include "library/VaultWorkFolder.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>

class QObject;

namespace varnel {

// The file ffmpeg writes before a finished file is moved into place: the decode cache's
// "<key>.caf.part", the converted copy's "<key>.mp4.part.mp4" and its subtitles'
// "<key>.part.srt". A part file of Secure Mode work holds private media in the clear, so it
// is written in the vault's work folder (VaultWorkFolder) for a file of the vault, else in this
// process's private work folder (PrivateWorkFolder, 0700), instead of beside the finished file,
// and recorded with the session's files, which Secure Mode deletes when it closes; a start
// after a crash deletes the work folders of processes that ended, the next unlock the vault's.
struct PartFile {
    QString path;        // where ffmpeg writes
    QString besideFinal; // the part name beside the finished file; equals `path` unless private
};

// Every part file is created 0600 and belongs to this process's live work from `create` until
// it is moved into place or discarded. A part file beside its finished file is also listed in
// the journal (`setJournal`) with this process while it is live, so that a start after this
// process ended deletes it whatever its age: one left by a kill, or one a disk that stopped
// answering kept from being deleted at quit. No file operation (making, moving into place,
// deleting) runs on the main thread: each runs on a worker nobody waits for, since the part
// file may lie on the user's disk or in the vault; whatever is still live when the application is about to quit is deleted then, waited
// for kQuitWait at most. Part files left by a crash are also swept once stale.
//
// Main thread only (the list of live part files is not locked), but for sweepStale; the file
// operations themselves run on workers.
namespace PartFiles {

// A part file left by another run is stale once it was last written this long ago: ffmpeg
// writes its output continuously, so a younger one may belong to a run still going on in
// another process of this user (a "-prepare" beside the window).
inline constexpr std::chrono::minutes kStaleAge{10};

// How long the quit waits for the live part files to be deleted, and a discard's `then` for
// its file, before going on without: a file not deleted by then stays listed in the journal.
inline constexpr std::chrono::milliseconds kQuitWait{std::chrono::seconds(2)};

// The journal of part files being written (the conversions' one, PartialOutputs, handed in by
// the application): `note` lists a path for this process before ffmpeg writes it, `forget`
// unlists it once it was moved into place or deleted. Called on the main thread and on
// workers. Unset, nothing is listed.
struct Journal {
    std::function<void(const QString& path)> note;
    std::function<void(const QString& path)> forget;
};
void setJournal(Journal journal);

// Whether a file name has one of the part file forms above (the hidden name of a decode, a
// copy or its subtitles: 24 hex digits and the part suffix).
bool hasPartName(const QString& fileName);
// The part file named `partName` for `finalPath`, made from `source`: beside the finished file,
// or, when Secure Mode is on in `places` and `source` lies in one of its private folders or in
// the vault, in the vault's work folder (a vault file, made while `places` tells that vault
// mounted) or the private work folder. None, with *error, when that folder can't be used.
// Resolves `source` and may make the vault's work folder: on a worker, with the places the
// main thread took (VaultWorkFolder::SecurePlaces::now()) before handing the work over.
std::optional<PartFile> place(const VaultWorkFolder::SecurePlaces& places, const QString& source, const QString& finalPath,
                              const QString& partName, QString* error);

// Creates the part file empty with mode 0600 (ffmpeg writes into it and keeps the mode),
// replacing whatever lay at its name, and lists it as live at once. A private one is first
// recorded with the Secure Mode session's files. The file is made on a worker nobody waits for
// (the part may lie on a disk that stopped answering); `then` runs on the main thread with
// the error, empty when it was made, while `context` lives. A part discarded while it was being
// made, or made for a context that is gone, is deleted again.
void create(const PartFile& part, QObject* context, std::function<void(const QString& error)> then);

// Moves the written part file to `finalPath`, replacing a file there in one step; from the
// private folder on another file system it is copied to its name beside the finished file
// first. On a worker nobody waits for, as `create`; `then` gets the error, empty once it is in
// place. On failure the part file is discarded; an older finished file stays as it was.
void moveIntoPlace(const PartFile& part, const QString& finalPath, QObject* context,
                   std::function<void(const QString& error)> then);

// Forgets the part file and deletes it off the main thread (a missing one is fine; one that was
// replaced by a newer part file of the same name since it was created is left alone). `then`,
// when given, runs on the main thread once it is deleted, or after kQuitWait at most.
void discard(const PartFile& part, std::function<void()> then = {});

// Whether the file is a part file of this process's live work.
bool isLive(const QString& path);

// The part files of this process's live work, for a sweep that runs off the main thread.
QStringList livePartFiles();

// Deletes the part files in the folders (only names of the forms above) that are not in `live`
// and that were last written at least `kStaleAge` ago. A file made under the same name while
// the sweep looks is never taken (each is moved aside and checked before it goes). Missing
// folders are passed over; failures are ignored. Any thread.
void sweepStale(const QStringList& folders, const QStringList& live);

} // namespace PartFiles
} // namespace varnel
