#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QObject;

namespace varnel {

// Whether a path lies inside a folder, decided by what the file system reaches rather than by
// how the path is spelled: every privacy decision (what leaving Secure Mode forgets, what
// counts as a vault or private-folder file, what the secure browser shows, which mount holds a
// path) asks here, so a doubled slash, a "." or a link to a private place can't make a private
// file look like an outside one.
//
// Both sides are cleaned ("//", "." and ".." taken out, made absolute) and their links
// resolved. A path that doesn't exist (any more) resolves as far as it exists: its longest
// existing part with links resolved, the rest appended cleaned, so a missing file below a
// linked folder is still found below that folder's target.
//
// A path lies inside a folder when, with the folder resolved, the path's own entry lies there
// (its folders resolved, a link at its end not followed: the name is the folder's) or what it
// leads to does (a link from elsewhere into the folder); a path spelled below the folder, once
// cleaned, lies inside it without a look at the disk. A folder is inside itself.
//
// Blocking file-system reads (realpath); any thread.

// `path` cleaned and made absolute against the working folder; nothing is read.
QString cleanAbsolutePath(const QString& path);

// `path` cleaned, with its links resolved as far as it exists (see above).
QString resolvedPath(const QString& path);

// `path` cleaned, with the folders holding it resolved and its last name as it stands: the entry
// itself, not what a link or a mount there leads to (nothing at its end is entered).
QString resolvedEntryPath(const QString& path);

// The part of `path` below `folder` ("" for the folder itself), by the rule above; none when
// the path lies outside it or either is empty. Relative to the path as spelled when it is
// spelled below the folder, else relative to the resolved folder.
std::optional<QString> pathInside(const QString& path, const QString& folder);

bool isPathInside(const QString& path, const QString& folder);
bool isPathInsideAny(const QString& path, const QStringList& folders);

// The same questions about one folder for many paths in a row (a queue, a listing): the folder
// is resolved once, and so is each folder holding the paths asked. What it resolved is kept for
// its life: make one per batch, not one to keep. One thread at a time.
class FolderIdentity {
public:
    explicit FolderIdentity(const QString& folder);

    std::optional<QString> pathInside(const QString& path);
    bool holds(const QString& path) { return pathInside(path).has_value(); }

private:
    // The folder `clean` (cleaned, absolute) resolved, remembered.
    const QString& resolvedFolder(const QString& clean);

    QString m_clean;
    QString m_resolved;
    QHash<QString, QString> m_resolvedFolders;
};

// ---- Asked without the calling thread reading a disk ---------------------------------------
// A user's folder may lie on a disk that stopped answering (a network share, a USB disk): the
// main thread asks these instead, and never resolves a path itself.

// The part of `path` below `folder` when, both cleaned and made absolute, the path is spelled
// below it ("" for the folder itself). None tells nothing: the path may still lead inside
// through a link. Nothing is read.
std::optional<QString> spelledPathInside(const QString& path, const QString& folder);
bool isSpelledInsideAny(const QString& path, const QStringList& folders);

// Which of `paths` lie inside one of `folders` (isPathInsideAny's rule). A path spelled inside
// a folder is answered without a look at the disk; the rest are resolved on a pool nobody waits
// for, one task per folder holding them and folder asked about, so a disk that doesn't answer
// holds up no answer that doesn't need it. `answered` gets the paths inside once every path is
// answered: before this returns when none needs the disk, else on the main thread, and never
// when `context` went first. With a `boundMs` of 0 or more, a path not answered by then counts
// as inside (the private side: nothing is let out for a disk that doesn't answer); without one,
// the answer waits for the disk. Main thread.
void askPathsInside(const QStringList& paths, const QStringList& folders, QObject* context,
                    std::function<void(QSet<QString> inside)> answered, int boundMs = -1);

// For two paths already resolved (resolvedPath's results, or the kernel's own mount points):
// `path` is `folder` or below it, compared as cleaned text. Nothing is read.
bool isResolvedPathInside(const QString& path, const QString& folder);

} // namespace varnel
