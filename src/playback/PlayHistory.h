#pragma once

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QString>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <type_traits>
#include <vector>

namespace varnel {

// One remembered play. Identity is trackID (the track's absolute path).
struct PlayHistoryEntry {
    enum class Kind { Music, Video };

    QString trackID;
    Kind kind = Kind::Music;
    QDateTime lastPlayedAt;
    // The last position reported for the track, seconds; only the video session reports them.
    double positionSeconds = 0;

    friend bool operator==(const PlayHistoryEntry&, const PlayHistoryEntry&) = default;
};

// The last plays, newest first. After every record() it holds at most kCapacity entries and at
// most one per track; a list read from storage is taken as it is until the next record().
// A plain value, used on the main thread by its owner.
struct PlayHistory {
    static constexpr size_t kCapacity = 10;

    std::vector<PlayHistoryEntry> entries;

    // Moves (or adds) the track to the front with the given kind and time, keeping the
    // position it had; drops the oldest entries beyond the capacity.
    void record(const QString& trackID, PlayHistoryEntry::Kind kind, const QDateTime& playedAt)
    {
        double position = 0;
        const auto found = std::find_if(entries.begin(), entries.end(), [&](const PlayHistoryEntry& e) { return e.trackID == trackID; });
        if (found != entries.end())
            position = found->positionSeconds;
        std::erase_if(entries, [&](const PlayHistoryEntry& e) { return e.trackID == trackID; });
        entries.insert(entries.begin(), PlayHistoryEntry{trackID, kind, playedAt, position});
        if (entries.size() > kCapacity)
            entries.resize(kCapacity);
    }

    // Sets the first matching entry's position; NaN, infinite or negative positions are
    // ignored (0 is taken). Order, time and kind stay as they are.
    void updatePosition(const QString& trackID, double positionSeconds)
    {
        if (!std::isfinite(positionSeconds) || positionSeconds < 0)
            return;
        const auto found = std::find_if(entries.begin(), entries.end(), [&](const PlayHistoryEntry& e) { return e.trackID == trackID; });
        if (found != entries.end())
            found->positionSeconds = positionSeconds == 0 ? 0.0 : positionSeconds;
    }

    friend bool operator==(const PlayHistory&, const PlayHistory&) = default;
};

// An entry of a history with the track it names.
template <typename Track>
struct PlayHistoryItem {
    PlayHistoryEntry entry;
    Track track;
};

// The entries whose track is among `tracks`, in history order, each with the first track of
// that id; entries without a track are left out. One pass over the (possibly 100,000) tracks.
// TrackList is any range of values with an `id` member.
template <typename TrackList>
auto playHistoryItems(const PlayHistory& history, const TrackList& tracks)
{
    using Track = std::decay_t<decltype(*std::begin(tracks))>;
    QSet<QString> wanted;
    for (const PlayHistoryEntry& entry : history.entries)
        wanted.insert(entry.trackID);
    QHash<QString, const Track*> found;
    for (const Track& track : tracks) {
        if (wanted.contains(track.id) && !found.contains(track.id))
            found.insert(track.id, &track);
    }
    std::vector<PlayHistoryItem<Track>> items;
    for (const PlayHistoryEntry& entry : history.entries) {
        if (const Track* track = found.value(entry.trackID, nullptr))
            items.push_back(PlayHistoryItem<Track>{entry, *track});
    }
    return items;
}

} // namespace varnel
