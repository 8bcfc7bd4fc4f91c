#pragma once

#include "library/FolderNode.h"
#include "library/Track.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

namespace varnel {

// What the secure browser (the Folders page's icon and detail views of the private folders
// and the vault) lists and does. Pure values and functions; the views in SecureBrowserViews
// draw them.

// How the secure browser lists a folder; the raw values are "tree", "icons", "details".
enum class SecureViewMode { tree, icons, details };
QString rawValue(SecureViewMode mode);
std::optional<SecureViewMode> secureViewModeFromRaw(const QString& raw);

// A subfolder in a listing: its absolute path, its name, and the number of private tracks
// below it as Secure Mode's folder tree counts them (none when the tree has no node for it).
struct SecureFolderEntry {
    QString id;
    QString name;
    std::optional<qsizetype> count;

    friend bool operator==(const SecureFolderEntry&, const SecureFolderEntry&) = default;
};

// One crumb of the path bar; a path of none is the top level, "Secure".
struct SecureCrumb {
    QString title;
    std::optional<QString> path;

    friend bool operator==(const SecureCrumb&, const SecureCrumb&) = default;
};

// "Secure", then the first root holding `currentPath` ("/" boundary), then one crumb per
// folder below it (empty pieces skipped). A path outside every root gives "Secure" alone.
// Reads the disk (a path not spelled below a root has its links resolved): a worker for a
// user's path.
QList<SecureCrumb> secureCrumbs(const QList<FolderNode>& roots, const std::optional<QString>& currentPath);
// The same crumbs when they can be told without the disk: no path, or a path spelled below a
// root (the first such root). None when only resolving the path can tell. Nothing is read.
std::optional<QList<SecureCrumb>> spelledSecureCrumbs(const QList<FolderNode>& roots, const std::optional<QString>& currentPath);

// One row of the detail table.
struct SecureDetailRow {
    QString id;
    QString name;
    bool isFolder = false;
    QString kind;   // "Folder", "Video", "Audio" or "PDF"
    QString detail; // "Duration / Items"
    QString size;
    std::optional<Track> track;

    friend bool operator==(const SecureDetailRow&, const SecureDetailRow&) = default;
};

// The sizes in bytes of the files of a listing, by path, as they were read with it (off the
// main thread: a private folder may lie on a disk that doesn't answer).
using SecureFileSizes = QHash<QString, qint64>;

// Folders, then tracks, then documents, each in the given order. Counts read "N items", a
// duration formatDuration, sizes the file's size from `sizes`; "—" for what is unknown. Pure:
// nothing is read.
QList<SecureDetailRow> secureDetailRows(const QList<SecureFolderEntry>& folders, const QList<Track>& tracks,
                                        const QStringList& documents, const SecureFileSizes& sizes = {});

// What acting on a row does.
struct OpenFolder {
    QString path;
};
struct PlayAudio {
    Track track;
};
struct PlayVideo {
    Track track;
};
struct OpenDocument {
    QString path;
};
using SecureRowAction = std::variant<std::monostate, OpenFolder, PlayAudio, PlayVideo, OpenDocument>;

// The action of a double-click on the selection: one id of it (any one), looked up in the rows
// computed now; nothing for an empty selection or an id no row has any more.
SecureRowAction secureRowAction(const QList<SecureDetailRow>& rows, const QSet<QString>& selection);
// The action of one tile or row id.
SecureRowAction secureRowAction(const QList<SecureDetailRow>& rows, const QString& id);

} // namespace varnel
