#include "library/FolderNode.h"

#include "library/PathOrder.h"

#include <QDir>
#include <QHash>

#include <algorithm>

namespace varnel {
namespace {

QString standardised(const QString& folder)
{
    QString path = QDir::cleanPath(folder);
    if (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    return path;
}

// Index of the last '/', or -1. A plain loop: this runs for every track on every rebuild.
qsizetype lastSlash(QStringView path)
{
    const char16_t* data = path.utf16();
    for (qsizetype i = path.size() - 1; i >= 0; --i) {
        if (data[i] == u'/')
            return i;
    }
    return -1;
}

QStringView lastComponent(QStringView path)
{
    return path.mid(lastSlash(path) + 1);
}

QStringView parentOf(QStringView path)
{
    const qsizetype slash = lastSlash(path);
    return slash < 0 ? QStringView() : path.left(slash);
}

// A folder path, a view into a track's id (the tracks outlive the build), with a plain
// FNV-1a hash that is cheaper than Qt's seeded string hash.
struct FolderKey {
    QStringView path;
    friend bool operator==(FolderKey a, FolderKey b) { return a.path == b.path; }
};

size_t qHash(FolderKey key, size_t seed = 0)
{
    size_t hash = 1469598103934665603ULL ^ seed;
    const char16_t* data = key.path.utf16();
    for (qsizetype i = 0; i < key.path.size(); ++i) {
        hash ^= data[i];
        hash *= 1099511628211ULL;
    }
    return hash;
}

struct FileEntry {
    path_order::FinderName name; // prepared once: a folder's sort compares each name many times
    qsizetype track;             // index into the tracks
};

// Tracks in a row of the input that share a folder: [begin, end).
struct TrackRun {
    qsizetype begin;
    qsizetype end;
};

struct FolderEntry {
    // The tracks directly here, in input order: the input is usually in walk order, where a
    // folder's tracks follow each other, so this is mostly one run and costs no allocation
    // per track.
    QList<TrackRun> runs;
    qsizetype trackCount = 0;
    QList<path_order::FinderName> childNames; // each child folder once
};

// Every folder holding tracks under one root, with every folder between it and the root.
struct Grouping {
    const QList<Track>& tracks;
    QHash<FolderKey, FolderEntry> folders;
};

// Stable sort in the Files order by each entry's name. Folders are small, so short lists take
// an insertion sort, which needs no buffer.
template <class Entry, class Less>
void stableSortSmall(QList<Entry>& entries, Less less)
{
    if (entries.size() > 24) {
        std::stable_sort(entries.begin(), entries.end(), less);
        return;
    }
    for (qsizetype i = 1; i < entries.size(); ++i) {
        Entry moving = std::move(entries[i]);
        qsizetype j = i;
        for (; j > 0 && less(moving, entries[j - 1]); --j)
            entries[j] = std::move(entries[j - 1]);
        entries[j] = std::move(moving);
    }
}

QString joined(const QString& path, QStringView name)
{
    QString out = path;
    if (path != QLatin1String("/"))
        out += u'/';
    out.append(name);
    return out;
}

// Sorts the grouping's lists in place while it builds (each folder is visited once).
FolderNode buildNode(const QString& path, QStringView name, Grouping& grouping)
{
    FolderNode node;
    node.id = path;
    node.name = name.toString();
    const auto entry = grouping.folders.find(FolderKey{path});
    if (entry == grouping.folders.end())
        return node;

    // Names equal in the Files order ("a", "A") fall back to the plain order: one order always.
    QList<path_order::FinderName>& names = entry->childNames;
    std::sort(names.begin(), names.end(), [](const path_order::FinderName& a, const path_order::FinderName& b) {
        const int order = path_order::finderCompare(a, b);
        return order != 0 ? order < 0 : a.text < b.text;
    });
    node.subfolders.reserve(names.size());
    for (const path_order::FinderName& child : std::as_const(names)) {
        FolderNode sub = buildNode(joined(path, child.text), child.text, grouping);
        node.totalTrackCount += sub.totalTrackCount;
        node.subfolders.append(std::move(sub));
    }

    const QStringView folderPath = entry.key().path;
    const qsizetype nameStart = folderPath == u"/" ? 1 : folderPath.size() + 1;
    QList<FileEntry> files;
    files.reserve(entry->trackCount);
    for (const TrackRun& run : std::as_const(entry->runs)) {
        for (qsizetype track = run.begin; track < run.end; ++track)
            files.append({path_order::finderName(QStringView(grouping.tracks[track].id).mid(nameStart)), track});
    }
    stableSortSmall(files, [](const FileEntry& a, const FileEntry& b) { return path_order::finderCompare(a.name, b.name) < 0; });
    const QList<Track>& tracks = grouping.tracks;
    node.tracks.reserve(files.size());
    for (const FileEntry& file : std::as_const(files))
        node.tracks.append(tracks[file.track]);
    node.totalTrackCount += node.tracks.size();
    return node;
}

} // namespace

QList<FolderNode> FolderNode::roots(const QStringList& watchedFolders, const QList<Track>& tracks)
{
    QStringList rootPaths;
    for (const QString& folder : watchedFolders)
        rootPaths.append(standardised(folder));
    std::stable_sort(rootPaths.begin(), rootPaths.end(),
                     [](const QString& a, const QString& b) { return path_order::finderLess(a, b); });

    QList<FolderNode> result;
    for (const QString& root : rootPaths) {
        const QString prefix = root == QLatin1String("/") ? root : root + u'/';
        Grouping grouping{tracks, {}};
        grouping.folders.reserve(tracks.size() / 4 + 16);
        QStringView lastFolder;
        FolderEntry* lastEntry = nullptr; // neighbours in walk order share a folder
        for (qsizetype i = 0; i < tracks.size(); ++i) {
            const QString& id = tracks[i].id;
            const qsizetype slash = lastSlash(id);
            // A file right under the file-system root has "/" as its folder.
            const QStringView folder = QStringView(id).left(slash == 0 ? 1 : std::max<qsizetype>(slash, 0));
            if (lastEntry && folder == lastFolder) {
                ++lastEntry->runs.last().end;
                ++lastEntry->trackCount;
                continue;
            }
            if (!id.startsWith(prefix))
                continue;
            auto slot = grouping.folders.find(FolderKey{folder});
            if (slot == grouping.folders.end()) {
                slot = grouping.folders.insert(FolderKey{folder}, {});
                // A new folder: name it in its parent, and add the parents up to the root
                // (or to the first one already known).
                QStringView child = folder;
                while (child.size() > root.size()) {
                    QStringView parent = parentOf(child);
                    if (parent.isEmpty())
                        parent = QStringView(root); // the file-system root
                    auto parentSlot = grouping.folders.find(FolderKey{parent});
                    const bool known = parentSlot != grouping.folders.end();
                    if (!known)
                        parentSlot = grouping.folders.insert(FolderKey{parent}, {});
                    parentSlot->childNames.append(path_order::finderName(lastComponent(child)));
                    if (known)
                        break;
                    child = parent;
                }
                slot = grouping.folders.find(FolderKey{folder}); // inserts may have moved it
            }
            slot->runs.append({i, i + 1});
            ++slot->trackCount;
            lastFolder = folder;
            lastEntry = &*slot;
        }
        if (grouping.folders.isEmpty())
            continue;
        result.append(buildNode(root, lastComponent(root), grouping));
    }
    return result;
}

QList<Track> FolderNode::allTracks(const FolderNode& node)
{
    QList<Track> out = node.tracks;
    for (const FolderNode& sub : node.subfolders)
        out.append(allTracks(sub));
    return out;
}

QStringList FolderNode::ancestorPaths(const QString& filePath, const QStringList& watchedFolders)
{
    for (const QString& folder : watchedFolders) {
        const QString root = standardised(folder);
        const QString prefix = root == QLatin1String("/") ? root : root + u'/';
        if (!filePath.startsWith(prefix))
            continue;
        QStringList collected;
        QStringView path = parentOf(filePath);
        while (path.size() >= root.size() && !path.isEmpty()) {
            collected.prepend(path.toString());
            if (path == root)
                break;
            path = parentOf(path);
        }
        return collected;
    }
    return {};
}

} // namespace varnel
