#pragma once

#include "mediaedit/MusicLibrary.h"

#include <QHashFunctions>
#include <QString>

#include <variant>

namespace varnel {

// The music chosen to go under a video: one of the built-in tracks, or a file the user picked
// (an absolute path). Equal when the case and the payload are equal.
struct EditorMusicTrack {
    struct Own {
        QString path;
        bool operator==(const Own&) const = default;
    };

    std::variant<MusicTrack, Own> value;

    static EditorMusicTrack bundled(const MusicTrack& track) { return {track}; }
    static EditorMusicTrack own(const QString& path) { return {Own{path}}; }

    bool operator==(const EditorMusicTrack&) const = default;
};

// The case (0 built-in, 1 own) and then the payload: the track's seven texts, or the path.
size_t qHash(const EditorMusicTrack& music, size_t seed = 0);

} // namespace varnel
