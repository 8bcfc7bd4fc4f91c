#include "editor/EditorMusicTrack.h"

namespace varnel {

size_t qHash(const EditorMusicTrack& music, size_t seed)
{
    QtPrivate::QHashCombine combine;
    seed = combine(seed, static_cast<int>(music.value.index()));
    if (const auto* track = std::get_if<MusicTrack>(&music.value)) {
        for (const QString* text : {&track->id, &track->title, &track->artist, &track->mood, &track->licence,
                                    &track->source, &track->credit})
            seed = combine(seed, *text);
        return seed;
    }
    return combine(seed, std::get<EditorMusicTrack::Own>(music.value).path);
}

} // namespace varnel
