/*
 * Builds the functions through which the media server reaches the library, Secure Mode, the
 * history, the bookmarks, the radio and the tools. Building the set reads none of them: each
 * function asks its source when called. Tracks, history entries and stations are copied into the
 * server's own structs, so callers don't handle the models' types.
 */
#include "server/MediaServerSources.h"

#include "collections/RadioPlayer.h"
#include "library/LibraryModel.h"
#include "library/SecureModeState.h"
#include "mediatools/ConvertedCopyStore.h"
#include "mediatools/ToolInstaller.h"
#include "playback/BookmarksModel.h"
#include "playback/HistoryModel.h"
#include "secure/MountTable.h"
#include "secure/SecureVault.h"

#include <QFileInfo>

namespace varnel {

MediaServerSources MediaServerSources::librarySources()
{
    MediaServerSources sources;
    // None of these functions captures anything, so the returned set can be copied and kept after
    // this call ends.
    sources.servedRoots = [] { return LibraryModel::shared().watchedFolders(); };
    sources.excludedRoots = [] {
        // Secure Mode's folders and mounted vault, the folder of every mount point the vault
        // may use ("Secure Vault", "Secure Vault 1", …, whichever process mounts it) and its
        // disk image.
        QStringList roots = SecureModeState::shared().roots();
        roots.append(QFileInfo(SecureVault::mountPoint()).path());
        const SecureVault& vault = SecureVault::shared();
        if (vault.mountedPath())
            roots.append(*vault.mountedPath());
        // The braced list holds its own copies of both results until the loop ends, so the
        // references stay valid. A bundle without a path adds no entry.
        for (const std::optional<QString>& bundle : {vault.bundlePath(), vault.legacyBundlePath()}) {
            if (bundle)
                roots.append(*bundle);
        }
        return roots;
    };
    // Runs on worker threads, so it passes only constants and reads no shared model; keep it that
    // way when changing it.
    sources.vaultMounts = [] {
        return MountTable::mountPointsOver({QString::fromLatin1(SecureVault::kBundleName),
                                            QString::fromLatin1(SecureVault::kLegacyBundleName)});
    };
    sources.secureModeActive = [] { return SecureModeState::shared().isActive(); };
    sources.track = [](const QString& path) -> std::optional<TrackInfo> {
        const std::optional<Track> track = LibraryModel::shared().track(path);
        if (!track)
            return std::nullopt;
        return TrackInfo{track->title, track->durationSeconds};
    };
    sources.convertedCopy = [](const QString& path) {
        return ConvertedCopyStore::existingCopy(path, QStringLiteral("mp4"));
    };
    sources.history = [] {
        QList<HistoryItem> items;
        // Keeps the model's order. The kind shrinks to a flag, so whatever isn't Video counts as
        // not video.
        for (const PlayHistoryEntry& entry : HistoryModel::shared().history().entries)
            items.append({entry.trackID, entry.kind == PlayHistoryEntry::Kind::Video, entry.positionSeconds});
        return items;
    };
    sources.resumePosition = [](const QString& path) -> std::optional<double> {
        const std::map<QString, double>& resume = BookmarksModel::shared().ledger().resumeByTrack;
        // A stored position of 0 comes back as 0, while a path without an entry gives nullopt, so
        // callers can tell them apart.
        const auto found = resume.find(path);
        return found == resume.end() ? std::nullopt : std::optional(found->second);
    };
    sources.setResume = [](const QString& path, double position, double duration) {
        BookmarksModel::shared().setResume(path, position, duration);
    };
    sources.stations = [] {
        QList<Station> stations;
        // Without a radio player the pointer is null and the list is simply empty.
        if (const RadioPlayer* radio = RadioPlayer::shared()) {
            for (const RadioStation& station : radio->stations())
                stations.append({station.id, station.name, station.url, station.isFavourite});
        }
        return stations;
    };
    // startStream needs both tools: if either result is empty it answers 503 and starts no
    // session.
    sources.locateFfmpeg = [] { return ToolInstaller::locate(QStringLiteral("ffmpeg")); };
    sources.locateFfprobe = [] { return ToolInstaller::locate(QStringLiteral("ffprobe")); };
    return sources;
}

} // namespace varnel
