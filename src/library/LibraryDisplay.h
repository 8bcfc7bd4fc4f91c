#pragma once

#include "library/Track.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace varnel {

// Small pure helpers the pages and players share. Any thread. (Durations are formatted by
// formatDuration in platform/NumberText.h.)

// "Not scanned yet", "Scanned just now", "Scanned 5 min ago", "Scanned 3 hr ago",
// "Scanned yesterday", "Scanned 4 days ago".
QString scanStatusText(const std::optional<QDateTime>& lastScan, const QDateTime& now);

// The placeholder artwork of an item without a picture.
namespace artwork_placeholder {

struct Style {
    int gradientIndex = 0; // 0, 1 or 2
    QString initials;      // one or two upper-case letters, or "?"
    friend bool operator==(const Style&, const Style&) = default;
};

// 64-bit FNV-1a of the name's UTF-8 bytes, modulo 3; 0 for the empty name.
int gradientIndex(const QString& name);
// First characters of the first two space-separated words (U+0020 only), upper-cased; the
// first two characters of a single word; "?" without words.
QString initials(const QString& name);
Style style(const QString& name);

} // namespace artwork_placeholder

// 64-bit FNV-1a over bytes (offset basis 0xcbf29ce484222325, prime 0x100000001b3).
quint64 fnv1a64(QByteArrayView bytes);

// The media kind of a track's file: true for video, false for audio, nothing for other files.
std::optional<bool> isVideo(const Track& track);

struct KindQueue {
    bool isVideo = false;
    QList<Track> queue;
    qsizetype index = 0;
};

// The list narrowed to the chosen track's kind, and the chosen track's position in it.
std::optional<KindQueue> sameKindQueue(const Track& chosen, const QList<Track>& tracks);

struct PlayBatch {
    bool isVideo = false;
    QList<Track> tracks;
};

// What playing a whole list plays: its audio tracks when it has any, else its videos.
std::optional<PlayBatch> preferredPlayBatch(const QList<Track>& tracks);

// The tracks of the two audio tiers, in order.
QList<Track> filterAudioTracks(const QList<Track>& tracks);
// The tracks of every tier but unsupported (audio, video, and video still to be prepared), in
// order.
QList<Track> filterPlayableTracks(const QList<Track>& tracks);

} // namespace varnel
