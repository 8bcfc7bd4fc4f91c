#pragma once

#include "server/MediaServerSources.h"

#include <QHash>
#include <QString>

#include <optional>

namespace varnel::harness {

// A library made on disk for the harness, and what the server reads of it.
//  - Browser: a served folder with folders named for the order check, a 3 s H.264 MP4
//    ("Clip.mp4"), the same clip named "<b>&x.mp4", a 3 s MKV ("Film.mkv") that streams through
//    HLS, and a 601 s MP3 ("Long Talk.mp3") that the play history holds at 0 s, so only a
//    position stored from the phone brings it back.
//  - Bench: a 200 MiB file of random bytes ("big.mp4") and a folder ("list") of ten empty
//    tracks whose listing is about 2 KB of JSON.
class HarnessLibrary {
public:
    enum class Kind { Browser, Bench };

    // Makes the files under `folder`/media; none when ffmpeg or a write fails (`error` says which).
    static std::optional<HarnessLibrary> make(const QString& folder, Kind kind, QString* error);

    QString root() const { return m_root; }
    // Reads the library, the history and the positions stored through the server.
    MediaServerSources sources();

private:
    QString m_root;
    QHash<QString, MediaServerSources::TrackInfo> m_tracks; // by path
    QList<MediaServerSources::HistoryItem> m_history;
    QHash<QString, double> m_positions; // stored resume positions, by path
};

} // namespace varnel::harness
