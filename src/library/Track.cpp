/*
 * Converts a track to JSON and back, and builds the row for a file outside the library. Reading
 * checks the JSON type of each key before converting anything, so an unsuitable object gives
 * nothing instead of a half-filled track.
 */
#include "library/Track.h"

#include "library/LibraryRows.h"
#include "platform/ReferenceDate.h"

#include <QFileInfo>

namespace varnel {

QJsonObject Track::toJson() const
{
    return QJsonObject{
        {QStringLiteral("id"), id},
        {QStringLiteral("title"), title},
        {QStringLiteral("artist"), artist},
        {QStringLiteral("album"), album},
        {QStringLiteral("genre"), genre},
        {QStringLiteral("durationSeconds"), durationSeconds},
        {QStringLiteral("rating"), rating},
        {QStringLiteral("playCount"), playCount},
        {QStringLiteral("addedAt"), toReferenceSeconds(addedAt)},
    };
}

std::optional<Track> Track::fromJson(const QJsonObject& object)
{
    // A missing key yields an undefined value, which is neither string nor number, so the type
    // checks below reject it too.
    const auto text = [&](const char* key) { return object.value(QLatin1String(key)); };
    for (const char* key : {"id", "title", "artist", "album", "genre"}) {
        if (!text(key).isString())
            return std::nullopt;
    }
    for (const char* key : {"durationSeconds", "rating", "playCount", "addedAt"}) {
        if (!text(key).isDouble())
            return std::nullopt;
    }
    Track track;
    track.id = text("id").toString();
    track.title = text("title").toString();
    track.artist = text("artist").toString();
    track.album = text("album").toString();
    track.genre = text("genre").toString();
    track.durationSeconds = text("durationSeconds").toDouble();
    // A number with a fraction passes isDouble, but toInteger falls back to its default: 3.5 reads
    // as 0.
    track.rating = text("rating").toInteger();
    track.playCount = text("playCount").toInteger();
    track.addedAt = fromReferenceSeconds(text("addedAt").toDouble());
    // A number of the right type can still give no valid date.
    if (!track.addedAt.isValid())
        return std::nullopt;
    return track;
}

Track standaloneTrack(const QString& path, const QDateTime& now)
{
    // Empty metadata leaves buildRow only the path and `now` to work from.
    return library_rows::buildRow(path, TrackMetadata{}, now);
}

} // namespace varnel
