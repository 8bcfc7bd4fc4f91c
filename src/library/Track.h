#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QString>

#include <optional>

namespace varnel {

// One item of the media library. `id` is the file's absolute, standardised path and is the
// track's identity everywhere. A plain value; crosses threads freely.
struct Track {
    QString id;
    QString title;
    QString artist;
    QString album;
    QString genre;
    double durationSeconds = 0;
    qint64 rating = 0;    // 0...5 stars, 0 = unrated
    qint64 playCount = 0; // completed plays
    QDateTime addedAt;    // UTC, millisecond precision when stored

    friend bool operator==(const Track&, const Track&) = default;

    // JSON under keys named after the fields; the date as seconds since 1 January 2001.
    QJsonObject toJson() const;
    // All nine keys are required; nothing when one is missing or of the wrong type, or when
    // "addedAt" is no date.
    static std::optional<Track> fromJson(const QJsonObject& object);
};

// The track of a file played without being in the library (opened from the file manager, a
// playlist entry, a file queued for preparation, one the server hands out): `id` the file's
// absolute path, the file name without its last extension as title, "Unknown Artist",
// "Unknown Album", an empty genre, no length, rating or plays, added `now`. It never joins the
// library. Pure.
Track standaloneTrack(const QString& path, const QDateTime& now);

} // namespace varnel

Q_DECLARE_METATYPE(varnel::Track)
