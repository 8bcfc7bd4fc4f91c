/*
 * Looks up one track's markers and returns a sorted copy, so the stored list keeps its order; a
 * track without an entry gives an empty list.
 */
#include "playback/BookmarkLedger.h"

#include <algorithm>

namespace varnel {

std::vector<TrackBookmark> BookmarkLedger::markers(const QString& trackID) const
{
    const auto found = markersByTrack.find(trackID);
    if (found == markersByTrack.end())
        return {};
    std::vector<TrackBookmark> sorted = found->second;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const TrackBookmark& a, const TrackBookmark& b) { return a.positionSeconds < b.positionSeconds; });
    return sorted;
}

} // namespace varnel
