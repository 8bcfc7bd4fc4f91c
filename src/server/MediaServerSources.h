#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace varnel {

// What the media server reads of the rest of the player, asked anew at every request so a
// change counts at once. Each is a function so tests serve a folder of their own; the
// application's are librarySources(). Main thread, but for those marked "any thread": the
// request's file work calls them on its workers.
struct MediaServerSources {
    struct TrackInfo {
        QString title;
        double durationSeconds = 0;
    };
    struct HistoryItem {
        QString trackID;
        bool isVideo = false;
        double positionSeconds = 0;
    };
    struct Station {
        QString id;
        QString name;
        QString url;
        bool isFavourite = false;
    };

    // The watched folders, in the library's order.
    std::function<QStringList()> servedRoots;
    // Folders never served: the folder of the vault's mount points, the vault's disk image,
    // Secure Mode's folders and mounted vault.
    std::function<QStringList()> excludedRoots;
    // Any thread: the mount points the mount table shows over a vault of this program, whatever
    // process mounted them and wherever (another runtime folder, another session). Never served.
    std::function<QStringList()> vaultMounts;
    std::function<bool()> secureModeActive;
    // The library's title and duration for a file path, if the library holds it.
    std::function<std::optional<TrackInfo>(const QString&)> track;
    // Any thread: the converted MP4 copy of a file, if one exists.
    std::function<std::optional<QString>(const QString&)> convertedCopy;
    // The ordinary play history, newest first (never Secure Mode's private one).
    std::function<QList<HistoryItem>()> history;
    // The stored resume position of a track path, if any; and storing one by the bookmarks'
    // rules (path, position, duration; nothing below 600 s or while Secure Mode is on).
    std::function<std::optional<double>(const QString&)> resumePosition;
    std::function<void(const QString&, double, double)> setResume;
    // The radio's station list in its stored order.
    std::function<QList<Station>()> stations;
    // The ffmpeg to convert with and the ffprobe to name a file's container, if usable.
    std::function<std::optional<QString>()> locateFfmpeg;
    std::function<std::optional<QString>()> locateFfprobe;

    // Over LibraryModel, HistoryModel, BookmarksModel, ConvertedCopyStore, ToolInstaller,
    // Secure Mode's places and vault, and the radio's stations.
    static MediaServerSources librarySources();
};

} // namespace varnel
