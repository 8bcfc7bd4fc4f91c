// playlists.json as the playlists model reads it.
#include "collections/PlaylistStore.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using varnel::PlaylistStore;
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    QString error;
    const std::optional<varnel::PlaylistCollection> collection = PlaylistStore::decode(bytes, &error);
    if (!collection) {
        if (error.isEmpty())
            std::abort(); // a refusal always says why
        return 0;
    }
    // A collection that was read is saved again on the next change: it must read back, playlist
    // for playlist (a text holding a lone surrogate comes back with a replacement character).
    QString againError;
    const auto again = PlaylistStore::decode(PlaylistStore::encode(*collection), &againError);
    if (!again || again->playlists.size() != collection->playlists.size())
        std::abort();
    for (qsizetype i = 0; i < again->playlists.size(); ++i) {
        const varnel::Playlist& read = collection->playlists.at(i);
        const varnel::Playlist& reread = again->playlists.at(i);
        if (reread.id != read.id || reread.createdAt != read.createdAt || reread.updatedAt != read.updatedAt
            || reread.trackIDs.size() != read.trackIDs.size())
            std::abort();
    }
    return 0;
}
