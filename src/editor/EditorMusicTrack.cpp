/*
 * Folds the variant's case and payload into one hash, so equal choices hash alike, as Qt's hash
 * containers need.
 */
#include "editor/EditorMusicTrack.h"

namespace varnel {

size_t qHash(const EditorMusicTrack& music, size_t seed)
{
    if (const auto* track = std::get_if<MusicTrack>(&music.value))
        return qHashMulti(seed, 0, track->id, track->title, track->artist, track->mood, track->licence, track->source,
                          track->credit);
    return qHashMulti(seed, 1, std::get<EditorMusicTrack::Own>(music.value).path);
}

} // namespace varnel
