/*
 * Builds the summary line from the resolved tracks: one pass adds up durations and counts audio
 * files, the rest count as videos, and the playlist's own entry count shows how many are missing.
 */
#include "collections/PlaylistSummary.h"

#include "library/AudioDecodeTier.h"
#include "platform/NumberText.h"

namespace varnel {
namespace {

QString counted(qsizetype count, const QString& noun, bool alwaysPlural = false)
{
    return QString::number(count) + u' ' + noun + (alwaysPlural || count != 1 ? QStringLiteral("s") : QString());
}

} // namespace

QString playlistSummaryText(const Playlist& playlist, const QList<Track>& libraryTracks)
{
    double total = 0;
    qsizetype songs = 0;
    for (const Track& track : libraryTracks) {
        total += track.durationSeconds;
        if (decode_tier::isAudioFile(track.id))
            ++songs;
    }
    const qsizetype videos = libraryTracks.size() - songs;
    QStringList parts;
    if (songs > 0)
        parts << counted(songs, QStringLiteral("song"));
    if (videos > 0)
        parts << counted(videos, QStringLiteral("video"));
    // With nothing resolved the entry count stands in, so two unresolved entries give "2 tracks",
    // then a zero duration, then "2 not in library".
    if (parts.isEmpty())
        parts << counted(playlist.trackIDs.size(), QStringLiteral("track"), true);
    parts << formatDuration(total);
    if (const qsizetype missing = playlist.trackIDs.size() - libraryTracks.size(); missing > 0)
        parts << QString::number(missing) + QStringLiteral(" not in library");
    return parts.join(QStringLiteral(" · "));
}

} // namespace varnel
