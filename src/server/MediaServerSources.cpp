#include "server/MediaServerSources.h"

#include "library/LibraryModel.h"
#include "mediatools/ConvertedCopyStore.h"

namespace varnel {

MediaServerSources MediaServerSources::librarySources()
{
    MediaServerSources sources;
    sources.servedRoots = [] { return LibraryModel::shared().watchedFolders(); };
    sources.excludedRoots = [] { return QStringList(); };
    sources.secureModeActive = [] { return false; };
    sources.track = [](const QString& path) -> std::optional<TrackInfo> {
        const std::optional<Track> track = LibraryModel::shared().track(path);
        if (!track)
            return std::nullopt;
        return TrackInfo{track->title, track->durationSeconds};
    };
    sources.convertedCopy = [](const QString& path) {
        return ConvertedCopyStore::existingCopy(path, QStringLiteral("mp4"));
    };
    return sources;
}

} // namespace varnel
