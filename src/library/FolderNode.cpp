#include "library/FolderNode.h"

#include "library/PathOrder.h"

#include <QDir>
#include <QHash>
#include <QSet>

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

QStringView lastComponent(QStringView path)
{
    return path.mid(path.lastIndexOf(u'/') + 1);
}

QStringView parentOf(QStringView path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash < 0 ? QStringView() : path.left(slash);
}

// The tracks of one root, grouped by folder, and each folder's child names.
struct Grouping {
    QHash<QString, QList<Track>> tracksByFolder;
    QHash<QString, QSet<QString>> childNames;
};

FolderNode buildNode(const QString& path, const QString& name, Grouping& grouping)
{
    FolderNode node;
    node.id = path;
    node.name = name;

    const auto children = grouping.childNames.constFind(path);
    if (children != grouping.childNames.constEnd()) {
        QStringList names(children->begin(), children->end());
        std::sort(names.begin(), names.end()); // a fixed start, so equal names keep one order
        std::stable_sort(names.begin(), names.end(),
                         [](const QString& a, const QString& b) { return path_order::finderLess(a, b); });
        for (const QString& child : names) {
            FolderNode sub = buildNode(path == QLatin1String("/") ? path + child : path + u'/' + child, child, grouping);
            node.totalTrackCount += sub.totalTrackCount;
            node.subfolders.append(std::move(sub));
        }
    }

    const auto own = grouping.tracksByFolder.find(path);
    if (own != grouping.tracksByFolder.end()) {
        node.tracks = std::move(*own);
        std::stable_sort(node.tracks.begin(), node.tracks.end(), [](const Track& a, const Track& b) {
            return path_order::finderLess(lastComponent(a.id), lastComponent(b.id));
        });
        node.totalTrackCount += node.tracks.size();
    }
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
        Grouping grouping;
        bool any = false;
        for (const Track& track : tracks) {
            if (!track.id.startsWith(prefix))
                continue;
            any = true;
            const QString folder = parentOf(track.id).toString();
            auto slot = grouping.tracksByFolder.find(folder);
            if (slot == grouping.tracksByFolder.end()) {
                slot = grouping.tracksByFolder.insert(folder, {});
                // Register the folder with each of its ancestors up to the root.
                QStringView child = folder;
                while (child.size() > root.size()) {
                    const QStringView parent = parentOf(child);
                    const QString parentKey = parent.isEmpty() ? QStringLiteral("/") : parent.toString();
                    const QString name = lastComponent(child).toString();
                    auto& names = grouping.childNames[parentKey];
                    const bool known = names.contains(name);
                    if (!name.isEmpty())
                        names.insert(name);
                    if (known)
                        break; // this ancestor chain is registered already
                    child = parent;
                }
            }
            slot->append(track);
        }
        if (!any)
            continue;
        result.append(buildNode(root, lastComponent(root).toString(), grouping));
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
