#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace varnel {

// What the media server reads of the rest of the player, asked anew at every request so a
// change counts at once. Each is a function so tests serve a folder of their own; the
// application's are librarySources(). Main thread.
struct MediaServerSources {
    struct TrackInfo {
        QString title;
        double durationSeconds = 0;
    };

    // The watched folders, in the library's order.
    std::function<QStringList()> servedRoots;
    // Folders never served: the vault's mount point and disk image, Secure Mode's folders.
    std::function<QStringList()> excludedRoots;
    std::function<bool()> secureModeActive;
    // The library's title and duration for a file path, if the library holds it.
    std::function<std::optional<TrackInfo>(const QString&)> track;
    // The converted MP4 copy of a file, if one exists.
    std::function<std::optional<QString>(const QString&)> convertedCopy;

    // Over LibraryModel::shared() and ConvertedCopyStore; nothing excluded and Secure Mode off
    // until Secure Mode hands in its roots (excludedRoots, secureModeActive).
    static MediaServerSources librarySources();
};

} // namespace varnel
