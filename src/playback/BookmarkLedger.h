#pragma once

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <map>
#include <vector>

namespace varnel {

// One named marker in a track. Tracks are keyed by their absolute path (Track::id).
// TrackBookmark and BookmarkLedger are plain values; any thread may use its own copy.
struct TrackBookmark {
    QUuid id;
    QString trackID;
    QString name;
    double positionSeconds = 0;
    QDateTime createdAt;

    friend bool operator==(const TrackBookmark&, const TrackBookmark&) = default;
};

// Every track's markers (in the order they were added) and resume position (seconds).
// A key's marker list is never empty; every marker carries its key as trackID.
struct BookmarkLedger {
    std::map<QString, std::vector<TrackBookmark>> markersByTrack;
    std::map<QString, double> resumeByTrack;

    // The key's markers sorted by position; equal positions keep the order they were added.
    std::vector<TrackBookmark> markers(const QString& trackID) const;

    friend bool operator==(const BookmarkLedger&, const BookmarkLedger&) = default;
};

} // namespace varnel
