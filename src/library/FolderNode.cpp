#include "library/FolderNode.h"

#include "library/PathOrder.h"

#include <QDir>
#include <QHash>

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace varnel {
namespace {

QString standardised(const QString& folder)
{
    QString path = QDir::cleanPath(folder);
    if (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    return path;
}

// From this many tracks on, a tree's folders are built on two threads: below it, starting a
// thread costs more than it saves.
constexpr qsizetype kTwoThreadTracks = 20'000;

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

// The index of a file path's last '/' (or -1), and whether the file name after it is all
// printable ASCII, which the Files order needs to know: one pass over the name for both.
struct FileNameSplit {
    qsizetype slash;
    bool printableName;
};

FileNameSplit splitFileName(QStringView path)
{
    const char16_t* data = path.utf16();
    bool printable = true;
    for (qsizetype i = path.size() - 1; i >= 0; --i) {
        if (data[i] == u'/')
            return {i, printable};
        printable &= char16_t(data[i] - 0x20) <= 0x5e;
    }
    return {-1, printable};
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

struct ChildFolder {
    path_order::FinderName name;
    qsizetype entry; // index into the grouping's entries
};

struct FolderEntry {
    QStringView path; // the folder's path: a view into a track's id, or the root's own path
    // The tracks directly here, in input order: the input is usually in walk order, where a
    // folder's tracks follow each other, so this is mostly the first run alone and costs no
    // allocation.
    TrackRun firstRun{0, 0};
    QList<TrackRun> laterRuns;
    qsizetype trackCount = 0;
    QList<ChildFolder> children; // each child folder once

    void addTrack(qsizetype track)
    {
        if (trackCount == 0)
            firstRun = {track, track + 1};
        else if (laterRuns.isEmpty() ? firstRun.end == track : laterRuns.last().end == track)
            ++(laterRuns.isEmpty() ? firstRun : laterRuns.last()).end;
        else
            laterRuns.append({track, track + 1});
        ++trackCount;
    }
};

// Every folder holding tracks under one root, with every folder between it and the root.
struct Grouping {
    const QList<Track>& tracks;
    std::vector<FolderEntry> entries;
    QHash<FolderKey, qsizetype> index; // folder path to its entry

    qsizetype entryOf(QStringView folder)
    {
        const auto found = index.constFind(FolderKey{folder});
        if (found != index.cend())
            return *found;
        entries.emplace_back().path = folder;
        const auto added = qsizetype(entries.size() - 1);
        index.insert(FolderKey{folder}, added);
        return added;
    }

    // Per track: whether its file name is all printable ASCII, found while grouping.
    std::vector<bool> printableNames;
};

// One folder's files while they are sorted; one per building thread, kept between folders to
// spare an allocation each.
using FileBuffer = std::vector<FileEntry>;

// Stable sort in the Files order by each entry's name. Folders are small, so short lists take
// an insertion sort, which needs no buffer.
template <class Entry, class Less>
void stableSortSmall(std::vector<Entry>& entries, Less less)
{
    if (entries.size() > 24) {
        std::stable_sort(entries.begin(), entries.end(), less);
        return;
    }
    for (size_t i = 1; i < entries.size(); ++i) {
        Entry moving = std::move(entries[i]);
        size_t j = i;
        for (; j > 0 && less(moving, entries[j - 1]); --j)
            entries[j] = std::move(entries[j - 1]);
        entries[j] = std::move(moving);
    }
}

FolderNode buildNode(QStringView name, qsizetype entryIndex, Grouping& grouping, FileBuffer& files, bool split);

// Builds children [from, to) of a sorted list, in order.
QList<FolderNode> buildChildren(const QList<ChildFolder>& children, qsizetype from, qsizetype to, Grouping& grouping,
                                FileBuffer& files, bool split)
{
    QList<FolderNode> built;
    built.reserve(to - from);
    for (qsizetype i = from; i < to; ++i)
        built.append(buildNode(children[i].name.text, children[i].entry, grouping, files, split));
    return built;
}

// The subfolders of one folder, handed out one at a time to whichever thread is free.
// Shared with the helper thread, which may outlive the build: once it finds nothing left to
// claim it touches nothing else.
struct SubfolderClaims {
    std::mutex mutex;
    std::condition_variable helperDone;
    qsizetype next = 0;
    qsizetype count = 0;
    bool helperBusy = false; // the helper builds a subfolder it claimed
    std::exception_ptr helperFailure;

    // The next subfolder to build, or -1 when none is left.
    qsizetype claim(bool byHelper)
    {
        std::lock_guard lock(mutex);
        if (next >= count)
            return -1;
        if (byHelper)
            helperBusy = true;
        return next++;
    }
};

// Builds `children` on this thread and on a helper started for the call, each taking the next
// subfolder not yet taken. This thread never waits for the helper to start: if the helper is
// slow to run (other work keeps the cores busy) this thread builds every subfolder itself and
// waits at most for the one the helper took. The helper reads the tracks and the grouping's
// index and writes only the entries and the result of the subfolders it claims; each thread
// has its own file buffer.
QList<FolderNode> buildChildrenOnTwoThreads(const QList<ChildFolder>& children, Grouping& grouping, FileBuffer& files)
{
    std::vector<FolderNode> built(size_t(children.size()));
    auto claims = std::make_shared<SubfolderClaims>();
    claims->count = children.size();
    std::thread([claims, &children, &grouping, &built] {
        FileBuffer helperFiles;
        for (qsizetype child; (child = claims->claim(true)) >= 0;) {
            std::exception_ptr failure;
            try {
                built[size_t(child)] = buildNode(children[child].name.text, children[child].entry, grouping, helperFiles, false);
            } catch (...) {
                failure = std::current_exception();
            }
            {
                std::lock_guard lock(claims->mutex);
                claims->helperBusy = false;
                if (failure) {
                    claims->helperFailure = failure;
                    claims->next = claims->count; // nothing more for either thread
                }
            }
            claims->helperDone.notify_all();
        }
    }).detach();
    for (qsizetype child; (child = claims->claim(false)) >= 0;)
        built[size_t(child)] = buildNode(children[child].name.text, children[child].entry, grouping, files, false);
    {
        std::unique_lock lock(claims->mutex);
        claims->helperDone.wait(lock, [&] { return !claims->helperBusy; });
        if (claims->helperFailure)
            std::rethrow_exception(claims->helperFailure);
    }
    QList<FolderNode> result;
    result.reserve(children.size());
    for (FolderNode& node : built)
        result.append(std::move(node));
    return result;
}

// Sorts the grouping's lists in place while it builds (each folder is visited once). With
// `split`, the first folder with several subfolders builds them on two threads.
FolderNode buildNode(QStringView name, qsizetype entryIndex, Grouping& grouping, FileBuffer& files, bool split)
{
    // By reference while no entry is added (the build adds none).
    FolderEntry& entry = grouping.entries[size_t(entryIndex)];
    const QStringView path = entry.path;
    FolderNode node;
    node.id = path.toString();
    node.name = name.toString();

    // Names equal in the Files order ("a", "A") fall back to the plain order: one order always.
    QList<ChildFolder>& children = entry.children;
    std::sort(children.begin(), children.end(), [](const ChildFolder& a, const ChildFolder& b) {
        const int order = path_order::finderCompare(a.name, b.name);
        return order != 0 ? order < 0 : a.name.text < b.name.text;
    });
    node.subfolders = split && children.size() > 1
        ? buildChildrenOnTwoThreads(children, grouping, files)
        : buildChildren(children, 0, children.size(), grouping, files, split);
    for (const FolderNode& sub : std::as_const(node.subfolders))
        node.totalTrackCount += sub.totalTrackCount;

    const qsizetype nameStart = path == u"/" ? 1 : path.size() + 1;
    const QList<Track>& tracks = grouping.tracks;
    // Filled after the subfolders are built, which use the same buffer.
    files.clear();
    const auto addRun = [&](TrackRun run) {
        for (qsizetype track = run.begin; track < run.end; ++track)
            files.push_back({path_order::finderName(QStringView(tracks[track].id).mid(nameStart),
                                                    grouping.printableNames[size_t(track)]),
                             track});
    };
    if (entry.trackCount > 0)
        addRun(entry.firstRun);
    for (const TrackRun& run : std::as_const(entry.laterRuns))
        addRun(run);
    stableSortSmall(files, [](const FileEntry& a, const FileEntry& b) { return path_order::finderCompare(a.name, b.name) < 0; });
    node.tracks.reserve(qsizetype(files.size()));
    for (const FileEntry& file : files)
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
        Grouping grouping{tracks, {}, {}, std::vector<bool>(size_t(tracks.size()))};
        grouping.index.reserve(tracks.size() / 4 + 16);
        const qsizetype rootEntry = grouping.entryOf(root);
        QStringView lastFolder;
        qsizetype lastEntry = -1; // neighbours in walk order share a folder
        for (qsizetype i = 0; i < tracks.size(); ++i) {
            const QString& id = tracks[i].id;
            const auto [slash, printableName] = splitFileName(id);
            // A file right under the file-system root has "/" as its folder.
            const QStringView folder = QStringView(id).left(slash == 0 ? 1 : std::max<qsizetype>(slash, 0));
            if (lastEntry < 0 || folder != lastFolder) {
                if (!id.startsWith(prefix))
                    continue;
                const qsizetype known = grouping.index.size();
                lastEntry = grouping.entryOf(folder);
                lastFolder = folder;
                if (grouping.index.size() != known) {
                    // A new folder: name it in its parent, and add the parents up to the root
                    // (or to the first one already known).
                    QStringView child = folder;
                    qsizetype childEntry = lastEntry;
                    while (child.size() > root.size()) {
                        QStringView parent = parentOf(child);
                        if (parent.isEmpty())
                            parent = QStringView(root); // the file-system root
                        const qsizetype before = grouping.index.size();
                        const qsizetype parentEntry = grouping.entryOf(parent);
                        grouping.entries[size_t(parentEntry)].children.append(
                            {path_order::finderName(lastComponent(child)), childEntry});
                        if (grouping.index.size() == before)
                            break;
                        child = parent;
                        childEntry = parentEntry;
                    }
                }
            }
            grouping.entries[size_t(lastEntry)].addTrack(i);
            grouping.printableNames[size_t(i)] = printableName;
        }
        if (grouping.index.size() == 1 && grouping.entries[size_t(rootEntry)].trackCount == 0)
            continue;
        FileBuffer files;
        result.append(buildNode(lastComponent(root), rootEntry, grouping, files, tracks.size() >= kTwoThreadTracks));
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
